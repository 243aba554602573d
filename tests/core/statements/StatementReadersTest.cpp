/*
 * Feeds small statements in CSV, QIF and OFX form to the readers and checks the amounts, dates,
 * texts and source line numbers that come back. Text cells go through the shared amount and date
 * parsing first tested on its own, then whole statements go through a reader, and lastly a file's
 * format is recognised from its content or name. Malformed input must throw TStatementError, whose
 * line number the tests compare through ErrorLine. Expected line numbers are counted by hand from
 * the sample texts, so adding or removing a newline in a sample shifts them.
 */
#include "TestSupport.h"
#include "core/statements/TCsvStatementReader.h"
#include "core/statements/TOfxStatementReader.h"
#include "core/statements/TQifStatementReader.h"
#include "core/statements/TStatementFile.h"
#include "core/statements/TStatementText.h"
#include "core/support/Windows1251.h"

#include <gtest/gtest.h>

namespace {

// The parse result is dereferenced unchecked, so pass only ASCII literals that Money::parse
// accepts, written with a dot as in "1234.56".
Money M(const char* text) {
    return *Money::parse(QString::fromLatin1(text));
}

// Builds a local time with zero seconds, so a date without a time is expected to read as midnight.
QDateTime At(int y, int m, int d, int h = 0, int min = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// The line of the error a reading throws; 0 when it throws one without a line, -1 when
// it throws none.
template <typename Read>
int ErrorLine(Read read) {
    // Only TStatementError is turned into a number; an exception of another type leaves this
    // helper and fails the calling test.
    try {
        read();
    } catch (const TStatementError& e) {
        EXPECT_FALSE(e.Problem().isEmpty());
        return e.LineNo();
    }
    return -1;
}

}  // namespace

TEST(StatementTextTest, AmountsAsBanksWriteThem) {
    // The last kind of separator is the decimal mark: "1,234.56" and "1.234,56" both give 1234.56.
    // A lone comma is decimal, but a repeated one only groups digits, so "1,2,3" gives 123.
    // Parentheses or a trailing minus negate. The literal with the no-break space is cut in two
    // because the digits after \xA0 would otherwise be read as part of the hex escape.
    struct Case {
        const char* text;
        const char* expected;  // null: not an amount
    };
    // clang-format off
    const Case cases[] = {
        {"1 234,56", "1234.56"},      {"-1 234,56", "-1234.56"},    {"1\xC2\xA0" "234,5", "1234.5"},
        {"1,234.56", "1234.56"},      {"1.234,56", "1234.56"},      {"1 000 000", "1000000"},
        {"12.5", "12.5"},             {"+7,00", "7"},               {"(12,00)", "-12"},
        {"12,00-", "-12"},            {",5", "0.5"},                {"0,00", "0"},
        {"1,2,3", "123"},             {"", nullptr},                {"abc", nullptr},
        {"12,5 руб.", nullptr},       {"1.234,56.7", nullptr},      {"12,", nullptr},
        {"--5", nullptr},
    };
    // clang-format on
    for (const Case& k : cases) {
        const std::optional<Money> value = TStatementText::ParseAmount(QString::fromUtf8(k.text));
        if (k.expected) {
            // ASSERT leaves the test here when no value came back, so the dereference below never
            // touches an empty optional.
            ASSERT_TRUE(value.has_value()) << k.text;
            EXPECT_EQ(*value, M(k.expected)) << k.text;
        } else {
            EXPECT_FALSE(value.has_value()) << k.text;
        }
    }
    // Starts as None so that the later check proves ParseAmount reported the reason itself. The
    // text is well formed and fails only by its size, twenty digits before the comma.
    Money::ParseError error = Money::ParseError::None;
    EXPECT_FALSE(TStatementText::ParseAmount(QStringLiteral("99 999 999 999 999 999 999,00"), &error));
    EXPECT_EQ(error, Money::ParseError::OutOfRange);
}

TEST(StatementTextTest, DatesWithOrWithoutTime) {
    // Days and months may lack the leading zero, and a two-digit 26 means 2026. Impossible values
    // such as 31.02 or 25:00 must be refused, not rolled over into the next month or day.
    struct Case {
        const char* text;
        QDateTime expected;  // invalid: not a date
    };
    // clang-format off
    const Case cases[] = {
        {"05.01.2026", At(2026, 1, 5)},             {"5.1.2026", At(2026, 1, 5)},
        {"05.01.26", At(2026, 1, 5)},               {"05/01/2026", At(2026, 1, 5)},
        {"05.01.2026 14:30", At(2026, 1, 5, 14, 30)}, {"05.01.2026 14:30:15", QDateTime(QDate(2026, 1, 5), QTime(14, 30, 15))},
        {"2026-01-05", At(2026, 1, 5)},             {"2026-01-05T09:05:00", At(2026, 1, 5, 9, 5)},
        {"31.02.2026", QDateTime()},                {"2026-13-01", QDateTime()},
        {"05.01.2026 25:00", QDateTime()},          {"вчера", QDateTime()},
        {"", QDateTime()},
    };
    // clang-format on
    for (const Case& k : cases) {
        const std::optional<QDateTime> date = TStatementText::ParseDate(QString::fromUtf8(k.text));
        if (k.expected.isValid()) {
            ASSERT_TRUE(date.has_value()) << k.text;
            EXPECT_EQ(*date, k.expected) << k.text;
        } else {
            EXPECT_FALSE(date.has_value()) << k.text;
        }
    }
}

TEST(CsvStatementTest, Windows1251WithDebitAndCreditColumns) {
    // One sample holds the awkward CSV cases together: doubled quotes, a separator and a line
    // break inside quoted cells, a blank line between records, and a debit that already carries a
    // minus.
    const QString text = QStringLiteral(
        "Дата операции;Описание;Приход;Расход;Валюта\r\n"
        "05.01.2026;Зарплата за декабрь;\"100 000,50\";;RUB\r\n"
        "06.01.2026 12:30;\"Магазин \"\"Пятёрочка\"\"; касса 3\";;1 234,56;RUB\r\n"
        "\r\n"
        "07.01.2026;\"Перевод\nс пояснением\";;-10,00;rub\r\n"
        "08.01.2026;Возврат;5,00;;RUB\r\n");
    // The dereference needs every character of the sample to exist in Windows-1251; one outside it
    // would leave nothing to read.
    const QByteArray bytes = *Windows1251::Encode(text);

    const TCsvMapping detected = TCsvStatementReader::Detect(bytes);
    EXPECT_EQ(detected.Encoding, TStatementText::Encoding::Windows1251);
    EXPECT_EQ(detected.Separator, QChar(';'));
    EXPECT_TRUE(detected.HasHeader);
    EXPECT_EQ(detected.Date, 0);
    EXPECT_EQ(detected.Description, 1);
    EXPECT_EQ(detected.Credit, 2);
    EXPECT_EQ(detected.Debit, 3);
    // -1 marks a column the header does not offer; here the amount is split between credit and
    // debit instead.
    EXPECT_EQ(detected.Amount, -1);
    EXPECT_EQ(detected.Currency, 4);

    const TStatement s = TCsvStatementReader::Read(bytes, detected);
    ASSERT_EQ(s.Lines.size(), 4);
    struct Expected {
        int line;
        QDateTime date;
        const char* amount;
        const char* description;
    };
    // clang-format off
    const Expected expected[] = {
        {2, At(2026, 1, 5), "100000.50", "Зарплата за декабрь"},
        {3, At(2026, 1, 6, 12, 30), "-1234.56", "Магазин \"Пятёрочка\"; касса 3"},
        {5, At(2026, 1, 7), "-10", "Перевод\nс пояснением"},
        {7, At(2026, 1, 8), "5", "Возврат"},
    };
    // clang-format on
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.Lines[i].LineNo, expected[i].line) << i;
        EXPECT_EQ(s.Lines[i].Date, expected[i].date) << i;
        // A debit comes out negative whichever way the bank signs it: "1 234,56" gives -1234.56
        // and "-10,00" gives -10, not 10.
        EXPECT_EQ(s.Lines[i].Amount, M(expected[i].amount)) << i;
        EXPECT_EQ(s.Lines[i].Description, QString::fromUtf8(expected[i].description)) << i;
        // The third record says "rub", so this also requires the currency code to be brought to
        // upper case.
        EXPECT_EQ(s.Lines[i].Currency, QStringLiteral("RUB")) << i;
    }
}

