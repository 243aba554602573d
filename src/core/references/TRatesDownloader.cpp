/*
 * Downloads an XML list of exchange rates and turns it into SCALE values in CURRENCIES. RunFrom
 * refuses re-entry and wraps Download in the Started and Finished signals; Download passes the
 * address to Fetch, the bytes to ReadDocument and the parsed rows to Store, stopping at the first
 * step that fails. Fetch waits in a nested event loop, so Cancel or even the destructor can run in
 * the middle of a call. m_cancelRequested, m_reply and m_loop carry that news, and a QPointer to
 * the object tells whether members may still be touched. Store writes in one transaction and fills
 * m_changes through SetScale.
 */
#include "core/references/TRatesDownloader.h"

#include "core/app/TVariables.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"
#include "core/db/DbError.h"
#include "core/support/TMessageSink.h"
#include "core/support/Windows1251.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace {

const QString kErrorCaption = QStringLiteral("Ошибка!");

// What the user reads when a step fails. The first two read as in earlier versions.
const QString kNoConnection = QStringLiteral("Соединение с Internet отсутствует!");
const QString kNoMainRate =
    QStringLiteral("Ошибка при обновлении курсов валют. Не найден курс основной валюты.");
const QString kNotConfigured =
    QStringLiteral("Источник курсов валют не настроен: в настройках программы не задан адрес списка курсов.");
// This text and those below promise that the rates are unchanged, so they suit only exits where
// nothing was written or the transaction was not committed.
const QString kNoAnswer = QStringLiteral("Сервер курсов валют не ответил вовремя. Курсы валют не изменены.");
const QString kDownloadFailed = QStringLiteral("Не удалось загрузить курсы валют. Курсы валют не изменены.");
const QString kNotAList =
    QStringLiteral("Полученный документ не является списком курсов валют. Курсы валют не изменены.");
const QString kEmptyList =
    QStringLiteral("В полученном списке курсов валют нет ни одной валюты. Курсы валют не изменены.");
const QString kUpdateFailed = QStringLiteral("Ошибка при обновлении курсов валют. Курсы валют не изменены.");

void ShowError(const QString& text, const QString& details) {
    TMessageSink::Instance().ShowMessage(text, kErrorCaption, TMessageSink::Icon::Error, details);
}

// Whole seconds are shown as seconds and anything else as milliseconds, so no rounding hides the
// real limit: 30000 gives "30 с", 1500 gives "1500 мс".
QString Seconds(std::chrono::milliseconds timeout) {
    if (timeout.count() % 1000 == 0)
        return QStringLiteral("%1 с").arg(timeout.count() / 1000);
    return QStringLiteral("%1 мс").arg(timeout.count());
}

// Failures before the server answered anything: the network, the name service, a proxy.
bool IsConnectionFailure(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TimeoutError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
            return true;
        // Other errors, such as an HTTP error status or a failed TLS handshake, are reported as a
        // failed download, not as a missing connection.
        default:
            return false;
    }
}

// Case and outer blanks do not matter. An empty name, as when the header gives no charset, matches
// nothing and leaves the decoding to the XML reader.
bool IsCp1251(const QByteArray& name) {
    const QByteArray n = name.trimmed().toLower();
    return n == "windows-1251" || n == "cp1251" || n == "x-cp1251" || n == "cp-1251" || n == "win-1251";
}

// A failure inside the transaction; the text goes to the message's details.
struct StoreFailure {
    QString details;
};
// Leaves the transaction's scope after Cancel(). It is a type apart from StoreFailure because a
// cancelled run shows no message.
struct StoreCancelled {};

}  // namespace

// Returned by value, so Download can hold it even if the object died during the wait. body and
// charset are filled only for Ok, reason only for the failures; Cancelled carries nothing.
struct TRatesDownloader::Fetched {
    enum Kind { Ok, Cancelled, NoConnection, NoAnswer, Failed } kind = Failed;
    QByteArray body;
    QByteArray charset;  // of the Content-Type header, when it names one
    QString reason;
};

TRatesDownloader::TRatesDownloader(TdmDataManager& data, QObject* parent) : QObject(parent), m_data(data) {}

