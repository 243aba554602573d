/*
 * Opens, upgrades, creates and closes the household database, and keeps the shared lists over its
 * one connection in step with the session's period and user. OpenDatabase brings the file to the
 * current schema, sets the filters, opens the lists and fills the per-account sums; a failure on
 * the way closes the file again. RefreshAccountStatistics has to run before m_accounts is reread,
 * because the computed columns of the accounts draw on the sums it fills. A check of the file's
 * pages runs on a second thread with its own connection and meets the rest through m_checkMutex
 * and a queued call.
 */
#include "core/data/TdmDataManager.h"

#include "core/users/TUserRules.h"

#include "core/app/ConnectionString.h"
#include "core/app/TVariables.h"
#include "core/data/BuiltinArticles.h"
#include "core/data/ProfileLoader.h"
#include "core/data/TPeriodRules.h"
#include "core/data/TRunningTotals.h"
#include "core/db/DbError.h"
#include "core/db/OwnDatabase.h"
#include "core/db/SqlScript.h"
#include "core/support/TClock.h"
#include "core/support/TMessageSink.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QVersionNumber>

#include <cstdio>

#include <algorithm>
#include <cmath>
#include <tuple>

TdmDataManager* dmDataManager = nullptr;
TCurrencyInfo MainCurrency;

