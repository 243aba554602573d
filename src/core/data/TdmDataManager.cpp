#include "TdmDataManager.h"

#include "BuiltinArticles.h"
#include "ConnectionString.h"
#include "DbError.h"
#include "ProfileLoader.h"
#include "SqlScript.h"
#include "TClock.h"
#include "TMessageSink.h"
#include "TVariables.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

TdmDataManager* dmDataManager = nullptr;

namespace {

const QString kVersion114 = QStringLiteral("1.1.4");
const QString kVersion12 = QStringLiteral("1.2");

// The four-part forms written by older versions mean the same versions.
QString NormalizedVersion(const QString& version) {
    QString v = version.trimmed();
    while (v.count('.') > 1 && v.endsWith(QLatin1String(".0")))
        v.chop(2);
    return v;
}

bool IsIdentifier(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

}  // namespace

TdmDataManager::TdmDataManager(TVariables& variables, QObject* parent) : QObject(parent), m_variables(variables) {
    WorkDate = TClock::today();
}

TdmDataManager::~TdmDataManager() {
    CloseDatabase();
}

QString TdmDataManager::DataFile(const QString& relative) const {
    return m_variables.AppPath() + relative;
}

void TdmDataManager::OpenOwnDatabase(DbConnection& connection, const QString& path, const QString& password) {
    connection.open(path, password, DbConnection::OpenMode::Existing, [](DbConnection& c) {
        // A file of ours has META, or at least the accounts of a version that predates it.
        QStringList tables = c.tableNames();
        if (!tables.contains(QStringLiteral("META"), Qt::CaseInsensitive) &&
            !tables.contains(QStringLiteral("ACCOUNTS"), Qt::CaseInsensitive))
            throw DbError(DbError::Kind::NotOurDatabase, 0, QStringLiteral("no META and no ACCOUNTS table"));
    });
}

void TdmDataManager::OpenDatabase() {
    if (m_variables.Period() == 5) {
        m_periodFrom = QDate();
        m_periodTo = QDate();
    } else {
        m_periodFrom = m_variables.PeriodFrom();
        m_periodTo = m_variables.PeriodTo();
    }

    m_variables.SetDBVersion(QString());
    QString connectionText = m_variables.GetConnectionString();
    if (connectionText.isEmpty())
        return;
    CloseDatabase();

    OpenOwnDatabase(m_connection, m_variables.DBName(), m_variables.DBPassword());
    m_connectionText = connectionText;
    try {
        ReadVersion();
        if (m_variables.DBVersion() == kVersion114)
            Upgrade(kVersion114, QStringLiteral("updateDB.1.1.4.sql"), kVersion12);
        if (m_variables.DBVersion() == kVersion12)
            Upgrade(kVersion12, QStringLiteral("updateDB.1.2.sql"), kCurrentVersion);
        if (m_variables.DBVersion() != kCurrentVersion)
            throw DbError(DbError::Kind::NotOurDatabase, 0,
                          QStringLiteral("unknown schema version %1").arg(m_variables.DBVersion()),
                          QStringLiteral("База данных имеет версию %1, которую эта программа не знает. "
                                         "Откройте её программой той версии, которой она создана.")
                              .arg(m_variables.DBVersion()));
        ReadRights();
        ReadDebtArticles();
        if (m_recountOnOpen)
            RecalcAccountBalances();
    } catch (...) {
        // A file that could not be brought to the current version is not worked on.
        m_connection.close();
        m_connectionText.clear();
        throw;
    }
    emit DatabaseOpened();
}

void TdmDataManager::CloseDatabase() {
    if (!m_connection.isOpen())
        return;
    m_connection.close();
    m_connectionText.clear();
    emit DatabaseClosed();
}

void TdmDataManager::ReopenDatabase() {
    CloseDatabase();
    OpenDatabase();
}

void TdmDataManager::ReadVersion() {
    if (!m_connection.hasTable(QStringLiteral("META"))) {
        DbTransaction transaction(m_connection);
        m_connection.execute(QStringLiteral("CREATE TABLE META ( PARAM_NAME VARCHAR(50), PARAM_VALUE TEXT )"));
        m_connection.execute(
            QStringLiteral("INSERT INTO META (PARAM_NAME, PARAM_VALUE) VALUES ('DBVERSION', '1.1.4')"));
        transaction.commit();
        m_variables.SetDBVersion(kVersion114);
        return;
    }
    QVariant version = m_connection.scalar(
        QStringLiteral("SELECT PARAM_VALUE FROM META WHERE PARAM_NAME = 'DBVERSION'"));
    m_variables.SetDBVersion(version.isValid() ? NormalizedVersion(version.toString()) : kVersion114);
}

void TdmDataManager::Upgrade(const QString& fromVersion, const QString& scriptFile, const QString& toVersion) {
    try {
        QString script = SqlScript::ReadFile(DataFile(QStringLiteral("data/sql/") + scriptFile));
        DbTransaction transaction(m_connection);
        SqlScript::Run(m_connection, script);
        DbStatement update = m_connection.prepare(
            QStringLiteral("UPDATE META SET PARAM_VALUE = :VERSION WHERE PARAM_NAME = 'DBVERSION'"));
        update.bindText(QStringLiteral("VERSION"), toVersion).exec();
        if (m_connection.changes() == 0) {
            DbStatement insert = m_connection.prepare(
                QStringLiteral("INSERT INTO META (PARAM_NAME, PARAM_VALUE) VALUES ('DBVERSION', :VERSION)"));
            insert.bindText(QStringLiteral("VERSION"), toVersion).exec();
        }
        transaction.commit();
    } catch (const DbError& e) {
        throw DbError(e.kind(), e.engineCode(), e.engineMessage(),
                      QStringLiteral("Не удалось обновить базу данных с версии %1 до версии %2: %3. "
                                     "База данных оставлена в версии %1.")
                          .arg(fromVersion, toVersion, e.engineMessage()));
    }
    m_variables.SetDBVersion(toVersion);
}

void TdmDataManager::ReadRights() {
    DbStatement query = m_connection.prepare(QStringLiteral(
        "SELECT CAN_CREATE_OWN, CAN_MODIFY_OWN, CAN_DELETE_OWN, CAN_MODIFY_OTH, CAN_DELETE_OTH, "
        "CAN_MODIFY_REF FROM USERS WHERE ID = :ID"));
    query.bindInt(QStringLiteral("ID"), m_variables.UserId());
    if (!query.next())
        return;
    m_variables.SetCanCreateOwn(query.boolean(0));
    m_variables.SetCanModifyOwn(query.boolean(1));
    m_variables.SetCanDeleteOwn(query.boolean(2));
    m_variables.SetCanModifyOth(query.boolean(3));
    m_variables.SetCanDeleteOth(query.boolean(4));
    m_variables.SetCanModifyRef(query.boolean(5));
    query.reset();
}

void TdmDataManager::ReadDebtArticles() {
    m_debtIncomingArticleId = 0;
    m_debtOutcomingArticleId = 0;
    m_retDebtIncomingArticleId = 0;
    m_retDebtOutcomingArticleId = 0;
    DbStatement query = m_connection.prepare(QStringLiteral("SELECT ID, UID FROM ARTICLES WHERE UID IS NOT NULL"));
    while (query.next()) {
        qint64 id = query.int64(0);
        QString uid = query.text(1).toUpper();
        if (uid == BuiltinArticles::kDebtIncoming)
            m_debtIncomingArticleId = id;
        else if (uid == BuiltinArticles::kDebtOutcoming)
            m_debtOutcomingArticleId = id;
        else if (uid == BuiltinArticles::kRetDebtIncoming)
            m_retDebtIncomingArticleId = id;
        else if (uid == BuiltinArticles::kRetDebtOutcoming)
            m_retDebtOutcomingArticleId = id;
    }
}

void TdmDataManager::RecalcAccountBalances() {
    m_connection.execute(QStringLiteral(
        "UPDATE ACCOUNTS SET "
        "I_BALANCE = COALESCE((SELECT SUM(CVALUE) FROM INCOMINGS WHERE INCOMINGS.ACCOUNT_ID = ACCOUNTS.ID), 0), "
        "O_BALANCE = COALESCE((SELECT SUM(CVALUE) FROM OUTCOMINGS WHERE OUTCOMINGS.ACCOUNT_ID = ACCOUNTS.ID), 0)"));
}

bool TdmDataManager::CreateDatabase(const QString& creationConnectionText) {
    const QString path = ConnectionStringValue(creationConnectionText, QStringLiteral("Data Source"));
    const QString password = ConnectionStringValue(creationConnectionText, QStringLiteral("Database Password"));
    const QString failure = QStringLiteral("Ошибка при создании базы данных.");
    if (path.isEmpty()) {
        ShowErrorMessage(failure, QStringLiteral("Не указано имя файла базы данных."));
        return false;
    }
    QFileInfo info(path);
    if (info.exists() && (!info.isFile() || info.size() > 0)) {
        ShowErrorMessage(failure, QStringLiteral("Файл «%1» уже существует. Выберите другое имя файла.")
                                      .arg(QDir::toNativeSeparators(path)));
        return false;
    }
    try {
        DbConnection connection;
        connection.open(path, password, DbConnection::OpenMode::Create);
        QString script = SqlScript::ReadFile(DataFile(QStringLiteral("data/sql/createDB.sqls")));
        DbTransaction transaction(connection);
        SqlScript::Run(connection, script);
        ProfileLoader::Load(connection, DataFile(QStringLiteral("data/profiles/default.xml")));
        transaction.commit();
    } catch (const DbError& e) {
        ShowErrorMessage(failure, e.userMessage());
        return false;
    } catch (const std::exception& e) {
        ShowErrorMessage(failure, QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void TdmDataManager::ExecuteScript(const QString& connectionText, const QString& script) {
    DbConnection connection;
    connection.open(ConnectionStringValue(connectionText, QStringLiteral("Data Source")),
                    ConnectionStringValue(connectionText, QStringLiteral("Database Password")));
    SqlScript::Run(connection, script);
}

void TdmDataManager::LoadProfile(const QString& connectionText, const QString& fileName) {
    DbConnection connection;
    connection.open(ConnectionStringValue(connectionText, QStringLiteral("Data Source")),
                    ConnectionStringValue(connectionText, QStringLiteral("Database Password")));
    ProfileLoader::Load(connection, DataFile(QStringLiteral("data/profiles/") + fileName));
}

QString TdmDataManager::GetDataSource() const {
    return ConnectionStringValue(m_connectionText, QStringLiteral("Data Source"));
}

QString TdmDataManager::GetProvider() const {
    return ConnectionStringValue(m_connectionText, QStringLiteral("Provider"));
}

bool TdmDataManager::RecordExists(const QString& fieldName, qint64 value, const QString& tableName) {
    if (!IsIdentifier(fieldName) || !IsIdentifier(tableName))
        throw DbError(DbError::Kind::Engine, 0,
                      QStringLiteral("invalid name in record lookup: %1.%2").arg(tableName, fieldName));
    DbStatement query = m_connection.prepare(
        QStringLiteral("SELECT 1 FROM %1 WHERE %2 = :VALUE LIMIT 1").arg(tableName, fieldName));
    query.bindInt(QStringLiteral("VALUE"), value);
    bool found = query.next();
    query.reset();
    return found;
}
