#pragma once

#include "DbConnection.h"

#include <QDate>
#include <QObject>
#include <QString>

class TVariables;

// The data module: owns the one connection to the current database file, opens,
// upgrades, creates and closes files, and keeps what the session learns on opening
// (schema version, rights, the debt categories, the period bounds).
class TdmDataManager : public QObject {
    Q_OBJECT
public:
    static inline const QString kCurrentVersion = QStringLiteral("1.3");

    explicit TdmDataManager(TVariables& variables, QObject* parent = nullptr);
    ~TdmDataManager() override;

    DbConnection& Connection() { return m_connection; }
    bool IsOpen() const { return m_connection.isOpen(); }

    // Opens DBName of the session, upgrades it to the current version and reads the rights
    // and special categories. Does nothing when no file is chosen. Errors propagate.
    void OpenDatabase();
    // Whether opening ends by rebuilding the running totals (on by default; a consistency
    // check turns it off to see the totals as stored).
    void SetRecountOnOpen(bool recount) { m_recountOnOpen = recount; }
    void CloseDatabase();
    void ReopenDatabase();
    // Creates a new file from the creation script and the default category profile.
    // Reports its own failure to the user and returns false.
    bool CreateDatabase(const QString& creationConnectionText);

    // Runs a script on a connection of its own made from the connection text.
    void ExecuteScript(const QString& connectionText, const QString& script);
    // Loads data/profiles/<fileName> into the database reached by the connection text.
    void LoadProfile(const QString& connectionText, const QString& fileName);

    QString GetDataSource() const;
    QString GetProvider() const;
    // Whether table has a row whose field equals the given key.
    bool RecordExists(const QString& fieldName, qint64 value, const QString& tableName);

    // Rebuilds I_BALANCE and O_BALANCE of every account from the records.
    void RecalcAccountBalances();

    qint64 DebtIncomingArticleId() const { return m_debtIncomingArticleId; }
    qint64 DebtOutcomingArticleId() const { return m_debtOutcomingArticleId; }
    qint64 RetDebtIncomingArticleId() const { return m_retDebtIncomingArticleId; }
    qint64 RetDebtOutcomingArticleId() const { return m_retDebtOutcomingArticleId; }

    // The data module's copy of the shown period; a null date is an open bound.
    QDate PeriodFrom() const { return m_periodFrom; }
    QDate PeriodTo() const { return m_periodTo; }

    // Opens a file with the session's database password, refusing (untouched) a file that
    // is not a database of this program.
    static void OpenOwnDatabase(DbConnection& connection, const QString& path, const QString& password);

signals:
    void DatabaseOpened();
    void DatabaseClosed();

private:
    void ReadVersion();
    void Upgrade(const QString& fromVersion, const QString& scriptFile, const QString& toVersion);
    void ReadRights();
    void ReadDebtArticles();
    QString DataFile(const QString& relative) const;

    TVariables& m_variables;
    DbConnection m_connection;
    QString m_connectionText;
    QDate m_periodFrom;
    QDate m_periodTo;
    qint64 m_debtIncomingArticleId = 0;
    qint64 m_debtOutcomingArticleId = 0;
    qint64 m_retDebtIncomingArticleId = 0;
    qint64 m_retDebtOutcomingArticleId = 0;
    bool m_recountOnOpen = true;
};

extern TdmDataManager* dmDataManager;
