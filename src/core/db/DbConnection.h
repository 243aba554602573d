#pragma once

#include "core/db/DbTypes.h"
#include "core/support/Money.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class DbConnection;

// One prepared statement. Named parameters are written ":NAME" and bound without regard
// to case; columns are typed from their declared types (MONEY, DATETIME, BOOLEAN...).
class DbStatement {
public:
    DbStatement(DbStatement&& other) noexcept;
    DbStatement& operator=(DbStatement&& other) noexcept;
    DbStatement(const DbStatement&) = delete;
    DbStatement& operator=(const DbStatement&) = delete;
    ~DbStatement();

    bool hasParameter(const QString& name) const;
    DbStatement& bind(const QString& name, const QVariant& value);
    DbStatement& bindNull(const QString& name);
    DbStatement& bindInt(const QString& name, qint64 value);
    DbStatement& bindText(const QString& name, const QString& value);
    DbStatement& bindMoney(const QString& name, Money value);
    DbStatement& bindDouble(const QString& name, double value);
    DbStatement& bindBool(const QString& name, bool value);
    DbStatement& bindDateTime(const QString& name, const QDateTime& value);
    DbStatement& bindDate(const QString& name, QDate value);
    void clearBindings();

    // Steps to the next row; false when the statement is done (it is then reset, keeping
    // its bindings, ready to run again).
    bool next();
    // Runs the statement to its end.
    void exec();
    void reset();

    int columnCount() const;
    // The column's name without a table qualifier ("V.AMOUNT" reads as "AMOUNT").
    QString columnName(int column) const;
    int columnIndex(const QString& name) const;  // without regard to case; -1 when absent
    DbTypes::ColumnKind columnKind(int column) const;

    bool isNull(int column) const;
    // How the engine holds the value in the current row.
    enum class Storage { Integer, Real, Text, Blob, Null };
    Storage storage(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    QString text(int column) const;
    // The value's bytes as SQLite gives them (text and blobs as stored, numbers as text):
    // cheap to compare for equality.
    QByteArray bytes(int column) const;
    // The same bytes without a copy: valid until the statement steps on.
    QByteArrayView bytesView(int column) const;
    Money money(int column) const;
    QDateTime dateTime(int column) const;
    bool boolean(int column) const;
    // The value typed by the column's declared type (Money, QDateTime, bool, qlonglong,
    // double, QString); a null value is an invalid QVariant.
    QVariant value(int column) const;
    QVariant value(const QString& name) const;

    const QString& sql() const { return m_sql; }
    // Whether running the statement leaves the database unchanged.
    bool isReadOnly() const;

private:
    friend class DbConnection;
    DbStatement(DbConnection* connection, sqlite3_stmt* stmt, const QString& sql);
    const std::vector<int>& indexesOf(const QString& name) const;
    void check(int rc) const;
    void finalize();

    DbConnection* m_connection = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    QString m_sql;
    QHash<QString, std::vector<int>> m_parameters;  // upper-case name without prefix -> indexes
    std::vector<DbTypes::ColumnKind> m_kinds;
    QStringList m_names;
    bool m_running = false;
    bool m_scratch = false;  // writes only the connection's temporary tables
};

// A connection to one database file, encrypted with the database password.
// Transactions nest: an inner commit stays pending until the outermost commit, and a
// rollback discards everything inside it. The engine's write lock is taken only when the
// outermost transaction first writes, so a dialog that waits for the user holds no lock.
// A file that may not be written (its mode, its folder's, or a read-only mount) is opened
// for reading only; a change is then refused with a DbError of kind ReadOnly.
class DbConnection {
public:
    // Inspect opens an existing file for a diagnosis: a damaged file is not refused (its
    // changes still are), and nothing is switched in it.
    enum class OpenMode { Existing, Create, Inspect };
    // Called after the password was checked and before anything is written to the file;
    // it may throw to refuse the file, which is then closed untouched.
    using Validator = std::function<void(DbConnection&)>;

