// The data export: files read back by Python's csv module and XML parser, the edge cases of
// separators and marks, encodings, periods, and what a failure leaves behind.
#include "ExportReaders.h"
#include "TestSupport.h"
#include "core/app/ConnectionString.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"
#include "core/reports/TDataExport.h"
#include "core/reports/TDataExportError.h"
#include "core/reports/TExportValueText.h"
#include "core/reports/TObjectList.h"
#include "core/support/Windows1251.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

using namespace ExportReaders;

namespace {

// The first string is the title that messages show to the user, the second the table that is read
// and that gives the file its name.
const TExportObject kSamples{QStringLiteral("Образцы"), QStringLiteral("SAMPLES")};
const TExportObject kPlain{QStringLiteral("Простая"), QStringLiteral("PLAIN")};
const TExportObject kEmpty{QStringLiteral("Пустая"), QStringLiteral("EMPTY_ROWS")};

// The order is that of CREATE TABLE, and the tests count on it: COMMENTS is field 2 of a record
// read back, and the XML check pairs names and values by position.
const QStringList kSampleColumns{
    QStringLiteral("ID"),   QStringLiteral("CDATE"), QStringLiteral("COMMENTS"), QStringLiteral("CVALUE"),
    QStringLiteral("DONE"), QStringLiteral("RATE"),  QStringLiteral("UID")};

// The rows of SAMPLES as a Russian system writes them.
// clang-format off
const QList<QStringList> kSampleRows{
    {"1", "01.03.2024",          "Обед, \"кафе\"",               "123,45", "True",  "0,5",  "{D0C64AC1-8890-4627-BD63-3EC81D31C873}"},
    {"2", "01.03.2024 13:45:10", "A & B <c> >",                  "-5",     "False", "1e-07", ""},
    {"3", "02.03.2024",          "строка 1\r\nстрока 2\nи 3",    "0",      "",      "",     ""},
    {"4", "29.02.2024 23:59:59", "",                             "1000",   "True",  "2,25", ""},
    {"5", "03.03.2024",          "tab\there;semi 'x'",           "0,0005", "False", "-3",   ""},
};
// clang-format on

class DataExportTest : public ::testing::Test {
protected:
    DataExportTest() {
        db.open(sandbox.path(QStringLiteral("samples.vdb")), QStringLiteral("test"),
                DbConnection::OpenMode::Create);
        // MONEY holds ten-thousandths: 1234500 is expected as 123,45, -50000 as -5 and 5 as
        // 0,0005. The comments carry commas, semicolons, a tab, both kinds of quotes and markup,
        // so each format meets characters that it has to protect.
        db.execute(QStringLiteral(
            "CREATE TABLE SAMPLES (ID INTEGER PRIMARY KEY, CDATE DATETIME, COMMENTS TEXT, CVALUE MONEY, "
            "DONE BOOLEAN, RATE REAL, UID TEXT);"
            "CREATE TABLE PLAIN (ID INTEGER PRIMARY KEY, TITLE TEXT);"
            "CREATE TABLE EMPTY_ROWS (ID INTEGER PRIMARY KEY, CDATE DATETIME, TITLE TEXT);"
            "INSERT INTO PLAIN VALUES (1, 'Кошелёк'), (2, 'a,b \"c\"');"
            "INSERT INTO SAMPLES VALUES "
            "(1, '2024-03-01 00:00:00', 'Обед, \"кафе\"', 1234500, 1, 0.5, "
            "'{D0C64AC1-8890-4627-BD63-3EC81D31C873}'),"
            "(2, '2024-03-01 13:45:10', 'A & B <c> >', -50000, 0, 1e-7, NULL),"
            "(4, '2024-02-29 23:59:59', NULL, 10000000, 1, 2.25, NULL),"
            "(5, '2024-03-03 00:00:00', 'tab' || char(9) || 'here;semi ''x''', 5, 0, -3, NULL)"));
        // Row 3 is bound as a parameter so that its CR LF and its lone LF reach the table
        // unchanged. It goes in after 4 and 5, yet the expected records are in the order of ID.
        DbStatement s = db.prepare(
            QStringLiteral("INSERT INTO SAMPLES VALUES (3, '2024-03-02 00:00:00', :C, 0, NULL, NULL, NULL)"));
        s.bindText(QStringLiteral("C"), QStringLiteral("строка 1\r\nстрока 2\nи 3"));
        s.exec();
        folder = sandbox.path(QStringLiteral("out"));
        QDir().mkpath(folder);
        // A fixed locale keeps the expected dates and decimal commas the same on any machine.
        options.locale = QLocale(QLocale::Russian, QLocale::Russia);
        options.folder = folder;
    }

