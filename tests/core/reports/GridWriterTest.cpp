/*
 * Exports one small grid built in memory as a workbook, HTML, plain text, CSV and XML, then reads
 * each result back with the parsers of ExportReaders and compares it with the values that went in.
 * The fixture constructor fills the grid and the options; a test may still change the options
 * before it calls Write, which puts the file into the sandbox and returns its path. Further tests
 * cover an unwritable folder, an old file in the way, too many rows, progress calls and the
 * process locale. Expected sums derive from the fixture's three amounts, so changing one of them
 * shifts expectations in several tests.
 */
#include "ExportReaders.h"
#include "TestSupport.h"
#include "core/reports/TDisplayFormat.h"
#include "core/reports/TGridExportError.h"
#include "core/reports/TGridTable.h"
#include "core/reports/TGridWriter.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

using namespace ExportReaders;

namespace {

// The parse result is dereferenced unchecked, so the text has to be a valid amount written with a
// full stop, such as "-45.67".
Money M(const char* text) {
    return *Money::parse(QString::fromLatin1(text));
}

// UTC keeps the clock time free of the machine's time zone and daylight saving: 14:30 put into the
// grid is 14:30 expected from the file.
QDateTime At(int y, int m, int d, int h = 0, int min = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC);
}

// Texts that strain the formats. The comma and quotes could end a CSV value early, the line break
// could split a record or a text line, and the leading equals sign could turn a workbook cell into
// a formula.
const QString kQuoted = QStringLiteral("Хлеб \"Бородинский\", батон");
const QString kMultiLine = QStringLiteral("многострочный\nкомментарий");
const QString kFormulaLike = QStringLiteral("=1+2");

// Two groups of expenses with group footers and the grand footer, the way a grouped grid
// of the main window is exported.
class GridExportWriters : public ::testing::Test {
protected:
    // The locale is fixed so that the decimal comma, the digit grouping and the word for a true
    // value do not depend on the machine running the tests.
    GridExportWriters() : locale(QLocale::Russian, QLocale::Russia) {
        grid.AddColumn({QStringLiteral("CDATE"), QStringLiteral("Дата"), TExportColumnKind::DateTime,
                        QString(), QString(), 10});
        grid.AddColumn({QStringLiteral("ARTICLE"), QStringLiteral("Статья"), TExportColumnKind::Text,
                        QString(), QString(), 20});
        // The first format serves data rows, the second footers: 1234.5 appears without a currency
        // in its row, while the sum below it carries the " р." suffix.
        grid.AddColumn({QStringLiteral("CVALUE"), QStringLiteral("Сумма"), TExportColumnKind::Money,
                        QStringLiteral(",0.00;-,0.00"), QStringLiteral(",0.00 р.;-,0.00 р."), 12});
        grid.AddColumn({QStringLiteral("QUANTITY"), QStringLiteral("Количество"), TExportColumnKind::Real,
                        QString(), QString(), 0});
        grid.AddColumn({QStringLiteral("MAIN"), QStringLiteral("Основная"), TExportColumnKind::Boolean,
                        QString(), QString(), 0});
        grid.AddColumn({QStringLiteral("COMMENTS"), QStringLiteral("Примечание"), TExportColumnKind::Text,
                        QString(), QString(), 30});

        // The order of these calls is the order of rows in the files. With the captions as
        // workbook row 1, the group header is row 2, its data rows 3 and 4, its footer 5, the
        // second group rows 6 to 8 and the grand footer row 9. The tests address rows by these
        // positions, counted from 0 in HTML and CSV, so inserting a row here moves the ones after
        // it.
        grid.AddGroupHeader(1, QStringLiteral("Статья: Продукты"));
        grid.AddRow(
            {At(2008, 3, 15), QStringLiteral("Продукты"), QVariant::fromValue(a1), 2.5, true, kQuoted}, 1);
        grid.AddRow({At(2008, 3, 16, 14, 30), QStringLiteral("Продукты"), QVariant::fromValue(a2), 1.0, false,
                     kFormulaLike},
                    1);
        // Sums are worked out here and handed over as ready footer values: 1234.5 + 1234567.8912 =
        // 1235802.3912. The empty variants leave the other columns of the footer blank.
        grid.AddGroupFooter(
            1, {QVariant(), QVariant(), QVariant::fromValue(a1 + a2), QVariant(), QVariant(), QVariant()});
        grid.AddGroupHeader(1, QStringLiteral("Статья: Транспорт"));
        // An unset quantity and flag sit beside a negative amount, so the tests can tell an empty
        // value from a zero or a false one.
        grid.AddRow({At(2008, 4, 1), QStringLiteral("Транспорт"), QVariant::fromValue(a3), QVariant(),
                     QVariant(), kMultiLine},
                    1);
        grid.AddGroupFooter(
            1, {QVariant(), QVariant(), QVariant::fromValue(a3), QVariant(), QVariant(), QVariant()});
        // Adding -45.67 to the first group's 1235802.3912 gives 1235756.7212 for the whole grid.
        grid.AddFooter(
            {QVariant(), QVariant(), QVariant::fromValue(a1 + a2 + a3), QVariant(), QVariant(), QVariant()});
        options.locale = locale;
        options.title = QStringLiteral("Расходы");
    }