TRatesDownloader::~TRatesDownloader() {
    // Deleted while Run() waits (the window was closed): let the wait end; Run() notices.
    if (m_reply)
        m_reply->abort();
    // The loop is a local of Fetch and outlives this object, so it can still be told to quit here.
    if (m_loop)
        m_loop->quit();
}

// Sets the flag and aborts the reply; Fetch and Store read the flag at their own checkpoints. Once
// Fetch has returned, m_reply is null and the flag alone does the work. Without a running download
// the call has no effect, so it cannot spoil the next one.
void TRatesDownloader::Cancel() {
    if (!m_running)
        return;
    m_cancelRequested = true;
    if (m_reply)
        m_reply->abort();
}

void TRatesDownloader::Status(const QString& text) {
    emit StatusChanged(text);
}

TRatesDownloader::Result TRatesDownloader::Run() {
    return RunFrom(QString());
}

TRatesDownloader::Result TRatesDownloader::RunFrom(const QString& addressTemplate) {
    if (m_running)
        return Result::Busy;
    // Set before Started() is emitted, so a slot that calls Run() from any signal of this run, or
    // from the nested event loop, gets Busy instead of starting a second download.
    m_running = true;
    // Cleared before Started() as well: a Cancel() from a slot of that signal must still count,
    // and Fetch sees it before sending anything.
    m_cancelRequested = false;
    m_changes.clear();
    QPointer<TRatesDownloader> self(this);
    emit Started();
    const Result result = Download(addressTemplate);
    if (!self)
        return Result::Cancelled;
    // Dropped before the closing signals, so a slot of Finished() may start the next download. The
    // result is a local and is not affected by that.
    m_running = false;
    emit StatusChanged(QString());
    emit Finished(result);
    return result;
}

TRatesDownloader::Result TRatesDownloader::Download(const QString& addressTemplate) {
    TVariables& session = m_data.Settings();
    // Read once, before the wait. The base currency and separator are looked up by this number
    // afterwards, so choosing another source meanwhile does not change how the list is
    // interpreted.
    const int source = session.CurrenciesSource();
    const QString address =
        ExpandDateMacros(addressTemplate.isEmpty() ? session.GetCurrentSourceQuery() : addressTemplate)
            .trimmed();
    // Trimming comes after the macros are expanded, so an address of blanks alone also counts as
    // not configured.
    if (address.isEmpty()) {
        TMessageSink::Instance().ShowMessage(kNotConfigured, QStringLiteral("Операция недоступна"),
                                             TMessageSink::Icon::Warning);
        return Result::NotConfigured;
    }
    const QUrl url(address);
    // A relative address such as "rates.xml" has no scheme to fetch it by, so it is refused before
    // any request is made.
    if (!url.isValid() || url.isRelative()) {
        ShowError(kDownloadFailed, QStringLiteral("Неверный адрес списка курсов: %1").arg(address));
        return Result::DownloadFailed;
    }

    Status(QStringLiteral("Соединение..."));
    QPointer<TRatesDownloader> self(this);
    Fetched fetched = Fetch(url);
    // This must come before the switch: the branches and the steps after it use m_timeout, the
    // settings and Store, which are gone if the object was deleted during the wait.
    if (!self)
        return Result::Cancelled;
    switch (fetched.kind) {
        case Fetched::Ok:
            break;
        case Fetched::Cancelled:
            return Result::Cancelled;
        case Fetched::NoConnection:
            ShowError(kNoConnection, address + QStringLiteral(": ") + fetched.reason);
            return Result::NoConnection;
        case Fetched::NoAnswer:
            ShowError(kNoAnswer, QStringLiteral("%1: нет ответа за %2").arg(address, Seconds(m_timeout)));
            return Result::DownloadFailed;
        case Fetched::Failed:
            ShowError(kDownloadFailed, address + QStringLiteral(": ") + fetched.reason);
            return Result::DownloadFailed;
    }

    std::vector<RawRate> rates;
    QString reason;
    if (!ReadDocument(fetched.body, fetched.charset, rates, reason)) {
        ShowError(kNotAList, address + QStringLiteral(": ") + reason);
        return Result::DownloadFailed;
    }
    if (rates.empty()) {
        // Storing an empty list would wipe the last one and change nothing else.
        ShowError(kEmptyList, address);
        return Result::DownloadFailed;
    }

    const QString baseCode = session.GetCurrencySourceCharCode(source);
    const QString separator = session.GetCurrencySourceDecSep(source);
    // Only the first character of the setting counts, and an empty setting means a point.
    return Store(rates, baseCode, separator.isEmpty() ? QChar(u'.') : separator.at(0));
}