    // Each call builds a new exporter from the options as they stand, so a test changes options
    // first and then exports.
    TDataExportResult Export(const QList<TExportObject>& objects) {
        TDataExport exporter(db, options);
        return exporter.Run(objects);
    }

    QString File(const QString& name) const { return QDir(folder).filePath(name); }

    // SAMPLES in the order of its ID with the heading: what a reader must get back.
    static QList<QStringList> SampleRecords(const QList<int>& ids = {1, 2, 3, 4, 5}) {
        // IDs count from 1 and the list from 0, so ID 4 takes kSampleRows.at(3). The heading
        // always comes first, even when no ID is given.
        QList<QStringList> records{kSampleColumns};
        for (int id : ids)
            records << kSampleRows.at(id - 1);
        return records;
    }

    void SetSampleComment(int id, const QString& text) {
        DbStatement s = db.prepare(QStringLiteral("UPDATE SAMPLES SET COMMENTS = :C WHERE ID = :ID"));
        // Binding lets a test store quotes, line breaks and control characters without escaping
        // them for SQL.
        s.bindText(QStringLiteral("C"), text).bindInt(QStringLiteral("ID"), id);
        s.exec();
    }

    TestSupport::Sandbox sandbox;
    DbConnection db;
    QString folder;
    TDataExportOptions options;
};

// Hidden files are listed too, so a temporary file left behind would show up. The names come back
// sorted, not in the order of writing.
QStringList FolderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

// Writes SAMPLES under four settings and expects Python to get the same values back from each. Row
// 5 is the hard one for the third case: its comment holds both the semicolon that separates fields
// and the apostrophe that marks them. Row 1 does the same for a comma with double quotes.
TEST_F(DataExportTest, CsvReadsBackWithPythonForEverySeparatorMarkAndEncoding) {
    struct Case {
        // The user types a tab as the two characters /t, while Python needs the real tab
        // character, hence two fields for one separator.
        const char* separator;  // as typed
        const char* pythonDelimiter;
        const char* quote;
        TExportEncoder::Encoding encoding;
        const char* pythonEncoding;
    };
    // clang-format off
    const Case cases[] = {
        {",",  ",",  "\"", TExportEncoder::Encoding::Windows1251, "cp1251"},
        {"/t", "\t", "\"", TExportEncoder::Encoding::Windows1251, "cp1251"},
        {";",  ";",  "'",  TExportEncoder::Encoding::Utf8,        "utf-8-sig"},
        {"|",  "|",  "\"", TExportEncoder::Encoding::Utf8,        "utf-8-sig"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("separator ") + c.separator + " quote " + c.quote);
        options.separator = QString::fromUtf8(c.separator);
        options.quote = QString::fromUtf8(c.quote);
        options.encoding = c.encoding;
        const TDataExportResult result = Export({kSamples});
        // Has to be an assertion that stops the test, because first() below needs a list that is
        // not empty.
        ASSERT_EQ(result.files, QStringList{File(QStringLiteral("SAMPLES.csv"))});
        // The UTF-8 file begins with a byte order mark. Read as utf-8-sig the mark is dropped; as
        // plain utf-8 it would stick to the first heading and the records would differ.
        const PythonRead read = ReadCsvWithPython(result.files.first(), QString::fromLatin1(c.pythonEncoding),
                                                  QString::fromUtf8(c.pythonDelimiter), options.quote);
        EXPECT_EQ(read.error, QString());
        EXPECT_EQ(read.records, SampleRecords());
    }
}

TEST_F(DataExportTest, CsvBytesFollowTheMarksSeparatorAndLineEnds) {
    options.separator = QStringLiteral("/t");
    Export({kSamples});
    const QByteArray bytes = TestSupport::ReadAll(File(QStringLiteral("SAMPLES.csv")));
    const QString text = Windows1251::Decode(bytes);
    // A mark inside a value is doubled and the whole value is then enclosed, so the quotes around
    // кафе come out as two, and three stand at the end of the field: two for the inner quote and
    // one that closes it.
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("\"ID\"\t\"CDATE\"\t\"COMMENTS\"\t\"CVALUE\"\t\"DONE\"\t\"RATE\"\t\"UID\"\r\n"
                       "\"1\"\t\"01.03.2024\"\t\"Обед, \"\"кафе\"\"\"\t\"123,45\"\t\"True\"\t\"0,5\"\t"
                       "\"{D0C64AC1-8890-4627-BD63-3EC81D31C873}\"\r\n"
                       "\"2\"\t\"01.03.2024 13:45:10\"\t\"A & B <c> >\"\t")))
        << text.left(300).toStdString();
    // The last field is the NULL UID of row 5. It is written as an empty value between marks, so
    // the row keeps its seven fields.
    EXPECT_TRUE(bytes.endsWith("\"False\"\t\"-3\"\t\"\"\r\n"));
    // The lone LF inside the comment of row 3 is not turned into CR LF; otherwise the count would
    // be 8.
    EXPECT_EQ(bytes.count("\r\n"), 7);  // heading, five rows, one inside a value
}

