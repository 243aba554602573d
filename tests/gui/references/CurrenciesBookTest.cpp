// The currencies book: the rate download through the book against a local HTTP server
// (status line, messages, cancelling, the grid read again) and the currency dialog.
#include "FrameworkSamples.h"
#include "LocalHttpServer.h"
#include "core/app/TRegistryKey.h"
#include "core/app/TVariables.h"
#include "core/support/TClock.h"
#include "gui/references/TfrmCurrenciesRef.h"
#include "gui/references/TfrmCurrencyEdit.h"
#include "gui/support/TGuiMessageSink.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>

using TestSupport::LocalHttpServer;
using Result = TRatesDownloader::Result;

namespace {

// Reads a rates document from the test data, as raw bytes, so that the encoding is left to the
// code that parses it.
QByteArray RatesFile(const char* name) {
    return TestSupport::ReadAll(TestSupport::TestDataDir() + QStringLiteral("/rates/") +
                                QString::fromLatin1(name));
}

// Fixture that keeps the download on this machine: a local server holds the rate files, the clock
// stands still, and messages go to a sink owned by the fixture.
class CurrenciesBook : public FrameworkFixture {
protected:
    CurrenciesBook() {
        TMessageSink::SetInstance(&sink);
        // A fixed moment keeps anything taken from TClock the same on every run.
        TClock::setFixedNow(QDateTime(QDate(2008, 3, 5), QTime(9, 30)));
        const QByteArray cp1251 = "application/xml; charset=windows-1251";
        // Routes are registered by path alone, although a source address may carry a query, as in
        // the first test. The documents are declared as windows-1251 in their content type.
        server.Route(QStringLiteral("/daily.xml"), LocalHttpServer::Document(RatesFile("daily.xml"), cp1251));
        server.Route(QStringLiteral("/missing-value.xml"),
                     LocalHttpServer::Document(RatesFile("missing-value.xml"), cp1251));
        server.Route(QStringLiteral("/no-main.xml"),
                     LocalHttpServer::Document(RatesFile("no-main.xml"), cp1251));
        server.Route(QStringLiteral("/silent"), LocalHttpServer::Silent());
        base = server.Start();
    }
    // This body runs before the members are destroyed, so the sink is unregistered while it still
    // exists. The clock is shared as well and must not stay fixed for later tests.
    ~CurrenciesBook() override {
        TMessageSink::SetInstance(nullptr);
        TClock::reset();
    }

    // Writes a single source, number 0, to the sandbox settings. An address starting with a slash
    // is put behind the local server's base, while a full one, such as the closed address, is used
    // unchanged. Call it before the download is triggered.
    void UseSource(const QString& address, const QString& baseCode = QStringLiteral("RUB")) {
        TRegistryKey& key = sandbox.variables().UserKey();
        key.writeInt(QStringLiteral("CurrenciesSourcesCount"), 1);
        key.writeString(QStringLiteral("CurrenciesSources_Title0"), QStringLiteral("Тестовый источник"));
        key.writeString(QStringLiteral("CurrenciesSources_Query0"),
                        address.startsWith(u'/') ? base + address : address);
        key.writeString(QStringLiteral("CurrenciesSources_CurrCharCode0"), baseCode);
        key.writeString(QStringLiteral("CurrenciesSources_DecSep0"), QStringLiteral(","));
    }

    std::unique_ptr<TfrmCurrenciesRef> Open(qint64 recordId = 0) {
        return ShowBook<TfrmCurrenciesRef>(recordId);
    }

    // What the grid shows in the rate column of a currency.
    static QString ShownRate(TfrmCurrenciesRef& book, const QString& code) {
        QAbstractItemModel* model = book.grdDocsList()->View()->model();
        const int codeColumn = book.qDocsList().FieldIndex(QStringLiteral("CODE"));
        const int scaleColumn = book.qDocsList().FieldIndex(QStringLiteral("SCALE"));
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, codeColumn).data().toString() == code)
                return model->index(r, scaleColumn).data().toString();
        return QStringLiteral("<not listed>");
    }

    // Reads the rate from the table itself, so a test can tell a stored rate from one that is only
    // shown.
    double Scale(const char* code) {
        return scalar(QStringLiteral("SELECT SCALE FROM CURRENCIES WHERE CODE = :C"),
                      {{QStringLiteral("C"), QString::fromLatin1(code)}})
            .toDouble();
    }

    TGuiMessageSink sink;
    LocalHttpServer server;
    QString base;
};

}  // namespace