    // The options are read during this call, so a test that changes them has to do so first. The
    // extension in the name keeps exports of different formats from overwriting one another.
    QString Write(TGridWriter::Format format) {
        const QString path = sandbox.path(QStringLiteral("grid.") + TGridWriter::Extension(format));
        TGridWriter::Write(grid, format, path, options);
        return path;
    }

    // "1 234,50" with the locale's separators.
    QString Shown(Money value, const QString& suffix = QString()) const {
        // Formatting with two decimals gives what a reader sees, not the stored amount:
        // 1234567.8912 loses its last two digits here.
        return value.format(locale, 2) + suffix;
    }

    const Money a1 = M("1234.5");
    // Four decimals where the display format has two: a writer that exported the displayed text
    // instead of the value would lose 0.0012 and fail the exact comparisons.
    const Money a2 = M("1234567.8912");
    const Money a3 = M("-45.67");
    QLocale locale;
    TGridTable grid;
    TGridWriteOptions options;
    TestSupport::Sandbox sandbox;
};

// A missing cell, a text cell and a number that does not parse all give the smallest possible
// amount. It equals none of the expected sums, so the comparison fails cleanly instead of
// following a null pointer.
Money CellMoney(const XlsxCell* cell) {
    if (!cell || !cell->IsNumber())
        return Money::fromUnits(std::numeric_limits<int64_t>::min());
    return Money::parse(cell->value).value_or(Money::fromUnits(std::numeric_limits<int64_t>::min()));
}

// The parameter chooses the way of writing: true streams row by row, false uses shared strings.
// Deriving from the fixture as well gives both runs the same grid and the same expectations.
class GridExportWorkbook : public GridExportWriters, public ::testing::WithParamInterface<bool> {};

}  // namespace