TEST_F(DataExportTest, EmptyMarkWritesBareValuesAndRefusesValuesThatWouldShiftColumns) {
    options.separator = QStringLiteral(";");
    // An empty mark means that values are written bare, so nothing could tell a separator or line
    // break inside a value from a real one.
    options.quote = QString();
    // The comma and the quotes in the second title may stay, because with a semicolon as separator
    // and no mark they have no special meaning.
    Export({kPlain});
    EXPECT_EQ(Windows1251::Decode(TestSupport::ReadAll(File(QStringLiteral("PLAIN.csv")))),
              QStringLiteral("ID;TITLE\r\n1;Кошелёк\r\n2;a,b \"c\"\r\n"));
    const PythonRead read = ReadCsvWithPython(File(QStringLiteral("PLAIN.csv")), QStringLiteral("cp1251"),
                                              QStringLiteral(";"), QString());
    EXPECT_EQ(read.records, (QList<QStringList>{{"ID", "TITLE"}, {"1", "Кошелёк"}, {"2", "a,b \"c\""}}));

    // One value at a time breaks the bare format: a line feed, a carriage return without a line
    // feed, and the separator itself.
    struct Case {
        int id;  // the only row with a comment
        const char* comment;
        const char* says;
    };
    // clang-format off
    const Case cases[] = {
        {3, "две\nстроки", "перевод строки"},
        {3, "только\rCR",  "перевод строки"},
        {5, "a;b",         "разделитель полей «;»"},
    };
    // clang-format on
    db.execute(QStringLiteral("UPDATE SAMPLES SET COMMENTS = NULL"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comment);
        // Clears the comment of the case before. Without this the third case would still meet the
        // carriage return in row 3 and report that instead of row 5.
        db.execute(QStringLiteral("UPDATE SAMPLES SET COMMENTS = NULL"));
        SetSampleComment(c.id, QString::fromUtf8(c.comment));
        try {
            Export({kSamples});
            // Reached only if the export did not throw, which is a failure here.
            ADD_FAILURE() << "written";
        } catch (const TDataExportError& error) {
            const QString message = error.userMessage();
            // One arg() fills both places of %1, since in SAMPLES the row number and the ID are
            // the same, from 1 to 5.
            EXPECT_TRUE(message.contains(
                QStringLiteral("«Образцы» (SAMPLES), строка %1 (ID = %1), столбец COMMENTS").arg(c.id)))
                << message.toStdString();
            EXPECT_TRUE(message.contains(QString::fromUtf8(c.says))) << message.toStdString();
            EXPECT_TRUE(message.contains(QStringLiteral("Укажите ограничитель"))) << message.toStdString();
        }
        // The bad value is found while rows are being written, yet no part of the table may remain
        // under the final name.
        EXPECT_FALSE(QFile::exists(File(QStringLiteral("SAMPLES.csv"))));
    }
}

