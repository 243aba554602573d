// velunor-cli download-rates against a local HTTP server serving tests/data/rates.
#include "CliRunner.h"
#include "LocalHttpServer.h"
#include "TestSupport.h"
#include "core/app/TRegistryKey.h"
#include "core/db/DbConnection.h"

#include <gtest/gtest.h>

#include <map>

using TestSupport::CliResult;
using TestSupport::CliRunner;
using TestSupport::LocalHttpServer;

namespace {

const QString kPassword = QStringLiteral("quintaflo");  // the default database password

// Returns the file as raw bytes, so a document served as windows-1251 reaches the client in its
// own encoding and is not converted on the way.
QByteArray Fixture(const char* name) {
    return TestSupport::ReadAll(TestSupport::TestDataDir() + QStringLiteral("/rates/") +
                                QString::fromLatin1(name));
}

class CliRatesTest : public ::testing::Test {
protected:
    // The order matters: the server is started after its routes are set, and the settings are
    // written last because the source address is built from the base that Start returns. sandbox
    // is declared before cli, which needs a path from it.
    CliRatesTest() : cli(sandbox.path(QStringLiteral("config"))) {
        server.Route(
            QStringLiteral("/daily.xml"),
            LocalHttpServer::Document(Fixture("daily.xml"), "application/xml; charset=windows-1251"));
        server.Route(QStringLiteral("/missing-value.xml"),
                     LocalHttpServer::Document(Fixture("missing-value.xml")));
        server.Route(QStringLiteral("/not-xml"),
                     LocalHttpServer::Document(Fixture("not-xml.txt"), "text/html"));
        base = server.Start();

        file = sandbox.path(QStringLiteral("home.vdb"));
        CliResult created = cli.run({QStringLiteral("create"), file});
        EXPECT_EQ(created.exitCode, 0) << created.err.toStdString();
        DbConnection c;
        c.open(file, kPassword);
        // Two currencies are added to those of a new database. Their rates of 0.5 and 0.2 are far
        // from the expected 0.229876 and 0.198765, so an update that missed them would show.
        c.execute(
            QStringLiteral("INSERT INTO CURRENCIES (ID, TITLE, SHORT_TITLE, CODE, MAIN, SCALE) VALUES "
                           "(4, 'Японская иена', '¥', 'JPY', 0, 0.5), (5, 'Тенге', '₸', 'KZT', 0, 0.2)"));

        // The user's settings of the command line: source 0 on the local server.
        TRegistryKey settings(sandbox.path(QStringLiteral("config/Ostrel/Velunor Lite 1.3.ini")));
        // The settings of a source end in its index, so a count of 1 means that just the names
        // ending in 0 are in use. CurrenciesSource then picks that index.
        settings.writeInt(QStringLiteral("CurrenciesSourcesCount"), 1);
        settings.writeString(QStringLiteral("CurrenciesSources_Query0"), base + QStringLiteral("/daily.xml"));
        settings.writeString(QStringLiteral("CurrenciesSources_CurrCharCode0"), QStringLiteral("RUB"));
        settings.writeString(QStringLiteral("CurrenciesSources_DecSep0"), QStringLiteral(","));
        settings.writeInt(QStringLiteral("CurrenciesSource"), 0);
    }

    // Puts all rates and the row count of CURR_EX_RATES into one string, so a single comparison
    // shows whether anything moved. 17 significant digits are enough to tell any two doubles
    // apart, so even the smallest change to a rate is seen. The count catches a history row added
    // without a change of rate.
    QString Rates() {
        DbConnection c;
        c.open(file, kPassword);
        QStringList rows;
        DbStatement s = c.prepare(QStringLiteral("SELECT CODE, SCALE FROM CURRENCIES ORDER BY ID"));
        while (s.next())
            rows << s.text(0) + QLatin1Char('=') + QString::number(s.real(1), 'g', 17);
        rows << QString::number(c.scalar(QStringLiteral("SELECT COUNT(*) FROM CURR_EX_RATES")).toLongLong());
        return rows.join(QLatin1Char(' '));
    }

