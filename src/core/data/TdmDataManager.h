#pragma once

#include "core/data/TQueryModel.h"
#include "core/db/DbConnection.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class TSession;
class TVariables;

// What a sum shows when it is too large for an amount: never a wrong number.
inline const QString kSumTooLarge = QStringLiteral("###");

// The main currency as GetMainCurrency reads it.
struct TCurrencyInfo {
    QString Title;       // empty when there is no main currency
    QString ShortTitle;  // empty when none
    QString Code;        // empty when none
    qint64 Id = -1;      // -1 when none
    double Scale = 1.0;  // 1.0 when there is none
};

// The data module: owns the one connection to the current database file, opens,
// upgrades, creates and closes files, and keeps what the session learns on opening
// (schema version, rights, the debt categories, the period bounds). It also owns the
// datasets the windows share (accounts with their balances, incomes, expenses,
// currencies, templates, the operation dates) with the period and rights filters, keeps
// the running totals and the period statistics, and removes operations.
class TdmDataManager : public QObject {
    Q_OBJECT
public:
    static inline const QString kCurrentVersion = QStringLiteral("1.3.2");
    // Whether opening upgrades a file of this schema version to the current one (or it is
    // the current one).
    static bool IsKnownVersion(const QString& version);

    explicit TdmDataManager(TVariables& variables, QObject* parent = nullptr);
    ~TdmDataManager() override;

    DbConnection& Connection() { return m_connection; }
    bool IsOpen() const { return m_connection.isOpen(); }
    // Whether the open file can only be read (its permissions or its folder's); every
    // change is then refused with a DbError of kind ReadOnly.
    bool IsReadOnly() const { return m_connection.isReadOnly(); }

    // Opens DBName of the session, upgrades it to the current version and reads the rights
    // and special categories. Does nothing when no file is chosen. Errors propagate.
    void OpenDatabase();
    // Whether opening ends by checking the running totals (on by default; a consistency
    // check turns it off to see the totals as stored). Opening only reads them, and writes
    // the wrong ones only when the write lock is free at once.
    void SetRecountOnOpen(bool recount) { m_recountOnOpen = recount; }
    void CloseDatabase();
    void ReopenDatabase();
    // Checks a file too large to be checked while opening, on a connection of its own in
    // the background (the caller's event loop receives the answer). Until it passes, the
    // first change waits for the same check; a damaged file then refuses every change and
    // FileDamaged is emitted with the message for the user.
    void StartFileCheck();
    // Creates a new file from the creation script and the default category profile. The
    // file is built under a temporary name in the same folder (owner-only) and gets its
    // name only when complete; fill, when given, adds to it first. Reports its own failure
    // to the user and returns false, leaving no file behind.
    bool CreateDatabase(const QString& creationConnectionText,
                        const std::function<void(DbConnection&)>& fill = {});

    // Runs a script on a connection of its own made from the connection text.
    void ExecuteScript(const QString& connectionText, const QString& script);
    // Loads data/profiles/<fileName> into the database reached by the connection text.
    void LoadProfile(const QString& connectionText, const QString& fileName);

    QString GetDataSource() const;
    QString GetProvider() const;
    // Whether table has a row whose field equals the given key.
    bool RecordExists(const QString& fieldName, qint64 value, const QString& tableName);

    // The settings, and the session they hold.
    TVariables& Settings() const { return m_variables; }
    TSession& Session() const;