// Exports SAMPLES in both encodings and lets Python's parser read it. The exact bytes are checked
// afterwards, since a parser would hide differences in layout and escaping.
TEST_F(DataExportTest, XmlReadsBackWithPythonAndEscapesMarkup) {
    options.format = TDataExportOptions::Format::Xml;
    for (auto encoding : {TExportEncoder::Encoding::Windows1251, TExportEncoder::Encoding::Utf8}) {
        options.encoding = encoding;
        const TDataExportResult result = Export({kSamples});
        ASSERT_EQ(result.files, QStringList{File(QStringLiteral("SAMPLES.xml"))});
        const PythonRead read = ReadXmlWithPython(result.files.first());
        ASSERT_EQ(read.error, QString());
        QList<QStringList> expected;
        // The reader gives each field as name=value, so the expected rows are built in the same
        // form, and a value under the wrong element name is noticed as well.
        for (const QStringList& row : kSampleRows) {
            QStringList fields;
            for (int c = 0; c < kSampleColumns.size(); ++c)
                fields << kSampleColumns.at(c) + QLatin1Char('=') + row.at(c);
            expected << fields;
        }
        // Row 3 holds a CR LF. An XML parser turns a raw one into a single LF, so the record can
        // match only if the carriage return was written as a character reference.
        EXPECT_EQ(read.records, expected);
    }
    // The file on disk is that of the last pass of the loop, which was UTF-8. It begins straight
    // with the declaration, without a byte order mark.
    const QByteArray utf8 = TestSupport::ReadAll(File(QStringLiteral("SAMPLES.xml")));
    EXPECT_TRUE(
        utf8.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<records>\r\n  <record>\r\n"
                        "    <ID>1</ID>\r\n    <CDATE>01.03.2024</CDATE>\r\n"));
    EXPECT_TRUE(utf8.contains("    <COMMENTS>A &amp; B &lt;c&gt; &gt;</COMMENTS>\r\n"));
    // The NULL comment of row 4 gives an empty element; the element is not left out.
    EXPECT_TRUE(utf8.contains("    <COMMENTS></COMMENTS>\r\n"));
    EXPECT_TRUE(utf8.endsWith("  </record>\r\n</records>\r\n"));
    // In CSV the same value stays as it is.
    options.format = TDataExportOptions::Format::Csv;
    Export({kSamples});
    EXPECT_TRUE(TestSupport::ReadAll(File(QStringLiteral("SAMPLES.csv"))).contains("\"A & B <c> >\""));
}

TEST_F(DataExportTest, EmptyTableGivesTheHeadingOrTheBareDocument) {
    Export({kEmpty});
    // Fresh options mean CSV with commas, double quotes and Windows-1251, as this heading and the
    // XML declaration below show.
    EXPECT_EQ(TestSupport::ReadAll(File(QStringLiteral("EMPTY_ROWS.csv"))),
              QByteArray("\"ID\",\"CDATE\",\"TITLE\"\r\n"));
    options.format = TDataExportOptions::Format::Xml;
    Export({kEmpty});
    EXPECT_EQ(
        TestSupport::ReadAll(File(QStringLiteral("EMPTY_ROWS.xml"))),
        QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\" ?>\r\n<records>\r\n</records>\r\n"));
    const PythonRead read = ReadXmlWithPython(File(QStringLiteral("EMPTY_ROWS.xml")));
    EXPECT_EQ(read.error, QString());
    EXPECT_TRUE(read.records.isEmpty());
}

TEST_F(DataExportTest, FolderWithOrWithoutFinalSeparatorWritesTheSameFiles) {
    options.folder = folder + QLatin1Char('/');
    // The returned paths are compared below, so a final slash must not lead to a doubled one in
    // the file names.
    const TDataExportResult with = Export({kPlain, kEmpty});
    const QByteArray first = TestSupport::ReadAll(File(QStringLiteral("PLAIN.csv")));
    options.folder = folder;
    // Writes over the files of the first export. Had it appended, PLAIN.csv would no longer equal
    // the bytes kept in first.
    const TDataExportResult without = Export({kPlain, kEmpty});
    EXPECT_EQ(with.files, without.files);
    EXPECT_EQ(without.files,
              (QStringList{File(QStringLiteral("PLAIN.csv")), File(QStringLiteral("EMPTY_ROWS.csv"))}));
    EXPECT_EQ(TestSupport::ReadAll(File(QStringLiteral("PLAIN.csv"))), first);
    // Replaced, never appended to, and no temporary file left beside them.
    EXPECT_EQ(FolderEntries(folder),
              (QStringList{QStringLiteral("EMPTY_ROWS.csv"), QStringLiteral("PLAIN.csv")}));
}