// Opened the way a spreadsheet program opens it: the zip's sheet XML with its shared strings
// and styles. Written both with shared strings and row by row (inline strings).
TEST_P(GridExportWorkbook, AmountsAreNumbersDatesAreDatesGroupsAndFootersAreRows) {
    // The grid holds 8 rows besides the captions. A limit of 0 makes it count as large and go out
    // as a stream; 20000 is far above it and keeps the shared strings.
    options.workbookStreamingRows = GetParam() ? 0 : 20000;
    const QString path = Write(TGridWriter::Format::Workbook);
    // The wildcard and the Hidden filter also catch a temporary file named after the target,
    // should the writer leave one in the folder.
    EXPECT_EQ(QDir(sandbox.path(QString())).entryList({QStringLiteral("*grid*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("grid.xlsx")});  // nothing left beside it
    const XlsxSheet sheet = ReadXlsx(path);
    EXPECT_EQ(sheet.sharedStrings, !GetParam());

    const QStringList captions = {QStringLiteral("Дата"),     QStringLiteral("Статья"),
                                  QStringLiteral("Сумма"),    QStringLiteral("Количество"),
                                  QStringLiteral("Основная"), QStringLiteral("Примечание")};
    for (int c = 0; c < captions.size(); ++c) {
        // At counts rows from 1 and columns from 0 and gives null for a cell that is not in the
        // sheet. Asserting first ends the test before the next lines use the pointer.
        ASSERT_NE(sheet.At(1, c), nullptr);
        EXPECT_EQ(sheet.At(1, c)->value, captions.at(c));
        EXPECT_TRUE(sheet.At(1, c)->bold);
        // The quantity and flag columns are declared with 0 as their last number, yet they too
        // must come out with a real width.
        EXPECT_GT(sheet.columnWidths.value(c), 0.0) << c;
    }
    // A2 as the first cell of the scrolling part means that row 1, the captions, stays in view.
    EXPECT_EQ(sheet.frozenTopLeft, QStringLiteral("A2"));
    EXPECT_EQ(sheet.rowCount, 9);

    // Group header: a bold caption alone on its row.
    EXPECT_EQ(sheet.Text(2, 0), QStringLiteral("Статья: Продукты"));
    EXPECT_TRUE(sheet.At(2, 0)->bold);
    EXPECT_EQ(sheet.At(2, 2), nullptr);

    // Data rows: a real date cell, an exact amount as a number with the grid's format.
    const XlsxCell* date = sheet.At(3, 0);
    ASSERT_NE(date, nullptr);
    EXPECT_TRUE(date->IsDate()) << date->numberFormat.toStdString();
    // A value at midnight gets a format without a time; the one at 14:30 in the next row must show
    // hours and minutes.
    EXPECT_EQ(date->numberFormat, QStringLiteral("dd.mm.yyyy"));
    EXPECT_EQ(date->DateTime(), At(2008, 3, 15));
    EXPECT_EQ(sheet.At(4, 0)->DateTime(), At(2008, 3, 16, 14, 30));
    EXPECT_TRUE(sheet.At(4, 0)->numberFormat.contains(QLatin1String("hh:mm")));

    EXPECT_EQ(CellMoney(sheet.At(3, 2)), a1);
    // Compares all four decimals, although the cell's format displays two: the number in the file
    // is the exact value, and rounding is left to the display.
    EXPECT_EQ(CellMoney(sheet.At(4, 2)), a2);
    EXPECT_EQ(CellMoney(sheet.At(7, 2)), a3);
    // The grid's ",0.00;-,0.00" has to arrive in spreadsheet notation, where the grouping comma
    // needs digit places around it, hence "#,##0.00".
    EXPECT_EQ(sheet.At(3, 2)->numberFormat, QStringLiteral("#,##0.00;-#,##0.00"));
    EXPECT_TRUE(sheet.At(3, 3)->IsNumber());
    EXPECT_DOUBLE_EQ(sheet.At(3, 3)->value.toDouble(), 2.5);
    // Type "b" marks a boolean cell, whose value is stored as 1 and not as a word.
    EXPECT_EQ(sheet.At(3, 4)->type, QStringLiteral("b"));
    EXPECT_EQ(sheet.At(3, 4)->value, QStringLiteral("1"));
    EXPECT_EQ(sheet.Text(3, 5), kQuoted);
    EXPECT_EQ(sheet.Text(4, 5), kFormulaLike);  // a text cell, never a formula
    EXPECT_FALSE(sheet.At(4, 5)->IsNumber());
    EXPECT_EQ(sheet.Text(7, 5), kMultiLine);
    // An empty value writes no cell at all, so the check is for null and not for an empty text.
    EXPECT_EQ(sheet.At(7, 3), nullptr);  // no quantity

    // Group footers and the grand footer: bold numbers; the footer keeps its currency format.
    EXPECT_EQ(CellMoney(sheet.At(5, 2)), a1 + a2);
    EXPECT_TRUE(sheet.At(5, 2)->bold);
    EXPECT_EQ(sheet.Text(6, 0), QStringLiteral("Статья: Транспорт"));
    EXPECT_EQ(CellMoney(sheet.At(8, 2)), a3);
    EXPECT_EQ(CellMoney(sheet.At(9, 2)), a1 + a2 + a3);
    EXPECT_TRUE(sheet.At(9, 2)->bold);
    // The currency text is put in quotes so that a spreadsheet takes it as literal characters and
    // not as format codes; both the positive and the negative part carry it.
    EXPECT_EQ(sheet.At(9, 2)->numberFormat, QStringLiteral("#,##0.00\" р.\";-#,##0.00\" р.\""));

    // Rows inside a group can be folded.
    EXPECT_EQ(sheet.outlineLevels.value(3), 1);
    EXPECT_EQ(sheet.outlineLevels.value(5), 1);
    EXPECT_EQ(sheet.outlineLevels.value(2), 0);
    EXPECT_EQ(sheet.outlineLevels.value(9), 0);
}

// Bool() runs the test twice, with false (shared strings) and with true (streamed rows).
INSTANTIATE_TEST_SUITE_P(SharedAndStreamed, GridExportWorkbook, ::testing::Bool());

TEST_F(GridExportWriters, HtmlIsOneTableWithCaptionsGroupsAndFooter) {
    const QByteArray bytes = TestSupport::ReadAll(Write(TGridWriter::Format::Html));
    const HtmlDocument html = ParseHtml(QString::fromUtf8(bytes));
    ASSERT_TRUE(html.error.isEmpty()) << html.error.toStdString();
    EXPECT_EQ(html.charset.toLower(), QStringLiteral("utf-8"));
    EXPECT_EQ(html.title, QStringLiteral("Расходы"));
    // The same nine rows as in the workbook, but counted from 0: index 2 here is sheet row 3.
    ASSERT_EQ(html.rows.size(), 9);

    const HtmlRow& header = html.rows.at(0);
    EXPECT_EQ(header.section, QStringLiteral("thead"));
    QStringList captions;
    for (const HtmlCell& cell : header.cells) {
        EXPECT_EQ(cell.tag, QStringLiteral("th"));
        captions << cell.text;
    }
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Дата"), QStringLiteral("Статья"),
                                     QStringLiteral("Сумма"), QStringLiteral("Количество"),
                                     QStringLiteral("Основная"), QStringLiteral("Примечание")}));

    const HtmlRow& group = html.rows.at(1);
    // The class attribute may hold several words, so it is split and searched for "group" as a
    // whole word; a plain substring search would also accept "group-footer".
    EXPECT_TRUE(
        group.attributes.value(QStringLiteral("class")).split(u' ').contains(QStringLiteral("group")));
    // The single cell has to span all six columns, or the table would be ragged in this row.
    ASSERT_EQ(group.cells.size(), 1);
    EXPECT_EQ(group.cells.at(0).attributes.value(QStringLiteral("colspan")), QStringLiteral("6"));
    EXPECT_EQ(group.cells.at(0).text, QStringLiteral("Статья: Продукты"));

    auto texts = [](const HtmlRow& row) {
        QStringList list;
        for (const HtmlCell& cell : row.cells)
            list << cell.text;
        return list;
    };
    EXPECT_EQ(texts(html.rows.at(2)),
              (QStringList{QStringLiteral("15.03.2008"), QStringLiteral("Продукты"), Shown(a1),
                           QStringLiteral("2,5"), QStringLiteral("Да"), kQuoted}));
    // Amount cells carry a class of their own, which the page's styles can use to set them apart
    // from texts.
    EXPECT_EQ(html.rows.at(2).cells.at(2).attributes.value(QStringLiteral("class")), QStringLiteral("n"));
    EXPECT_EQ(texts(html.rows.at(3)).at(0), QStringLiteral("16.03.2008 14:30"));
    EXPECT_EQ(texts(html.rows.at(6)).at(5), kMultiLine);

    // section() takes the first word of the class attribute, so further words after "group-footer"
    // do not matter.
    EXPECT_EQ(html.rows.at(4).attributes.value(QStringLiteral("class")).section(u' ', 0, 0),
              QStringLiteral("group-footer"));
    EXPECT_EQ(texts(html.rows.at(4)).at(2), Shown(a1 + a2, QStringLiteral(" р.")));
    const HtmlRow& footer = html.rows.at(8);
    EXPECT_EQ(footer.section, QStringLiteral("tfoot"));
    EXPECT_EQ(texts(footer).at(2), Shown(a1 + a2 + a3, QStringLiteral(" р.")));
}

TEST_F(GridExportWriters, FormattedTextHasAlignedColumns) {
    const QByteArray bytes = TestSupport::ReadAll(Write(TGridWriter::Format::Text));
    // Plain text goes out without a byte order mark, while the CSV test below requires one.
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    // Splitting at line ends gives one more piece than there are lines: 1 header + 8 rows + 1
    // blank + 1 empty piece after the last line end = 11. The blank line is index 8, which moves
    // the grand footer to index 9.
    ASSERT_EQ(lines.size(), 11);  // header, 8 rows, a blank line before the footer, the final line end
    EXPECT_TRUE(lines.last().isEmpty());
    const QString& header = lines.at(0);
    EXPECT_TRUE(header.startsWith(QStringLiteral("Дата ")));
    EXPECT_EQ(lines.at(1), QStringLiteral("Статья: Продукты"));
    EXPECT_EQ(lines.at(9).isEmpty(), false);
    EXPECT_TRUE(lines.at(8).isEmpty());

    // Amounts are right-aligned under the right end of their caption; texts start under theirs.
    const qsizetype amountEnd = header.indexOf(QStringLiteral("Сумма")) + 5;
    const qsizetype commentStart = header.indexOf(QStringLiteral("Примечание"));
    const struct {
        int line;
        QString amount;
        QString comment;
    } cases[] = {
        {2, Shown(a1), kQuoted},
        {3, Shown(a2), kFormulaLike},
        {4, Shown(a1 + a2, QStringLiteral(" р.")), QString()},
        {6, Shown(a3), QStringLiteral("многострочный комментарий")},
        {9, Shown(a1 + a2 + a3, QStringLiteral(" р.")), QString()},
    };
    for (const auto& c : cases) {
        const QString& line = lines.at(c.line);
        // Start plus length is the end of the amount. With the " р." suffix of the footers the
        // amount starts further left but must still end in the same place.
        EXPECT_EQ(line.indexOf(c.amount) + c.amount.size(), amountEnd)
            << c.line << ": " << line.toStdString();
        if (!c.comment.isEmpty()) {
            // The comment is the last column, so everything from its start to the line end must
            // equal it, which also rules out trailing spaces.
            EXPECT_EQ(line.mid(commentStart), c.comment) << c.line;
        }
    }
    const qsizetype articleStart = header.indexOf(QStringLiteral("Статья"));
    EXPECT_TRUE(lines.at(2).startsWith(QStringLiteral("15.03.2008 ")));
    EXPECT_EQ(lines.at(2).indexOf(QStringLiteral("Продукты")), articleStart);
    // The longest date text, "16.03.2008 14:30" with 16 characters, sets the column's width; with
    // a gap of two spaces the next column starts at position 18. The shorter date in the line
    // above must be padded to the same position.
    EXPECT_TRUE(lines.at(3).startsWith(QStringLiteral("16.03.2008 14:30  Продукты")));
    EXPECT_EQ(lines.at(3).indexOf(QStringLiteral("Продукты")), articleStart);
}

TEST_F(GridExportWriters, DelimitedTextQuotesEveryValue) {
    const QByteArray bytes = TestSupport::ReadAll(Write(TGridWriter::Format::Csv));
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // The mark checked above takes 3 bytes and has to be cut off, or it would become part of the
    // first caption.
    const CsvDocument csv = ParseCsv(QString::fromUtf8(bytes.mid(3)));
    ASSERT_TRUE(csv.error.isEmpty()) << csv.error.toStdString();
    EXPECT_TRUE(csv.allQuoted);
    EXPECT_TRUE(csv.crlf);
    ASSERT_EQ(csv.records.size(), 9);
    // Group headers and footers are padded with empty values to the full six, so a program reading
    // the file sees the same number of columns in each record.
    for (const QStringList& record : csv.records)
        EXPECT_EQ(record.size(), 6) << record.join(u'|').toStdString();

    EXPECT_EQ(csv.records.at(0).at(2), QStringLiteral("Сумма"));
    EXPECT_EQ(csv.records.at(1), (QStringList{QStringLiteral("Статья: Продукты"), {}, {}, {}, {}, {}}));
    // Amounts exact and without grouping, with the locale's decimal separator.
    EXPECT_EQ(csv.records.at(2),
              (QStringList{QStringLiteral("15.03.2008"), QStringLiteral("Продукты"),
                           QStringLiteral("1234,50"), QStringLiteral("2,5"), QStringLiteral("Да"), kQuoted}));
    EXPECT_EQ(csv.records.at(3).at(0), QStringLiteral("16.03.2008 14:30"));
    // Four decimals stay because the column is exact here, unlike the two decimals of the HTML and
    // text exports; 1234.5 in the row above still gets at least two and reads 1234,50.
    EXPECT_EQ(csv.records.at(3).at(2), QStringLiteral("1234567,8912"));
    EXPECT_EQ(csv.records.at(3).at(5), kFormulaLike);  // the text comes back exactly
    EXPECT_EQ(csv.records.at(4).at(2), QStringLiteral("1235802,3912"));
    EXPECT_EQ(csv.records.at(6).at(2), QStringLiteral("-45,67"));
    EXPECT_EQ(csv.records.at(6).at(3), QString());
    EXPECT_EQ(csv.records.at(6).at(5), kMultiLine);
    EXPECT_EQ(csv.records.at(8).at(2), QStringLiteral("1235756,7212"));
}

TEST_F(GridExportWriters, XmlCarriesTypedValuesInNestedGroups) {
    QDomDocument doc;
    const auto parsed = doc.setContent(TestSupport::ReadAll(Write(TGridWriter::Format::Xml)));
    ASSERT_TRUE(parsed);
    const QDomElement root = doc.documentElement();
    EXPECT_EQ(root.tagName(), QStringLiteral("grid"));
    EXPECT_EQ(root.attribute(QStringLiteral("title")), QStringLiteral("Расходы"));

    const QDomNodeList columns =
        root.firstChildElement(QStringLiteral("columns")).elementsByTagName(QStringLiteral("column"));
    ASSERT_EQ(columns.size(), 6);
    EXPECT_EQ(columns.at(2).toElement().attribute(QStringLiteral("name")), QStringLiteral("CVALUE"));
    EXPECT_EQ(columns.at(2).toElement().attribute(QStringLiteral("caption")), QStringLiteral("Сумма"));
    EXPECT_EQ(columns.at(2).toElement().attribute(QStringLiteral("type")), QStringLiteral("money"));

    // Fields are looked up by name, so the checks do not depend on their order, and a field that
    // is not in the row is simply missing from the map.
    auto fields = [](const QDomElement& row) {
        QMap<QString, std::pair<QString, QString>> map;  // name -> type, text
        for (QDomElement f = row.firstChildElement(QStringLiteral("field")); !f.isNull();
             f = f.nextSiblingElement(QStringLiteral("field")))
            map.insert(f.attribute(QStringLiteral("name")), {f.attribute(QStringLiteral("type")), f.text()});
        return map;
    };

    const QDomElement rows = root.firstChildElement(QStringLiteral("rows"));
    const QDomElement food = rows.firstChildElement(QStringLiteral("group"));
    EXPECT_EQ(food.attribute(QStringLiteral("caption")), QStringLiteral("Статья: Продукты"));
    EXPECT_EQ(food.attribute(QStringLiteral("level")), QStringLiteral("1"));
    const QDomElement first = food.firstChildElement(QStringLiteral("row"));
    auto f = fields(first);
    EXPECT_EQ(f.value(QStringLiteral("CDATE")),
              std::make_pair(QStringLiteral("datetime"), QStringLiteral("2008-03-15T00:00:00")));
    // Typed values ignore the locale: amounts have a full stop and four decimals, 1234.5 becoming
    // 1234.5000, and dates are in ISO form.
    EXPECT_EQ(f.value(QStringLiteral("CVALUE")),
              std::make_pair(QStringLiteral("money"), QStringLiteral("1234.5000")));
    EXPECT_EQ(f.value(QStringLiteral("QUANTITY")),
              std::make_pair(QStringLiteral("real"), QStringLiteral("2.5")));
    EXPECT_EQ(f.value(QStringLiteral("MAIN")),
              std::make_pair(QStringLiteral("boolean"), QStringLiteral("true")));
    EXPECT_EQ(f.value(QStringLiteral("COMMENTS")).second, kQuoted);
    f = fields(first.nextSiblingElement(QStringLiteral("row")));
    EXPECT_EQ(f.value(QStringLiteral("CDATE")).second, QStringLiteral("2008-03-16T14:30:00"));
    EXPECT_EQ(f.value(QStringLiteral("CVALUE")).second, QStringLiteral("1234567.8912"));
    EXPECT_EQ(fields(food.firstChildElement(QStringLiteral("footer"))).value(QStringLiteral("CVALUE")).second,
              QStringLiteral("1235802.3912"));

    const QDomElement transport = food.nextSiblingElement(QStringLiteral("group"));
    EXPECT_EQ(transport.attribute(QStringLiteral("caption")), QStringLiteral("Статья: Транспорт"));
    f = fields(transport.firstChildElement(QStringLiteral("row")));
    EXPECT_EQ(f.value(QStringLiteral("CVALUE")).second, QStringLiteral("-45.6700"));
    EXPECT_FALSE(f.contains(QStringLiteral("QUANTITY")));  // empty values are left out
    EXPECT_EQ(f.value(QStringLiteral("COMMENTS")).second, kMultiLine);
    // The second group is the last child of "rows"; the grand footer comes after that element and
    // not inside it.
    EXPECT_TRUE(transport.nextSiblingElement().isNull());

    const QDomElement footer = rows.nextSiblingElement(QStringLiteral("footer"));
    EXPECT_EQ(fields(footer).value(QStringLiteral("CVALUE")).second, QStringLiteral("1235756.7212"));
}

TEST_F(GridExportWriters, AnUnwritableFileIsReportedAndNothingIsLeft) {
    // The folder is never created, so opening a file in it has to fail in each of the formats.
    const QString folder = sandbox.path(QStringLiteral("missing"));
    for (auto format : {TGridWriter::Format::Workbook, TGridWriter::Format::Html, TGridWriter::Format::Text,
                        TGridWriter::Format::Csv, TGridWriter::Format::Xml}) {
        const QString path = folder + QStringLiteral("/grid.") + TGridWriter::Extension(format);
        try {
            TGridWriter::Write(grid, format, path, options);
            // Reached if no exception comes. ADD_FAILURE records it without leaving the loop, so
            // the other formats are still tried.
            ADD_FAILURE() << "written: " << path.toStdString();
        } catch (const TGridExportError& error) {
            EXPECT_TRUE(
                error.userMessage().startsWith(QStringLiteral("Не удалось сохранить файл «%1».").arg(path)))
                << error.userMessage().toStdString();
        }
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST_F(GridExportWriters, AnExistingFileIsReplaced) {
    for (auto format : {TGridWriter::Format::Workbook, TGridWriter::Format::Csv}) {
        const QString path = sandbox.path(QStringLiteral("old.") + TGridWriter::Extension(format));
        // The old content is far longer than the new file. Were it overwritten in place without
        // being cut, a tail of "x" would remain and the search below would find it.
        TestSupport::WriteAll(path, QByteArray(100000, 'x'));
        TGridWriter::Write(grid, format, path, options);
        EXPECT_FALSE(TestSupport::ReadAll(path).contains("xxxx"));
    }
    EXPECT_EQ(ReadXlsx(sandbox.path(QStringLiteral("old.xlsx"))).rowCount, 9);
}

namespace {

// Claims a huge number of rows without storing any, so the size limit can be tested at almost no
// cost in memory.
class HugeGrid : public TGridSource {
public:
    HugeGrid() {
        TExportColumn column;
        column.caption = QStringLiteral("Сумма");
        column.kind = TExportColumnKind::Money;
        m_columns.append(column);
    }
    const QList<TExportColumn>& Columns() const override { return m_columns; }
    // The caption row comes on top of these, so a grid with exactly this many rows is already one
    // too many for a sheet.
    qsizetype RowCount() const override { return TGridWriter::kWorkbookMaxRows; }
    // Resets the row the caller passes in, so nothing from an earlier row is left in it.
    void ReadRow(qsizetype, TExportRow& row) const override { row = TExportRow{}; }

private:
    QList<TExportColumn> m_columns;
};

}  // namespace

TEST_F(GridExportWriters, AGridTooBigForAWorkbookAsksForAnotherFormat) {
    const QString path = sandbox.path(QStringLiteral("huge.xlsx"));
    try {
        TGridWriter::Write(HugeGrid(), TGridWriter::Format::Workbook, path, options);
        ADD_FAILURE() << "written";
    } catch (const TGridExportError& error) {
        // The message must name the CSV filter, so the user learns which format can take the grid.
        EXPECT_TRUE(error.userMessage().contains(QStringLiteral("(*.csv)")))
            << error.userMessage().toStdString();
    }
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(GridExportWriters, ProgressReachesTheTotal) {
    for (auto format : {TGridWriter::Format::Workbook, TGridWriter::Format::Html, TGridWriter::Format::Text,
                        TGridWriter::Format::Csv, TGridWriter::Format::Xml}) {
        // Starting at -1 lets a first call with 0 pass, and a callback that is never called leaves
        // the total at -1 and fails the check below.
        qsizetype last = -1, total = -1;
        // The lambda refers to variables of this loop pass, so it may be called only until the
        // pass ends; the next pass replaces it before it writes.
        options.progress = [&](qsizetype done, qsizetype all) {
            EXPECT_GE(done, last);
            last = done;
            total = all;
        };
        Write(format);
        EXPECT_GT(total, 0);
        EXPECT_EQ(last, total) << TGridWriter::Extension(format).toStdString();
    }
}

// Under a locale whose decimal separator is a comma the workbook's numbers keep their full stop.
TEST_F(GridExportWriters, WorkbookNumbersDoNotFollowTheProcessLocale) {
    // Copied into a string because a later setlocale call may overwrite the text the returned
    // pointer refers to.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    auto commaLocale = [] {
        for (const char* name : {"ru_RU.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
            if (std::setlocale(LC_NUMERIC, name)) {
                char text[16];
                // A locale that can be set need not use a comma, so the effect is tested: 1.5 has
                // to print as "1,5", with the comma at index 1. On success the locale stays set
                // for the caller.
                std::snprintf(text, sizeof text, "%.1f", 1.5);
                if (text[1] == ',')
                    return true;
            }
        }
        return false;
    };
    bool comma = commaLocale();
    if (!comma) {  // none installed: compile one into the sandbox
        QProcess localedef;
        localedef.start(QStringLiteral("localedef"),
                        {QStringLiteral("-i"), QStringLiteral("ru_RU"), QStringLiteral("-f"),
                         QStringLiteral("UTF-8"), sandbox.path(QStringLiteral("ru_RU.UTF-8"))});
        if (localedef.waitForFinished(60000) && localedef.exitCode() == 0) {
            // LOCPATH tells the C library where to look for compiled locales. It is needed just
            // for the setlocale call, so it is removed again right after.
            qputenv("LOCPATH", QFile::encodeName(sandbox.path(QString())));
            comma = commaLocale();
            qunsetenv("LOCPATH");
        }
    }
    if (!comma) {
        // The attempts above may have left another locale set, and it applies to the whole
        // process, so it is put back before the test is skipped.
        std::setlocale(LC_NUMERIC, previous.c_str());
        GTEST_SKIP() << "no locale with a decimal comma is available";
    }
    const QString path = Write(TGridWriter::Format::Workbook);
    // Restored before the file is read, so the comma is in force during the writing alone and
    // neither the reader nor later tests see it.
    std::setlocale(LC_NUMERIC, previous.c_str());
    const XlsxSheet sheet = ReadXlsx(path);
    EXPECT_EQ(sheet.Text(3, 2), QStringLiteral("1234.5"));
    // 2008-03-16 is day 39523 in the workbook's count, and 14:30 is 14.5 / 24 = 0.604166... of a
    // day. A date is stored as such a number, so its decimal separator is at risk as well.
    EXPECT_EQ(sheet.Text(4, 0), QStringLiteral("39523.60416666666"));
}
