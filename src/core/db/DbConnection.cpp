/*
 * Opens SQLCipher database files, runs SQL on them and turns engine errors into DbError
 * exceptions. A statement obtained from the connection is bound by parameter name, stepped row by
 * row and read by column; the first step of an execution goes through the connection's
 * beforeStep(), unless the statement is a scratch one. That hook joins the parts: it refuses to
 * continue an aborted transaction, has an unchecked file checked before a change, and starts the
 * pending transaction levels. Levels are therefore cheap to open and reach the engine at the first
 * write, as BEGIN IMMEDIATE for the outermost and savepoints for the nested ones. The damaged,
 * checked, read-only and aborted flags belong to the open file and are cleared by close().
 * Statements keep a plain pointer to their connection, so the connection must outlive their use.
 */
#include "core/db/DbConnection.h"

#include "core/db/DbError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

// The SQLCipher header declares sqlite3_key() only under this macro, so the definition has to
// stand before the include.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <atomic>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fifteen seconds of waiting for another connection's lock before the engine gives up with
// SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 15000;
// 192 * 1024 = 196608 KiB, that is 192 MiB, an upper limit for the page cache of one connection.
constexpr int kCacheKiB = 192 * 1024;

// SQLite reports a parameter with its prefix, so ":id", "@Id" and "ID" all become "ID" here. Both
// the names found in the statement and the names given by callers pass through this function,
// which makes the lookup ignore prefix and case.
QString normalizedParameter(QString name) {
    if (name.startsWith(':') || name.startsWith('@') || name.startsWith('$'))
        name.remove(0, 1);
    return name.toUpper();
}

DbError::Kind kindOf(int rc) {
    // Extended result codes keep the primary code in the low byte. A unique-key violation arrives
    // as 2067 (0x813), and 0x13 is 19, SQLITE_CONSTRAINT.
    switch (rc & 0xff) {
        case SQLITE_NOTADB:
            return DbError::Kind::NotADatabase;
        case SQLITE_CANTOPEN:
            return DbError::Kind::CannotOpen;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return DbError::Kind::Busy;
        case SQLITE_CONSTRAINT:
            return DbError::Kind::Constraint;
        case SQLITE_READONLY:
            return DbError::Kind::ReadOnly;
        case SQLITE_CORRUPT:
            return DbError::Kind::Damaged;
        default:
            return DbError::Kind::Engine;
    }
}

bool isPlainSqliteFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The signature is 16 bytes long including its closing zero byte, hence the explicit length
    // below. A shorter file yields fewer bytes and compares unequal.
    QByteArray header = file.read(16);
    return header == QByteArray("SQLite format 3\0", 16);
}

// Writable for this process and by its permission bits: the super-user passes access()
// for any file, but a file nobody may write is still meant to stay unchanged.
bool isWritable(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return false;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access(name.constData(), W_OK) == 0;
}

DbError readOnlyError() {
    return DbError(DbError::Kind::ReadOnly, SQLITE_READONLY,
                   QStringLiteral("the database file is open for reading only"));
}