namespace {

const QString kVersion114 = QStringLiteral("1.1.4");
const QString kVersion12 = QStringLiteral("1.2");
const QString kVersion13 = QStringLiteral("1.3");
const QString kVersion131 = QStringLiteral("1.3.1");

// The page cache of the background check of the file's pages.
constexpr int kFileCheckCacheKiB = 8 * 1024;

// The four-part forms written by older versions mean the same versions.
QString NormalizedVersion(const QString& version) {
    QString v = version.trimmed();
    while (v.count('.') > 1 && v.endsWith(QLatin1String(".0")))
        v.chop(2);
    return v;
}

// Table and column names cannot be bound as parameters, so a name must pass this test before it is
// put into SQL text. An empty name fails.
bool IsIdentifier(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

}  // namespace

// Compares the text as it stands, so a four-part form has to go through NormalizedVersion first.
bool TdmDataManager::IsKnownVersion(const QString& version) {
    return version == kVersion114 || version == kVersion12 || version == kVersion13 ||
           version == kVersion131 || version == kCurrentVersion;
}

TdmDataManager::TdmDataManager(TVariables& variables, QObject* parent)
    : QObject(parent),
      m_variables(variables),
      m_accounts(m_connection),
      m_incomings(m_connection),
      m_outcomings(m_connection),
      m_currencies(m_connection),
      m_incomingsRef(m_connection),
      m_outcomingsRef(m_connection),
      m_incomingsStat(m_connection),
      m_outcomingsStat(m_connection) {
    // Only describes the lists; no file is open yet. The filters follow in ApplyFilters and the
    // reading in OpenDatasets.
    SetUpDatasets();
    connect(&Session(), &TSession::PeriodChanged, this, &TdmDataManager::ShowPeriod);
}

TSession& TdmDataManager::Session() const {
    return m_variables.Session();
}

TdmDataManager::~TdmDataManager() {
    CloseDatabase();
    // CloseDatabase returns early when no file is open, so the thread is stopped here as well:
    // destroying a std::thread that is still joinable ends the program.
    StopFileCheck();
}

// Checks the open file in the background. The thread works on copies of the path and password and
// on a connection of its own, so m_connection stays with the thread that owns this object.
void TdmDataManager::StartFileCheck() {
    if (!m_connection.isOpen() || m_connection.isChecked() || m_connection.isDamaged())
        return;
    // The previous thread must be joined before m_checkThread is assigned again, since assigning
    // over a joinable std::thread terminates the program. The cancel flag it sets is cleared
    // below, before the new thread starts.
    StopFileCheck();
    const QString path = m_connection.path();
    const QString password = m_variables.DBPassword();
    m_checkCancelled = false;
    m_checkThread = std::thread([this, path, password] {
        QStringList problems;
        try {
            DbConnection connection;
            connection.open(path, password, DbConnection::OpenMode::Inspect);
            // The check reads each page once: a page cache as large as the window's would
            // only double the program's memory while it runs.
            connection.setCacheKiB(kFileCheckCacheKiB);
            {
                std::lock_guard<std::mutex> lock(m_checkMutex);
                // Under the lock, either the cancel is seen here or the connection is published in
                // time for StopFileCheck to interrupt it; no request falls between the two.
                if (m_checkCancelled)
                    return;
                m_checkConnection = &connection;
            }
            try {
                // Runs without the mutex, which StopFileCheck needs in order to interrupt it.
                problems = connection.quickCheck();
            } catch (...) {
                std::lock_guard<std::mutex> lock(m_checkMutex);
                // Withdrawn before the connection goes out of scope, so that StopFileCheck never
                // interrupts a destroyed one.
                m_checkConnection = nullptr;
                return;  // interrupted or busy: the first change checks again
            }
            std::lock_guard<std::mutex> lock(m_checkMutex);
            m_checkConnection = nullptr;
        } catch (...) {
            return;
        }
        // The result is delivered through the event loop of this object's thread, because
        // FinishFileCheck changes m_connection and emits a signal.
        QMetaObject::invokeMethod(
            this, [this, path, problems] { FinishFileCheck(path, problems); }, Qt::QueuedConnection);
    });
}

void TdmDataManager::StopFileCheck() {
    {
        // The lock covers only the request and ends before the join: the thread takes the same
        // mutex to withdraw its connection, and joining while holding it would leave both waiting.
        std::lock_guard<std::mutex> lock(m_checkMutex);
        m_checkCancelled = true;
        if (m_checkConnection)
            m_checkConnection->interrupt();
    }
    if (m_checkThread.joinable())
        m_checkThread.join();
}

// Takes the result of the background check. It may have waited in the event queue while the file
// was closed or another one opened, so a result for a different path is dropped.
void TdmDataManager::FinishFileCheck(const QString& path, const QStringList& problems) {
    if (!m_connection.isOpen() || m_connection.path() != path || m_connection.isDamaged())
        return;
    if (problems.isEmpty()) {
        m_connection.markChecked();
        return;
    }
    m_connection.markDamaged();
    emit FileDamaged(DbError(DbError::Kind::Damaged, 0, problems.join(QStringLiteral("; "))).userMessage());
}

// Joins the two texts without adding a separator, so AppPath has to end with one.
QString TdmDataManager::DataFile(const QString& relative) const {
    return m_variables.AppPath() + relative;
}

// The leading :: calls the free function; without it the method would call itself.
void TdmDataManager::OpenOwnDatabase(DbConnection& connection, const QString& path, const QString& password) {
    ::OpenOwnDatabase(connection, path, password);
}

void TdmDataManager::OpenDatabase() {
    // Period value 5 sets two null dates, which ApplyFilters takes as no period at all.
    if (m_variables.Period() == 5)
        Session().SetPeriod(QDate(), QDate());
    else
        Session().SetPeriod(m_variables.PeriodFrom(), m_variables.PeriodTo());

    m_variables.SetDBVersion(QString());
    QString connectionText = m_variables.GetConnectionString();
    if (connectionText.isEmpty())
        return;
    CloseDatabase();

    OpenOwnDatabase(m_connection, m_variables.DBName(), m_variables.DBPassword());
    m_connectionText = connectionText;
    try {
        ReadVersion();
        // Upgrade sets DBVersion when it succeeds, so each test sees the result of the step
        // before. A 1.1.4 file passes through 1.2, 1.3 and 1.3.1 to the current version in one
        // opening, while a 1.3 file enters at the third step. The order of the tests must follow
        // the order of the versions.
        if (m_variables.DBVersion() == kVersion114)
            Upgrade(kVersion114, QStringLiteral("updateDB.1.1.4.sql"), kVersion12);
        if (m_variables.DBVersion() == kVersion12)
            Upgrade(kVersion12, QStringLiteral("updateDB.1.2.sql"), kVersion13);
        if (m_variables.DBVersion() == kVersion13)
            Upgrade(kVersion13, QStringLiteral("updateDB.1.3.sql"), kVersion131);
        if (m_variables.DBVersion() == kVersion131)
            Upgrade(kVersion131, QStringLiteral("updateDB.1.3.1.sql"), kCurrentVersion);
        // Reached with another version only when no step applied, for instance for a file written
        // by a newer program.
        if (m_variables.DBVersion() != kCurrentVersion)
            throw DbError(DbError::Kind::NotOurDatabase, 0,
                          QStringLiteral("unknown schema version %1").arg(m_variables.DBVersion()),
                          QStringLiteral("База данных имеет версию %1, которую эта программа не знает. "
                                         "Откройте её программой той версии, которой она создана.")
                              .arg(m_variables.DBVersion()));
        // The filters are in place before the lists open, so the first reading is already limited
        // to the period and the user.
        ApplyFilters();
        OpenDatasets();
        ReadRights();
        ReadDebtArticles();
        // Both branches end with fresh statistics and reread accounts; the first also corrects
        // wrong running totals before that.
        if (m_recountOnOpen) {
            RepairRunningTotals();
        } else {
            RefreshAccountStatistics();
            m_accounts.Requery();
        }
    } catch (...) {
        // A file that could not be brought to the current version is not worked on.
        CloseDatasets();
        m_connection.close();
        m_connectionText.clear();
        throw;
    }
    emit DatabaseOpened();
}

void TdmDataManager::CloseDatabase() {
    if (!m_connection.isOpen())
        return;
    // A result the check has already queued can still arrive later; FinishFileCheck drops it when
    // no file is open.
    StopFileCheck();
    CloseDatasets();
    m_connection.close();
    m_connectionText.clear();
    emit DatabaseClosed();
}

void TdmDataManager::ReopenDatabase() {
    CloseDatabase();
    OpenDatabase();
}

void TdmDataManager::ReadVersion() {
    // A file without META counts as 1.1.4. The table and its row are created in one transaction,
    // so that an interrupted opening does not leave an empty META behind.
    if (!m_connection.hasTable(QStringLiteral("META"))) {
        DbTransaction transaction(m_connection);
        m_connection.execute(
            QStringLiteral("CREATE TABLE META ( PARAM_NAME VARCHAR(50), PARAM_VALUE TEXT )"));
        m_connection.execute(
            QStringLiteral("INSERT INTO META (PARAM_NAME, PARAM_VALUE) VALUES ('DBVERSION', '1.1.4')"));
        transaction.commit();
        m_variables.SetDBVersion(kVersion114);
        return;
    }
    // The row is named without regard to case. An older program that did not know this
    // added a second row beside a lower-case one: the file is at the higher version.
    DbStatement query =
        m_connection.prepare(QStringLiteral("SELECT PARAM_VALUE FROM META WHERE PARAM_NAME = 'DBVERSION' "
                                            "COLLATE NOCASE AND PARAM_VALUE IS NOT NULL"));
    QString version;
    while (query.next()) {
        const QString v = NormalizedVersion(query.text(0));
        // The versions are compared part by part as numbers, not as text, so 1.10 would rank above
        // 1.9. With rows 1.2 and 1.3.1 the file counts as 1.3.1.
        if (version.isEmpty() || QVersionNumber::fromString(v) > QVersionNumber::fromString(version))
            version = v;
    }
    // A META table without a usable version row is treated like a file without META, and the
    // upgrade starts from the first step.
    m_variables.SetDBVersion(version.isEmpty() ? kVersion114 : version);
}

// Runs one upgrade script and records the new version in the same transaction, so a file never
// holds the new schema under the old number or the reverse. The session's DBVersion follows only
// after the commit.
void TdmDataManager::Upgrade(const QString& fromVersion, const QString& scriptFile,
                             const QString& toVersion) {
    emit UpgradeStarted(toVersion);
    try {
        QString script = SqlScript::ReadFile(DataFile(QStringLiteral("data/sql/") + scriptFile));
        DbTransaction transaction(m_connection);
        SqlScript::Run(m_connection, script);
        // Matches the row in any case, and updates both rows when a file has two, so that
        // ReadVersion finds them equal afterwards.
        DbStatement update = m_connection.prepare(QStringLiteral(
            "UPDATE META SET PARAM_VALUE = :VERSION WHERE PARAM_NAME = 'DBVERSION' COLLATE NOCASE"));
        update.bindText(QStringLiteral("VERSION"), toVersion).exec();
        // No row was there to update, which happens when ReadVersion assumed 1.1.4; the row is
        // added instead.
        if (m_connection.changes() == 0) {
            DbStatement insert = m_connection.prepare(
                QStringLiteral("INSERT INTO META (PARAM_NAME, PARAM_VALUE) VALUES ('DBVERSION', :VERSION)"));
            insert.bindText(QStringLiteral("VERSION"), toVersion).exec();
        }
        transaction.commit();
    } catch (const DbError& e) {
        // Kind and engine code are kept, so that callers can still tell a damaged or read-only
        // file from other failures; only the text for the user is replaced.
        throw DbError(e.kind(), e.engineCode(), e.engineMessage(),
                      QStringLiteral("Не удалось обновить базу данных с версии %1 до версии %2: %3. "
                                     "База данных оставлена в версии %1.")
                          .arg(fromVersion, toVersion, e.engineMessage()));
    }
    m_variables.SetDBVersion(toVersion);
}

void TdmDataManager::ReadRights() {
    TSession& session = m_variables.Session();
    // When nothing is found for the user, the session keeps the rights it has.
    if (const std::optional<TUserRights> rights = ReadUserRights(m_connection, session.UserId()))
        session.SetRights(*rights);
}

void TdmDataManager::ReadDebtArticles() {
    // Zeroed first, so that a category missing from this file reads as 0 and not as an id left
    // from the file opened before.
    m_debtIncomingArticleId = 0;
    m_debtOutcomingArticleId = 0;
    m_retDebtIncomingArticleId = 0;
    m_retDebtOutcomingArticleId = 0;
    DbStatement query =
        m_connection.prepare(QStringLiteral("SELECT ID, UID FROM ARTICLES WHERE UID IS NOT NULL"));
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

// Builds a new database with its schema and categories and gives it the chosen name only at the
// end. The failures handled here are shown to the user and return false. The file is not opened
// for work; that is left to the caller.
bool TdmDataManager::CreateDatabase(const QString& creationConnectionText,
                                    const std::function<void(DbConnection&)>& fill) {
    const QString path = ConnectionStringValue(creationConnectionText, QStringLiteral("Data Source"));
    const QString password =
        ConnectionStringValue(creationConnectionText, QStringLiteral("Database Password"));
    const QString failure = QStringLiteral("Ошибка при создании базы данных.");
    if (path.isEmpty()) {
        ShowErrorMessage(failure, QStringLiteral("Не указано имя файла базы данных."));
        return false;
    }
    QFileInfo info(path);
    // An existing empty file is accepted, and the rename at the end replaces it. Anything with
    // content, and anything that is not a plain file, is refused.
    if (info.exists() && (!info.isFile() || info.size() > 0)) {
        ShowErrorMessage(failure, QStringLiteral("Файл «%1» уже существует. Выберите другое имя файла.")
                                      .arg(QDir::toNativeSeparators(path)));
        return false;
    }
    // A new file without its categories is of no use: the profile must be there first.
    const QString profile = DataFile(QStringLiteral("data/profiles/default.xml"));
    {
        QFile profileFile(profile);
        if (!profileFile.open(QIODevice::ReadOnly)) {
            ShowErrorMessage(
                failure, QStringLiteral("Не удалось прочитать файл категорий «%1», из которого заполняется "
                                        "новая база данных. Переустановите программу или восстановите "
                                        "этот файл, затем создайте базу данных снова.")
                             .arg(QDir::toNativeSeparators(profile)));
            return false;
        }
    }
    // The file is built under a temporary name beside the target (created owner-only) and
    // renamed when complete: a failure or a kill leaves nothing under the chosen name.
    QTemporaryFile temporary(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                             QStringLiteral(".new-XXXXXX"));
    // The file has to outlive this object to be renamed, so removing it after a failure is left to
    // removeBuilding.
    temporary.setAutoRemove(false);
    if (!temporary.open()) {
        ShowErrorMessage(failure,
                         QStringLiteral("Не удалось создать файл в папке «%1»: %2. Проверьте права на "
                                        "запись в эту папку или выберите другую.")
                             .arg(QDir::toNativeSeparators(info.absolutePath()), temporary.errorString()));
        return false;
    }
    const QString building = temporary.fileName();
    // Closed at once, because the engine opens the still empty file by name.
    temporary.close();
    // SQLite may keep side files next to the database under these endings; the empty one stands
    // for the database itself.
    auto removeBuilding = [&building] {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(building + QLatin1String(suffix));
    };
    try {
        {
            // The inner block closes the connection before the rename, so that the engine has
            // finished with the file and its side files while they still bear the temporary name.
            DbConnection connection;
            connection.open(building, password, DbConnection::OpenMode::Create);
            QString script = SqlScript::ReadFile(DataFile(QStringLiteral("data/sql/createDB.sqls")));
            // Schema and categories are committed together. A failing category load throws, which
            // skips the commit.
            DbTransaction transaction(connection);
            SqlScript::Run(connection, script);
            if (!ProfileLoader::Load(connection, profile))
                throw std::runtime_error(QStringLiteral("Не удалось загрузить категории из файла «%1».")
                                             .arg(QDir::toNativeSeparators(profile))
                                             .toStdString());
            transaction.commit();
            // Runs on the committed schema and categories but still under the temporary name: a
            // DbError or standard exception thrown by fill leaves no file behind.
            if (fill)
                fill(connection);
        }
        // Source and target lie in the same folder, so the rename stays within one file system and
        // puts the complete file in place in a single step.
        if (std::rename(QFile::encodeName(building).constData(),
                        QFile::encodeName(info.absoluteFilePath()).constData()) != 0)
            throw std::runtime_error(
                QStringLiteral("Не удалось дать новому файлу имя «%1». Проверьте права на запись в "
                               "папку.")
                    .arg(QDir::toNativeSeparators(path))
                    .toStdString());
    } catch (const DbError& e) {
        removeBuilding();
        ShowErrorMessage(failure, e.userMessage());
        return false;
    } catch (const std::exception& e) {
        removeBuilding();
        ShowErrorMessage(failure, QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

// Works on a connection of its own, named by the connection text. The shared lists are not reread
// afterwards.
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
    // Both names go into the SQL text, so anything but a plain identifier throws; the value itself
    // is bound.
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

// ---------------------------------------------------------------------------------------
// Shared datasets

namespace {

// Keeps a null apart from a zero amount, which AccountsTotal needs in order to tell "no value"
// from 0.
std::optional<Money> OptionalMoney(const QVariant& v) {
    if (!v.isValid())
        return std::nullopt;
    return v.value<Money>();
}

// A lookup into per-account sums: null when the account has no row.
QVariant Lookup(const QHash<qint64, Money>& sums, const TQueryModel::Row& row) {
    auto it = sums.constFind(row.value(QStringLiteral("ID")).toLongLong());
    return it == sums.constEnd() ? QVariant() : QVariant::fromValue(it.value());
}

void SetOperationCaptions(TQueryModel& list, bool incoming) {
    const std::pair<const char*, const char*> captions[] = {
        {"CDATE", "Дата"},
        {"COMMENTS", "Примечание"},
        {"ARTICLE", "Статья"},
        {"ITEM", incoming ? "Товар/вид работы" : "Товар/вид работ"},
        {"ACCOUNT", "Счет"},
        {"CVALUE", "Сумма"},
        {"PRICE", "Цена"},
        {"CURR_TITLE", "Валюта"},
        {"QUANTITY", "Количество"},
        {"MEASURE", "Единица измерения"},
        {"CONTRACTOR", "Контрагент"},
        {"USER", "Пользователь"},
    };
    for (const auto& [field, caption] : captions)
        list.SetCaption(QString::fromLatin1(field), QString::fromUtf8(caption));
}

}  // namespace

// Describes every shared list once: its table, computed columns, lookups and captions. The lambdas
// run later, when rows are read or recalculated, so what they capture must live as long as the
// lists.
void TdmDataManager::SetUpDatasets() {
    using Kind = DbTypes::ColumnKind;
    using Row = TQueryModel::Row;

    // Accounts with their balances. Lookups that find nothing are null and count as 0 in
    // the money formulas; converted amounts are null when the value or the rate is.
    m_accounts.SetTable(QStringLiteral("ACCOUNTS_V"));
    m_accounts.SetKeyTable(QStringLiteral("ACCOUNTS"));
    m_accounts.SetOrder(QStringLiteral("ID"));
    // Columns computed without SQL (the period's sums and what follows from them) order and
    // group the accounts in memory: there are few of them.
    m_accounts.AddComputedColumn(
        QStringLiteral("CURRENCY"), Kind::Text,
        [](const Row& r) { return r.value(QStringLiteral("CURR_TITLE")); }, QStringLiteral("CURR_TITLE"));
    m_accounts.AddComputedColumn(
        QStringLiteral("CURRENCY_SHORT"), Kind::Text,
        [](const Row& r) { return r.value(QStringLiteral("CURR_SHORT_TITLE")); },
        QStringLiteral("CURR_SHORT_TITLE"));
    // IN1 and OUT1 are the sums before the period, IN2 and OUT2 those within it. They are read
    // from the hashes that RefreshAccountStatistics fills, so they are as current as its last run.
    m_accounts.AddComputedColumn(QStringLiteral("IN1"), Kind::Money,
                                 [this](const Row& r) { return Lookup(m_in1, r); });
    m_accounts.AddComputedColumn(QStringLiteral("IN2"), Kind::Money,
                                 [this](const Row& r) { return Lookup(m_in2, r); });
    m_accounts.AddComputedColumn(QStringLiteral("OUT1"), Kind::Money,
                                 [this](const Row& r) { return Lookup(m_out1, r); });
    m_accounts.AddComputedColumn(QStringLiteral("OUT2"), Kind::Money,
                                 [this](const Row& r) { return Lookup(m_out2, r); });
    m_accounts.AddComputedColumn(QStringLiteral("DIF"), Kind::Money, [](const Row& r) {
        return QVariant::fromValue(r.money(QStringLiteral("IN2")) - r.money(QStringLiteral("OUT2")));
    });
    m_accounts.AddComputedColumn(QStringLiteral("START_PERIOD_BALANCE"), Kind::Money, [](const Row& r) {
        return QVariant::fromValue(r.money(QStringLiteral("START_BALANCE")) + r.money(QStringLiteral("IN1")) -
                                   r.money(QStringLiteral("OUT1")));
    });
    // A start balance of 100 with IN1 50 and OUT1 30 gives 120 at the period's start; IN2 40 and
    // OUT2 10 make DIF 30, and the period ends at 150.
    m_accounts.AddComputedColumn(QStringLiteral("END_PERIOD_BALANCE"), Kind::Money, [](const Row& r) {
        return QVariant::fromValue(r.money(QStringLiteral("START_PERIOD_BALANCE")) +
                                   r.money(QStringLiteral("DIF")));
    });
    // Uses the stored running totals and not the period's sums, so the current balance does not
    // move with the chosen period.
    m_accounts.AddComputedColumn(QStringLiteral("CUR_BALANCE"), Kind::Money, [](const Row& r) {
        return QVariant::fromValue(r.money(QStringLiteral("START_BALANCE")) +
                                   r.money(QStringLiteral("I_BALANCE")) -
                                   r.money(QStringLiteral("O_BALANCE")));
    });
    m_accounts.AddComputedColumn(QStringLiteral("CUR_BALANCE_MAIN"), Kind::Money, [](const Row& r) {
        QVariant scale = r.value(QStringLiteral("SCALE"));
        if (!scale.isValid())
            return QVariant();
        // A balance too large to hold in the main currency becomes null instead of a wrong amount:
        // 200 at a rate of 0.5 shows 100.
        const std::optional<Money> converted =
            r.money(QStringLiteral("CUR_BALANCE")).tryScaled(scale.toDouble());
        return converted ? QVariant::fromValue(*converted) : QVariant();
    });
    // Each of these amounts gets a twin in the main currency, named with a leading underscore,
    // such as _IN1. Unlike in the money formulas above, a null amount stays null here.
    for (const char* name : {"START_BALANCE", "START_PERIOD_BALANCE", "END_PERIOD_BALANCE", "IN1", "IN2",
                             "OUT1", "OUT2", "DIF", "I_BALANCE", "O_BALANCE"}) {
        const QString field = QString::fromLatin1(name);
        // The field name is captured by value, because the lambda outlives the loop variable.
        m_accounts.AddComputedColumn(QLatin1Char('_') + field, Kind::Real, [field](const Row& r) {
            QVariant value = r.value(field);
            QVariant scale = r.value(QStringLiteral("SCALE"));
            if (!value.isValid() || !scale.isValid())
                return QVariant();
            return QVariant(value.value<Money>().toDouble() * scale.toDouble());
        });
    }
    const std::pair<const char*, const char*> accountCaptions[] = {
        {"TITLE", "Название"},
        {"COMMENTS", "Примечание"},
        {"START_BALANCE", "Начальный баланс"},
        {"CURRENCY", "Валюта"},
        {"SCALE", "Курс"},
        {"START_PERIOD_BALANCE", "Баланс на начало периода"},
        {"END_PERIOD_BALANCE", "Баланс на конец периода"},
        {"IN1", "Доходов на начало периода"},
        {"IN2", "Доходов за период"},
        {"OUT1", "Расходов на начало периода"},
        {"OUT2", "Расходов за период"},
        {"CUR_BALANCE", "Текущий баланс"},
        {"CUR_BALANCE_MAIN", "Текущий баланс в основной валюте"},
        {"NAME", "Пользователь"},
    };
    for (const auto& [field, caption] : accountCaptions)
        m_accounts.SetCaption(QString::fromLatin1(field), QString::fromUtf8(caption));

    // Incomes and expenses: rows are listed from the base tables (their indexes give the
    // order by date) and read from the views a screen at a time.
    auto operations = [](TQueryModel& list, const QString& view, const QString& table, bool incoming) {
        // The view supplies the displayed columns, the base table the keys; both must belong to
        // the same kind of operation.
        list.SetTable(view);
        list.SetKeyTable(table);
        list.SetOrder(QStringLiteral("CDATE"));
        // The amount in the main currency is given twice: as code for the shown cell and as SQL
        // for ordering and grouping. The two have to be changed together.
        list.AddComputedColumn(
            QStringLiteral("MVALUE"), Kind::Money,
            [](const Row& r) {
                QVariant value = r.value(QStringLiteral("CVALUE"));
                QVariant scale = r.value(QStringLiteral("SCALE"));
                if (!value.isValid() || !scale.isValid())
                    return QVariant();
                // An amount whose value in the main currency cannot be held shows nothing
                // rather than a wrong number.
                const std::optional<Money> converted = value.value<Money>().tryScaled(scale.toDouble());
                return converted ? QVariant::fromValue(*converted) : QVariant();
            },
            QStringLiteral("CVALUE * SCALE"));
        // The view's columns taken from other tables, as its outer joins give them: the
        // list orders and groups by them without the view.
        const std::tuple<const char*, const char*, const char*> lookups[] = {
            {"USER", "USER_ID", "SELECT ID AS K, NAME AS V FROM USERS"},
            {"ACCOUNT", "ACCOUNT_ID", "SELECT ID AS K, TITLE AS V FROM ACCOUNTS"},
            {"ARTICLE", "ARTICLE_ID", "SELECT ID AS K, TITLE AS V FROM ARTICLES"},
            {"ARTICLE_TYPE", "ARTICLE_ID", "SELECT ID AS K, OP_TYPE AS V FROM ARTICLES"},
            {"CURR_TITLE", "ACCOUNT_ID",
             "SELECT A.ID AS K, C.SHORT_TITLE AS V FROM ACCOUNTS A LEFT JOIN CURRENCIES C ON C.ID = "
             "A.CURRENCY_ID"},
            {"SCALE", "ACCOUNT_ID",
             "SELECT A.ID AS K, C.SCALE AS V FROM ACCOUNTS A LEFT JOIN CURRENCIES C ON C.ID = A.CURRENCY_ID"},
            {"ITEM", "ITEM_ID", "SELECT ID AS K, TITLE AS V FROM ITEMS"},
            {"CONTRACTOR", "CONTRACTOR_ID", "SELECT ID AS K, TITLE AS V FROM CONTRACTORS"},
            {"MEASURE", "MEASURE_ID", "SELECT ID AS K, SHORT_TITLE AS V FROM MEASURES"},
        };
        // Each entry holds the view's column, the operation's column that leads to it, and a query
        // giving key K and value V. CURR_TITLE, for example, goes from ACCOUNT_ID to the short
        // title of that account's currency. The left joins keep an account whose currency is
        // missing, with a null V.
        for (const auto& [field, key, values] : lookups)
            list.SetLookup(QString::fromLatin1(field), QString::fromLatin1(key), QString::fromLatin1(values));
        // What most groupings and orders read: the account (its title, its currency), the
        // category, the date (the order within each group) and the amount (the sums).
        list.SetColumnsReadAhead({QStringLiteral("ACCOUNT_ID"), QStringLiteral("ARTICLE_ID"),
                                  QStringLiteral("CDATE"), QStringLiteral("CVALUE")});
        SetOperationCaptions(list, incoming);
    };
    for (TQueryModel* list : {&m_incomings, &m_outcomings}) {
        // The kind follows from which list is being set up, and view, table and captions all
        // follow from the kind, so the two lists cannot be crossed.
        const TOperationKind kind = TRunningTotals::KindOf(list == &m_incomings);
        operations(*list, TRunningTotals::View(kind), TRunningTotals::Table(kind), list == &m_incomings);
    }
    for (auto [list, view, table] :
         {std::tuple{&m_incomingsRef, "INCOMINGS_REFERENCE_V", "INCOMINGS_REFERENCE"},
          std::tuple{&m_outcomingsRef, "OUTCOMINGS_REFERENCE_V", "OUTCOMINGS_REFERENCE"}}) {
        list->SetTable(QString::fromLatin1(view));
        list->SetKeyTable(QString::fromLatin1(table));
        SetOperationCaptions(*list, list == &m_incomingsRef);
    }

    m_currencies.SetTable(QStringLiteral("CURRENCIES"));
    // Shows the title with the code behind it, as in "Dollar (USD)"; the SQL form has to build the
    // same text.
    m_currencies.AddComputedColumn(
        QStringLiteral("FULL_TITLE"), Kind::Text,
        [](const Row& r) {
            return QVariant(r.value(QStringLiteral("TITLE")).toString() + QStringLiteral(" (") +
                            r.value(QStringLiteral("CODE")).toString() + QLatin1Char(')'));
        },
        QStringLiteral("TITLE || ' (' || CODE || ')'"));
    const std::pair<const char*, const char*> currencyCaptions[] = {{"TITLE", "Название"},
                                                                    {"SHORT_TITLE", "Сокращенно"},
                                                                    {"CODE", "Код"},
                                                                    {"SCALE", "Курс"},
                                                                    {"MAIN", "Основная"}};
    for (const auto& [field, caption] : currencyCaptions)
        m_currencies.SetCaption(QString::fromLatin1(field), QString::fromUtf8(caption));

    // MIN and MAX are asked one at a time so that each is one step along the date index.
    for (TQueryModel* stat : {&m_incomingsStat, &m_outcomingsStat}) {
        stat->SetSql(
            QStringLiteral(
                "SELECT (SELECT MIN(CDATE) FROM %1) AS MinDate, (SELECT MAX(CDATE) FROM %1) AS MaxDate")
                .arg(TRunningTotals::Table(TRunningTotals::KindOf(stat == &m_incomingsStat))));
        // The statement returns a single row of two dates, which has no key to be located by.
        stat->SetKeyField(QString());
        // The result of a subquery carries no declared column type, so the kind is stated here for
        // GetMinDate and GetMaxDate to receive dates.
        stat->SetFieldKind(QStringLiteral("MinDate"), Kind::DateTime);
        stat->SetFieldKind(QStringLiteral("MaxDate"), Kind::DateTime);
    }
}

void TdmDataManager::OpenDatasets() {
    m_currencies.Open();
    m_accounts.Open();
    m_outcomings.Open();
    // The list is ordered by date, so the last row is the latest operation, and the cursor starts
    // there.
    m_outcomings.Last();
    m_outcomingsStat.Open();
    m_incomings.Open();
    m_incomings.Last();
    m_incomingsStat.Open();
}

// Also runs after a failed opening, when only some of the lists may be open. The two reference
// lists are closed here too, although OpenDatasets does not open them.
void TdmDataManager::CloseDatasets() {
    for (TQueryModel* m : {&m_incomingsStat, &m_incomings, &m_outcomingsStat, &m_outcomings, &m_accounts,
                           &m_currencies, &m_incomingsRef, &m_outcomingsRef})
        m->Close();
}

// Builds the conditions and their bound values from the session. Nothing is read here: callers
// requery the lists they need, and without an open file the filters wait for the next opening.
void TdmDataManager::ApplyFilters() {
    const bool admin = m_variables.Session().IsAdmin();
    const QVariantMap user{{QStringLiteral("F_USER"), m_variables.Session().UserId()}};
    QStringList conditions;
    QVariantMap values;
    // Both bounds, or no period at all. The end day is included whole, whatever the time
    // of day an operation carries.
    if (PeriodFrom().isValid() && PeriodTo().isValid()) {
        conditions << QStringLiteral("CDATE >= :F_FROM");
        values.insert(QStringLiteral("F_FROM"), DbTypes::dateToSql(PeriodFrom()));
        // A period ending on 2026-01-31 becomes CDATE before 2026-02-01, which keeps an operation
        // of 23:59 on the last day. When no following day exists, the upper bound is left out.
        if (const QDate after = TPeriodRules::DayAfter(PeriodTo()); after.isValid()) {
            conditions << QStringLiteral("CDATE < :F_AFTER");
            values.insert(QStringLiteral("F_AFTER"), DbTypes::dateToSql(after));
        }
    }
    // An administrator sees everybody's operations, others only their own. The value is bound only
    // together with the condition that names it.
    if (!admin) {
        conditions << QStringLiteral("USER_ID = :F_USER");
        values.insert(user);
    }
    auto listFilter = [&](bool hideTransfers) {
        // Works on a copy, since incomes and expenses hide their transfers independently but share
        // the other conditions.
        QStringList all = conditions;
        if (hideTransfers)
            all << QStringLiteral("TRANSFER_ID IS NULL");
        return all.join(QStringLiteral(" AND "));
    };
    m_incomings.SetFilter(listFilter(m_hideInTransfers), values);
    m_outcomings.SetFilter(listFilter(m_hideOutTransfers), values);
    // The reference lists are limited by user but not by the period.
    m_incomingsRef.SetFilter(admin ? QString() : QStringLiteral("USER_ID = :F_USER"),
                             admin ? QVariantMap() : user);
    m_outcomingsRef.SetFilter(admin ? QString() : QStringLiteral("USER_ID = :F_USER"),
                              admin ? QVariantMap() : user);
    // The accounts are not limited by dates; the period reaches them through the sums of
    // RefreshAccountStatistics.
    m_accounts.SetFilter(UserRules::UsableAccountsCondition(m_variables.Session(), QStringLiteral("USER_ID")),
                         UserRules::UsableAccountsValues(m_variables.Session()));
}

QDate TdmDataManager::PeriodFrom() const {
    return Session().PeriodFrom();
}

QDate TdmDataManager::PeriodTo() const {
    return Session().PeriodTo();
}

// A changed period goes to the session, whose signal brings control back to ShowPeriod. An
// unchanged one is shown again directly.
void TdmDataManager::SetPeriod(const QDate& from, const QDate& to) {
    if (from != PeriodFrom() || to != PeriodTo())
        Session().SetPeriod(from, to);  // the lists follow the session's signal
    else
        ShowPeriod();  // the same period: read again
}

void TdmDataManager::ShowPeriod() {
    ApplyFilters();
    // The session can change its period while no file is open; the filters set above then serve
    // the next opening.
    if (!m_connection.isOpen())
        return;
    m_incomings.Requery();
    m_outcomings.Requery();
    RefreshAccountStatistics();
    m_accounts.Requery();
}

void TdmDataManager::SetTransfersHidden(bool incomings, bool hidden) {
    bool& flag = incomings ? m_hideInTransfers : m_hideOutTransfers;
    // An unchanged setting costs no reading. After a change only the list concerned is requeried:
    // the account sums count transfers whether they are shown or not, so they need no refresh.
    if (flag == hidden)
        return;
    flag = hidden;
    ApplyFilters();
    if (m_connection.isOpen())
        (incomings ? m_incomings : m_outcomings).Requery();
}

QString TdmDataManager::DateToSQL(const QDate& date) {
    return QLatin1Char('\'') + DbTypes::dateToSql(date) + QLatin1Char('\'');
}

// ---------------------------------------------------------------------------------------
// Running totals and statistics

void TdmDataManager::RecalcAccountBalances() {
    TRunningTotals(m_connection).RecountAll();
    RefreshAccountStatistics();
    m_accounts.Requery();
}

// Refreshes the statistics even when no total was wrong, because OpenDatabase calls this in place
// of its own refresh.
void TdmDataManager::RepairRunningTotals() {
    FixRunningTotals();
    RefreshAccountStatistics();
    m_accounts.Requery();
}

void TdmDataManager::FixRunningTotals() {
    // The totals are read and compared with the records; only wrong ones are written, and
    // only when the write lock is free at once: opening never waits for another copy, and
    // a total left wrong is put right by a later recount.
    TRunningTotals totals(m_connection);
    // Read before any lock is taken, so the result may be outdated by the time of the write;
    // Repair therefore leaves alone an account that has become right.
    const QList<qint64> accounts = totals.WrongAccounts();
    if (!accounts.isEmpty() && !m_connection.isReadOnly()) {
        try {
            DbTransaction transaction(m_connection);
            // When another copy holds the lock, the transaction ends without a commit and the
            // totals stay as they were.
            if (m_connection.tryTakeWriteLock()) {
                totals.Repair(accounts);
                transaction.commit();
            }
        } catch (const DbError& e) {
            // A damaged file has to be reported. Any other failure only leaves the totals for a
            // later recount and must not stop the caller.
            if (e.kind() == DbError::Kind::Damaged)
                throw;
        }
    }
}

// Fills m_in1, m_in2, m_out1 and m_out2 for the session's period and recalculates the accounts'
// columns from them. An account missing from a hash shows null there.
void TdmDataManager::RefreshAccountStatistics() {
    // Per-account sums of the records dated within [from, to) (an empty bound is open).
    // Only accounts with an existing currency get a row; no record in the range is null.
    // Each sum is a range of the (ACCOUNT_ID, CDATE, CVALUE) index per account. When the
    // range holds most of the records, the running total minus the records outside it is
    // the cheaper way to the same sum.
    auto rangeSums = [this](const QString& table, const QString& total, const QDate& from, const QDate& to,
                            QHash<qint64, Money>& out) {
        out.clear();
        const QString lo = from.isValid() ? DbTypes::dateToSql(from) : QString();
        const QString hi = to.isValid() ? DbTypes::dateToSql(to) : QString();
        QStringList within;
        if (!lo.isEmpty())
            within << QStringLiteral("O.CDATE >= :LO");
        if (!hi.isEmpty())
            within << QStringLiteral("O.CDATE < :HI");
        // Without bounds there is nothing to subtract, and the running total is the answer as it
        // stands.
        bool complement = within.isEmpty();
        if (!complement) {
            // The share of the history the range covers, by dates.
            QDateTime first =
                m_connection.scalar(QStringLiteral("SELECT MIN(CDATE) FROM %1").arg(table)).toDateTime();
            QDateTime last =
                m_connection.scalar(QStringLiteral("SELECT MAX(CDATE) FROM %1").arg(table)).toDateTime();
            // An empty table, or one whose records share a single moment, gives no span to divide
            // by; the sums are then taken directly.
            if (first.isValid() && last.isValid() && first < last) {
                const double span = double(first.secsTo(last));
                QDateTime a = lo.isEmpty() ? first : std::max(first, DbTypes::dateTimeFromSql(lo));
                QDateTime b = hi.isEmpty() ? last : std::min(last, DbTypes::dateTimeFromSql(hi));
                // With records from 1 to 11 January, a range from the 3rd with an open end covers
                // 8 of 10 days, 0.8, and takes the running total minus what lies outside. A range
                // from the 3rd to the 6th covers 0.3 and is summed directly. A range that misses
                // the history has a not before b and is summed directly as well.
                complement = a<b&& double(a.secsTo(b)) / span> 0.5;
            }
        }
        QString sql;
        if (complement) {
            QString outside;
            if (!lo.isEmpty())
                outside += QStringLiteral(
                               " - COALESCE((SELECT SUM(O.CVALUE) FROM %1 O WHERE O.ACCOUNT_ID = A.ID AND "
                               "O.CDATE < :LO), 0)")
                               .arg(table);
            if (!hi.isEmpty())
                outside += QStringLiteral(
                               " - COALESCE((SELECT SUM(O.CVALUE) FROM %1 O WHERE O.ACCOUNT_ID = A.ID AND "
                               "O.CDATE >= :HI), 0)")
                               .arg(table);
            // EXISTS repeats the range's conditions, so an account without a record in the range
            // gets no row. Without it the subtraction would give 0 where the direct form gives
            // null.
            sql = QStringLiteral(
                      "SELECT A.ID, A.%2%3 FROM ACCOUNTS A JOIN CURRENCIES C ON C.ID = A.CURRENCY_ID "
                      "WHERE EXISTS (SELECT 1 FROM %1 O WHERE O.ACCOUNT_ID = A.ID%4)")
                      .arg(table, total, outside,
                           within.isEmpty() ? QString()
                                            : QStringLiteral(" AND ") + within.join(QStringLiteral(" AND ")));
        } else {
            // SUM over no rows is null, and the reading loop below skips such accounts, which
            // matches the other form.
            sql = QStringLiteral(
                      "SELECT A.ID, (SELECT SUM(O.CVALUE) FROM %1 O WHERE O.ACCOUNT_ID = A.ID AND %2) "
                      "FROM ACCOUNTS A JOIN CURRENCIES C ON C.ID = A.CURRENCY_ID")
                      .arg(table, within.join(QStringLiteral(" AND ")));
        }
        DbStatement q = m_connection.prepare(sql);
        // An open bound leaves no placeholder in the text, so each value is bound only when the
        // statement names it.
        if (q.hasParameter(QStringLiteral("LO")))
            q.bindText(QStringLiteral("LO"), lo);
        if (q.hasParameter(QStringLiteral("HI")))
            q.bindText(QStringLiteral("HI"), hi);
        while (q.next())
            if (!q.isNull(1))
                out.insert(q.int64(0), q.money(1));
    };

    const QString incomings = TRunningTotals::Table(TOperationKind::Incoming);
    const QString outcomings = TRunningTotals::Table(TOperationKind::Outcoming);
    const QString in = TRunningTotals::TotalColumn(TOperationKind::Incoming);
    const QString outTotal = TRunningTotals::TotalColumn(TOperationKind::Outcoming);
    // The sums before the period end at its first day, exclusive; a record dated on that day falls
    // into the second pair, so no record is counted twice.
    if (PeriodFrom().isValid()) {
        rangeSums(incomings, in, QDate(), PeriodFrom(), m_in1);
        rangeSums(outcomings, outTotal, QDate(), PeriodFrom(), m_out1);
    } else {
        // No start: nothing lies before the period, for every account.
        m_in1.clear();
        m_out1.clear();
        DbStatement q = m_connection.prepare(QStringLiteral("SELECT ID FROM ACCOUNTS"));
        while (q.next()) {
            // Zeros are entered rather than nothing, so that IN1 and OUT1 show 0 and not null.
            m_in1.insert(q.int64(0), Money());
            m_out1.insert(q.int64(0), Money());
        }
    }
    // The end day belongs to the period whole.
    const QDate after = TPeriodRules::DayAfter(PeriodTo());
    // Uses the day after the end, as ApplyFilters does, so the sums and the lists agree on the
    // last day.
    rangeSums(incomings, in, PeriodFrom(), after, m_in2);
    rangeSums(outcomings, outTotal, PeriodFrom(), after, m_out2);
    // The rows already loaded still hold columns computed from the old sums.
    m_accounts.Recalculate();
}

// Brings the lists up to date after an operation or transfer was stored. A negative id means that
// no row of that kind was written, so that list is neither requeried nor moved.
void TdmDataManager::RefreshAfterPosting(qint64 incomingId, qint64 outcomingId,
                                         const std::optional<PostingStamps>& stamps) {
    if (stamps) {
        // Each list is told of the rows of its own table (none: it changed not at all).
        auto written = [](qint64 id) { return id >= 0 ? std::vector<qint64>{id} : std::vector<qint64>(); };
        // Given before any Requery. A list without a new row gets its empty note too, because the
        // stamp belongs to the connection and has moved for both tables.
        m_incomings.RowsWritten(written(incomingId), stamps->before, stamps->after);
        m_outcomings.RowsWritten(written(outcomingId), stamps->before, stamps->after);
    }
    // The sums are refreshed first, since the accounts reread next compute their columns from
    // them.
    RefreshAccountStatistics();
    m_accounts.Requery();
    if (incomingId >= 0) {
        m_incomings.Requery();
        // Requerying may shift the rows, so the cursor is placed again by id, on the row just
        // stored.
        m_incomings.LocateById(incomingId);
    }
    if (outcomingId >= 0) {
        m_outcomings.Requery();
        m_outcomings.LocateById(outcomingId);
    }
}

// The earliest date over both kinds. A table without records contributes the work date: with
// incomes from 2025-03-01, no expenses and a work date of 2026-01-10, the result is 2025-03-01.
QDate TdmDataManager::GetMinDate() {
    QDate result;
    for (TQueryModel* stat : {&m_incomingsStat, &m_outcomingsStat}) {
        QDate d = stat->Value(0, QStringLiteral("MinDate")).toDateTime().date();
        if (!d.isValid())
            d = m_variables.Session().WorkDate();
        if (!result.isValid() || d < result)
            result = d;
    }
    return result;
}

// Mirrors GetMinDate. With one of the tables empty, the result is therefore not earlier than the
// work date.
QDate TdmDataManager::GetMaxDate() {
    QDate result;
    for (TQueryModel* stat : {&m_incomingsStat, &m_outcomingsStat}) {
        QDate d = stat->Value(0, QStringLiteral("MaxDate")).toDateTime().date();
        if (!d.isValid())
            d = m_variables.Session().WorkDate();
        if (!result.isValid() || d > result)
            result = d;
    }
    return result;
}

// The refreshes after posting and removal do not reread these two lists, so GetMinDate and
// GetMaxDate keep their old answers until this is called.
void TdmDataManager::RefreshOperationDates() {
    m_incomingsStat.Requery();
    m_outcomingsStat.Requery();
}

// ---------------------------------------------------------------------------------------
// Removals and the main currency

bool TdmDataManager::DeleteOperation(bool incoming, qint64 id) {
    const bool removed = RemoveOperationRow(incoming, id);
    // The list is reread only when its row went. The accounts are refreshed in either case,
    // because a failed removal may have corrected running totals.
    if (removed)
        (incoming ? m_incomings : m_outcomings).Requery();
    RefreshAccountStatistics();
    m_accounts.Requery();
    return removed;
}

// Deletes one operation and lowers its account's total in one transaction, without refreshing any
// list. Returns false when the row is not shown, is gone, belongs to a transfer or could not be
// deleted; throws for a read-only or damaged file.
bool TdmDataManager::RemoveOperationRow(bool incoming, qint64 id) {
    TQueryModel& list = incoming ? m_incomings : m_outcomings;
    const TOperationKind kind = TRunningTotals::KindOf(incoming);
    const QString table = TRunningTotals::Table(kind);
    bool removed = false;
    try {
        // The row's account and amount are read under the write lock that removes it, so
        // that no other copy changes them in between.
        DbTransaction transaction(m_connection);
        m_connection.takeWriteLock();
        DbStatement row = m_connection.prepare(
            QStringLiteral("SELECT ACCOUNT_ID, CVALUE, TRANSFER_ID FROM %1 WHERE ID = :ID").arg(table));
        row.bindInt(QStringLiteral("ID"), id);
        // Only a row the shared list shows, and never one leg of a transfer alone.
        if (list.Contains(id) && row.next() && row.isNull(2)) {
            // Account and amount are copied out first, since the reset below ends the reading of
            // the row.
            const qint64 account = row.int64(0);
            const Money value = row.money(1);
            row.reset();
            // The total is lowered before the row goes, but both belong to the transaction: if
            // either step throws, neither remains.
            TRunningTotals(m_connection).Remove(kind, account, value);
            DbStatement remove =
                m_connection.prepare(QStringLiteral("DELETE FROM %1 WHERE ID = :ID").arg(table));
            remove.bindInt(QStringLiteral("ID"), id).exec();
            transaction.commit();
            removed = true;
        }
        row.reset();
    } catch (const DbError& e) {
        // rolled back: the row stays. A file that cannot be changed at all says so.
        if (e.kind() == DbError::Kind::ReadOnly || e.kind() == DbError::Kind::Damaged)
            throw;
    }
    // Stands after the try block, because FixRunningTotals opens a transaction of its own and the
    // failed one must have ended by then.
    if (!removed)
        FixRunningTotals();  // nothing removed: nothing written unless a total is wrong
    return removed;
}

bool TdmDataManager::DeleteIncoming(qint64 id) {
    return DeleteOperation(true, id);
}

bool TdmDataManager::DeleteOutcoming(qint64 id) {
    return DeleteOperation(false, id);
}

bool TdmDataManager::DeleteTransfer(qint64 transferId) {
    // RemoveTransferRows changes only the database, so the lists are refreshed here, and only when
    // the transfer is really gone.
    if (!RemoveTransferRows(transferId))
        return false;
    RefreshAfterRemoval();
    return true;
}

// Removes a transfer with all its legs, or nothing. Each early return leaves the transaction
// uncommitted, which brings back the header, the legs already deleted and the totals already
// lowered.
bool TdmDataManager::RemoveTransferRows(qint64 transferId) {
    try {
        DbTransaction transaction(m_connection);
        // This first statement already writes, so the engine holds the write lock while the legs
        // are read and removed below.
        DbStatement header = m_connection.prepare(QStringLiteral("DELETE FROM TRANSFERS WHERE ID = :ID"));
        header.bindInt(QStringLiteral("ID"), transferId).exec();
        // No such transfer: it may have been deleted elsewhere in the meantime.
        if (m_connection.changes() == 0)
            return false;
        // Every leg goes with the transfer. A leg the shared list does not show (another
        // user's, or outside the period) stops the removal: leaving it behind would break
        // the transfer.
        TRunningTotals totals(m_connection);
        for (bool incoming : {true, false}) {
            TQueryModel& list = incoming ? m_incomings : m_outcomings;
            const TOperationKind kind = TRunningTotals::KindOf(incoming);
            const QString table = TRunningTotals::Table(kind);
            DbStatement legs = m_connection.prepare(
                QStringLiteral("SELECT ID, ACCOUNT_ID, CVALUE FROM %1 WHERE TRANSFER_ID = :T").arg(table));
            legs.bindInt(QStringLiteral("T"), transferId);
            struct Leg {
                qint64 id, account;
                Money value;
            };
            // The legs are collected before any is deleted, because rows should not be removed
            // from a table while a SELECT is still walking through it.
            std::vector<Leg> found;
            while (legs.next())
                found.push_back({legs.int64(0), legs.int64(1), legs.money(2)});
            DbStatement remove =
                m_connection.prepare(QStringLiteral("DELETE FROM %1 WHERE ID = :ID").arg(table));
            for (const Leg& leg : found) {
                if (!list.Contains(leg.id))
                    return false;
                totals.Remove(kind, leg.account, leg.value);
                remove.bindInt(QStringLiteral("ID"), leg.id).exec();
            }
        }
        transaction.commit();
    } catch (const DbError&) {
        // Every database error ends as false with the rollback done; the caller gets no message
        // from here.
        return false;
    }
    return true;
}

// A transfer has legs in both tables, so both lists are reread, then the sums, then the accounts
// that use them.
void TdmDataManager::RefreshAfterRemoval() {
    m_incomings.Requery();
    m_outcomings.Requery();
    RefreshAccountStatistics();
    m_accounts.Requery();
}

TCurrencyInfo TdmDataManager::GetMainCurrency() {
    TCurrencyInfo info;
    // Should several currencies be marked as main, the lowest ID wins, so the answer stays the
    // same from call to call. With none marked, the default TCurrencyInfo is returned.
    DbStatement q = m_connection.prepare(QStringLiteral(
        "SELECT ID, TITLE, SHORT_TITLE, CODE, SCALE FROM CURRENCIES WHERE MAIN <> 0 ORDER BY ID LIMIT 1"));
    if (q.next()) {
        info.Id = q.int64(0);
        info.Title = q.text(1);
        info.ShortTitle = q.text(2);
        info.Code = q.text(3);
        // A currency without a rate counts as 1, which leaves the rates unchanged when
        // SetMainCurrency divides by it.
        info.Scale = q.isNull(4) ? 1.0 : q.real(4);
        q.reset();
    }
    return info;
}

// Marks another currency as main and restates every rate against it in one transaction. Returns
// true only when this was committed; throws for a read-only or damaged file.
bool TdmDataManager::SetMainCurrency(const QString& code) {
    bool changed = false;
    try {
        DbTransaction transaction(m_connection);
        m_connection.execute(QStringLiteral("UPDATE CURRENCIES SET MAIN = 0"));
        // Codes may repeat, so only the row with the lowest ID is marked; the count checked below
        // is then 1 or 0.
        DbStatement main = m_connection.prepare(QStringLiteral(
            "UPDATE CURRENCIES SET MAIN = 1 WHERE ID = (SELECT MIN(ID) FROM CURRENCIES WHERE CODE = :CODE)"));
        main.bindText(QStringLiteral("CODE"), code).exec();
        // An unknown code would leave the database without a main currency: refuse it.
        if (m_connection.changes() == 1) {
            // Read inside the transaction, so this is already the new main currency, still with
            // its rate against the old one.
            const double scale = GetMainCurrency().Scale;
            // Dividing by zero or by a value that is not finite would spoil every rate; without
            // the commit the old main currency stays.
            if (scale != 0.0 && std::isfinite(scale)) {
                // With rates of 90 for the new main currency, 1 for the old and 99 for a third,
                // dividing by 90 gives 1, about 0.0111 and 1.1. All rows change in one statement,
                // so the ratios between the rates are kept.
                DbStatement rescale =
                    m_connection.prepare(QStringLiteral("UPDATE CURRENCIES SET SCALE = SCALE / :S"));
                rescale.bindDouble(QStringLiteral("S"), scale).exec();
                transaction.commit();
                changed = true;
            }
        }
    } catch (const DbError& e) {
        if (e.kind() == DbError::Kind::ReadOnly || e.kind() == DbError::Kind::Damaged)
            throw;
        changed = false;
    }
    // Runs after a refusal too, so that the list and the session's code show what the database
    // really holds. An error here is ignored and does not alter the result: the change is already
    // committed or already undone.
    try {
        m_currencies.Requery();
        DbStatement row = m_connection.prepare(
            QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = :CODE ORDER BY ID LIMIT 1"));
        row.bindText(QStringLiteral("CODE"), code);
        if (row.next())
            m_currencies.LocateById(row.int64(0));
        row.reset();
        m_variables.SetMainCurrencyCode(GetMainCurrency().Code);
    } catch (const DbError&) {
    }
    return changed;
}

// ---------------------------------------------------------------------------------------
// Footer sums

std::optional<Money> TdmDataManager::AccountsTotal(const QString& field) {
    // Balances in different currencies cannot be added, so both of these fields are totalled from
    // CUR_BALANCE_MAIN.
    const bool current = field.compare(QLatin1String("CUR_BALANCE"), Qt::CaseInsensitive) == 0 ||
                         field.compare(QLatin1String("CUR_BALANCE_MAIN"), Qt::CaseInsensitive) == 0;
    // Stays empty until a row contributes, which lets the footer tell "no value" from a total of
    // 0.
    std::optional<Money> total;
    for (int row = 0; row < m_accounts.RowCount(); ++row) {
        std::optional<Money> converted;
        if (current) {
            converted = OptionalMoney(m_accounts.Value(row, QStringLiteral("CUR_BALANCE_MAIN")));
        } else {
            // The other fields are held in the account's currency and converted row by row. A row
            // without an amount or a rate is left out.
            QVariant value = m_accounts.Value(row, field);
            QVariant scale = m_accounts.Value(row, QStringLiteral("SCALE"));
            if (value.isValid() && scale.isValid())
                converted = value.value<Money>().scaled(scale.toDouble());
        }
        if (converted)
            total = total.value_or(Money()) + *converted;
    }
    return total;
}

// Sums a whole operation list in the main currency, including the rows not loaded on the screen.
Money TdmDataManager::ListTotal(TQueryModel& list, bool incoming) {
    // The rate belongs to the account's currency: sum exactly per currency, then convert
    // each currency's sum once.
    QHash<qint64, std::pair<double, Money>> perCurrency;
    auto add = [&](qint64 currency, double scale, Money value) {
        auto& slot = perCurrency[currency];
        slot.first = scale;
        slot.second += value;
    };
    // The filter is empty for an administrator with no period and no hidden transfers. In that
    // case the totals of the accounts cover exactly the listed rows and spare a scan of the
    // operations.
    if (list.Filter().isEmpty()) {
        // Every record: the running totals are the sums.
        DbStatement q = m_connection.prepare(
            QStringLiteral(
                "SELECT C.ID, C.SCALE, SUM(A.%1) FROM ACCOUNTS A JOIN CURRENCIES C ON C.ID = A.CURRENCY_ID "
                "GROUP BY C.ID")
                .arg(TRunningTotals::TotalColumn(TRunningTotals::KindOf(incoming))));
        while (q.next())
            add(q.int64(0), q.real(1), q.money(2));
    } else {
        // Maps each account to its currency and rate. The inner join leaves out accounts without
        // an existing currency, so their operations are skipped below, just as the query above
        // skips them.
        QHash<qint64, std::pair<qint64, double>> currencyOf;
        DbStatement accounts = m_connection.prepare(QStringLiteral(
            "SELECT A.ID, C.ID, C.SCALE FROM ACCOUNTS A JOIN CURRENCIES C ON C.ID = A.CURRENCY_ID"));
        while (accounts.next())
            currencyOf.insert(accounts.int64(0), {accounts.int64(1), accounts.real(2)});
        // The list groups under its own filter, so the period, the user and hidden transfers are
        // respected. The sum arrives as whole stored units and is turned back into Money.
        for (const QVariantList& r :
             list.Aggregate(QStringLiteral("ACCOUNT_ID, SUM(CVALUE)"), QStringLiteral("ACCOUNT_ID"))) {
            auto it = currencyOf.constFind(r.value(0).toLongLong());
            if (it != currencyOf.constEnd())
                add(it->first, it->second, Money::fromUnits(r.value(1).toLongLong()));
        }
    }
    Money total;
    // Iterating a QHash gives its values, here the pairs of rate and sum. A sum of 100 at rate 90
    // and one of 500 at rate 1 make 9500.
    for (const auto& [scale, sum] : perCurrency)
        total += sum.scaled(scale);
    return total;
}

Money TdmDataManager::IncomingsTotal() {
    return ListTotal(m_incomings, true);
}

Money TdmDataManager::OutcomingsTotal() {
    return ListTotal(m_outcomings, false);
}