TRatesDownloader::Fetched TRatesDownloader::Fetch(const QUrl& url) {
    // Created on first use and kept for later runs. As a child of this object it is destroyed with
    // it, along with the replies it owns.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(10);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Velunor Lite 1.3"));

    Fetched fetched;
    // A slot of Started() or StatusChanged() may have called Cancel() before there was a reply to
    // abort.
    if (m_cancelRequested) {
        fetched.kind = Fetched::Cancelled;
        return fetched;
    }
    QPointer<TRatesDownloader> self(this);
    // These flags remember why the wait ended. abort() leaves the same kind of error in the reply
    // whether the user, the timer or the size limit called it, so the error code alone cannot tell
    // them apart.
    bool sent = false;
    bool timedOut = false;
    bool tooLarge = false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);

    QNetworkReply* reply = m_network->get(request);
    m_reply = reply;
    m_loop = &loop;
    // The request went out (or, for a local file, data came in): the connection is up.
    auto connected = [&] {
        // Both signals below can fire, and readyRead many times; the flag lets the status text
        // change once. It later separates a silent server from one that was not reached.
        if (!sent) {
            sent = true;
            Status(QStringLiteral("Загрузка данных..."));
        }
    };
    connect(reply, &QNetworkReply::requestSent, reply, connected);
    connect(reply, &QNetworkReply::readyRead, reply, connected);
    connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64) {
        // The size is checked while data arrives, so an endless answer is cut off early. The limit
        // is 16 * 1024 * 1024 = 16777216 bytes, and a document of exactly that size still passes.
        // tooLarge keeps abort() from being called again by a later progress signal.
        if (received > kMaxDocumentSize && !tooLarge) {
            tooLarge = true;
            reply->abort();
        }
    });
    connect(&timer, &QTimer::timeout, reply, [&] {
        timedOut = true;
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Started once for the whole exchange: arriving data does not restart it, so the limit covers
    // connecting, waiting and receiving together.
    timer.start(m_timeout);
    // If the reply is already finished, its signal may have passed, and exec() would then have
    // nothing left to end it.
    if (!reply->isFinished())
        loop.exec();
    timer.stop();

    // The object may have gone while the loop ran (its window was closed): touch no member
    // then. The destructor has aborted the reply, which went with the access manager.
    if (!self) {
        fetched.kind = Fetched::Cancelled;
        return fetched;
    }
    m_loop = nullptr;
    m_reply = nullptr;
    // Deletion waits until control returns to an event loop, so the reply can still be read below.
    reply->deleteLater();

    const QNetworkReply::NetworkError error = reply->error();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The order of these tests matters. A cancelled, timed-out or oversized download also leaves
    // an error in the reply, so the causes known here are tested before the reply's own error.
    if (m_cancelRequested) {
        fetched.kind = Fetched::Cancelled;
    } else if (timedOut) {
        // Nothing came back in time: either no connection was made at all, or the server
        // took the request and kept silent.
        fetched.kind = sent ? Fetched::NoAnswer : Fetched::NoConnection;
        fetched.reason = QStringLiteral("нет ответа за %1").arg(Seconds(m_timeout));
    } else if (tooLarge) {
        fetched.kind = Fetched::Failed;
        fetched.reason = QStringLiteral("документ больше %1 байт").arg(kMaxDocumentSize);
    } else if (error != QNetworkReply::NoError) {
        // Once the request has gone out the server was reached, so even a connection error then
        // counts as Failed.
        fetched.kind = IsConnectionFailure(error) && !sent ? Fetched::NoConnection : Fetched::Failed;
        fetched.reason = reply->errorString();
    } else if (url.scheme().startsWith(QLatin1String("http"), Qt::CaseInsensitive) &&
               (status < 200 || status > 299)) {
        // Only http and https are held to a status of 200 to 299. Other schemes, such as file,
        // have no status, and the attribute reads as 0.
        fetched.kind = Fetched::Failed;
        fetched.reason = QStringLiteral("ответ сервера %1 %2")
                             .arg(status)
                             .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    } else {
        fetched.kind = Fetched::Ok;
        fetched.body = reply->readAll();
        // Finds the name with or without quotes: both charset=windows-1251 and
        // charset="windows-1251" give windows-1251.
        static const QRegularExpression charsetPattern(QStringLiteral("charset\\s*=\\s*\"?([A-Za-z0-9._-]+)"),
                                                       QRegularExpression::CaseInsensitiveOption);
        const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        const QRegularExpressionMatch m = charsetPattern.match(contentType);
        if (m.hasMatch())
            fetched.charset = m.captured(1).toLatin1();
    }
    return fetched;
}

bool TRatesDownloader::ReadDocument(const QByteArray& body, const QByteArray& charset,
                                    std::vector<RawRate>& rates, QString& reason) {
    // The reader knows the Unicode encodings itself; windows-1251 (in which the Bank of
    // Russia sends its lists) is decoded here, also when only the HTTP header names it. The
    // document's own declaration wins over the HTTP header, as browsers do for XML.
    static const QRegularExpression declaration(
        QStringLiteral("^\\s*<\\?xml[^>]*\\bencoding\\s*=\\s*[\"']([A-Za-z0-9._-]+)[\"']"));
    // A byte order mark marks the document as Unicode, so it outranks both the declaration and the
    // header.
    const bool hasBom =
        body.startsWith("\xEF\xBB\xBF") || body.startsWith("\xFF\xFE") || body.startsWith("\xFE\xFF");
    // Latin-1 turns each byte into one character, so the ASCII declaration can be matched before
    // the real encoding is known. If it names utf-8 while the header says windows-1251, the bytes
    // go to the reader undecoded.
    const QRegularExpressionMatch declared = declaration.match(QString::fromLatin1(body.left(256)));
    const bool cp1251 =
        !hasBom && (declared.hasMatch() ? IsCp1251(declared.captured(1).toLatin1()) : IsCp1251(charset));
    QXmlStreamReader reader;
    if (cp1251)
        reader.addData(Windows1251::Decode(body));
    else
        reader.addData(body);

    // Leaves the reader on the element's end tag, from where readNextStartElement() goes on to the
    // next sibling.
    auto text = [&reader] {
        return reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
    };
    // The names of the root and of the currency elements are not checked; only their nesting
    // counts.
    if (reader.readNextStartElement()) {
        // One element per currency under the root; of its children only four count.
        while (reader.readNextStartElement()) {
            RawRate rate;
            bool seen[4] = {false, false, false, false};
            while (reader.readNextStartElement()) {
                const QStringView name = reader.name();
                int which = name == u"Name"       ? 0
                            : name == u"CharCode" ? 1
                            : name == u"Value"    ? 2
                            : name == u"Nominal"  ? 3
                                                  : -1;
                // The first element of each name wins. An unknown or repeated one is skipped with
                // its children; otherwise the loop would enter it and take its end tag for the end
                // of the currency.
                if (which < 0 || seen[which]) {
                    reader.skipCurrentElement();
                    continue;
                }
                seen[which] = true;
                // The order here must match the numbers given to which above.
                QString* field[4] = {&rate.name, &rate.code, &rate.value, &rate.nominal};
                *field[which] = text();
            }
            // On an error readNextStartElement() returns false just as at an end tag, so without
            // this test a half-read currency would be added.
            if (reader.hasError())
                break;
            rates.push_back(rate);
        }
    }
    // Reads on to the end of the document, so that broken markup after the last currency is found
    // too.
    while (!reader.atEnd() && !reader.hasError())
        reader.readNext();
    if (reader.hasError()) {
        // The caller gets either the whole list or none of it.
        rates.clear();
        reason = QStringLiteral("ошибка XML в строке %1, позиция %2: %3")
                     .arg(reader.lineNumber())
                     .arg(reader.columnNumber())
                     .arg(reader.errorString());
        return false;
    }
    return true;
}

std::optional<double> TRatesDownloader::ParseNumber(const QString& text, QChar decimalSeparator) {
    const QString t = text.trimmed();
    // Escaped because a bare point in the pattern would match any character.
    const QString sep = QRegularExpression::escape(QString(decimalSeparator));
    const QRegularExpression format(QStringLiteral("^[+-]?(\\d+(%1\\d*)?|%1\\d+)([eE][+-]?\\d+)?$").arg(sep));
    if (!format.match(t).hasMatch())
        return std::nullopt;
    QString normalized = t;
    if (decimalSeparator != u'.')
        normalized.replace(decimalSeparator, u'.');
    bool ok = false;
    const double value = normalized.toDouble(&ok);  // C locale, whatever the program's locale
    // A text such as "1e999" fits the pattern but overflows a double, so it is refused here.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

TRatesDownloader::Result TRatesDownloader::Store(const std::vector<RawRate>& rates, const QString& baseCode,
                                                 QChar decimalSeparator) {
    DbConnection& db = m_data.Connection();
    // Stays 0 when the main currency has no usable rate. It is declared outside the try block
    // because it is tested again after the commit.
    double b = 0.0;
    QString failure;
    bool cancelled = false;
    try {
        // Declared inside the try block, so a throw leaves its scope uncommitted before a handler
        // runs and before any message is shown.
        DbTransaction transaction(db);
        db.execute(QStringLiteral("DELETE FROM CURR_EX_RATES"));
        Status(QStringLiteral("Заполнение таблицы..."));
        DbStatement append = db.prepare(QStringLiteral(
            "INSERT INTO CURR_EX_RATES (TITLE, CODE, NOMINAL, CVALUE, BASE) VALUES (:TITLE, :CODE, :NOMINAL, "
            ":CVALUE, :BASE)"));
        int position = 0;
        for (const RawRate& rate : rates) {
            ++position;
            // A slot of StatusChanged() may call Cancel(), so the flag is looked at again for each
            // row.
            if (m_cancelRequested)
                throw StoreCancelled{};
            Status(QStringLiteral("Заполнение таблицы... (") + rate.code + QLatin1Char(')'));
            // A currency without a code is named by its place in the document, counted from 1: the
            // third one is "валюта №3".
            const QString who = !rate.code.isEmpty() ? rate.code : QStringLiteral("валюта №%1").arg(position);
            // A price of zero or less is no rate: it would zero amounts or divide by zero.
            auto number = [&](const QString& text, const char* field) {
                const QString name = QString::fromLatin1(field);
                if (text.isEmpty())
                    throw StoreFailure{QStringLiteral("%1: не заполнено поле %2").arg(who, name)};
                const std::optional<double> v = ParseNumber(text, decimalSeparator);
                if (!v)
                    throw StoreFailure{
                        QStringLiteral("%1: неверное число «%2» в поле %3").arg(who, text, name)};
                if (*v <= 0.0)
                    throw StoreFailure{QStringLiteral("%1: число в поле %2 должно быть больше нуля («%3»)")
                                           .arg(who, name, text)};
                return *v;
            };
            // One bad number throws and rejects the whole list, the rows already inserted
            // included.
            const double value = number(rate.value, "Value");
            const double nominal = number(rate.nominal, "Nominal");
            append.bindText(QStringLiteral("TITLE"), rate.name)
                .bindText(QStringLiteral("CODE"), rate.code)
                .bindDouble(QStringLiteral("NOMINAL"), nominal)
                .bindDouble(QStringLiteral("CVALUE"), value)
                .bindText(QStringLiteral("BASE"), baseCode)
                .exec();
        }

        // b: the price of one unit of the main currency in the base currency. The main
        // currency is the database's own (the session's setting may belong to another
        // file); the setting only stands in when the database has none.
        QString mainCode = m_data.GetMainCurrency().Code;
        if (mainCode.isEmpty())
            mainCode = m_data.Settings().MainCurrencyCode();
        // A source that quotes in the main currency need not list it, so its price is taken as 1
        // without a lookup. The test for empty keeps two missing codes from passing as equal.
        if (!baseCode.isEmpty() && baseCode == mainCode) {
            b = 1.0;
        } else {
            DbStatement main = db.prepare(
                QStringLiteral("SELECT CVALUE / NOMINAL AS RATE FROM CURR_EX_RATES WHERE CODE = :MAIN"));
            main.bindText(QStringLiteral("MAIN"), mainCode);
            // With no matching row b keeps its 0, which skips the recalculation below.
            if (main.next() && !main.isNull(0))
                b = main.real(0);
            main.reset();
        }

        Status(QStringLiteral("Пересчет курса..."));
        if (b != 0.0) {
            // For example, with base RUB, main USD at 80 for 1 and JPY at 50 for 100, b is 80. RUB
            // gets 1 / 80 = 0.0125, USD 80 / 80 = 1 and JPY 0.5 / 80 = 0.00625. If the list also
            // holds the base currency, the loop below sets it a second time.
            SetScale(baseCode, 1.0 / b);
            struct Listed {
                QString code;
                double rate;
            };
            // The rows are collected first, so this select has been read to its end before
            // SetScale writes on the same connection.
            std::vector<Listed> listed;
            DbStatement list =
                db.prepare(QStringLiteral("SELECT CODE, CVALUE / NOMINAL AS RATE FROM CURR_EX_RATES"));
            while (list.next())
                listed.push_back({list.text(0), list.real(1)});
            for (const Listed& l : listed) {
                if (m_cancelRequested)
                    throw StoreCancelled{};
                Status(QStringLiteral("Пересчет курса... (") + l.code + QLatin1Char(')'));
                SetScale(l.code, l.rate / b);
            }
        }
        // The last point where Cancel() counts; after the commit the flag is not looked at again.
        if (m_cancelRequested)
            throw StoreCancelled{};
        transaction.commit();
    } catch (const StoreFailure& e) {
        failure = e.details;
    } catch (const StoreCancelled&) {
        cancelled = true;
    } catch (const DbError& e) {
        failure = e.userMessage() + QStringLiteral(" [") + e.engineMessage() + QLatin1Char(']');
    }
    // An empty failure means success. This works because each handler leaves some text, if only
    // the brackets around an empty engine message.
    if (cancelled || !failure.isEmpty()) {
        // SetScale noted these changes while the transaction was open; they did not take effect,
        // so Changes() must not report them.
        m_changes.clear();
        if (cancelled)
            return Result::Cancelled;
        ShowError(kUpdateFailed, failure);
        return Result::UpdateFailed;
    }

    RequeryRateLists(m_data);
    // The new list is stored in this case too, but no SetScale call was made, so SCALE keeps its
    // old values.
    if (b == 0.0) {
        // Told after the commit, so that no message box waits while the file is locked.
        ShowError(kNoMainRate, QString());
        return Result::NoMainRate;
    }
    return Result::Updated;
}

// The old values are read before the update overwrites them. Several rows may share a code, and
// all of them get the new scale. A code that CURRENCIES does not hold is passed over, so a source
// may list more currencies than the user keeps.
void TRatesDownloader::SetScale(const QString& code, double scale) {
    DbConnection& db = m_data.Connection();
    DbStatement rows =
        db.prepare(QStringLiteral("SELECT ID, CODE, SCALE FROM CURRENCIES WHERE CODE = :CODE ORDER BY ID"));
    rows.bindText(QStringLiteral("CODE"), code);
    std::vector<TRateChange> found;
    // A SCALE that was null is noted as an old value of 0.
    while (rows.next())
        found.push_back({rows.int64(0), rows.text(1), rows.isNull(2) ? 0.0 : rows.real(2), scale});
    if (found.empty())
        return;
    DbStatement update =
        db.prepare(QStringLiteral("UPDATE CURRENCIES SET SCALE = :SCALE WHERE CODE = :CODE"));
    update.bindDouble(QStringLiteral("SCALE"), scale).bindText(QStringLiteral("CODE"), code).exec();
    for (const TRateChange& change : found) {
        // A currency set twice in one run keeps its place and its first OldScale and takes the
        // latest NewScale, so the entry spans the whole run.
        auto it = std::find_if(m_changes.begin(), m_changes.end(),
                               [&](const TRateChange& c) { return c.Id == change.Id; });
        if (it == m_changes.end())
            m_changes.push_back(change);
        else
            it->NewScale = scale;
    }
}

void RequeryRateLists(TdmDataManager& data) {
    for (TQueryModel* list :
         {&data.tbCurrencies(), &data.tbAccounts(), &data.tbIncomings(), &data.tbOutcomings()}) {
        // Each list has its own try block, so a database error in one does not keep the others
        // from being re-read.
        try {
            list->Requery();
        } catch (const DbError&) {
        }
    }
}