    TestSupport::Sandbox sandbox;
    CliRunner cli;
    LocalHttpServer server;
    QString base, file;
};

}  // namespace

TEST_F(CliRatesTest, DownloadsRatesAndReportsFailures) {
    // A failure changes nothing, says why on stderr and ends with 1.
    const QString before = Rates();
    struct Failure {
        QStringList arguments;
        const char* message;
    };
    // Both addresses are given with --url, which takes the place of the configured source for that
    // run. In the first document one currency, EUR, lacks its value, and that is enough to refuse
    // the whole list: the other rates must stay as they were too.
    const Failure failures[] = {
        // clang-format off
        {{"--url", base + "/missing-value.xml"},
         "Ошибка!: Ошибка при обновлении курсов валют. Курсы валют не изменены. (EUR: не заполнено поле "
         "Value)"},
        {{"--url", base + "/not-xml"}, "Полученный документ не является списком курсов валют."},
        // clang-format on
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.arguments.join(' ').toStdString());
        CliResult r = cli.run(QStringList{"download-rates", file} + f.arguments);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(f.message))) << r.err.toStdString();
        EXPECT_EQ(Rates(), before);
    }

    // The configured source: one line per currency whose rate was set.
    CliResult r = cli.run({"download-rates", file});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    // The order of the output lines is checked as well. KZT comes before JPY although its ID is
    // higher, so the lines are not sorted by ID.
    const std::vector<std::pair<QString, double>> expected = {
        {"RUB", 1.0}, {"USD", 24.1234}, {"EUR", 36.5678}, {"KZT", 0.198765}, {"JPY", 0.229876}};
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // This has to stop the test, as the loop below indexes lines by the length of expected.
    ASSERT_EQ(lines.size(), qsizetype(expected.size())) << r.out.toStdString();
    std::map<QString, double> stored;
    {
        DbConnection c;
        c.open(file, kPassword);
        DbStatement s = c.prepare(QStringLiteral("SELECT CODE, SCALE FROM CURRENCIES"));
        while (s.next())
            stored[s.text(0)] = s.real(1);
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM CURR_EX_RATES")).toLongLong(), 6);
    }
    for (size_t i = 0; i < expected.size(); ++i) {
        const QStringList fields = lines[i].split(QLatin1Char('\t'));
        ASSERT_EQ(fields.size(), 2) << lines[i].toStdString();
        EXPECT_EQ(fields[0], expected[i].first);
        bool ok = false;
        const double printed = fields[1].toDouble(&ok);
        EXPECT_TRUE(ok) << lines[i].toStdString();
        // The comparison is exact on purpose: the printed text must have enough digits to read
        // back as the very same double that is stored.
        EXPECT_EQ(printed, stored.at(expected[i].first)) << "the printed rate is the stored one";
        // The expected value gets a small tolerance in proportion to its size, about 2.4e-11 for
        // 24.1234, because a calculated rate may differ from the decimal constant in its last
        // bits.
        EXPECT_NEAR(printed, expected[i].second, expected[i].second * 1e-12) << lines[i].toStdString();
    }
    // One request per run, in this order, shows that --url was used instead of the configured
    // address and that the last run went to the configured one.
    EXPECT_EQ(server.Requests(), (QStringList{"/missing-value.xml", "/not-xml", "/daily.xml"}));
}

TEST_F(CliRatesTest, NoSourceConfigured) {
    TRegistryKey settings(sandbox.path(QStringLiteral("config/Ostrel/Velunor Lite 1.3.ini")));
    // Replaces the index 0 written by the fixture in the same settings file. With a count of 1,
    // index 7 has no settings.
    settings.writeInt(QStringLiteral("CurrenciesSource"), 7);  // no source with that index anywhere
    const QString before = Rates();
    CliResult r = cli.run({"download-rates", file});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Источник курсов валют не настроен"))) << r.err.toStdString();
    EXPECT_EQ(Rates(), before);
    // The command must give up before it contacts any server, even though source 0 is still
    // described in the settings.
    EXPECT_TRUE(server.Requests().isEmpty());
}
