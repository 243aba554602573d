#pragma once

#include <QChar>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>
#include <vector>

class QEventLoop;
class QNetworkAccessManager;
class QNetworkReply;
class TdmDataManager;

// Re-reads the shared lists that show amounts through the rates (currencies, accounts,
// incomes, expenses), each keeping its current row. A list that cannot be re-read now
// keeps what it shows until its next reading.
void RequeryRateLists(TdmDataManager& data);

// A currency whose rate a download changed.
struct TRateChange {
    qint64 Id = -1;  // CURRENCIES.ID
    QString Code;    // CURRENCIES.CODE as stored
    double OldScale = 0.0;
    double NewScale = 0.0;
};

// Replaces the exchange rates with the latest ones published by the chosen exchange-rate
// source (the settings' CurrenciesSource):
//  - fetches the source's address (date macros expanded) over HTTP(S), following
//    redirects, giving up after Timeout() without an answer;
//  - reads the XML list of currencies (Name, CharCode, Value, Nominal per currency
//    element; the encoding the document declares, windows-1251 included; numbers written
//    with the source's decimal separator);
//  - in one transaction on the data module's connection: replaces CURR_EX_RATES with the
//    list, finds b, the price of one unit of the main currency in the source's base
//    currency, and sets SCALE of the base currency to 1 / b and of every listed currency
//    to (Value / Nominal) / b;
//  - after the commit re-reads the shared lists that show rates (currencies, accounts,
//    incomes, expenses), each keeping its current row.
// Every failure is told to the user through TMessageSink and leaves every rate as it was.
//
// Run() returns when the download is over. It waits for the network in a local event
// loop, so a window stays responsive and repaints meanwhile, and Cancel() (a button of
// the status line) can stop it. Callers: disable the command while IsRunning(); a window
// closed during the wait may delete the object (deleteLater(), or delete outside its own
// signals): Run() then returns Cancelled at once; a caller that shows its own copy of
// CURRENCIES re-reads it when Finished() arrives.
class TRatesDownloader : public QObject {
    Q_OBJECT
public:
    enum class Result {
        Updated,         // list stored, rates recomputed
        NoMainRate,      // list stored, but the main currency is not in it: rates unchanged
        NotConfigured,   // no source address in the settings: nothing done
        NoConnection,    // the server could not be reached: nothing written
        DownloadFailed,  // no answer in time, an HTTP error, or not a list of rates: nothing written
        UpdateFailed,    // an unreadable number or a database error: rolled back, nothing changed
        Cancelled,       // Cancel() was called: nothing changed, nothing shown
        Busy,            // Run() was called while a download runs: ignored
    };
    Q_ENUM(Result)

    static constexpr std::chrono::milliseconds kDefaultTimeout{30000};
    // A list of rates is a few kilobytes; anything this large is not one.
    static constexpr qint64 kMaxDocumentSize = 16 * 1024 * 1024;

    explicit TRatesDownloader(TdmDataManager& data, QObject* parent = nullptr);
    ~TRatesDownloader() override;

    // How long the server may take to connect and answer.
    void SetTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    std::chrono::milliseconds Timeout() const { return m_timeout; }

    // Downloads from the chosen source's address.
    Result Run();
    // Downloads from another address (date macros are expanded there too); the chosen
    // source's base currency and decimal separator still apply. An empty text is the
    // chosen source's address.
    Result RunFrom(const QString& addressTemplate);

    bool IsRunning() const { return m_running; }
    // The currencies whose SCALE the last Run() set, in the order they were set.
    const std::vector<TRateChange>& Changes() const { return m_changes; }

    // Reads a number written with the given decimal separator: an optional sign, digits
    // with at most one separator, an optional exponent; blanks around it are ignored,
    // thousands separators are not accepted. The program's locale plays no part.
    static std::optional<double> ParseNumber(const QString& text, QChar decimalSeparator);

public slots:
    // Stops a running download; nothing is written (or what was written is rolled back).
    void Cancel();

signals:
    void Started();
    // The text of the status line: "Соединение...", "Загрузка данных...",
    // "Заполнение таблицы... (USD)", "Пересчет курса... (USD)"...; an empty text at the end.
    void StatusChanged(const QString& text);
    void Finished(TRatesDownloader::Result result);

private:
    struct RawRate {
        QString name, code, value, nominal;
    };
    struct Fetched;

    Result Download(const QString& addressTemplate);
    Fetched Fetch(const QUrl& url);
    // Reads the currency elements of the document; false (with a reason) when it is not
    // a readable XML document.
    static bool ReadDocument(const QByteArray& body, const QByteArray& charset, std::vector<RawRate>& rates,
                             QString& reason);
    Result Store(const std::vector<RawRate>& rates, const QString& baseCode, QChar decimalSeparator);
    // Sets SCALE of every currency with that code and notes the change.
    void SetScale(const QString& code, double scale);
    void Status(const QString& text);

    TdmDataManager& m_data;
    std::chrono::milliseconds m_timeout = kDefaultTimeout;
    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QEventLoop* m_loop = nullptr;
    bool m_running = false;
    bool m_cancelRequested = false;
    std::vector<TRateChange> m_changes;
};