TEST(CsvStatementTest, Utf8TabsAndASignedAmount) {
    // The byte order mark stands in a literal of its own, since the D and a of "Date" are hex
    // digits and would extend the \xBF escape. It must not stick to the first header name, or the
    // date column would go unrecognised.
    const QByteArray bytes =
        "\xEF\xBB\xBF"
        "Date\tAmount\tPayee\tCategory\tMemo\n"
        "2026-02-01\t-1,234.50\tShell\tАвто:Бензин\tАЗС 12\n"
        "2026-02-02T10:00:00\t300\tEmployer\t\t\n";
    const TCsvMapping m = TCsvStatementReader::Detect(bytes);
    EXPECT_EQ(m.Encoding, TStatementText::Encoding::Utf8);
    EXPECT_EQ(m.Separator, QChar('\t'));
    EXPECT_EQ(m.Amount, 1);
    EXPECT_EQ(m.Contractor, 2);
    EXPECT_EQ(m.Category, 3);
    EXPECT_EQ(m.Comment, 4);
    const TStatement s = TCsvStatementReader::Read(bytes, m);
    ASSERT_EQ(s.Lines.size(), 2);
    EXPECT_EQ(s.Lines[0].Amount, M("-1234.50"));
    EXPECT_EQ(s.Lines[0].Payee, QStringLiteral("Shell"));
    EXPECT_EQ(s.Lines[0].Category, QStringLiteral("Авто:Бензин"));
    EXPECT_EQ(s.Lines[0].Comment, QStringLiteral("АЗС 12"));
    EXPECT_EQ(s.Lines[1].Date, At(2026, 2, 2, 10, 0));
    EXPECT_EQ(s.Lines[1].Amount, M("300"));
}

