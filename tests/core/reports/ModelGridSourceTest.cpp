/*
 * Checks that a query model over a real SQLite table can feed the grid writer without losing types
 * or decimals. The fixture creates a table, inserts three rows, and opens a TQueryModel on it. The
 * test wraps the model in a TModelGridSource with a chosen list of columns, then exports it to XML
 * in memory and to a workbook file and compares both with what was inserted.
 */
#include "ExportReaders.h"
#include "TestSupport.h"
#include "core/data/TQueryModel.h"
#include "core/db/DbConnection.h"
#include "core/reports/TGridRoles.h"
#include "core/reports/TGridWriter.h"
#include "core/reports/TModelGridSource.h"

#include <QBuffer>
#include <QDomDocument>

#include <gtest/gtest.h>

namespace {

// An invalid text would make this dereference an empty result, so pass well-formed amounts.
Money M(const char* text) {
    return *Money::parse(QString::fromLatin1(text));
}

// A table model of the program over a real table: typed values come from its value role.
class GridExportModelSource : public ::testing::Test {
protected:
    GridExportModelSource() {
        db.open(sandbox.path(QStringLiteral("grid.db")), QString(), DbConnection::OpenMode::Create);
        db.execute(
            QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME TEXT, AMOUNT MONEY, DAY DATETIME, "
                           "FLAG BOOLEAN, RATE REAL)"));
        DbStatement insert = db.prepare(QStringLiteral(
            "INSERT INTO T (ID, NAME, AMOUNT, DAY, FLAG, RATE) VALUES (:ID, :N, :A, :D, :F, :R)"));
        // Values picked for their edges: an amount with all four decimals, the smallest negative
        // amount, no amount at all, a leap day, a date before 2000, and a rate small enough to be
        // written with an exponent.
        const struct {
            int id;
            const char* name;
            const char* amount;  // null: no amount
            QDate day;
            bool flag;
            double rate;
        } rows[] = {
            {1, "Зарплата, аванс", "98765432.1234", QDate(2020, 2, 29), true, 0.1},
            {2, "Кафе \"У дома\"", nullptr, QDate(1999, 12, 31), false, 30.5},
            {3, "Сдача", "-0.0001", QDate(2021, 1, 1), false, 1e-9},
        };
        // One prepared statement serves all rows, so each pass binds all six parameters, the
        // missing amount as an explicit null.
        for (const auto& r : rows) {
            insert.bindInt(QStringLiteral("ID"), r.id)
                .bindText(QStringLiteral("N"), QString::fromUtf8(r.name));
            if (r.amount)
                insert.bindMoney(QStringLiteral("A"), M(r.amount));
            else
                insert.bindNull(QStringLiteral("A"));
            insert.bindDate(QStringLiteral("D"), r.day).bindBool(QStringLiteral("F"), r.flag);
            insert.bindDouble(QStringLiteral("R"), r.rate).exec();
        }
        model = std::make_unique<TQueryModel>(db);
        model->SetTable(QStringLiteral("T"));
        // The one caption set on the model; the other columns have none, which the test uses to
        // check the fallback to the field name.
        model->SetCaption(QStringLiteral("AMOUNT"), QStringLiteral("Сумма"));
        // Ordering by ID fixes the row positions: the row with ID 1 is index 0 in the XML and row
        // 2 of the sheet, below the captions.
        model->SetOrder(QStringLiteral("ID"));
        model->Open();
    }

    // Members are destroyed in reverse order: the model goes before the connection it was built
    // on, and the connection before the sandbox that holds its file.
    TestSupport::Sandbox sandbox;
    DbConnection db;
    std::unique_ptr<TQueryModel> model;
};

}  // namespace

