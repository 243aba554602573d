// The exchange-rate download against a local HTTP server serving the documents of
// tests/data/rates.
#include "../BooksFixture.h"
#include "LocalHttpServer.h"
#include "core/references/TRatesDownloader.h"
#include "core/support/TClock.h"
#include "core/support/TMessageSink.h"

#include <QLocale>
#include <QTimer>

#include <map>

using TestSupport::LocalHttpServer;
using Result = TRatesDownloader::Result;

namespace {

struct Message {
    QString text, caption;
    TMessageSink::Icon icon;
    QString details;
};

// Keeps messages instead of showing them, so a test can check the wording and nothing waits for a
// user.
class CollectingSink : public TMessageSink {
public:
    void ShowMessage(const QString& text, const QString& caption, Icon icon,
                     const QString& details) override {
        messages.push_back({text, caption, icon, details});
    }
    std::vector<Message> messages;
};

QByteArray Fixture(const char* name) {
    return TestSupport::ReadAll(TestSupport::TestDataDir() + QStringLiteral("/rates/") +
                                QString::fromLatin1(name));
}

// Rates are REAL: equal when they differ by no more than 1e-12 of their size.
void ExpectRate(double actual, double expected, const QString& what) {
    // The tolerance grows with the rate: for 36.5678 it is about 3.7e-11, enough for rounding in a
    // division but not for a lost digit.
    EXPECT_NEAR(actual, expected, std::abs(expected) * 1e-12) << what.toStdString();
}

QString Number(double value) {
    // Gives the shortest text that reads back as the same double, so 24.1234 prints as written and
    // not with a tail of binary rounding.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The row the constructor puts into CURR_EX_RATES, in the form ExchangeRates returns. Finding it
// alone afterwards means the stored list was not replaced.
const QString kStaleRates = QStringLiteral("Старый список|USD|1|80|RUB");

// Joins a local server, a fixed clock and a message collector to the books. Each test picks a
// source with UseSource, runs a downloader, then compares the rates in CURRENCIES, the list in
// CURR_EX_RATES, the status texts and the messages.
class RatesDownloaderTest : public BooksFixture {
protected:
    RatesDownloaderTest() {
        // The sink and the clock are process-wide, so the destructor has to undo both.
        TMessageSink::SetInstance(&sink);
        // The date goes into the request address: with this clock the macros expand to 05/03/2008.
        TClock::setFixedNow(QDateTime(QDate(2008, 3, 5), QTime(9, 30)));
        // These documents are Cyrillic in windows-1251, and the header says so; currency names
        // compared later would come out garbled if it were ignored.
        const QByteArray cp1251 = "application/xml; charset=windows-1251";
        server.Route(QStringLiteral("/daily.xml"), LocalHttpServer::Document(Fixture("daily.xml"), cp1251));
        server.Route(QStringLiteral("/moved"), LocalHttpServer::Redirect("/daily.xml"));
        server.Route(QStringLiteral("/eur-base.xml"), LocalHttpServer::Document(Fixture("eur-base.xml")));
        server.Route(QStringLiteral("/no-main.xml"),
                     LocalHttpServer::Document(Fixture("no-main.xml"), cp1251));
        server.Route(QStringLiteral("/missing-value.xml"),
                     LocalHttpServer::Document(Fixture("missing-value.xml"), cp1251));
        server.Route(QStringLiteral("/not-xml"),
                     LocalHttpServer::Document(Fixture("not-xml.txt"), "text/html"));
        server.Route(QStringLiteral("/empty.xml"),
                     LocalHttpServer::Document("<?xml version=\"1.0\"?><ValCurs Date=\"05.03.2008\"/>"));
        // Accepts a request and never answers, which gives the timeout and cancel tests something
        // to wait for.
        server.Route(QStringLiteral("/silent"), LocalHttpServer::Silent());
        // The address is known only once the server has started, and UseSource puts it before
        // relative paths, so this must come before the first UseSource call.
        base = server.Start();

        // Besides RUB (main, 1), USD (90) and EUR (98) of the creation script: two
        // currencies quoted per hundred units and one the lists do not carry.
        exec(
            QStringLiteral("INSERT INTO CURRENCIES (ID, TITLE, SHORT_TITLE, CODE, MAIN, SCALE) VALUES "
                           "(4, 'Японская иена', '¥', 'JPY', 0, 0.5), (5, 'Тенге', '₸', 'KZT', 0, 0.2), "
                           "(6, 'Швейцарский франк', 'Fr', 'CHF', 0, 60)"));
        // An old list that a successful download must replace and a failed one must keep.
        exec(
            QStringLiteral("INSERT INTO CURR_EX_RATES (TITLE, CODE, NOMINAL, CVALUE, BASE) "
                           "VALUES ('Старый список', 'USD', 1, 80, 'RUB')"));
        // The rows above were inserted by plain SQL, so the shared currency list has to be read
        // again to include them.
        dm->tbCurrencies().Requery();
        UseSource(QStringLiteral("/daily.xml?date_req=%dd%/%mm%/%yyyy%"), QStringLiteral("RUB"),
                  QStringLiteral(","));
    }

    ~RatesDownloaderTest() override {
        // The destructor body runs before the members are destroyed, so the global pointer is
        // cleared while the sink still exists.
        TMessageSink::SetInstance(nullptr);
        TClock::reset();
    }

    // The chosen source (index 0): an address on the local server (or an absolute one),
    // its base currency and its decimal separator.
    void UseSource(const QString& address, const QString& baseCode, const QString& separator) {
        TRegistryKey& key = vars().UserKey();
        // A count of 1 makes index 0 the only valid source; the test for a missing source relies
        // on this.
        key.writeInt(QStringLiteral("CurrenciesSourcesCount"), 1);
        key.writeString(QStringLiteral("CurrenciesSources_Title0"), QStringLiteral("Тестовый источник"));
        // A leading slash means a path on the local server. Anything else is stored untouched,
        // which lets the refused connection use an address of its own.
        key.writeString(QStringLiteral("CurrenciesSources_Query0"),
                        address.startsWith(QLatin1Char('/')) ? base + address : address);
        key.writeString(QStringLiteral("CurrenciesSources_CurrCharCode0"), baseCode);
        key.writeString(QStringLiteral("CurrenciesSources_DecSep0"), separator);
    }

    std::map<QString, double> Scales() {
        std::map<QString, double> scales;
        DbStatement s = db().prepare(QStringLiteral("SELECT CODE, SCALE FROM CURRENCIES"));
        while (s.next())
            scales[s.text(0)] = s.real(1);
        return scales;
    }

    QStringList ExchangeRates() {
        QStringList rows;
        DbStatement s =
            db().prepare(QStringLiteral("SELECT TITLE, CODE, NOMINAL, CVALUE, BASE FROM CURR_EX_RATES"));
        while (s.next())
            rows << QStringList{s.text(0), s.text(1), Number(s.real(2)), Number(s.real(3)), s.text(4)}.join(
                QLatin1Char('|'));
        return rows;
    }

    // Each call adds a connection, so a downloader should go through here once; a second call
    // would record every status twice. Statuses from different downloaders pile up in one list
    // until a test clears it.
    Result Download(TRatesDownloader& downloader) {
        QObject::connect(&downloader, &TRatesDownloader::StatusChanged,
                         [this](const QString& text) { statuses << text; });
        return downloader.Run();
    }

    CollectingSink sink;
    LocalHttpServer server;
    QString base;
    QStringList statuses;
};

}  // namespace

// The daily list of the Bank of Russia: base currency = main currency, so b = 1 and every
// listed currency gets Value / Nominal. Reached directly (with the date macros expanded)
// and through a redirect.
TEST_F(RatesDownloaderTest, StoresTheDailyListAndSetsTheRates) {
    // The account is kept in dollars so that a new dollar rate must show up in the account list
    // too. The lists are then placed on known rows to see whether refreshing moves them.
    const qint64 dollars = account(QStringLiteral("Доллары"), kUsd);
    dm->tbAccounts().Requery();
    ASSERT_TRUE(dm->tbAccounts().LocateById(dollars));
    ASSERT_TRUE(dm->tbCurrencies().LocateById(kEur));

    // The second pass downloads the same document through the redirect and must give the same
    // outcome, although the rates already hold these values.
    for (const char* address : {"/daily.xml?date_req=%dd%/%mm%/%yyyy%", "/moved"}) {
        SCOPED_TRACE(address);
        UseSource(QString::fromLatin1(address), QStringLiteral("RUB"), QStringLiteral(","));
        statuses.clear();
        TRatesDownloader downloader(*dm);
        EXPECT_EQ(Download(downloader), Result::Updated);
        // The text after the check is evaluated only if it fails, so front() is never called on an
        // empty list.
        EXPECT_TRUE(sink.messages.empty()) << sink.messages.front().text.toStdString();

        const std::map<QString, double> scales = Scales();
        ExpectRate(scales.at("RUB"), 1.0, "RUB");
        ExpectRate(scales.at("USD"), 24.1234, "USD");
        ExpectRate(scales.at("EUR"), 36.5678, "EUR");
        // Quoted per hundred: 19.8765 roubles for 100 tenge make a rate of 0.198765.
        ExpectRate(scales.at("KZT"), 19.8765 / 100, "KZT");
        ExpectRate(scales.at("JPY"), 22.9876 / 100, "JPY");
        EXPECT_EQ(scales.at("CHF"), 60.0);  // not in the list: kept

        // The list is stored as published, nominal included and not divided. It also keeps AUD and
        // GBP, which the books do not have as currencies.
        EXPECT_EQ(ExchangeRates(), (QStringList{
                                       "Австралийский доллар|AUD|1|22.539|RUB",
                                       "Доллар США|USD|1|24.1234|RUB",
                                       "Евро|EUR|1|36.5678|RUB",
                                       "Фунт стерлингов Соединенного королевства|GBP|1|47.7766|RUB",
                                       "Казахстанских тенге|KZT|100|19.8765|RUB",
                                       "Японских иен|JPY|100|22.9876|RUB",
                                   }));

        QStringList changed;
        for (const TRateChange& c : downloader.Changes())
            changed << c.Code;
        // The main currency comes first, then those found both in the list and in the books, in
        // list order. AUD and GBP are missing for want of a currency row, and CHF for want of a
        // quote.
        EXPECT_EQ(changed, (QStringList{"RUB", "USD", "EUR", "KZT", "JPY"}));

        // Both stages name every listed currency, even those without a row in the books. The
        // closing empty text clears the status line.
        EXPECT_EQ(statuses, (QStringList{
                                "Соединение...",
                                "Загрузка данных...",
                                "Заполнение таблицы...",
                                "Заполнение таблицы... (AUD)",
                                "Заполнение таблицы... (USD)",
                                "Заполнение таблицы... (EUR)",
                                "Заполнение таблицы... (GBP)",
                                "Заполнение таблицы... (KZT)",
                                "Заполнение таблицы... (JPY)",
                                "Пересчет курса...",
                                "Пересчет курса... (AUD)",
                                "Пересчет курса... (USD)",
                                "Пересчет курса... (EUR)",
                                "Пересчет курса... (GBP)",
                                "Пересчет курса... (KZT)",
                                "Пересчет курса... (JPY)",
                                "",
                            }));

        // The shared lists show the new rates and stay on their rows.
        EXPECT_EQ(dm->tbAccounts().CurrentId(), dollars);
        ExpectRate(accountField(dollars, "SCALE").toDouble(), 24.1234, "account");
        EXPECT_EQ(dm->tbCurrencies().CurrentId(), kEur);
        ExpectRate(dm->tbCurrencies().CurrentValue(QStringLiteral("SCALE")).toDouble(), 36.5678, "list");
    }
    // Three requests for two passes: the redirect costs one of its own, and the macros were
    // expanded before sending.
    EXPECT_EQ(server.Requests(), (QStringList{"/daily.xml?date_req=05/03/2008", "/moved", "/daily.xml"}));
    expectConsistent();
}

// A source quoting in euros (UTF-8, full-stop decimals): b is the price of one rouble in
// euros, the base currency gets 1 / b and the listed main currency 1. The main currency is
// the database's, even when the session's setting names another one.
TEST_F(RatesDownloaderTest, RecomputesRatesThroughTheMainCurrencyRate) {
    vars().SetMainCurrencyCode(QStringLiteral("EUR"));  // stale: the file's main currency is RUB
    UseSource(QStringLiteral("/eur-base.xml"), QStringLiteral("EUR"), QStringLiteral("."));
    TRatesDownloader downloader(*dm);
    EXPECT_EQ(Download(downloader), Result::Updated);
    EXPECT_TRUE(sink.messages.empty());

    // 100 roubles cost 2.73 euros, so b is 0.0273. The euro becomes 1 / 0.0273, about 36.63
    // roubles, and the dollar 0.6597 / 0.0273, about 24.16.
    const double b = 2.73 / 100;
    const std::map<QString, double> scales = Scales();
    ExpectRate(scales.at("RUB"), 1.0, "RUB");
    ExpectRate(scales.at("EUR"), 1 / b, "EUR");
    ExpectRate(scales.at("USD"), 0.6597 / b, "USD");
    ExpectRate(scales.at("KZT"), 0.5432 / 100 / b, "KZT");
    // Neither currency is in this list, so both keep their old rates exactly.
    EXPECT_EQ(scales.at("JPY"), 0.5);
    EXPECT_EQ(scales.at("CHF"), 60.0);
    // The euro has a computed rate but no row here, because a source does not quote its own base
    // currency.
    EXPECT_EQ(ExchangeRates(),
              (QStringList{"Российских рублей|RUB|100|2.73|EUR", "Доллар США|USD|1|0.6597|EUR",
                           "Казахстанских тенге|KZT|100|0.5432|EUR"}));
    expectConsistent();
}

// Every failure leaves every rate as it was and tells the user why; only a list without
// the main currency is stored (the rates still unchanged).
TEST_F(RatesDownloaderTest, FailuresLeaveTheRatesAlone) {
    struct Case {
        const char* name;
        QString address;
        const char* baseCode;
        const char* separator;
        Result result;
        QString message;
        // True only where the list was stored before the missing main rate was noticed.
        bool listReplaced;
    };
    const QString updateFailed =
        QStringLiteral("Ошибка при обновлении курсов валют. Курсы валют не изменены.");
    const QString notAList =
        QStringLiteral("Полученный документ не является списком курсов валют. Курсы валют не изменены.");
    // The last case is the only one that replaces the stored list. The cases share one database
    // and the others expect the old row, so a new failure that keeps the list must go before it.
    const Case cases[] = {
        // clang-format off
        {"value missing", "/missing-value.xml", "RUB", ",", Result::UpdateFailed, updateFailed, false},
        {"other decimal separator", "/daily.xml", "RUB", ".", Result::UpdateFailed, updateFailed, false},
        {"not XML", "/not-xml", "RUB", ",", Result::DownloadFailed, notAList, false},
        {"no currencies", "/empty.xml", "RUB", ",", Result::DownloadFailed,
         "В полученном списке курсов валют нет ни одной валюты. Курсы валют не изменены.", false},
        {"not found", "/nothing-here.xml", "RUB", ",", Result::DownloadFailed,
         "Не удалось загрузить курсы валют. Курсы валют не изменены.", false},
        {"server silent", "/silent", "RUB", ",", Result::DownloadFailed,
         "Сервер курсов валют не ответил вовремя. Курсы валют не изменены.", false},
        {"connection refused", LocalHttpServer::ClosedAddress() + "/daily.xml", "RUB", ",",
         Result::NoConnection, "Соединение с Internet отсутствует!", false},
        {"main currency not listed", "/no-main.xml", "EUR", ",", Result::NoMainRate,
         "Ошибка при обновлении курсов валют. Не найден курс основной валюты.", true},
        // clang-format on
    };
    const std::map<QString, double> scales = Scales();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.messages.clear();
        UseSource(c.address, QString::fromLatin1(c.baseCode), QString::fromLatin1(c.separator));
        TRatesDownloader downloader(*dm);
        // Keeps the silent server's case down to about a third of a second.
        downloader.SetTimeout(std::chrono::milliseconds(300));
        EXPECT_EQ(Download(downloader), c.result);
        // Exactly one message per failure; the size is asserted first because the next checks
        // index the vector.
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0].text, c.message);
        EXPECT_EQ(sink.messages[0].caption, QStringLiteral("Ошибка!"));
        EXPECT_EQ(sink.messages[0].icon, TMessageSink::Icon::Error);
        // Exact comparison of doubles is right here: unchanged rates are the same stored values,
        // not recomputed ones.
        EXPECT_EQ(Scales(), scales);
        EXPECT_TRUE(downloader.Changes().empty());
        if (c.listReplaced)
            EXPECT_EQ(ExchangeRates(),
                      (QStringList{"Доллар США|USD|1|0.6597|EUR", "Фунт стерлингов|GBP|1|1.3065|EUR"}));
        else
            EXPECT_EQ(ExchangeRates(), QStringList{kStaleRates});
        // The status line must be cleared after a failure as well, or the last stage would stay on
        // display. Earlier cases leave their texts in the list, so only the last one is checked.
        EXPECT_EQ(statuses.last(), QString());
        // A failure inside the update must close its transaction; one left open would swallow the
        // writes of the next case.
        EXPECT_EQ(db().transactionDepth(), 0);
    }
    // The user learns what was wrong with the list.
    sink.messages.clear();
    UseSource(QStringLiteral("/missing-value.xml"), QStringLiteral("RUB"), QStringLiteral(","));
    TRatesDownloader downloader(*dm);
    downloader.Run();
    ASSERT_EQ(sink.messages.size(), 1u);
    // The details name the currency and the field at fault, which the general message leaves out.
    EXPECT_EQ(sink.messages[0].details, QStringLiteral("EUR: не заполнено поле Value"));
}