TEST(CsvStatementTest, CommaSeparatedWithoutHeaderByAMapping) {
    const QByteArray bytes = "01.03.2026,\"-15,20\",Кофе\n02.03.2026,\"1 000,00\",Подарок\n";
    // Encoding is left at its default, which therefore has to read UTF-8 for the Cyrillic
    // description below to match.
    TCsvMapping m;
    m.Separator = ',';
    m.HasHeader = false;
    m.Date = 0;
    m.Amount = 1;
    m.Description = 2;
    EXPECT_EQ(TCsvStatementReader::DetectSeparator(QString::fromUtf8(bytes)), QChar(','));
    const TStatement s = TCsvStatementReader::Read(bytes, m);
    ASSERT_EQ(s.Lines.size(), 2);
    EXPECT_EQ(s.Lines[0].Amount, M("-15.20"));
    EXPECT_EQ(s.Lines[1].Amount, M("1000"));
    EXPECT_EQ(s.Lines[1].Description, QStringLiteral("Подарок"));

    // A mapping must survive being written as text and read back with no field changed; text that
    // is not JSON gives no mapping.
    const std::optional<TCsvMapping> back = TCsvMapping::FromText(m.ToText());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, m);
    EXPECT_FALSE(TCsvMapping::FromText(QStringLiteral("not json")).has_value());
}