DbError damagedError(const QString& details) {
    return DbError(DbError::Kind::Damaged, SQLITE_CORRUPT,
                   QStringLiteral("integrity check failed: %1").arg(details));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// DbStatement

DbStatement::DbStatement(DbConnection* connection, sqlite3_stmt* stmt, const QString& sql)
    : m_connection(connection), m_stmt(stmt), m_sql(sql) {
    int count = sqlite3_bind_parameter_count(m_stmt);
    // Parameters are numbered from 1, columns from 0. To the engine ":id" and ":ID" are two
    // parameters with two numbers; they meet under one normalized name, so a name maps to a list
    // of numbers. A nameless "?" is not recorded and cannot be bound by name.
    for (int i = 1; i <= count; ++i) {
        const char* name = sqlite3_bind_parameter_name(m_stmt, i);
        if (name)
            m_parameters[normalizedParameter(QString::fromUtf8(name))].push_back(i);
    }
    int columns = sqlite3_column_count(m_stmt);
    m_kinds.reserve(columns);
    for (int c = 0; c < columns; ++c) {
        // The declared type exists only for a column taken straight from a table; for an
        // expression the engine returns a null pointer.
        m_kinds.push_back(DbTypes::kindFromDeclaredType(sqlite3_column_decltype(m_stmt, c)));
        QString name = QString::fromUtf8(sqlite3_column_name(m_stmt, c));
        // A table column reported as "a.TITLE" is stored as "TITLE". An expression has no source
        // table and keeps its text whole, so "X * 1.5" is not cut at the decimal point.
        int dot = name.lastIndexOf('.');
        if (dot >= 0 && sqlite3_column_table_name(m_stmt, c) != nullptr)
            name = name.mid(dot + 1);
        m_names << name;
    }
}

DbStatement::DbStatement(DbStatement&& other) noexcept
    : m_connection(other.m_connection),
      m_stmt(other.m_stmt),
      m_sql(std::move(other.m_sql)),
      m_parameters(std::move(other.m_parameters)),
      m_kinds(std::move(other.m_kinds)),
      m_names(std::move(other.m_names)),
      m_running(other.m_running),
      m_scratch(other.m_scratch) {
    // The emptied source must not finalize the handle that now belongs to this object.
    other.m_stmt = nullptr;
    other.m_connection = nullptr;
}

DbStatement& DbStatement::operator=(DbStatement&& other) noexcept {
    // Without this test a self-assignment would finalize the very statement it is about to keep.
    if (this != &other) {
        finalize();
        m_connection = other.m_connection;
        m_stmt = other.m_stmt;
        m_sql = std::move(other.m_sql);
        m_parameters = std::move(other.m_parameters);
        m_kinds = std::move(other.m_kinds);
        m_names = std::move(other.m_names);
        m_running = other.m_running;
        m_scratch = other.m_scratch;
        other.m_stmt = nullptr;
        other.m_connection = nullptr;
    }
    return *this;
}

DbStatement::~DbStatement() {
    finalize();
}

void DbStatement::finalize() {
    if (m_stmt)
        sqlite3_finalize(m_stmt);
    // Clearing the pointer makes a second call harmless. The engine's result is ignored because a
    // failed step has already been reported by next().
    m_stmt = nullptr;
}

// Used after binding calls. The engine refuses to bind while an execution is in progress
// (SQLITE_MISUSE), so a caller that stopped reading before next() returned false has to call
// reset() before binding again.
void DbStatement::check(int rc) const {
    if (rc != SQLITE_OK)
        m_connection->raise(rc);
}

bool DbStatement::hasParameter(const QString& name) const {
    return m_parameters.contains(normalizedParameter(name));
}

// An unknown name is an error rather than a silent no-op, so a misspelt parameter cannot run as
// NULL. Callers with optional parameters ask hasParameter() first.
const std::vector<int>& DbStatement::indexesOf(const QString& name) const {
    auto it = m_parameters.constFind(normalizedParameter(name));
    if (it == m_parameters.constEnd())
        throw DbError(DbError::Kind::Engine, SQLITE_RANGE,
                      QStringLiteral("no parameter %1 in statement: %2").arg(name, m_sql));
    return it.value();
}

DbStatement& DbStatement::bindNull(const QString& name) {
    for (int i : indexesOf(name))
        check(sqlite3_bind_null(m_stmt, i));
    return *this;
}

DbStatement& DbStatement::bindInt(const QString& name, qint64 value) {
    for (int i : indexesOf(name))
        check(sqlite3_bind_int64(m_stmt, i, value));
    return *this;
}

// A null QString is stored as NULL, while an empty but non-null one is stored as an empty text.
DbStatement& DbStatement::bindText(const QString& name, const QString& value) {
    if (value.isNull())
        return bindNull(name);
    // The converted bytes die with this call; SQLITE_TRANSIENT makes the engine take its own copy.
    // The length passed is in bytes, not characters.
    QByteArray utf8 = value.toUtf8();
    for (int i : indexesOf(name))
        check(sqlite3_bind_text(m_stmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
    return *this;
}

// Money travels as its integer units, so no floating-point rounding happens on the way to the
// file; money() reads them back the same way.
DbStatement& DbStatement::bindMoney(const QString& name, Money value) {
    return bindInt(name, value.units());
}

DbStatement& DbStatement::bindDouble(const QString& name, double value) {
    for (int i : indexesOf(name))
        check(sqlite3_bind_double(m_stmt, i, value));
    return *this;
}

DbStatement& DbStatement::bindBool(const QString& name, bool value) {
    return bindInt(name, value ? 1 : 0);
}

DbStatement& DbStatement::bindDateTime(const QString& name, const QDateTime& value) {
    if (!value.isValid())
        return bindNull(name);
    return bindText(name, DbTypes::dateTimeToSql(value));
}

DbStatement& DbStatement::bindDate(const QString& name, QDate value) {
    if (!value.isValid())
        return bindNull(name);
    return bindText(name, DbTypes::dateToSql(value));
}

DbStatement& DbStatement::bind(const QString& name, const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return bindNull(name);
    // Money is no built-in Qt type and has no constant id for a case label, so it is compared
    // before the switch. Otherwise it would fall to the default branch and be bound as text.
    if (value.metaType() == QMetaType::fromType<Money>())
        return bindMoney(name, value.value<Money>());
    switch (value.metaType().id()) {
        case QMetaType::Bool:
            return bindBool(name, value.toBool());
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::ULongLong:
            return bindInt(name, value.toLongLong());
        case QMetaType::Double:
        case QMetaType::Float:
            return bindDouble(name, value.toDouble());
        case QMetaType::QDateTime:
            return bindDateTime(name, value.toDateTime());
        case QMetaType::QDate:
            return bindDate(name, value.toDate());
        case QMetaType::QByteArray: {
            QByteArray bytes = value.toByteArray();
            for (int i : indexesOf(name))
                check(sqlite3_bind_blob(m_stmt, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT));
            return *this;
        }
        default:
            return bindText(name, value.toString());
    }
}

// A reset keeps the bound values for the next execution; this call sets them to NULL.
void DbStatement::clearBindings() {
    sqlite3_clear_bindings(m_stmt);
}

bool DbStatement::next() {
    // The hook runs once per execution, not once per row. If it throws, m_running is still false,
    // so another attempt passes through the hook again.
    if (!m_running) {
        if (!m_scratch)
            m_connection->beforeStep(m_stmt);
        m_running = true;
    }
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    // Both the end of the rows and an error rewind the statement, which ends its read. Calling
    // next() after it returned false starts the query again from its first row, so loops must stop
    // at the first false.
    m_running = false;
    sqlite3_reset(m_stmt);
    if (rc == SQLITE_DONE)
        return false;
    m_connection->raise(rc);
}

// Rows are stepped over and dropped. The statement is rewound at the end and can be bound and
// executed again.
void DbStatement::exec() {
    while (next()) {
    }
}

bool DbStatement::isReadOnly() const {
    return sqlite3_stmt_readonly(m_stmt) != 0;
}

// Needed when reading stops before the last row: until then the statement holds its read open. The
// following next() counts as a new execution.
void DbStatement::reset() {
    m_running = false;
    sqlite3_reset(m_stmt);
}

int DbStatement::columnCount() const {
    return int(m_kinds.size());
}

QString DbStatement::columnName(int column) const {
    return m_names.at(column);
}

// The comparison ignores case, the first of several equal names wins, and -1 means there is none.
// The search is linear, so a loop over many rows should look the index up once beforehand.
int DbStatement::columnIndex(const QString& name) const {
    for (int c = 0; c < columnCount(); ++c)
        if (columnName(c).compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

DbTypes::ColumnKind DbStatement::columnKind(int column) const {
    return m_kinds.at(column);
}

bool DbStatement::isNull(int column) const {
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

// Tells how the value of the current row is really stored, which in SQLite may differ from the
// declared type behind columnKind(). Ask before text() or bytes(): after they convert a value its
// reported type is undefined.
DbStatement::Storage DbStatement::storage(int column) const {
    switch (sqlite3_column_type(m_stmt, column)) {
        case SQLITE_INTEGER:
            return Storage::Integer;
        case SQLITE_FLOAT:
            return Storage::Real;
        case SQLITE_TEXT:
            return Storage::Text;
        case SQLITE_BLOB:
            return Storage::Blob;
        default:
            return Storage::Null;
    }
}

qint64 DbStatement::int64(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

double DbStatement::real(int column) const {
    return sqlite3_column_double(m_stmt, column);
}

QString DbStatement::text(int column) const {
    // The text has to be fetched before its length, since fetching may convert the value and
    // change the byte count. NULL comes back as a null QString, distinct from an empty one.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (!p)
        return QString();
    return QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, column));
}

Money DbStatement::money(int column) const {
    switch (sqlite3_column_type(m_stmt, column)) {
        case SQLITE_INTEGER:
            return Money::fromUnits(sqlite3_column_int64(m_stmt, column));
        case SQLITE_FLOAT:
            return Money::fromUnits(llround(sqlite3_column_double(m_stmt, column)));
        case SQLITE_NULL:
            return Money();
        default:
            return Money::parse(text(column)).value_or(Money());
    }
}

QDateTime DbStatement::dateTime(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (!p)
        return QDateTime();
    return DbTypes::dateTimeFromSql(p, sqlite3_column_bytes(m_stmt, column));
}

bool DbStatement::boolean(int column) const {
    return sqlite3_column_int64(m_stmt, column) != 0;
}

QByteArray DbStatement::bytes(int column) const {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
    return QByteArray(data, sqlite3_column_bytes(m_stmt, column));
}

// The view points into the engine's memory for the current row and is gone after the next step,
// reset or conversion of that column. Use bytes() to keep the data.
QByteArrayView DbStatement::bytesView(int column) const {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
    return QByteArrayView(data, sqlite3_column_bytes(m_stmt, column));
}

QVariant DbStatement::value(int column) const {
    int type = sqlite3_column_type(m_stmt, column);
    if (type == SQLITE_NULL)
        return QVariant();
    // The declared kind goes first and the storage class decides the rest: an integer 5 in a Money
    // column becomes Money of 5 units, while the same 5 from a plain expression becomes a
    // qlonglong.
    switch (m_kinds.at(column)) {
        case DbTypes::ColumnKind::Money:
            return QVariant::fromValue(money(column));
        case DbTypes::ColumnKind::DateTime:
            return dateTime(column);
        case DbTypes::ColumnKind::Boolean:
            return boolean(column);
        default:
            break;
    }
    switch (type) {
        case SQLITE_INTEGER:
            return qlonglong(int64(column));
        case SQLITE_FLOAT:
            return real(column);
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, column)),
                              sqlite3_column_bytes(m_stmt, column));
        default:
            return text(column);
    }
}

QVariant DbStatement::value(const QString& name) const {
    int c = columnIndex(name);
    if (c < 0)
        throw DbError(DbError::Kind::Engine, SQLITE_RANGE,
                      QStringLiteral("no column %1 in: %2").arg(name, m_sql));
    return value(c);
}

// ---------------------------------------------------------------------------------------
// DbConnection

DbConnection::DbConnection() = default;

DbConnection::~DbConnection() {
    close();
}

void DbConnection::raise(int rc) const {
    // A page that cannot be read marks the file damaged: nothing more is written to it.
    if ((rc & 0xff) == SQLITE_CORRUPT)
        const_cast<DbConnection*>(this)->m_damaged = true;
    QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw DbError(kindOf(rc), rc, message);
}

// Goes straight to the engine and bypasses beforeStep(). It has to, because materialize() runs its
// BEGIN and SAVEPOINT through here while beforeStep() is still on the stack.
void DbConnection::runInternal(const char* sql) {
    char* error = nullptr;
    int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        QString message = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(error);
        throw DbError(kindOf(rc), rc, message);
    }
}

namespace {
// The quick check reads every page: about 1.3 s for 250 MB (1,000,000 operations) with the
// pages cached, far more from a cold disk.
std::atomic<qint64> g_checkAtOpenMaxBytes{32LL * 1024 * 1024};
}  // namespace

// One limit shared by all connections of the process, 32 MiB unless changed. It is atomic so that
// one thread may set it while another opens a file.
qint64 DbConnection::checkAtOpenMaxBytes() {
    return g_checkAtOpenMaxBytes.load();
}

void DbConnection::setCheckAtOpenMaxBytes(qint64 bytes) {
    g_checkAtOpenMaxBytes.store(bytes);
}

bool DbConnection::isReadOnlyFile(const QString& path) {
    const QFileInfo info(path);
    // The folder counts too, because the engine creates its journal files beside the database.
    return !isWritable(info.absoluteFilePath()) || !isWritable(info.absolutePath());
}

// The steps go from harmless to lasting: tests on the file itself, opening, key, first read, page
// check, validator, and only then the journal switch that may write. A refusal at an earlier step
// therefore leaves the file's journal mode as it was.
void DbConnection::open(const QString& path, const QString& password, OpenMode mode,
                        const Validator& validator) {
    close();
    QFileInfo info(path);
    // Inspect opens like Existing but leaves out the page check and the journal settings.
    const bool inspect = mode == OpenMode::Inspect;
    if (inspect)
        mode = OpenMode::Existing;
    const QString shown = QDir::toNativeSeparators(info.absoluteFilePath());
    if (mode == OpenMode::Existing && info.isDir())
        throw DbError(DbError::Kind::CannotOpen, SQLITE_CANTOPEN, QStringLiteral("a folder: %1").arg(path),
                      QStringLiteral("«%1» — это папка, а не файл базы данных. Выберите файл базы данных "
                                     "Velunor.")
                          .arg(shown));
    if (mode == OpenMode::Existing && !info.isFile())
        throw DbError(DbError::Kind::CannotOpen, SQLITE_CANTOPEN,
                      QStringLiteral("file not found: %1").arg(path));
    // SQLite takes a file of zero length for a new, empty database, so without this test the wrong
    // file would open without complaint.
    if (mode == OpenMode::Existing && info.size() == 0)
        throw DbError(DbError::Kind::NotOurDatabase, SQLITE_NOTADB,
                      QStringLiteral("empty file: %1").arg(path),
                      QStringLiteral("Файл «%1» пуст: это не база данных Velunor. Выберите другой файл или "
                                     "создайте новую базу данных.")
                          .arg(shown));
    // With a key set, an unencrypted file would fail as "not a database", exactly as a wrong
    // password does. Looking at the header first keeps the two cases apart.
    if (mode == OpenMode::Existing && !password.isEmpty() && isPlainSqliteFile(path))
        throw DbError(DbError::Kind::NotOurDatabase, SQLITE_NOTADB,
                      QStringLiteral("unencrypted SQLite database: %1").arg(path));

    // A file that may not be written is read through a read-only connection. Without a
    // non-empty -wal beside it the file alone holds the whole database: it is then read as
    // an unchanging file, so that no -wal or -shm is left beside it.
    const bool readOnly = mode == OpenMode::Existing && isReadOnlyFile(path);
    // The engine does no locking of its own for this connection, so it must not be used by two
    // threads at once; interrupt() is the exception.
    int flags = SQLITE_OPEN_NOMUTEX;
    QByteArray name = QFile::encodeName(path);
    if (readOnly) {
        flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
        const QFileInfo wal(info.absoluteFilePath() + QStringLiteral("-wal"));
        // In a URI the characters "?", "#" and "%" have a meaning of their own, so "a?b.db" must
        // be passed as "a%3Fb.db". Slashes stay as they are.
        name = "file:" + QUrl::toPercentEncoding(info.absoluteFilePath(), "/");
        if (!wal.exists() || wal.size() == 0)
            name += "?immutable=1";
    } else {
        flags |= SQLITE_OPEN_READWRITE;
        if (mode == OpenMode::Create)
            flags |= SQLITE_OPEN_CREATE;
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still hands back a handle that holds the message and must be
        // closed, so the text is copied first. Closing a null handle does nothing.
        QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw DbError(kindOf(rc), rc, message);
    }
    m_db = db;
    m_path = path;
    m_readOnly = readOnly;
    // A file being created counts as checked; another has to earn the flag through recordCheck().
    m_checked = mode == OpenMode::Create;
    // The handle is already stored in m_db, so whatever throws from here on, close() releases it
    // and clears the path and the flags.
    try {
        sqlite3_extended_result_codes(m_db, 1);
        if (!password.isEmpty()) {
            // The key must be set before the first page is read, and the page size after the key
            // but still before that read.
            QByteArray key = password.toUtf8();
            rc = sqlite3_key(m_db, key.constData(), int(key.size()));
            if (rc != SQLITE_OK)
                raise(rc);
            runInternal("PRAGMA cipher_page_size = 4096");
        }
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
        setCacheKiB(kCacheKiB);
        // The first read checks the password: a wrong one, or a file that is no database,
        // fails here before anything is written.
        runInternal("SELECT count(*) FROM sqlite_master");
        // A damaged file is refused before anything reads further or writes. A large file
        // is checked later (see checkBeforeWriting): the check reads every page.
        if (mode == OpenMode::Existing && !inspect && info.size() <= checkAtOpenMaxBytes()) {
            const QStringList problems = quickCheck();
            if (!problems.isEmpty())
                throw damagedError(problems.join(QStringLiteral("; ")));
        }
        // The validator sees a readable file that has not been switched to WAL yet; by throwing it
        // refuses the file.
        if (validator)
            validator(*this);
        // This setting belongs to the connection, not to the file, and is ignored inside a
        // transaction, so it is made at every opening.
        runInternal("PRAGMA foreign_keys = ON");
        if (!m_readOnly && !inspect) {
            // Switching the journal writes the file: only when it is not WAL yet.
            if (scalar(QStringLiteral("PRAGMA journal_mode"))
                    .toString()
                    .compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
                runInternal("PRAGMA journal_mode = WAL");
            // In WAL mode FULL syncs the log at every commit, so a committed change survives a
            // power loss.
            runInternal("PRAGMA synchronous = FULL");
        }
    } catch (...) {
        close();
        throw;
    }
}

// Works on a raw statement, since the check itself is started from beforeStep(). An intact file
// answers with the single row "ok", which is left out: an empty list means no problems.
QStringList DbConnection::runCheck(const char* pragma) {
    QStringList problems;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(m_db, pragma, -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            const QString line = text ? QString::fromUtf8(text) : QString();
            if (line != QLatin1String("ok"))
                problems << line;
        }
    }
    const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
    sqlite3_finalize(stmt);
    // A lock, lack of memory or an interruption says nothing about the file, so these are thrown
    // and leave both the checked and the damaged flag alone. Other failures join the list of
    // problems.
    if (rc != SQLITE_DONE && rc != SQLITE_OK) {
        if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED || (rc & 0xff) == SQLITE_NOMEM ||
            (rc & 0xff) == SQLITE_INTERRUPT)
            raise(rc);
        // A page that cannot be read or decrypted is damage too.
        problems << message;
    }
    return problems;
}