    // --- shared datasets (open while a database is open; the templates are opened by
    // their users) ---
    // Accounts (ACCOUNTS_V, ordered by ID) with CURRENCY, CURRENCY_SHORT, IN1, IN2, OUT1,
    // OUT2, DIF, START_PERIOD_BALANCE, END_PERIOD_BALANCE, CUR_BALANCE, CUR_BALANCE_MAIN
    // and the main-currency fields _START_BALANCE, _START_PERIOD_BALANCE,
    // _END_PERIOD_BALANCE, _IN1, _IN2, _OUT1, _OUT2, _DIF, _I_BALANCE, _O_BALANCE.
    TQueryModel& tbAccounts() { return m_accounts; }
    // Incomes and expenses (INCOMINGS_V, OUTCOMINGS_V, by CDATE) with MVALUE, the amount in
    // the main currency.
    TQueryModel& tbIncomings() { return m_incomings; }
    TQueryModel& tbOutcomings() { return m_outcomings; }
    // CURRENCIES with FULL_TITLE = TITLE (CODE).
    TQueryModel& tbCurrencies() { return m_currencies; }
    TQueryModel& tbIncomingsRef() { return m_incomingsRef; }
    TQueryModel& tbOutcomingsRef() { return m_outcomingsRef; }
    // One row: MinDate and MaxDate of the operations of each table.
    TQueryModel& qIncomingsStat() { return m_incomingsStat; }
    TQueryModel& qOutcomingsStat() { return m_outcomingsStat; }

    // Applies the session's period and rights to the filters of the shared datasets (done
    // by OpenDatabase; call it again after the logged-in user changed, then requery).
    void ApplyFilters();
    // Sets the session's period (a null date is an open bound); the lists follow any change
    // of it: they are re-filtered and re-read, the statistics rebuilt and the accounts
    // re-read (the same period given again reads them again). A non-administrator keeps
    // seeing only own records.
    void SetPeriod(const QDate& from, const QDate& to);
    // Leaves the legs of transfers and exchanges out of the incomes or the expenses list
    // (its rows, and so its groups and its footer) and re-reads that list; off at first.
    void SetTransfersHidden(bool incomings, bool hidden);
    bool TransfersHidden(bool incomings) const { return incomings ? m_hideInTransfers : m_hideOutTransfers; }

    // Rebuilds the running totals of every account from the records, then the period
    // statistics, and re-reads the accounts keeping the current one.
    void RecalcAccountBalances();
    // Rebuilds the per-account sums before and within the period (IN1, IN2, OUT1, OUT2).
    void RefreshAccountStatistics();
    // The connection's stamps around a write, taken under its write lock, between which the
    // operations changed only in the rows stored (the ids given with them).
    struct PostingStamps {
        DbConnection::ChangeStamp before;
        DbConnection::ChangeStamp after;
    };
    // After an operation was stored: the statistics, the accounts (keeping the current
    // account) and the lists of the stored rows, which are put on those rows. An id of -1
    // leaves that list alone. With the stamps, the lists read only the stored rows again
    // where they can.
    void RefreshAfterPosting(qint64 incomingId, qint64 outcomingId,
                             const std::optional<PostingStamps>& stamps = std::nullopt);

    // The date as an SQL literal of this database: '2009-01-05 00:00:00'.
    static QString DateToSQL(const QDate& date);
    // Earliest and latest operation date as of the last reading of the two date queries
    // (opening the database, or RefreshOperationDates); the session's work date for a table without rows.
    QDate GetMinDate();
    QDate GetMaxDate();
    void RefreshOperationDates();

    // Removals. Each takes one transaction and rolls it back on any failure, reporting
    // nothing; the answer says whether the rows were removed. A row not among the rows of
    // the shared list (filters) is left alone. DeleteIncoming and DeleteOutcoming refuse
    // a leg of a transfer (remove the transfer instead).
    bool DeleteIncoming(qint64 id);
    bool DeleteOutcoming(qint64 id);
    // Removes the transfer or exchange with every leg carrying its ID.
    bool DeleteTransfer(qint64 transferId);
    // The same removals for a caller that removes many rows and re-reads once at its end
    // (RefreshAfterRemoval): each row goes in its own transaction with the running totals
    // it lowers; the lists, the statistics and the accounts are left as they were.
    bool RemoveOperationRow(bool incoming, qint64 id);
    bool RemoveTransferRows(qint64 transferId);
    // After removals: both lists, the statistics and the accounts re-read.
    void RefreshAfterRemoval();