// Both ends of the period belong to it as whole days. Row 2 at 13:45:10 on 1 March must be kept
// when that day is the last one, and row 4 at 23:59:59 on 29 February when that day is the first.
// Row 5, dated 3 March, falls outside a period that ends on 2 March.
TEST_F(DataExportTest, PeriodKeepsTheRowsOfItsDaysAndTablesWithoutDateGoWhole) {
    options.periodOnly = true;
    struct Case {
        QDate from, to;
        QList<int> ids;
    };
    // clang-format off
    const Case cases[] = {
        {QDate(2024, 3, 1),  QDate(2024, 3, 1),  {1, 2}},        // one day, its time of day included
        {QDate(2024, 2, 29), QDate(2024, 3, 2),  {1, 2, 3, 4}},  // a row at 23:59:59 of the first day
        {QDate(2024, 3, 4),  QDate(2024, 3, 31), {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from.toString(Qt::ISODate).toStdString());
        options.from = c.from;
        options.to = c.to;
        const TDataExportResult result = Export({kSamples, kPlain});
        const PythonRead read =
            ReadCsvWithPython(File(QStringLiteral("SAMPLES.csv")), QStringLiteral("cp1251"), ",", "\"");
        QList<QStringList> expected = SampleRecords(c.ids);
        // Both lists are sorted behind the heading, so the test does not depend on the order in
        // which a period's rows are written.
        std::sort(expected.begin() + 1, expected.end());
        QList<QStringList> got = read.records;
        // If reading failed there may be no record at all, and begin() + 1 would then point past
        // the end.
        if (got.size() > 1)
            std::sort(got.begin() + 1, got.end());
        EXPECT_EQ(got, expected);
        // PLAIN has no CDATE: written whole, and the user is told.
        EXPECT_EQ(ReadCsvWithPython(File(QStringLiteral("PLAIN.csv")), "cp1251", ",", "\"").records.size(),
                  3);
        // Exactly one note: SAMPLES has a CDATE and gives none. A note does not stop the export.
        EXPECT_EQ(result.notes,
                  QStringList{QStringLiteral(
                      "«Простая» (PLAIN): в таблице нет даты операции, она выгружена целиком.")});
    }
}

TEST_F(DataExportTest, CharacterOutsideTheEncodingStopsTheExportAndNamesItsPlace) {
    SetSampleComment(4, QStringLiteral("Подарок 😀"));
    // Stands for the result of an earlier export, which a failed one must not damage.
    TestSupport::WriteAll(File(QStringLiteral("SAMPLES.csv")), "old file");
    try {
        // The order matters for the message: PLAIN is finished, SAMPLES fails at its fourth row,
        // and EMPTY_ROWS is not begun but must be named as not exported.
        Export({kPlain, kSamples, kEmpty});
        ADD_FAILURE() << "written";
    } catch (const TDataExportError& error) {
        // The emoji takes two UTF-16 units in a QString, yet the text has to show it as one
        // character with one code, U+1F600.
        EXPECT_EQ(
            error.userMessage(),
            QStringLiteral("«Образцы» (SAMPLES), строка 4 (ID = 4), столбец COMMENTS: символ «😀» (U+1F600) "
                           "нельзя записать в кодировке Windows-1251.\nВыберите кодировку UTF-8 или "
                           "исправьте значение.\n\nЗаписаны полностью: PLAIN.csv.\nНе выгружены: "
                           "«Образцы», «Пустая»."));
    }
    // The earlier file complete, the failed one as it was, the later one not started.
    EXPECT_EQ(FolderEntries(folder),
              (QStringList{QStringLiteral("PLAIN.csv"), QStringLiteral("SAMPLES.csv")}));
    // Rows 1 to 3 can be encoded and come before the failure, so the old content survives only if
    // the target is replaced after the whole table has been written.
    EXPECT_EQ(TestSupport::ReadAll(File(QStringLiteral("SAMPLES.csv"))), QByteArray("old file"));
    EXPECT_EQ(ReadCsvWithPython(File(QStringLiteral("PLAIN.csv")), "cp1251", ",", "\"").records.size(), 3);

    // UTF-8 holds it.
    options.encoding = TExportEncoder::Encoding::Utf8;
    Export({kSamples});
    EXPECT_TRUE(TestSupport::ReadAll(File(QStringLiteral("SAMPLES.csv"))).startsWith("\xEF\xBB\xBF\"ID\","));
    const PythonRead read = ReadCsvWithPython(File(QStringLiteral("SAMPLES.csv")), "utf-8-sig", ",", "\"");
    // Heading and five rows. It must stop the test on failure, because at(4) below, which is row 4
    // behind the heading, needs that many records.
    ASSERT_EQ(read.records.size(), 6);
    EXPECT_EQ(read.records.at(4).at(2), QStringLiteral("Подарок 😀"));
}

TEST_F(DataExportTest, XmlRefusesControlCharactersAndKeepsCarriageReturns) {
    options.format = TDataExportOptions::Format::Xml;
    // U+0007 cannot stand in XML 1.0 at all, not even as a character reference, so escaping is no
    // way out and the export has to refuse.
    SetSampleComment(2, QStringLiteral("звонок") + QChar(0x07));
    try {
        Export({kSamples});
        ADD_FAILURE() << "written";
    } catch (const TDataExportError& error) {
        EXPECT_TRUE(error.userMessage().startsWith(
            QStringLiteral("«Образцы» (SAMPLES), строка 2 (ID = 2), столбец COMMENTS: значение содержит "
                           "управляющий символ U+0007")))
            << error.userMessage().toStdString();
    }
    // Row 1 was fine, but the failure in row 2 must leave neither the XML file nor a temporary
    // one.
    EXPECT_TRUE(FolderEntries(folder).isEmpty());
    // The same value goes to CSV, where a reader takes it as it is.
    options.format = TDataExportOptions::Format::Csv;
    Export({kSamples});
    EXPECT_EQ(ReadCsvWithPython(File(QStringLiteral("SAMPLES.csv")), "cp1251", ",", "\"").records.at(2).at(2),
              QStringLiteral("звонок") + QChar(0x07));
}

// Each case changes one thing in good options and compares the text from Check; Run has to refuse
// the same options. The separator cases count characters after reading /t as a tab: a semicolon
// with a space is two. The euro sign exists in Windows-1251 and passes, while the arrow passes
// only with UTF-8, or with XML, where no separator is written.
TEST_F(DataExportTest, OptionsAreCheckedBeforeAnythingIsWritten) {
    // An existing plain file, used below as the folder, to show that a path that exists is not
    // enough.
    const QString file = sandbox.path(QStringLiteral("a-file"));
    TestSupport::WriteAll(file, "x");
    struct Case {
        // Some of these capture folder and file by reference, so they may be called only while
        // this test runs.
        std::function<void(TDataExportOptions&)> change;
        const char* message;  // the start of it; empty: the options are fine
    };
    // clang-format off
    const Case cases[] = {
        {[](TDataExportOptions&) {}, ""},
        {[](TDataExportOptions& o) { o.folder.clear(); }, "Укажите папку для экспорта."},
        {[&](TDataExportOptions& o) { o.folder = folder + "/missing"; }, "Папка «"},
        {[&](TDataExportOptions& o) { o.folder = file; }, "«"},
        {[](TDataExportOptions& o) { o.periodOnly = true; o.from = QDate(2024, 1, 1); }, "Укажите обе даты периода"},
        {[](TDataExportOptions& o) { o.periodOnly = true; o.from = QDate(2024, 2, 1); o.to = QDate(2024, 1, 31); },
         "Дата «с» (01.02.2024) позже даты «по» (31.01.2024)"},
        {[](TDataExportOptions& o) { o.periodOnly = true; o.from = o.to = QDate(2024, 2, 1); }, ""},
        {[](TDataExportOptions& o) { o.separator.clear(); }, "Укажите разделитель полей"},
        {[](TDataExportOptions& o) { o.separator = "; "; }, "Разделитель полей должен быть одним символом"},
        {[](TDataExportOptions& o) { o.separator = "/t"; }, ""},
        {[](TDataExportOptions& o) { o.quote = "''"; }, "Ограничитель должен быть одним символом"},
        {[](TDataExportOptions& o) { o.quote = ","; }, "Разделитель полей и ограничитель не могут совпадать"},
        {[](TDataExportOptions& o) { o.separator = "😀"; }, "Разделитель полей должен быть одним символом"},
        {[](TDataExportOptions& o) { o.separator = "€"; }, ""},
        {[](TDataExportOptions& o) { o.separator = "→"; }, "Символ «→» нельзя записать в кодировке Windows-1251"},
        {[](TDataExportOptions& o) { o.separator = "→"; o.encoding = TExportEncoder::Encoding::Utf8; }, ""},
        {[](TDataExportOptions& o) { o.separator = "→"; o.format = TDataExportOptions::Format::Xml; }, ""},
    };
    // clang-format on
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n++);
        // A copy for each case, so that the change of one does not carry over to the next.
        TDataExportOptions o = options;
        c.change(o);
        const QString problem = TDataExport::Check(o);
        const QString expected = QString::fromUtf8(c.message);
        if (expected.isEmpty())
            EXPECT_EQ(problem, QString());
        else
            EXPECT_TRUE(!problem.isEmpty() && problem.startsWith(expected)) << problem.toStdString();
        // Run is tried only with bad options, and it must throw before it creates a file; that is
        // why the folder can be expected empty at the end.
        if (!expected.isEmpty()) {
            TDataExport exporter(db, o);
            EXPECT_THROW(exporter.Run({kPlain}), TDataExportError);
        }
    }
    EXPECT_TRUE(FolderEntries(folder).isEmpty());
}