void DbConnection::setCacheKiB(int kib) {
    if (!m_db)
        throw DbError(DbError::Kind::Engine, SQLITE_MISUSE, QStringLiteral("database is not open"));
    // A negative cache_size is a size in KiB, a positive one would be a number of pages.
    runInternal(QStringLiteral("PRAGMA cache_size = -%1").arg(kib).toUtf8().constData());
}

// May be called from another thread while a statement or check runs here, which then fails with
// SQLITE_INTERRUPT. The caller must make sure that the connection is not being closed at that
// moment.
void DbConnection::interrupt() {
    if (m_db)
        sqlite3_interrupt(m_db);
}

QStringList DbConnection::quickCheck() {
    return recordCheck("PRAGMA quick_check");
}

// Slower than the quick check because it also compares the indexes with their tables. Either one,
// when passed, lets writing begin.
QStringList DbConnection::integrityCheck() {
    return recordCheck("PRAGMA integrity_check");
}

QStringList DbConnection::recordCheck(const char* pragma) {
    if (!m_db)
        throw DbError(DbError::Kind::Engine, SQLITE_MISUSE, QStringLiteral("database is not open"));
    QStringList problems = runCheck(pragma);
    if (problems.isEmpty())
        m_checked = true;
    else
        m_damaged = true;
    return problems;
}