TEST(CsvStatementTest, MalformedLinesAreRefusedWithTheirNumber) {
    TCsvMapping m;
    m.Date = 0;
    m.Debit = 1;
    m.Credit = 2;
    m.Description = 3;
    struct Case {
        const char* text;
        int line;
    };
    // clang-format off
    const Case cases[] = {
        {"Дата;Расход;Приход;Описание\n01.01.2026;1,00;;a\n32.01.2026;1,00;;b\n", 3},
        {"Дата;Расход;Приход;Описание\n01.01.2026;1,00;2,00;a\n", 2},
        {"Дата;Расход;Приход;Описание\n01.01.2026;;;a\n", 2},
        {"Дата;Расход;Приход;Описание\n01.01.2026;1,00;;a\n\n01.01.2026;много;;b\n", 4},
        {"Дата;Расход;Приход;Описание\n01.01.2026;1,00\n", 2},
        {"Дата;Расход;Приход;Описание\n01.01.2026;1,00;;\"open\n02.01.2026;1,00;;b\n", 2},
    };
    // clang-format on
    for (const Case& k : cases)
        EXPECT_EQ(ErrorLine([&] { TCsvStatementReader::Read(QByteArray(k.text), m); }), k.line) << k.text;

    TCsvMapping noAmount;
    noAmount.Date = 0;
    EXPECT_EQ(ErrorLine([&] { TCsvStatementReader::Read("01.01.2026\n", noAmount); }), 0);
    EXPECT_FALSE(noAmount.Problem().isEmpty());
}

TEST(QifStatementTest, BankAndCashSectionsWithoutSplits) {
    const QByteArray bytes =
        "!Type:Cat\nNПродукты\nE\n^\n"
        "!Type:Bank\n"
        "D01/15/2026\nT-1,234.56\nPПятёрочка\nMмолоко и хлеб\nLПродукты:Молоко\n^\n"
        "D1/16'26\nU2 500,00\nT2 500,00\nPРаботодатель\nLЗарплата/Основная\n^\n"
        "!Type:Cash\n"
        "D17.01.2026\nT-100\nPКофе\nL[Наличные]\n^\n";
    const TStatement s = TQifStatementReader::Read(bytes);
    ASSERT_EQ(s.Lines.size(), 3);
    EXPECT_EQ(s.Lines[0].LineNo, 6);
    EXPECT_EQ(s.Lines[0].Date, At(2026, 1, 15));
    EXPECT_EQ(s.Lines[0].Amount, M("-1234.56"));
    EXPECT_EQ(s.Lines[0].Payee, QStringLiteral("Пятёрочка"));
    // QIF has no separate description here, so the payee fills both fields.
    EXPECT_EQ(s.Lines[0].Description, QStringLiteral("Пятёрочка"));
    EXPECT_EQ(s.Lines[0].Comment, QStringLiteral("молоко и хлеб"));
    EXPECT_EQ(s.Lines[0].Category, QStringLiteral("Продукты:Молоко"));
    EXPECT_EQ(s.Lines[1].Date, At(2026, 1, 16));
    EXPECT_EQ(s.Lines[1].Amount, M("2500"));
    // The part after the slash is dropped, while a colon, as in the first record, stays as the
    // category path.
    EXPECT_EQ(s.Lines[1].Category, QStringLiteral("Зарплата"));
    EXPECT_EQ(s.Lines[2].Date, At(2026, 1, 17));
    EXPECT_TRUE(s.Lines[2].Category.isEmpty());  // a transfer names an account, not a category

    // clang-format off
    struct Date { const char* text; QDate expected; };
    // Slashes and dashes put the month first, so "01-05-2026" is 5 January, unless the year leads.
    // "13/01/2026" must be refused, not quietly read with day and month swapped.
    const Date dates[] = {
        {"1/5/26", QDate(2026, 1, 5)}, {"1/ 5'26", QDate(2026, 1, 5)}, {"12/31/1999", QDate(1999, 12, 31)},
        {"01-05-2026", QDate(2026, 1, 5)}, {"2026-01-05", QDate(2026, 1, 5)}, {"13/01/2026", QDate()},
    };
    // clang-format on
    for (const Date& d : dates) {
        const std::optional<QDateTime> date = TQifStatementReader::ParseDate(QString::fromLatin1(d.text));
        // A refused date becomes an invalid QDate, which equals the invalid one in the table, so
        // one comparison serves both outcomes.
        EXPECT_EQ(date ? date->date() : QDate(), d.expected) << d.text;
    }
}