TEST_F(DataExportTest, OnlyTheDatabasesOwnTablesAreRead) {
    // The table name carries a second SQL statement. It equals no table of the database, so the
    // export stops with a message that shows the title.
    const TExportObject injected{QStringLiteral("Злая"), QStringLiteral("PLAIN; DROP TABLE SAMPLES")};
    try {
        Export({injected});
        ADD_FAILURE() << "written";
    } catch (const TDataExportError& error) {
        EXPECT_TRUE(error.userMessage().startsWith(QStringLiteral("В базе данных нет таблицы «Злая»")));
    }
    // Shows that the DROP TABLE inside the name was not carried out.
    EXPECT_TRUE(db.hasTable(QStringLiteral("SAMPLES")));
    // A name in another case reads the table as the database spells it.
    const TDataExportResult result = Export({{QStringLiteral("Простая"), QStringLiteral("plain")}});
    // The file is PLAIN.csv although plain was asked for: the name comes from the database, not
    // from the request.
    EXPECT_EQ(result.files, QStringList{File(QStringLiteral("PLAIN.csv"))});
}

TEST_F(DataExportTest, ProgressCountsTheRowsAndCancelLeavesNoFile) {
    QList<qint64> totals;
    TDataExport exporter(db, options);
    // Returning false cancels. The callback agrees for PLAIN and refuses at its first call for
    // SAMPLES, so EMPTY_ROWS never gets a turn.
    exporter.SetProgress([&](const TExportObject& object, qint64 done, qint64 total) {
        totals << total;
        Q_UNUSED(done);
        return object.table != QLatin1String("SAMPLES");  // cancelled as SAMPLES begins
    });
    const TDataExportResult result = exporter.Run({kPlain, kSamples, kEmpty});
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.files, QStringList{File(QStringLiteral("PLAIN.csv"))});
    // The table that was cancelled and those after it are both listed, by title. A cancel is a
    // normal result and throws nothing.
    EXPECT_EQ(result.notWritten, (QStringList{kSamples.title, kEmpty.title}));
    // PLAIN has two rows and reports twice with the total 2; SAMPLES has five and reports once,
    // because that call cancels.
    EXPECT_EQ(totals, (QList<qint64>{2, 2, 5}));
    EXPECT_EQ(FolderEntries(folder), QStringList{QStringLiteral("PLAIN.csv")});
}

