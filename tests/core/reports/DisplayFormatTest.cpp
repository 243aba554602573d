/*
 * Checks the text TDisplayFormat makes of values for export: numbers and variants shown by a grid
 * format, grid formats rewritten for a spreadsheet, plain numbers, and text fit for XML. Most
 * tests walk a table of inputs and expected texts and print a text of the failing row. Each locale
 * is passed in, so the machine's own settings do not decide the result. The tests share the M
 * helper but no state, and may run in any order.
 */
#include "TestSupport.h"
#include "core/reports/TDisplayFormat.h"

#include <gtest/gtest.h>

namespace {

// The text must be ASCII that Money::parse accepts, because the result is dereferenced at once.
// Starting from text keeps 0.005 from passing through a binary double.
Money M(const char* text) {
    return *Money::parse(QString::fromLatin1(text));
}

}  // namespace

// Sections go by sign: positive, negative, zero. Without a third section zero takes the first. The
// sign is judged before rounding, so -0.0049 keeps its minus and shows as -0.00.
TEST(GridExportFormats, NumbersAsTheGridsShowThem) {
    const QLocale c = QLocale::c();  // grouping ",", decimals "."
    const struct {
        const char* format;
        const char* value;
        const char* shown;
    } cases[] = {
        {",0.00;-,0.00", "1234567.891", "1,234,567.89"},
        {",0.00;-,0.00", "-1234.5", "-1,234.50"},
        {",0.00;-,0.00", "0", "0.00"},
        {",0.00;-,0.00", "0.005", "0.01"},  // half away from zero, as the grid
        {",0.00;-,0.00", "-0.0049", "-0.00"},
        {",0.00 р.;-,0.00 р.", "-1500", "-1,500.00 р."},
        {",0.00 \"USD\";(,0.00 \"USD\")", "-2", "(2.00 USD)"},
        {"0.##", "2.5", "2.5"},
        {"0.##", "2", "2"},
        {"#.00", "0.5", ".50"},
        {"0", "1234.5", "1235"},
        {",0.00", "-7", "-7.00"},  // one section: a leading minus
        {"0.00;-0.00;\"ноль\"", "0", "ноль"},
        {"", "1234.5", "1,234.50"},  // no format: the money default
    };
    for (const auto& t : cases) {
        EXPECT_EQ(TDisplayFormat::FormatNumber(M(t.value), QString::fromUtf8(t.format), c),
                  QString::fromUtf8(t.shown))
            << t.format << " " << t.value;
    }
    EXPECT_EQ(TDisplayFormat::FormatNumber(-1234.5, QStringLiteral(",0.00;-,0.00"), c),
              QStringLiteral("-1,234.50"));
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    // The comma in the format only asks for grouping; the locale supplies the character, which is
    // read from it here because it differs between locale data sets.
    EXPECT_EQ(TDisplayFormat::FormatNumber(M("1234.5"), QStringLiteral(",0.00"), ru),
              QStringLiteral("1") + ru.groupSeparator() + QStringLiteral("234,50"));
}

TEST(GridExportFormats, ValuesOfEveryKind) {
    const QLocale c = QLocale::c();
    // A time of exactly midnight is left out. 3600 * 9 + 60 * 5 seconds add " 09:05", and seconds
    // appear only when they are not zero.
    const QDateTime midnight(QDate(2008, 3, 5), QTime(0, 0), Qt::UTC);
    const struct {
        QVariant value;
        QString format;
        QString shown;
    } cases[] = {
        {QVariant::fromValue(M("10.1")), QString(), QStringLiteral("10.10")},
        {midnight, QStringLiteral("dd.MM.yyyy"), QStringLiteral("05.03.2008")},
        {midnight.addSecs(3600 * 9 + 60 * 5), QStringLiteral("dd.MM.yyyy"),
         QStringLiteral("05.03.2008 09:05")},
        {midnight.addSecs(7), QStringLiteral("dd.MM.yyyy"), QStringLiteral("05.03.2008 00:00:07")},
        {QDate(2008, 3, 5), QString(), QStringLiteral("05.03.2008")},
        {true, QString(), QStringLiteral("Да")},
        {false, QString(), QStringLiteral("Нет")},
        {qlonglong(12345), QString(), QStringLiteral("12345")},
        {0.25, QString(), QStringLiteral("0.25")},
        {QStringLiteral("текст"), QString(), QStringLiteral("текст")},
        {QVariant(), QString(), QString()},
    };
    for (const auto& t : cases)
        EXPECT_EQ(TDisplayFormat::Text(t.value, t.format, c), t.shown) << t.shown.toStdString();
}

// A leading comma becomes #,##0, and bare text is quoted together with the space before it.
TEST(GridExportFormats, SpreadsheetFormats) {
    const struct {
        const char* grid;
        const char* spreadsheet;
    } numbers[] = {
        {",0.00;-,0.00", "#,##0.00;-#,##0.00"},
        {",0.00 р.;-,0.00 р.", "#,##0.00\" р.\";-#,##0.00\" р.\""},
        {"0.##", "0.##"},
        {"#,##0", "#,##0"},
        {"", ""},
    };
    for (const auto& t : numbers)
        EXPECT_EQ(TDisplayFormat::SpreadsheetNumberFormat(QString::fromUtf8(t.grid)),
                  QString::fromUtf8(t.spreadsheet))
            << t.grid;
    EXPECT_EQ(TDisplayFormat::SpreadsheetDateFormat(QStringLiteral("dd.MM.yyyy")),
              QStringLiteral("dd.mm.yyyy"));
    EXPECT_EQ(TDisplayFormat::SpreadsheetDateFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
              QStringLiteral("dd.mm.yyyy hh:mm:ss"));
    // A bare slash in a spreadsheet format means the locale's date separator, so it is escaped to
    // stay a slash.
    EXPECT_EQ(TDisplayFormat::SpreadsheetDateFormat(QStringLiteral("dd/MM/yy")),
              QStringLiteral("dd\\/mm\\/yy"));
}

// The decimals asked for are a minimum: 1234.5 is padded to 1234,50, but 1234567.8912 keeps all
// four.
TEST(GridExportFormats, PlainNumbersAreExact) {
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const struct {
        const char* value;
        int minDecimals;
        const char* plain;
    } cases[] = {
        {"1234567.8912", 2, "1234567,8912"},
        {"1234.5", 2, "1234,50"},
        {"-0.0001", 2, "-0,0001"},
        {"100", 0, "100"},
        {"100", 2, "100,00"},
        {"-45.67", 2, "-45,67"},
    };
    for (const auto& t : cases)
        EXPECT_EQ(TDisplayFormat::PlainNumber(M(t.value), ru, t.minDecimals), QString::fromLatin1(t.plain))
            << t.value;
}

TEST(GridExportFormats, XmlSafeDropsWhatXmlCannotCarry) {
    EXPECT_EQ(TDisplayFormat::XmlSafe(QStringLiteral("a\tb\nc")), QStringLiteral("a\tb\nc"));
    EXPECT_EQ(TDisplayFormat::XmlSafe(QString::fromUtf16(u"a\u0001b\uFFFFc")), QStringLiteral("abc"));
    // The emoji takes two UTF-16 units, so a valid surrogate pair must survive while the lone half
    // below is dropped.
    const QString emoji = QString::fromUtf16(u"\U0001F600");
    EXPECT_EQ(TDisplayFormat::XmlSafe(emoji), emoji);
    EXPECT_EQ(TDisplayFormat::XmlSafe(QString(QChar(0xD800)) + QStringLiteral("x")), QStringLiteral("x"));
}