    // Makes the currency with that code the main one and rescales every rate so that its
    // rate is 1; stores the resulting main currency's code in the session. Refuses
    // (changing nothing) an unknown code or a currency whose rate is 0. The caller
    // re-reads the lists whose main-currency amounts follow.
    bool SetMainCurrency(const QString& code);
    TCurrencyInfo GetMainCurrency();

    // Footer sums in the main currency, exact to four decimals.
    // Of the accounts: START_BALANCE, START_PERIOD_BALANCE, END_PERIOD_BALANCE, IN1, IN2,
    // OUT1, OUT2, DIF, I_BALANCE, O_BALANCE each summed as converted into the main
    // currency; CUR_BALANCE and CUR_BALANCE_MAIN as CUR_BALANCE_MAIN. Nothing when every
    // value is null. These sums throw std::overflow_error when the total cannot be held as
    // an amount (each account's own figures always can: posting sees to that); a caller
    // shows kSumTooLarge instead.
    std::optional<Money> AccountsTotal(const QString& field);
    // MVALUE of the incomes or expenses shown (the list's filters).
    Money IncomingsTotal();
    Money OutcomingsTotal();

    qint64 DebtIncomingArticleId() const { return m_debtIncomingArticleId; }
    qint64 DebtOutcomingArticleId() const { return m_debtOutcomingArticleId; }
    qint64 RetDebtIncomingArticleId() const { return m_retDebtIncomingArticleId; }
    qint64 RetDebtOutcomingArticleId() const { return m_retDebtOutcomingArticleId; }

    // The data module's copy of the shown period; a null date is an open bound.
    QDate PeriodFrom() const;
    QDate PeriodTo() const;

    // Opens a file with the session's database password, refusing (untouched) a file that
    // is not a database of this program.
    static void OpenOwnDatabase(DbConnection& connection, const QString& path, const QString& password);

signals:
    // Opening brings an older file up to the next version (the scripts may take seconds
    // for a large file); emitted before each step.
    void UpgradeStarted(const QString& toVersion);
    void DatabaseOpened();
    void DatabaseClosed();
    void FileDamaged(const QString& message);

private:
    void ShowPeriod();
    void SetUpDatasets();
    void OpenDatasets();
    void CloseDatasets();
    bool DeleteOperation(bool incoming, qint64 id);
    // Puts the wrong running totals right from the records when the write lock is free,
    // then re-reads the statistics and the accounts; FixRunningTotals only writes.
    void RepairRunningTotals();
    void FixRunningTotals();
    void StopFileCheck();
    void FinishFileCheck(const QString& path, const QStringList& problems);
    Money ListTotal(TQueryModel& list, bool incoming);
    void ReadVersion();
    void Upgrade(const QString& fromVersion, const QString& scriptFile, const QString& toVersion);
    void ReadRights();
    void ReadDebtArticles();
    QString DataFile(const QString& relative) const;

    TVariables& m_variables;
    DbConnection m_connection;
    QString m_connectionText;
    bool m_hideInTransfers = false;
    bool m_hideOutTransfers = false;
    qint64 m_debtIncomingArticleId = 0;
    qint64 m_debtOutcomingArticleId = 0;
    qint64 m_retDebtIncomingArticleId = 0;
    qint64 m_retDebtOutcomingArticleId = 0;
    bool m_recountOnOpen = true;

    std::thread m_checkThread;
    std::mutex m_checkMutex;
    DbConnection* m_checkConnection = nullptr;  // the background check's, while it runs
    bool m_checkCancelled = false;

    TQueryModel m_accounts;
    TQueryModel m_incomings;
    TQueryModel m_outcomings;
    TQueryModel m_currencies;
    TQueryModel m_incomingsRef;
    TQueryModel m_outcomingsRef;
    TQueryModel m_incomingsStat;
    TQueryModel m_outcomingsStat;
    // Per-account sums of the period statistics; an account without a row is null.
    QHash<qint64, Money> m_in1, m_in2, m_out1, m_out2;
};

extern TdmDataManager* dmDataManager;
// The program-wide copy of the main currency, renewed by the main-currency switch; its
// ShortTitle is the currency symbol of grid footers and reports.
extern TCurrencyInfo MainCurrency;