TEST(ExportValueText, NumbersAndDatesFollowTheLocale) {
    struct Case {
        QLocale locale;
        const char* date;
        const char* dateTime;
        const char* money;
    };
    // clang-format off
    const Case cases[] = {
        {QLocale(QLocale::Russian, QLocale::Russia),        "05.03.2024", "05.03.2024 07:08:09", "-1234,5"},
        {QLocale(QLocale::English, QLocale::UnitedStates),  "3/5/2024",   "3/5/2024 07:08:09",   "-1234.5"},
        {QLocale(QLocale::German, QLocale::Germany),        "05.03.2024", "05.03.2024 07:08:09", "-1234,5"},
        {QLocale::c(),                                      "2024-03-05", "2024-03-05 07:08:09", "-1234.5"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        const TExportValueText text(c.locale);
        QByteArray date, dateTime, money;
        // A time of midnight is left out and only the date is written; any other time follows with
        // two digits for each part, even where the locale writes the date as 3/5/2024.
        text.AppendDateTime("2024-03-05 00:00:00", date);
        text.AppendDateTime("2024-03-05 07:08:09", dateTime);
        // -12345000 ten-thousandths are -1234.5. Zeros at the end are dropped and thousands are
        // not grouped, so only the decimal sign depends on the locale.
        text.AppendMoney(-12345000, money);
        EXPECT_EQ(date, QByteArray(c.date));
        EXPECT_EQ(dateTime, QByteArray(c.dateTime));
        EXPECT_EQ(money, QByteArray(c.money));
    }
    QByteArray extreme;
    // The smallest qint64 has no positive counterpart, so code that simply negates the amount
    // would overflow. The point stands four digits from the end of -9223372036854775808.
    TExportValueText(QLocale::c()).AppendMoney(std::numeric_limits<qint64>::min(), extreme);
    EXPECT_EQ(extreme, QByteArray("-922337203685477.5808"));
}

TEST(ObjectList, ReadsNamesAsWrittenAndOffersTheDatabasesTables) {
    TestSupport::Sandbox sandbox;
    const QString path = sandbox.path(QStringLiteral("objects.dat"));
    // The list is read as Windows-1251, so the text is encoded first. The last line has no line
    // end and must still be read.
    TestSupport::WriteAll(path, *Windows1251::Encode(QStringLiteral("Расходы=OUTCOMINGS\r\n"
                                                                    " Пробел = ACCOUNTS\r\n"
                                                                    "Расходы=INCOMINGS\r\n"
                                                                    "без знака равенства\r\n"
                                                                    "=CURRENCIES\r\n"
                                                                    "Доходы=incomings\r\n"
                                                                    "Валюты=CURRENCIES\r\n"
                                                                    "Нет такой=NOWHERE")));
    // Lines without an equals sign or without a title are skipped, and a repeated title keeps its
    // first table, so Расходы stays with OUTCOMINGS. Spaces around the sign belong to the names
    // and are kept.
    const QList<TExportObject> entries = TObjectList::Read(path);
    // clang-format off
    EXPECT_EQ(entries, (QList<TExportObject>{{"Расходы", "OUTCOMINGS"}, {" Пробел ", " ACCOUNTS"},
                                             {"Доходы", "incomings"}, {"Валюты", "CURRENCIES"},
                                             {"Нет такой", "NOWHERE"}}));
    const QStringList database{"ACCOUNTS", "CURRENCIES", "INCOMINGS", "OUTCOMINGS"};
    // " ACCOUNTS" with its leading space matches no table and drops out, as does NOWHERE.
    // incomings matches regardless of case and takes the spelling of the database. The result does
    // not keep the order of the file.
    EXPECT_EQ(TObjectList::Available(entries, database),
              (QList<TExportObject>{{"Валюты", "CURRENCIES"}, {"Доходы", "INCOMINGS"}, {"Расходы", "OUTCOMINGS"}}));
    // clang-format on
    EXPECT_THROW(TObjectList::Read(sandbox.path(QStringLiteral("missing.dat"))), TDataExportError);
}

TEST(ObjectList, InstalledListNamesTablesAndViewsOfANewDatabaseAndNeverTheUsers) {
    TestSupport::Sandbox sandbox;
    const QString file = sandbox.path(QStringLiteral("new.vdb"));
    // Creates the database the way the program does, so the list is held against the real tables
    // and views instead of a copy made for the test.
    TdmDataManager maker(sandbox.variables());
    ASSERT_TRUE(maker.CreateDatabase(MakeCreateConnectionString(file, sandbox.variables().DBPassword())));
    DbConnection db;
    db.open(file, sandbox.variables().DBPassword());
    const QList<TExportObject> installed =
        TObjectList::Read(TObjectList::ExportListPath(TestSupport::BinDir()));
    const QList<TExportObject> available =
        TObjectList::Available(installed, TObjectList::DatabaseObjects(db));
    // Available drops entries the database does not have, so equal sizes mean that every installed
    // entry names something that exists.
    EXPECT_EQ(available.size(), installed.size());
    // Without a lower bound an empty list would pass the comparison above and the loop below.
    EXPECT_GE(installed.size(), 10);
    for (const TExportObject& object : installed)
        EXPECT_NE(object.table.toUpper(), QStringLiteral("USERS"));
    // Looks up one entry by its title; an empty table name would mean that it was not found.
    EXPECT_NE(
        TObjectList::Find(available, QStringLiteral("Расходы со счетами, категориями и валютами")).table,
        QString());
}