    DbConnection();
    ~DbConnection();
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    void open(const QString& path, const QString& password, OpenMode mode = OpenMode::Existing,
              const Validator& validator = {});
    void close();
    bool isOpen() const { return m_db != nullptr; }
    const QString& path() const { return m_path; }
    // Whether the file was opened for reading only (it cannot be written here).
    bool isReadOnly() const { return m_readOnly; }
    // Whether the file at path cannot be written: no write permission bit on it or its
    // folder, or the system refuses writing (a read-only mount, another owner).
    static bool isReadOnlyFile(const QString& path);

    // The engine's quick structural check of the open file; empty when it passed. A file
    // that fails it is marked damaged: every later change is refused (kind Damaged).
    QStringList quickCheck();
    // Opening runs the quick check on files up to this size (32 MiB unless set otherwise);
    // a larger file is checked at its first change (or earlier by the caller:
    // checkBeforeWriting, or a check on another connection and markChecked).
    static qint64 checkAtOpenMaxBytes();
    static void setCheckAtOpenMaxBytes(qint64 bytes);
    // Whether the quick check has passed on this connection (or for this file elsewhere).
    bool isChecked() const { return m_checked; }
    void markChecked() { m_checked = true; }
    // Runs the quick check unless it already passed; throws Damaged when it fails.
    void checkBeforeWriting();
    bool isDamaged() const { return m_damaged; }
    // Marks the file damaged after a check run elsewhere (another connection) failed.
    void markDamaged() { m_damaged = true; }
    // The full check (slower: indexes against their tables too); empty when it passed.
    QStringList integrityCheck();

    QStringList tableNames() const;
    bool hasTable(const QString& name) const;
    // Runs every statement of the text.
    void execute(const QString& sql);
    DbStatement prepare(const QString& sql);
    // A statement that writes only this connection's temporary tables (TEMP): it takes no
    // lock on the file and is not held back on a read-only or unchecked file.
    DbStatement prepareScratch(const QString& sql);
    // First column of the first row, or an invalid QVariant.
    QVariant scalar(const QString& sql);
    qint64 lastInsertId() const;
    int changes() const;
    // Changes since the connection opened, its own and other copies' commits: equal stamps
    // mean no row has changed in between.
    struct ChangeStamp {
        qint64 own = -1;
        qint64 others = -1;
        bool operator==(const ChangeStamp&) const = default;
    };
    ChangeStamp changeStamp();

    void beginTransaction();
    void commit();
    void rollback();
    // Takes the write lock now for every open transaction level, waiting for another copy
    // as long as the busy timeout: call it before reading rows that the transaction then
    // changes, so that no other copy changes them in between.
    void takeWriteLock();
    // The same without waiting: false when another copy holds the write lock (or the file
    // is read-only), and nothing was taken.
    bool tryTakeWriteLock();
    int transactionDepth() const { return int(m_levels.size()); }
    bool inTransaction() const { return !m_levels.empty(); }

    sqlite3* handle() const { return m_db; }
    // Stops a running statement from another thread (it fails as interrupted).
    void interrupt();
    // The most memory the connection's page cache takes (192 MB unless set): a connection
    // that reads every page once, as a check does, needs little of it.
    void setCacheKiB(int kib);

    // Raises the engine's last error as a DbError.
    [[noreturn]] void raise(int rc) const;

private:
    friend class DbStatement;
    void beforeStep(sqlite3_stmt* stmt);
    void runInternal(const char* sql);
    void materialize();
    QStringList runCheck(const char* pragma);
    // Runs a check and remembers its verdict (checked, or damaged).
    QStringList recordCheck(const char* pragma);

    sqlite3* m_db = nullptr;
    QString m_path;
    bool m_readOnly = false;
    bool m_checked = false;
    bool m_damaged = false;
    // One entry per open transaction level: true once its BEGIN/SAVEPOINT reached the engine.
    std::vector<bool> m_levels;
    bool m_aborted = false;
};

// Begins a transaction and rolls it back unless commit() was called.
class DbTransaction {
public:
    explicit DbTransaction(DbConnection& connection);
    ~DbTransaction();
    DbTransaction(const DbTransaction&) = delete;
    DbTransaction& operator=(const DbTransaction&) = delete;

    void commit();
    void rollback();

private:
    DbConnection& m_connection;
    bool m_open = true;
};