// The damaged flag is tested first, so it outweighs an earlier passed check. An unchecked file is
// read in full once; after a pass, later calls return at once.
void DbConnection::checkBeforeWriting() {
    if (m_damaged)
        throw damagedError(QStringLiteral("the file failed the check earlier"));
    if (m_checked)
        return;
    const QStringList problems = quickCheck();
    if (!problems.isEmpty())
        throw damagedError(problems.join(QStringLiteral("; ")));
}

void DbConnection::close() {
    if (!m_db)
        return;
    // With statements still alive sqlite3_close_v2() only postpones the closing, and an open
    // transaction would keep its lock until they are gone. Rolling back first frees it now.
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_levels.clear();
    m_aborted = false;
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_path.clear();
    m_readOnly = false;
    m_checked = false;
    m_damaged = false;
}

// Reads the list afresh from the file's own schema; TEMP tables are kept elsewhere by the engine
// and do not appear.
QStringList DbConnection::tableNames() const {
    QStringList names;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(
        m_db,
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name", -1,
        &stmt, nullptr);
    if (rc != SQLITE_OK)
        raise(rc);
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        raise(rc);
    return names;
}

bool DbConnection::hasTable(const QString& name) const {
    return tableNames().contains(name, Qt::CaseInsensitive);
}

DbStatement DbConnection::prepare(const QString& sql) {
    if (!m_db)
        throw DbError(DbError::Kind::Engine, SQLITE_MISUSE, QStringLiteral("database is not open"));
    QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, &tail);
    if (rc != SQLITE_OK)
        raise(rc);
    if (!stmt)
        throw DbError(DbError::Kind::Engine, SQLITE_MISUSE, QStringLiteral("empty statement"));
    // The wrapper owns the handle from here on, so the refusal below finalizes it while unwinding.
    DbStatement statement(this, stmt, sql);
    // A second statement in the text would be silently ignored: refuse it.
    const char* end = utf8.constData() + utf8.size();
    if (tail && tail < end) {
        sqlite3_stmt* extra = nullptr;
        // The rest of the text is compiled merely to see whether it holds a statement: "SELECT 1;
        // -- note" passes, "SELECT 1; SELECT 2" is refused. Use execute() for scripts.
        sqlite3_prepare_v2(m_db, tail, int(end - tail), &extra, nullptr);
        if (extra) {
            sqlite3_finalize(extra);
            throw DbError(DbError::Kind::Engine, SQLITE_MISUSE,
                          QStringLiteral("more than one statement in: %1").arg(sql));
        }
    }
    return statement;
}