TEST_F(GridExportModelSource, ColumnsAreTypedFromTheModelAndValuesStayExact) {
    // The columns a view would show: amount first, the key hidden.
    const QList<TModelGridSource::Column> columns = {
        {model->FieldIndex(QStringLiteral("AMOUNT")), QString(), 12, {}},
        {model->FieldIndex(QStringLiteral("NAME")), QStringLiteral("Название"), 0, {}},
        {model->FieldIndex(QStringLiteral("DAY")), QString(), 0, {}},
        {model->FieldIndex(QStringLiteral("FLAG")), QString(), 0, {}},
        {model->FieldIndex(QStringLiteral("RATE")), QString(), 0, {}},
    };
    TModelGridSource grid(*model, columns);
    ASSERT_EQ(grid.Columns().size(), 5);
    const struct {
        QString name;
        QString caption;
        TExportColumnKind kind;
    } expected[] = {
        {QStringLiteral("AMOUNT"), QStringLiteral("Сумма"), TExportColumnKind::Money},
        {QStringLiteral("NAME"), QStringLiteral("Название"), TExportColumnKind::Text},
        {QStringLiteral("DAY"), QStringLiteral("DAY"), TExportColumnKind::DateTime},
        {QStringLiteral("FLAG"), QStringLiteral("FLAG"), TExportColumnKind::Boolean},
        {QStringLiteral("RATE"), QStringLiteral("RATE"), TExportColumnKind::Real},
    };
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(grid.Columns().at(c).name, expected[c].name);
        EXPECT_EQ(grid.Columns().at(c).caption, expected[c].caption);
        EXPECT_EQ(grid.Columns().at(c).kind, expected[c].kind) << c;
    }
    EXPECT_EQ(grid.Columns().at(0).widthChars, 12);
    ASSERT_EQ(grid.RowCount(), 3);  // no footer offered

    // Through the XML document: amounts with all their decimals, dates ISO.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TGridWriter::Write(grid, TGridWriter::Format::Xml, buffer);
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(buffer.data()));
    const QDomNodeList rows = doc.elementsByTagName(QStringLiteral("row"));
    ASSERT_EQ(rows.size(), 3);
    // Returns a marker for a field that is not in the row, so a missing value can be told from one
    // written as empty text.
    auto field = [&](int row, const QString& name) {
        for (QDomElement f = rows.at(row).firstChildElement(); !f.isNull(); f = f.nextSiblingElement())
            if (f.attribute(QStringLiteral("name")) == name)
                return f.text();
        return QStringLiteral("<none>");
    };
    EXPECT_EQ(field(0, QStringLiteral("AMOUNT")), QStringLiteral("98765432.1234"));
    // The null amount must be left out and not written as 0.
    EXPECT_EQ(field(1, QStringLiteral("AMOUNT")), QStringLiteral("<none>"));
    EXPECT_EQ(field(2, QStringLiteral("AMOUNT")), QStringLiteral("-0.0001"));
    EXPECT_EQ(field(0, QStringLiteral("DAY")), QStringLiteral("2020-02-29T00:00:00"));
    EXPECT_EQ(field(1, QStringLiteral("NAME")), QStringLiteral("Кафе \"У дома\""));
    EXPECT_EQ(field(1, QStringLiteral("RATE")), QStringLiteral("30.5"));
    EXPECT_EQ(field(2, QStringLiteral("RATE")), QStringLiteral("1e-09"));

    // Through the workbook: the amount a number cell that reads back exactly.
    const QString path = sandbox.path(QStringLiteral("t.xlsx"));
    TGridWriter::Write(grid, TGridWriter::Format::Workbook, path);
    const ExportReaders::XlsxSheet sheet = ExportReaders::ReadXlsx(path);
    ASSERT_NE(sheet.At(2, 0), nullptr);
    EXPECT_TRUE(sheet.At(2, 0)->IsNumber());
    // parse gives an optional, and an empty one equals no amount, so a cell that is not a valid
    // number fails here too.
    EXPECT_EQ(Money::parse(sheet.At(2, 0)->value), M("98765432.1234"));
    EXPECT_EQ(Money::parse(sheet.At(4, 0)->value), M("-0.0001"));
    EXPECT_TRUE(sheet.At(2, 2)->IsDate());
    EXPECT_EQ(sheet.At(2, 2)->DateTime().date(), QDate(2020, 2, 29));
    // Sheet row 3 is the row with ID 2, whose amount is empty but whose date must still be in its
    // own column.
    EXPECT_EQ(sheet.At(3, 2)->DateTime().date(), QDate(1999, 12, 31));
}