TEST_F(RatesDownloaderTest, SaysSoWhenNoSourceIsConfigured) {
    vars().SetCurrenciesSource(3);  // only source 0 exists
    TRatesDownloader downloader(*dm);
    EXPECT_EQ(Download(downloader), Result::NotConfigured);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].caption, QStringLiteral("Операция недоступна"));
    EXPECT_EQ(sink.messages[0].text,
              QStringLiteral("Источник курсов валют не настроен: в настройках программы "
                             "не задан адрес списка курсов."));
    // The refusal comes before any network traffic, and the old list stays.
    EXPECT_TRUE(server.Requests().isEmpty());
    EXPECT_EQ(ExchangeRates(), QStringList{kStaleRates});
}

// Cancelled while waiting for the server, while recomputing (what was written is rolled
// back), and by closing the window (the object is deleted while it waits).
TEST_F(RatesDownloaderTest, CancelChangesNothing) {
    const std::map<QString, double> scales = Scales();
    struct Case {
        const char* name;
        const char* address;
        const char* cancelAt;
        bool destroy;
    };
    // The second case cancels at the third currency of the recomputation, when the new list has
    // been stored and AUD and USD have been passed, so there is real work to roll back. The other
    // two stop while the server is still silent.
    for (const Case& c : {Case{"waiting", "/silent", "Загрузка данных...", false},
                          Case{"recomputing", "/daily.xml", "Пересчет курса... (EUR)", false},
                          Case{"window closed", "/silent", "Загрузка данных...", true}}) {
        SCOPED_TRACE(c.name);
        UseSource(QString::fromLatin1(c.address), QStringLiteral("RUB"), QStringLiteral(","));
        auto* downloader = new TRatesDownloader(*dm);
        // Becomes null when the object is deleted, so the test can ask about it without touching
        // freed memory.
        QPointer<TRatesDownloader> alive(downloader);
        // The downloader is also the context object, so the connection ends with it.
        QObject::connect(downloader, &TRatesDownloader::StatusChanged, downloader, [&](const QString& text) {
            if (text != QString::fromUtf8(c.cancelAt))
                return;
            // Run is entered again from its own signal. It must answer Busy at once and leave the
            // outer run undisturbed.
            EXPECT_EQ(downloader->Run(), Result::Busy);  // the command is still running
            if (c.destroy)
                QTimer::singleShot(0, [downloader] { delete downloader; });
            else
                downloader->Cancel();
        });
        // In the window case the object is gone by the time Run returns, so Run must still produce
        // its result without touching its members.
        EXPECT_EQ(downloader->Run(), Result::Cancelled);
        EXPECT_EQ(alive.isNull(), c.destroy);
        // Frees the downloader in the first two cases; in the third the pointer is null and the
        // delete does nothing.
        delete alive.data();
        // Cancelling is the user's own choice, so no error is reported.
        EXPECT_TRUE(sink.messages.empty());
        EXPECT_EQ(Scales(), scales);
        EXPECT_EQ(ExchangeRates(), QStringList{kStaleRates});
        EXPECT_EQ(db().transactionDepth(), 0);
    }
}