// Such a statement skips beforeStep(): it neither triggers the file check nor starts pending
// transaction levels. What it writes before a level has begun in the engine is not undone by that
// level's rollback.
DbStatement DbConnection::prepareScratch(const QString& sql) {
    DbStatement statement = prepare(sql);
    statement.m_scratch = true;
    return statement;
}

DbConnection::ChangeStamp DbConnection::changeStamp() {
    if (!m_db)
        return {};
    // Two counters are needed: total_changes counts the rows changed through this connection,
    // while data_version moves when another connection has committed.
    return {sqlite3_total_changes(m_db), scalar(QStringLiteral("PRAGMA data_version")).toLongLong()};
}

void DbConnection::execute(const QString& sql) {
    if (!m_db)
        throw DbError(DbError::Kind::Engine, SQLITE_MISUSE, QStringLiteral("database is not open"));
    QByteArray utf8 = sql.toUtf8();
    const char* tail = utf8.constData();
    const char* end = tail + utf8.size();
    while (tail < end) {
        sqlite3_stmt* stmt = nullptr;
        // The call moves tail behind the compiled statement. Each one is compiled after the
        // previous has run, so a script may create a table and fill it in its next line. If a
        // later statement fails, earlier ones stay done unless the caller holds a transaction.
        int rc = sqlite3_prepare_v2(m_db, tail, int(end - tail), &stmt, &tail);
        if (rc != SQLITE_OK)
            raise(rc);
        if (!stmt)
            continue;  // only blanks or comments left
        DbStatement statement(this, stmt, QString::fromUtf8(sqlite3_sql(stmt)));
        statement.exec();
    }
}

