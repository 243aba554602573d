/*
 * Pins the exact text built for opening and for creating a database, the quoting of values inside
 * it, and the parser that takes it apart again. The written form is compared letter by letter; the
 * round trip then shows that quoting and parsing undo each other for paths and passwords with
 * separators, quotes and blanks.
 */
#include "core/app/ConnectionString.h"

#include <gtest/gtest.h>

namespace {

TEST(ConnectionStringTest, OpeningTextHasProviderPathAndPassword) {
    EXPECT_EQ(MakeOpenConnectionString(QStringLiteral("/home/anna/home.vdb"), QStringLiteral("quintaflo")),
              QStringLiteral("Provider=SQLCipher;Data Source=/home/anna/home.vdb;"
                             "Persist Security Info=False;Database Password=quintaflo"));
}

TEST(ConnectionStringTest, CreationTextHasNoPersistSecurityInfo) {
    EXPECT_EQ(
        MakeCreateConnectionString(QStringLiteral("/home/anna/new.vdb"), QStringLiteral("quintaflo")),
        QStringLiteral("Provider=SQLCipher;Data Source=/home/anna/new.vdb;Database Password=quintaflo"));
}

TEST(ConnectionStringTest, QuotesValuesThatWouldBreakTheText) {
    // A semicolon, a double quote or a blank at either end calls for quotes, and inner quotes are
    // doubled. An equals sign alone and an empty value stay bare.
    const struct {
        const char* value;
        const char* written;
    } cases[] = {
        {"/home/anna/home.vdb", "/home/anna/home.vdb"},
        {"/home/anna/my;base.vdb", "\"/home/anna/my;base.vdb\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {" lead", "\" lead\""},
        {"trail ", "\"trail \""},
        {"a=b", "a=b"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuoteConnectionStringValue(QString::fromUtf8(c.value)), QString::fromUtf8(c.written))
            << "value: " << c.value;
    }
}

TEST(ConnectionStringTest, ValuesComeBackUnchangedThroughTheParser) {
    const char* values[] = {"/home/anna/home.vdb",      "/tmp/a;b;c.vdb", "/tmp/\"quoted\".vdb", " spaced ",
                            "/tmp/Домашний бюджет.vdb", "pass=word;\"x\""};
    for (const char* raw : values) {
        const QString value = QString::fromUtf8(raw);
        // One value serves as path and password, so it is tried both in the middle and at the end
        // of the text.
        const QString text = MakeOpenConnectionString(value, value);
        EXPECT_EQ(ConnectionStringValue(text, QStringLiteral("Data Source")), value) << text.toStdString();
        EXPECT_EQ(ConnectionStringValue(text, QStringLiteral("Database Password")), value)
            << text.toStdString();
        EXPECT_EQ(ConnectionStringValue(text, QStringLiteral("Provider")), QStringLiteral("SQLCipher"));
    }
}

TEST(ConnectionStringTest, ParserIgnoresCaseOfNamesAndBlanksAroundThem) {
    const QString text =
        QStringLiteral(" provider = SQLCipher ;;DATA SOURCE=/x/y.vdb; Persist Security Info=False;");
    const QMap<QString, QString> pairs = ParseConnectionString(text);
    // The doubled and the trailing semicolon add no pairs, and names are stored in capitals.
    EXPECT_EQ(pairs.size(), 3);
    EXPECT_EQ(pairs.value(QStringLiteral("PROVIDER")), QStringLiteral("SQLCipher"));
    EXPECT_EQ(pairs.value(QStringLiteral("DATA SOURCE")), QStringLiteral("/x/y.vdb"));
    EXPECT_EQ(ConnectionStringValue(text, QStringLiteral("data source")), QStringLiteral("/x/y.vdb"));
    EXPECT_EQ(ConnectionStringValue(text, QStringLiteral("Persist Security Info")), QStringLiteral("False"));
    // An absent name gives an empty string.
    EXPECT_EQ(ConnectionStringValue(text, QStringLiteral("Database Password")), QString());
}

}  // namespace