TEST_F(CurrenciesBook, TheDownloadShowsItsStepsInTheStatusLineAndReadsTheGridAgain) {
    UseSource(QStringLiteral("/daily.xml?date_req=%dd%/%mm%/%yyyy%"));
    // Opens on record 2, which must still be the current row once the grid has been read again.
    auto book = Open(2);
    const QString before = ShownRate(*book, QStringLiteral("USD"));
    ASSERT_NE(before, QStringLiteral("<not listed>"));
    EXPECT_TRUE(book->pStatus->isHidden());
    EXPECT_EQ(book->aDownloadCurrencies->text(), QStringLiteral("Загрузить курсы валют"));

    QStringList shown;  // the status line as each step left it
    bool othersWaited = true;
    // The handler runs while the download is in progress, since trigger returns only when it is
    // over. An empty text clears the status line and is not counted as a step.
    QObject::connect(
        &book->Downloader(), &TRatesDownloader::StatusChanged, book.get(), [&](const QString& text) {
            if (text.isEmpty())
                return;
            // Takes the label's text and not the signal's, so a step the book fails to show is
            // noticed; a hidden panel leaves a marker that breaks the comparison below.
            shown << (book->pStatus->isVisible() ? book->lbStatus->text() : QStringLiteral("<hidden>"));
            book->Rules().Update();
            // One enabled action at one step is enough to make the flag false for good.
            for (QAction* a :
                 {book->aDownloadCurrencies, book->aInsert, book->aEdit, book->aDelete, book->aRefresh})
                othersWaited = othersWaited && !a->isEnabled();
        });
    book->aDownloadCurrencies->trigger();

    EXPECT_EQ(book->LastDownload(), Result::Updated);
    EXPECT_EQ(boxes.Texts(), QStringList());
    EXPECT_TRUE(othersWaited);
    // Guards the calls below: last() must not be used on an empty list.
    ASSERT_GE(shown.size(), 5);
    EXPECT_EQ(shown.mid(0, 3), (QStringList{"Соединение...", "Загрузка данных...", "Заполнение таблицы..."}));
    EXPECT_TRUE(shown.contains(QStringLiteral("Заполнение таблицы... (USD)")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Пересчет курса...")));
    EXPECT_EQ(shown.last(), QStringLiteral("Пересчет курса... (JPY)"));

    // Afterwards: the status line is gone, the grid shows the new rate and stays on its row.
    EXPECT_TRUE(book->pStatus->isHidden());
    EXPECT_EQ(book->CurrentKey(), 2);
    EXPECT_NEAR(Scale("USD"), 24.1234, 1e-9);
    // The grid text is compared with the default locale's own formatting at up to 15 significant
    // digits, so the decimal separator follows the locale.
    EXPECT_EQ(ShownRate(*book, QStringLiteral("USD")), QLocale().toString(24.1234, 'g', 15));
    EXPECT_NE(ShownRate(*book, QStringLiteral("USD")), before);
    book->Rules().Update();
    EXPECT_TRUE(book->aDownloadCurrencies->isEnabled());
    // No override cursor may be left on the application after the download.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Each case expects its own result, exactly one message box, and a dollar rate identical to the
// one read before the attempt.
TEST_F(CurrenciesBook, AFailedDownloadSaysWhyAndChangesNoRate) {
    struct Case {
        const char* name;
        QString address;
        bool configured;
        QString text;
        QString caption;
        Result result;
    } cases[] = {
        {"no source configured", QString(), false,
         QStringLiteral(
             "Источник курсов валют не настроен: в настройках программы не задан адрес списка курсов."),
         QStringLiteral("Операция недоступна"), Result::NotConfigured},
        {"nobody listens", LocalHttpServer::ClosedAddress() + QStringLiteral("/daily.xml"), true,
         QStringLiteral("Соединение с Internet отсутствует!"), QStringLiteral("Ошибка!"),
         Result::NoConnection},
        {"a currency without a value", QStringLiteral("/missing-value.xml"), true,
         QStringLiteral("Ошибка при обновлении курсов валют. Курсы валют не изменены."),
         QStringLiteral("Ошибка!"), Result::UpdateFailed},
        {"the main currency is not listed", QStringLiteral("/no-main.xml"), true,
         QStringLiteral("Ошибка при обновлении курсов валют. Не найден курс основной валюты."),
         QStringLiteral("Ошибка!"), Result::NoMainRate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        if (c.configured) {
            // Only the NoMainRate case gives the source the base code EUR; the other configured
            // cases keep RUB.
            UseSource(c.address,
                      c.result == Result::NoMainRate ? QStringLiteral("EUR") : QStringLiteral("RUB"));
        } else {
            // Both the count and the address of source 0 are cleared, which leaves nothing to
            // download from.
            sandbox.variables().UserKey().writeInt(QStringLiteral("CurrenciesSourcesCount"), 0);
            sandbox.variables().UserKey().writeString(QStringLiteral("CurrenciesSources_Query0"), QString());
        }
        const double usd = Scale("USD");
        // A new book on each pass opens after the settings are written, so the result of the
        // previous case cannot be read by mistake.
        auto book = Open();
        book->aDownloadCurrencies->trigger();
        EXPECT_EQ(book->LastDownload(), c.result);
        ASSERT_EQ(boxes.Boxes().size(), 1);
        // Only the beginning is compared, which leaves room for details after the fixed text.
        EXPECT_TRUE(boxes.Boxes()[0].text.startsWith(c.text)) << boxes.Boxes()[0].text.toStdString();
        EXPECT_EQ(boxes.Boxes()[0].caption, c.caption);
        // Exact comparison is right here: the same stored value is read twice, with nothing
        // calculated in between.
        EXPECT_EQ(Scale("USD"), usd);
        EXPECT_TRUE(book->pStatus->isHidden());
    }
}

TEST_F(CurrenciesBook, TheStatusLineCancelsADownloadThatWaits) {
    UseSource(QStringLiteral("/silent"));
    const double usd = Scale("USD");
    auto book = Open();
    QObject::connect(&book->Downloader(), &TRatesDownloader::StatusChanged, book.get(),
                     [&](const QString& text) {
                         if (text == QStringLiteral("Соединение..."))
                             QTimer::singleShot(0, book.get(), [&] {
                                 ASSERT_TRUE(book->btnCancelDownload->isVisible());
                                 QTest::mouseClick(book->btnCancelDownload, Qt::LeftButton);
                             });
                     });
    book->aDownloadCurrencies->trigger();
    // Cancelling is a result of its own and, unlike a failure, shows no message box.
    EXPECT_EQ(book->LastDownload(), Result::Cancelled);
    EXPECT_EQ(boxes.Texts(), QStringList());
    EXPECT_EQ(Scale("USD"), usd);
    EXPECT_TRUE(book->pStatus->isHidden());
    book->Rules().Update();
    EXPECT_TRUE(book->aDownloadCurrencies->isEnabled());
}

TEST_F(CurrenciesBook, TheMainCurrencysRateCannotBeTypedAndACopyOfItIsNoMainCurrency) {
    const qint64 mainId = scalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE MAIN = 1")).toLongLong();
    const qint64 usdId = scalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'USD'")).toLongLong();
    // The same check runs on the main currency and on the dollar, so a rate field disabled for
    // every currency would fail as well.
    for (qint64 id : {mainId, usdId}) {
        auto book = Open(id);
        bool rateEnabled = false;
        auto shown = Drive<TfrmCurrencyEdit>([&](TfrmCurrencyEdit* d) {
            rateEnabled = d->findChild<QDoubleSpinBox*>(QStringLiteral("editScale"))->isEnabled();
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Валюта - просмотр"));
        });
        book->aEdit->trigger();
        ASSERT_TRUE(*shown);
        EXPECT_EQ(rateEnabled, id != mainId);
    }

    // In a copy of the main currency the rate can be edited. The new code lets the row be found,
    // and the two counts prove that it was stored with MAIN = 0 while a single main currency
    // remains.
    auto book = Open(mainId);
    auto shown = Drive<TfrmCurrencyEdit>([](TfrmCurrencyEdit* d) {
        EXPECT_TRUE(d->findChild<QDoubleSpinBox*>(QStringLiteral("editScale"))->isEnabled());
        d->findChild<QLineEdit*>(QStringLiteral("editCode"))->setText(QStringLiteral("RUR"));
        emit d->findChild<QLineEdit*>(QStringLiteral("editCode"))->textEdited(QStringLiteral("RUR"));
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    });
    book->aInsertCopy->trigger();
    ASSERT_TRUE(*shown);
    EXPECT_EQ(count(QStringLiteral("CURRENCIES"), QStringLiteral("CODE = 'RUR' AND MAIN = 0")), 1);
    EXPECT_EQ(count(QStringLiteral("CURRENCIES"), QStringLiteral("MAIN = 1")), 1);
}

TEST_F(CurrenciesBook, AStoredRateReachesTheSharedListsAndAnEmptyRateIsRefused) {
    const qint64 usdId = scalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'USD'")).toLongLong();
    // The account is kept in dollars because the shared accounts list has a SCALE column, which is
    // where the new rate is looked for. The list is read again so that it contains the account
    // before the rate changes.
    const qint64 dollars = exec(
        QStringLiteral("INSERT INTO ACCOUNTS (TITLE, CURRENCY_ID) VALUES ('Доллары', :C)"), {{"C", usdId}});
    dm->tbAccounts().Requery();
    auto book = Open(usdId);
    auto shown = Drive<TfrmCurrencyEdit>([](TfrmCurrencyEdit* d) {
        // setValue emits valueChanged when the value differs, so no signal has to be sent by hand
        // as for the line edits.
        d->findChild<QDoubleSpinBox*>(QStringLiteral("editScale"))->setValue(31.5);
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    });
    book->aEdit->trigger();
    ASSERT_TRUE(*shown);
    EXPECT_DOUBLE_EQ(Scale("USD"), 31.5);
    // The test does not requery the list after the edit: finding 31.5 there shows that saving the
    // currency refreshed it.
    const int row = dm->tbAccounts().RowOfId(dollars);
    ASSERT_GE(row, 0);
    EXPECT_DOUBLE_EQ(dm->tbAccounts().Value(row, QStringLiteral("SCALE")).toDouble(), 31.5);

    // A new currency without a rate: the rate is required.
    shown = Drive<TfrmCurrencyEdit>([](TfrmCurrencyEdit* d) {
        // Fills in the three texts and leaves out the rate, so the rate is the one field named in
        // the refusal.
        for (QLineEdit* e : {d->findChild<QLineEdit*>(QStringLiteral("editTitle")),
                             d->findChild<QLineEdit*>(QStringLiteral("editShortTitle")),
                             d->findChild<QLineEdit*>(QStringLiteral("editCode"))}) {
            e->setText(QStringLiteral("X"));
            emit e->textEdited(QStringLiteral("X"));
        }
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
    });
    book->aInsert->trigger();
    ASSERT_TRUE(*shown);
    // Compares the whole list, so the order counts too: first the missing field, then the notice
    // that the record was not saved.
    EXPECT_EQ(boxes.Texts(), (QStringList{"Необходимо заполнить поле Курс.", "Запись не сохранена!"}));
    EXPECT_EQ(count(QStringLiteral("CURRENCIES"), QStringLiteral("CODE = 'X'")), 0);
}

// The rate is typed with a comma or a point and may be grouped by blanks, in any locale.
TEST_F(CurrenciesBook, ARateTypedWithEitherSeparatorMeansWhatItSays) {
    const qint64 usdId = scalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'USD'")).toLongLong();
    struct Case {
        const char* typed;
        double expected;
    } cases[] = {{"92,5", 92.5}, {"92.5", 92.5}, {"1 234,5", 1234.5}, {"0,0125", 0.0125}};
    // The C locale writes decimals with a point and the Russian one with a comma, so each typed
    // form is tried both with and against the locale's own separator.
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::Russian, QLocale::Russia)}) {
        // Has to precede Open, because a new default locale does not reach widgets that already
        // exist.
        QLocale::setDefault(locale);
        for (const Case& c : cases) {
            SCOPED_TRACE(locale.name().toStdString() + " " + c.typed);
            auto book = Open(usdId);
            auto shown = Drive<TfrmCurrencyEdit>([&](TfrmCurrencyEdit* d) {
                auto* scale = d->findChild<QDoubleSpinBox*>(QStringLiteral("editScale"));
                scale->setFocus(Qt::TabFocusReason);
                scale->selectAll();
                // The text goes in key by key, through the spin box's own validation and parsing,
                // which setValue would bypass. For example, "1 234,5" must end up stored as
                // 1234.5.
                QTest::keyClicks(scale, QString::fromUtf8(c.typed));
                QTest::mouseClick(d->OkButton(), Qt::LeftButton);
            });
            book->aEdit->trigger();
            ASSERT_TRUE(*shown);
            EXPECT_DOUBLE_EQ(Scale("USD"), c.expected);
        }
    }
    // The default locale belongs to the whole process and would otherwise carry over into later
    // tests.
    QLocale::setDefault(QLocale::c());
}