// Takes the first column of the first row. No row and a NULL value both give an invalid QVariant.
QVariant DbConnection::scalar(const QString& sql) {
    DbStatement statement = prepare(sql);
    QVariant result;
    if (statement.next())
        result = statement.value(0);
    statement.reset();
    return result;
}

// Belongs to the connection, so it must be read before another insert runs on it.
qint64 DbConnection::lastInsertId() const {
    return sqlite3_last_insert_rowid(m_db);
}

int DbConnection::changes() const {
    return sqlite3_changes(m_db);
}

void DbConnection::beforeStep(sqlite3_stmt* stmt) {
    // Once the outermost level has begun, the engine must be out of autocommit mode. Finding it
    // back there means the transaction has vanished underneath the levels.
    bool materialized = !m_levels.empty() && m_levels.front();
    if (materialized && (m_aborted || sqlite3_get_autocommit(m_db))) {
        // The engine rolled the transaction back on its own (disk full, I/O error): refuse
        // to go on in autocommit mode as if the work were still protected.
        m_aborted = true;
        throw DbError(DbError::Kind::Engine, SQLITE_ABORT,
                      QStringLiteral("the transaction was aborted by the database engine"));
    }
    // Reads start no level, so a transaction that only reads never takes the write lock.
    if (!sqlite3_stmt_readonly(stmt)) {
        // A damaged file is never written; a large one is checked at its first change.
        if (m_damaged || !m_checked) {
            const char* sql = sqlite3_sql(stmt);
            if (!sql || !QByteArray(sql).trimmed().toUpper().startsWith("PRAGMA"))
                checkBeforeWriting();
        }
        // Comes after the check, so that other connections are not locked out while the whole file
        // is read.
        if (!m_levels.empty())
            materialize();
    }
}