TEST(RatesDownloaderNumbers, ReadsOnlyTheSourcesDecimalSeparator) {
    // The program's own locale writes a comma; the source's separator alone counts.
    QLocale::setDefault(QLocale(QLocale::German));
    struct Case {
        const char* text;
        char16_t separator;
        std::optional<double> value;
    };
    // Blanks around a number are ignored, but grouping inside it is refused: "1.234,5" would be
    // 1234.5 in German and must give nothing here. "31.2345" with a comma separator is refused
    // too, not read as 312345. Hexadecimal, "inf" and "1e999", which exceeds a double, give
    // nothing, so no infinite rate can get in.
    const Case cases[] = {
        // clang-format off
        {"31,2345", u',', 31.2345},
        {" 24,1234\n", u',', 24.1234},
        {"100", u',', 100.0},
        {",5", u',', 0.5},
        {"-2,5", u',', -2.5},
        {"1,5E2", u',', 150.0},
        {"31.2345", u'.', 31.2345},
        {"31.2345", u',', std::nullopt},
        {"31,2345", u'.', std::nullopt},
        {"1 234,5", u',', std::nullopt},
        {"1.234,5", u',', std::nullopt},
        {"1,2,3", u',', std::nullopt},
        {"", u',', std::nullopt},
        {",", u',', std::nullopt},
        {"abc", u',', std::nullopt},
        {"0x1A", u'.', std::nullopt},
        {"inf", u'.', std::nullopt},
        {"1e999", u'.', std::nullopt},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // An exact match is expected, as the text and the literal stand for the same decimal
        // number.
        EXPECT_EQ(TRatesDownloader::ParseNumber(QString::fromUtf8(c.text), QChar(c.separator)), c.value);
    }
    // Confirms that the German locale was in force throughout, without which the cases would prove
    // less.
    EXPECT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
    // Later tests in the same process must not inherit the German locale.
    QLocale::setDefault(QLocale::c());
}