TEST(QifStatementTest, MalformedRecordsAreRefusedWithTheirNumber) {
    // A field that cannot be read is reported at its own line, as the 30 February at 5. A missing
    // date or amount, or a record without its closing ^, is reported at the record's first line. A
    // text with no transactions at all gives 0.
    struct Case {
        const char* text;
        int line;
    };
    // clang-format off
    const Case cases[] = {
        {"!Type:Bank\nD01/15/2026\nT-1.00\n^\nD02/30/2026\nT1\n^\n", 5},
        {"!Type:Bank\nD01/15/2026\nTмного\n^\n", 3},
        {"!Type:Bank\nD01/15/2026\nPБез суммы\n^\n", 2},
        {"!Type:Bank\nT1.00\n^\n", 2},
        {"!Type:Bank\nD01/15/2026\nT1.00\n", 2},
        {"!Type:Cat\nNПродукты\n^\n", 0},
    };
    // clang-format on
    for (const Case& k : cases)
        EXPECT_EQ(ErrorLine([&] { TQifStatementReader::Read(QByteArray(k.text)); }), k.line) << k.text;
}

namespace {

const char kOfx[] =
    "OFXHEADER:100\n"
    "DATA:OFXSGML\n"
    "VERSION:102\n"
    "SECURITY:NONE\n"
    "ENCODING:UTF-8\n"
    "CHARSET:NONE\n"
    "COMPRESSION:NONE\n"
    "OLDFILEUID:NONE\n"
    "NEWFILEUID:NONE\n"
    "\n"
    "<OFX>\n"
    "<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS><DTSERVER>20260201<LANGUAGE>RUS</SONRS>"
    "</SIGNONMSGSRSV1>\n"
    "<BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS>\n"
    "<STMTRS><CURDEF>RUB\n"
    "<BANKACCTFROM><BANKID>044525225<ACCTID>40817810000000000001<ACCTTYPE>CHECKING</BANKACCTFROM>\n"
    "<BANKTRANLIST><DTSTART>20260101<DTEND>20260131\n"
    "<STMTTRN>\n"
    "<TRNTYPE>DEBIT\n"
    "<DTPOSTED>20260105\n"
    "<TRNAMT>-1234.56\n"
    "<FITID>TX-0001\n"
    "<NAME>Pyaterochka\n"
    "<MEMO>Card 1234\n"
    "</STMTTRN>\n"
    "<STMTTRN>\n"
    "<TRNTYPE>CREDIT\n"
    "<DTPOSTED>20260110120000\n"
    "<TRNAMT>50000.00\n"
    "<FITID>TX-0002\n"
    "<NAME>Salary\n"
    "</STMTTRN>\n"
    "</BANKTRANLIST>\n"
    "<LEDGERBAL><BALAMT>48765.44<DTASOF>20260131</LEDGERBAL>\n"
    "</STMTRS></STMTTRNRS></BANKMSGSRSV1>\n"
    "</OFX>\n";

}  // namespace

TEST(OfxStatementTest, TransactionsKeepTheBankIds) {
    TestSupport::Sandbox sandbox;
    const QString path = sandbox.path(QStringLiteral("bank.ofx"));
    TestSupport::WriteAll(path, kOfx);
    EXPECT_EQ(TStatementFile::DetectFormat(path), TStatementFormat::Ofx);
    const TStatement s = TStatementFile::Read(path, TStatementFormat::Ofx);
    ASSERT_EQ(s.Lines.size(), 2);
    EXPECT_EQ(s.Lines[0].LineNo, 17);
    EXPECT_EQ(s.Lines[0].Date.date(), QDate(2026, 1, 5));
    EXPECT_EQ(s.Lines[0].Amount, M("-1234.56"));
    EXPECT_EQ(s.Lines[0].BankId, QStringLiteral("TX-0001"));
    EXPECT_EQ(s.Lines[0].Description, QStringLiteral("Pyaterochka"));
    EXPECT_EQ(s.Lines[0].Comment, QStringLiteral("Card 1234"));
    EXPECT_EQ(s.Lines[0].Currency, QStringLiteral("RUB"));
    EXPECT_EQ(s.Lines[1].LineNo, 25);
    // The posted value here includes a time, 120000, but only the day is compared.
    EXPECT_EQ(s.Lines[1].Date.date(), QDate(2026, 1, 10));
    EXPECT_EQ(s.Lines[1].Amount, M("50000"));
    EXPECT_EQ(s.Lines[1].BankId, QStringLiteral("TX-0002"));
    // Comparing with the first line's own account shows that both lines share one account, without
    // fixing how its text is built.
    EXPECT_EQ(TOfxStatementReader::Accounts(s), QStringList{s.Lines[0].SourceAccount});
}