// For callers that must read and then write with nobody changing the data in between. Calling it
// again within the same levels does nothing more.
void DbConnection::takeWriteLock() {
    if (m_levels.empty())
        throw DbError(DbError::Kind::Engine, SQLITE_MISUSE,
                      QStringLiteral("write lock without a transaction"));
    if (m_readOnly)
        throw readOnlyError();
    checkBeforeWriting();
    materialize();
}

bool DbConnection::tryTakeWriteLock() {
    if (m_levels.empty())
        throw DbError(DbError::Kind::Engine, SQLITE_MISUSE,
                      QStringLiteral("write lock without a transaction"));
    // These two cases give false instead of an exception. A check that first finds the damage
    // below still throws.
    if (m_readOnly || m_damaged)
        return false;
    checkBeforeWriting();
    // With no waiting time a lock held elsewhere fails at once; the normal time is restored on
    // success as well as on a DbError. After a busy answer the level stays open but not begun, so
    // the caller may go on reading or try again.
    sqlite3_busy_timeout(m_db, 0);
    try {
        materialize();
    } catch (const DbError& e) {
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
        if (e.kind() == DbError::Kind::Busy)
            return false;
        throw;
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    return true;
}

// Brings the levels the engine does not know yet up to date, from the outside in. With two pending
// levels the first write runs BEGIN IMMEDIATE and then SAVEPOINT vl_sp_2.
void DbConnection::materialize() {
    for (size_t i = 0; i < m_levels.size(); ++i) {
        if (m_levels[i])
            continue;
        // IMMEDIATE takes the write lock at the start, where the busy timeout applies. A plain
        // BEGIN that had read first could fail later when it turned to writing.
        if (i == 0)
            // A read-only file still takes TEMP tables inside a transaction.
            runInternal(m_readOnly ? "BEGIN" : "BEGIN IMMEDIATE");
        else
            runInternal(QStringLiteral("SAVEPOINT vl_sp_%1").arg(i + 1).toUtf8().constData());
        // Set after the command succeeded, so a failed level counts as not begun and can be tried
        // again.
        m_levels[i] = true;
    }
}

void DbConnection::beginTransaction() {
    if (!m_db)
        throw DbError(DbError::Kind::Engine, SQLITE_MISUSE, QStringLiteral("database is not open"));
    bool outerMaterialized = !m_levels.empty() && m_levels.front();
    m_levels.push_back(false);
    // Inside a begun transaction the savepoint is set right away, marking the point to which this
    // level's rollback returns.
    if (outerMaterialized) {
        try {
            materialize();
        } catch (...) {
            // The DbTransaction under construction will have no destructor call, so the level must
            // be taken off here or the depth would stay one too high.
            m_levels.pop_back();
            throw;
        }
    }
}

void DbConnection::commit() {
    if (m_levels.empty())
        throw DbError(DbError::Kind::Engine, SQLITE_MISUSE, QStringLiteral("commit without a transaction"));
    size_t depth = m_levels.size();
    // A level that never began has nothing to commit and is simply taken off.
    if (m_levels.back()) {
        // Reporting success here would hide that the engine has already thrown the work away. The
        // level is kept for the caller's rollback.
        if (m_aborted || sqlite3_get_autocommit(m_db)) {
            m_aborted = true;
            throw DbError(DbError::Kind::Engine, SQLITE_ABORT,
                          QStringLiteral("the transaction was aborted by the database engine"));
        }
        if (depth == 1)
            runInternal("COMMIT");  // on failure the level stays open for the rollback
        else
            runInternal(QStringLiteral("RELEASE vl_sp_%1").arg(depth).toUtf8().constData());
    }
    m_levels.pop_back();
}

void DbConnection::rollback() {
    if (m_levels.empty())
        return;
    size_t depth = m_levels.size();
    bool materialized = m_levels.back();
    // Taken off before any SQL runs, so the depth is right even when the rollback itself throws.
    m_levels.pop_back();
    if (!materialized)
        return;
    if (m_aborted || sqlite3_get_autocommit(m_db)) {
        // Nothing left to undo in the engine; the outermost level ends the aborted state.
        if (m_levels.empty())
            m_aborted = false;
        // While outer levels remain the aborted state stays set, so they can neither write on nor
        // commit.
        return;
    }
    if (depth == 1) {
        runInternal("ROLLBACK");
    } else {
        QByteArray name = QStringLiteral("vl_sp_%1").arg(depth).toUtf8();
        // ROLLBACK TO undoes the changes but leaves the savepoint in place; RELEASE then removes
        // it, so the name is free for the next level of this depth.
        runInternal(("ROLLBACK TO " + name).constData());
        runInternal(("RELEASE " + name).constData());
    }
}

// ---------------------------------------------------------------------------------------
// DbTransaction

DbTransaction::DbTransaction(DbConnection& connection) : m_connection(connection) {
    m_connection.beginTransaction();
}

DbTransaction::~DbTransaction() {
    if (m_open) {
        // A destructor may run while another exception is on its way, and a second one leaving it
        // would end the program.
        try {
            m_connection.rollback();
        } catch (...) {
        }
    }
}

void DbTransaction::commit() {
    if (!m_open)
        return;
    // If this throws, m_open stays true and the destructor rolls the level back.
    m_connection.commit();
    m_open = false;
}

void DbTransaction::rollback() {
    if (!m_open)
        return;
    // Cleared first: the connection drops the level even when its rollback throws, and a second
    // attempt by the destructor would take off the enclosing level.
    m_open = false;
    m_connection.rollback();
}