TEST(OfxStatementTest, AFileOfTwoAccountsIsSplitByAccount) {
    TestSupport::Sandbox sandbox;
    const QString path = sandbox.path(QStringLiteral("two.ofx"));
    QByteArray text = "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\n\n<OFX><BANKMSGSRSV1>\n";
    for (const char* account : {"111", "222"})
        text += QByteArray("<STMTTRNRS><STMTRS><CURDEF>USD<BANKACCTFROM><BANKID>1<ACCTID>") + account +
                "<ACCTTYPE>CHECKING</BANKACCTFROM><BANKTRANLIST>\n<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20260105"
                "<TRNAMT>-1.50<FITID>" +
                account + "-1<NAME>x</STMTTRN>\n</BANKTRANLIST></STMTRS></STMTTRNRS>\n";
    text += "</BANKMSGSRSV1></OFX>\n";
    TestSupport::WriteAll(path, text);
    const TStatement s = TStatementFile::Read(path, TStatementFormat::Ofx);
    ASSERT_EQ(s.Lines.size(), 2);
    EXPECT_EQ(TOfxStatementReader::Accounts(s), QStringList({"111", "222"}));
    const TStatement second = TOfxStatementReader::OfAccount(s, QStringLiteral("222"));
    ASSERT_EQ(second.Lines.size(), 1);
    EXPECT_EQ(second.Lines[0].BankId, QStringLiteral("222-1"));
    EXPECT_EQ(second.Lines[0].Currency, QStringLiteral("USD"));
    // Filtering by account keeps the line number of the whole file and does not count anew.
    EXPECT_EQ(second.Lines[0].LineNo, 10);
}

TEST(OfxStatementTest, AFileWithoutOfxIsRefused) {
    TestSupport::Sandbox sandbox;
    const QString path = sandbox.path(QStringLiteral("bank.ofx"));
    TestSupport::WriteAll(path, "OFXHEADER:100\n\n<HTML>not a statement</HTML>\n");
    // Neither a text without an OFX element nor a file that does not exist has a line to blame, so
    // both give 0.
    EXPECT_EQ(ErrorLine([&] { TStatementFile::Read(path, TStatementFormat::Ofx); }), 0);
    EXPECT_EQ(ErrorLine([&] {
                  TStatementFile::Read(sandbox.path(QStringLiteral("missing.qif")), TStatementFormat::Qif);
              }),
              0);
}

TEST(StatementFileTest, FormatIsRecognisedByContentThenByName) {
    TestSupport::Sandbox sandbox;
    // Content outranks the name: "a.txt" and "b.dat" are known by their markers. The same plain
    // table is then QIF or CSV by its extension, and CSV when the extension says nothing.
    struct Case {
        const char* name;
        const char* text;
        TStatementFormat format;
    };
    // clang-format off
    const Case cases[] = {
        {"a.txt", "!Type:Bank\nD1/1/26\nT1\n^\n", TStatementFormat::Qif},
        {"b.dat", "<OFX><BANKMSGSRSV1></BANKMSGSRSV1></OFX>", TStatementFormat::Ofx},
        {"c.qif", "Дата;Сумма\n", TStatementFormat::Qif},
        {"d.csv", "Дата;Сумма\n", TStatementFormat::Csv},
        {"e.bin", "Дата;Сумма\n", TStatementFormat::Csv},
    };
    // clang-format on
    for (const Case& k : cases) {
        const QString path = sandbox.path(QString::fromLatin1(k.name));
        TestSupport::WriteAll(path, k.text);
        EXPECT_EQ(TStatementFile::DetectFormat(path), k.format) << k.name;
    }
}
