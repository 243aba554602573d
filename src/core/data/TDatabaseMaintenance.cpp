/*
 * Backs up, restores, re-keys and compacts a database by building a whole new file and swapping it
 * in. Each operation creates a temporary file in the target's folder, fills it (CopyConsistent for
 * Backup and Restore, ExportInto for ChangePassword and Compact), checks it with VerifyCopy, syncs
 * it and gives it the final name with one rename. Helpers report trouble by throwing Failure or
 * DbError, which the four operations turn into a TMaintenanceResult. The variable building holds
 * the temporary name until the rename and is then cleared, so the cleanup at the end removes only
 * an unfinished file.
 */
#include "core/data/TDatabaseMaintenance.h"

#include "core/data/InvariantCheck.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"
#include "core/db/DbError.h"
#include "core/db/OwnDatabase.h"
#include "core/support/TClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QVersionNumber>

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Pages copied per step of a backup: the progress is reported between steps.
constexpr int kPagesPerStep = 2048;

// A refusal or a failure with the sentence the user reads.
struct Failure : std::runtime_error {
    // The text is stored as UTF-8 and decoded the same way in text(), so Cyrillic messages survive
    // the trip through std::runtime_error.
    explicit Failure(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

QString Shown(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

QString SystemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Device and inode identify a file whatever its name, so a symbolic or hard link to the database
// counts as the database. If either path cannot be examined, for instance because it does not
// exist, the absolute paths are compared instead.
bool SameFile(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// An empty owner-only file with a hidden temporary name in the folder of target.
QString TemporaryBeside(const QString& target, const QString& tag) {
    const QFileInfo info(target);
    // The target's own folder is used because a rename works only within one file system.
    // QTemporaryFile replaces XXXXXX with a unique part.
    QTemporaryFile temporary(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') +
                             tag + QStringLiteral("-XXXXXX"));
    // The file has to outlive this object: from here on the caller must rename or remove it.
    temporary.setAutoRemove(false);
    if (!temporary.open())
        throw Failure(
            QStringLiteral("Не удалось создать файл в папке «%1»: %2. Проверьте права на запись в эту "
                           "папку или выберите другую.")
                .arg(QDir::toNativeSeparators(info.absolutePath()), temporary.errorString()));
    const QString name = temporary.fileName();
    temporary.close();
    return name;
}

// SQLite finds journals by name alone, so those of an old file would be taken as belonging to the
// new file that gets its name.
void RemoveJournals(const QString& path) {
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

void RemoveWithJournals(const QString& path) {
    // An empty path means there is no temporary file. Without this return, files named just
    // "-wal", "-shm" and "-journal" in the current folder would be deleted.
    if (path.isEmpty())
        return;
    QFile::remove(path);
    RemoveJournals(path);
}

// Syncing a file makes its content durable; syncing the folder does so for names created or
// renamed in it. This is best effort: a path that cannot be opened is skipped silently.
void SyncPath(const QString& path, bool folder) {
    const int fd = ::open(QFile::encodeName(path).constData(), folder ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Puts the complete file from in place of to with one rename, then makes the rename durable.
void RenameInto(const QString& from, const QString& to) {
    // rename replaces an existing file atomically, so other programs find either the old file or
    // the complete new one under this name.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw Failure(QStringLiteral("Не удалось дать файлу имя «%1»: %2. Проверьте права на запись в папку.")
                          .arg(Shown(to), SystemError(errno)));
    SyncPath(QFileInfo(to).absolutePath(), true);
}

// Gives the name "to" to a new file "from" unless that name is taken; true when done.
bool RenameNoReplace(const QString& from, const QString& to) {
    const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // These two codes mean that the flag or the call is not supported. Any other error, such as a
    // name already taken, is final.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a link never replaces either.
    if (::link(a.constData(), b.constData()) != 0)
        return false;
    ::unlink(a.constData());
    return true;
}

// Asks whether a write lock on the whole file would be blocked, without taking one; a length of 0
// means up to the end. A write lock conflicts with read locks too, so a mere reader is noticed.
// F_GETLK does not report locks of this same process, and closing fd drops any POSIX locks the
// process holds on the file, so do not call this while the process has the database open. A file
// that cannot be opened counts as not locked.
bool LockedElsewhere(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    const bool locked = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

// Keeps the current content of database under the name dated, never replacing a file there:
// a second name for the same file where the file system allows it, else a copy.
void KeepAsDatedCopy(const QString& database, const QString& dated) {
    const QString folder = QFileInfo(dated).absolutePath();
    if (!QDir().mkpath(folder))
        throw Failure(
            QStringLiteral("Не удалось создать папку резервных копий «%1». Проверьте права на запись в "
                           "папку базы данных.")
                .arg(QDir::toNativeSeparators(folder)));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray from = QFile::encodeName(database), to = QFile::encodeName(dated);
    // A link takes no extra space. Both names share the content until RenameInto puts a new file
    // under the database name; the old content then remains under dated.
    if (::link(from.constData(), to.constData()) == 0) {
        // The kept copy is the owner's only, whatever the file's mode was (the database file
        // itself gets a new file in a moment).
        ::chmod(to.constData(), S_IRUSR | S_IWUSR);
        SyncPath(folder, true);
        return;
    }
    // Tests errno right after the failed link, before another call can change it. Other errors,
    // such as a file system without hard links, lead to the copy below.
    if (errno == EEXIST)
        throw Failure(QStringLiteral("Резервная копия «%1» уже существует.").arg(Shown(dated)));
    const QString copy = TemporaryBeside(dated, QStringLiteral("copy"));
    // TemporaryBeside leaves an empty file, and QFile::copy refuses to write over an existing one,
    // so only the unique name is used.
    QFile::remove(copy);
    if (!QFile::copy(database, copy)) {
        QFile::remove(copy);
        throw Failure(
            QStringLiteral("Не удалось сохранить прежний файл базы данных как «%1». Проверьте место на "
                           "диске и права на запись.")
                .arg(Shown(dated)));
    }
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The content is made durable before the final name appears, so that a crash does not leave a
    // partial file under that name.
    SyncPath(copy, false);
    // Another program may have taken the name during the copying, hence the rename that does not
    // replace.
    if (!RenameNoReplace(copy, dated)) {
        QFile::remove(copy);
        throw Failure(QStringLiteral("Резервная копия «%1» уже существует.").arg(Shown(dated)));
    }
    SyncPath(folder, true);
}

// Merges the -wal of a closed database into the file, so that the file alone holds every
// committed row. A file that does not open is left as it is.
void Checkpoint(const QString& database, const QString& password) {
    try {
        DbConnection connection;
        connection.open(database, password, DbConnection::OpenMode::Inspect);
        // TRUNCATE also cuts the -wal to zero length when the checkpoint completes, so Restore can
        // tell from its size whether rows are left in it.
        connection.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    } catch (const DbError&) {
    }
}

void Exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // SQLite allocates the error text, so it is copied into a QString before it is freed. If
        // there is none, the general text for the code is used.
        const QString message = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(error);
        throw DbError(rc == SQLITE_NOTADB ? DbError::Kind::NotADatabase : DbError::Kind::Engine, rc, message);
    }
}

const QString kInUse = QStringLiteral(
    "Файл базы данных «%1» открыт другой копией программы. Закройте её (на этом или другом компьютере) и "
    "повторите.");

// Turns the kind of error into a sentence that names the file. With SQLCipher a wrong key and a
// foreign file fail in the same way, so that message mentions both possibilities.
QString UnreadableFile(const QString& path, const DbError& e) {
    switch (e.kind()) {
        case DbError::Kind::NotADatabase:
        case DbError::Kind::NotOurDatabase:
            return QStringLiteral(
                       "Файл «%1» не открывается с паролем базы данных: это не база данных Velunor, "
                       "он повреждён или защищён другим паролем.")
                .arg(Shown(path));
        case DbError::Kind::Damaged:
            return QStringLiteral("Файл «%1» повреждён.").arg(Shown(path));
        default:
            return QStringLiteral("Не удалось прочитать файл «%1»: %2").arg(Shown(path), e.userMessage());
    }
}

}  // namespace

TDatabaseMaintenance::TDatabaseMaintenance(const QString& password) : m_password(password) {}

QString TDatabaseMaintenance::BackupFolder(const QString& database) {
    return QFileInfo(database).absolutePath() + QStringLiteral("/backup");
}

// The name holds nothing but the day. Compact takes an existing file of this name as a sign that
// it has already run today.
QString TDatabaseMaintenance::CompactionBackupName(const QString& database, const QDate& day) {
    return BackupFolder(database) + QLatin1Char('/') + day.toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral(".vdb");
}

// In WAL mode SQLite keeps its reader and writer locks in the -shm file, so looking at the
// database file alone would not be enough.
bool TDatabaseMaintenance::IsInUseElsewhere(const QString& database) {
    return LockedElsewhere(database) || LockedElsewhere(database + QStringLiteral("-shm"));
}

// Returns false only when the password appears to be the reason: the error is NotADatabase and the
// size is a whole multiple of 512 bytes, at least one. A 4096-byte file that does not decrypt
// gives false; a 1000-byte file gives true, as do errors of other kinds, because asking for
// another password would not help.
bool TDatabaseMaintenance::OpensWithPassword(const QString& path, const QString& password) {
    try {
        DbConnection connection;
        connection.open(path, password, DbConnection::OpenMode::Inspect);
        return true;
    } catch (const DbError& e) {
        if (e.kind() != DbError::Kind::NotADatabase)
            return true;
        // An encrypted database is whole pages; anything else is no database at all, which
        // no password would open.
        const qint64 size = QFileInfo(path).size();
        return size < 512 || size % 512 != 0;
    }
}

QString TDatabaseMaintenance::SchemaVersion(DbConnection& connection) {
    if (!connection.hasTable(QStringLiteral("META")))
        return QStringLiteral("1.1.4");
    DbStatement query =
        connection.prepare(QStringLiteral("SELECT PARAM_VALUE FROM META WHERE PARAM_NAME = 'DBVERSION' "
                                          "COLLATE NOCASE AND PARAM_VALUE IS NOT NULL"));
    QString version;
    while (query.next()) {
        QString v = query.text(0).trimmed();
        while (v.count('.') > 1 && v.endsWith(QLatin1String(".0")))
            v.chop(2);
        // Compared as version numbers, not as text, so 1.10 ranks above 1.9.
        if (version.isEmpty() || QVersionNumber::fromString(v) > QVersionNumber::fromString(version))
            version = v;
    }
    return version.isEmpty() ? QStringLiteral("1.1.4") : version;
}

// False means that the user wants to cancel. Without a callback the answer is true. Once the new
// file is in place, callers ignore the answer, since there is nothing left to cancel.
bool TDatabaseMaintenance::Report(double done) {
    return !m_progress || m_progress(done);
}

// Copies the database page by page into target, which must already exist. Both files use
// m_password, so the copy opens with the password of the source.
void TDatabaseMaintenance::CopyConsistent(const QString& source, const QString& target, bool inspectSource) {
    DbConnection from;
    if (inspectSource)
        from.open(source, m_password, DbConnection::OpenMode::Inspect);
    else
        OpenOwnDatabase(from, source, m_password);
    // One read transaction for the whole copy: writers of other copies go on, and the copy
    // shows the database as of this moment.
    Exec(from.handle(), "BEGIN");
    // BEGIN alone takes no snapshot in SQLite; the first read does. This query fixes the state
    // that will be copied, and it also fails early if the pages cannot be read.
    Exec(from.handle(), "SELECT count(*) FROM sqlite_master");

    sqlite3* to = nullptr;
    // SQLITE_OPEN_CREATE is left out on purpose of the call: the file made by TemporaryBeside,
    // with its owner-only mode, is to be filled and not a new one created.
    int rc = sqlite3_open_v2(QFile::encodeName(target).constData(), &to,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite usually hands back a handle even when opening fails, so the target must be closed on
    // that path too; closing a null handle does nothing.
    auto closeTarget = [&to] {
        sqlite3_close_v2(to);
        to = nullptr;
    };
    try {
        if (rc != SQLITE_OK)
            throw DbError(DbError::Kind::CannotOpen, rc, QString::fromUtf8(sqlite3_errstr(rc)));
        // The key and then the page size must be set before the first access to the pages of the
        // target. Without a password the target stays unkeyed.
        if (!m_password.isEmpty()) {
            const QByteArray key = m_password.toUtf8();
            if (sqlite3_key(to, key.constData(), int(key.size())) != SQLITE_OK)
                throw DbError(DbError::Kind::Engine, 0, QStringLiteral("cannot key the copy"));
            Exec(to, "PRAGMA cipher_page_size = 4096");
        }
        sqlite3_backup* backup = sqlite3_backup_init(to, "main", from.handle(), "main");
        if (!backup)
            throw DbError(DbError::Kind::Engine, sqlite3_errcode(to), QString::fromUtf8(sqlite3_errmsg(to)));
        bool cancelled = false;
        // A step returns SQLITE_OK while pages remain and SQLITE_DONE at the end. Any other code,
        // a busy database included, ends the loop and is treated as a failure below.
        do {
            rc = sqlite3_backup_step(backup, kPagesPerStep);
            // Page counts are valid only after a step. Copying takes up the first 0.8 of the
            // progress: with 10000 pages in total and 4000 left, 0.8 * 6000 / 10000 reports 0.48.
            const int total = sqlite3_backup_pagecount(backup);
            if (rc == SQLITE_OK && total > 0 &&
                !Report(0.8 * double(total - sqlite3_backup_remaining(backup)) / double(total)))
                cancelled = true;
        } while (rc == SQLITE_OK && !cancelled);
        // Releases the backup before either throw below, because it still uses both connections.
        // rc keeps the result of the last step.
        sqlite3_backup_finish(backup);
        if (cancelled)
            throw Failure(QStringLiteral("Отменено пользователем."));
        if (rc != SQLITE_DONE) {
            // A page of the source that cannot be read or decrypted is damage; the copy's own
            // failures (a full disk) are the engine's.
            const int primary = rc & 0xff;
            const bool damage =
                primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_ERROR;
            throw DbError(damage ? DbError::Kind::Damaged : DbError::Kind::Engine, rc,
                          QString::fromUtf8(sqlite3_errstr(rc)));
        }
        closeTarget();
    } catch (...) {
        closeTarget();
        // Called directly and not through Exec, so that a failing ROLLBACK cannot throw and
        // replace the exception being handled.
        sqlite3_exec(from.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    // Nothing was changed in the source; this merely ends the read transaction.
    sqlite3_exec(from.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

// Throws Failure unless the file opens with m_password, passes the structural check and has a
// known schema version. madeHere selects the quicker check of the two and also turns on the data
// rules further down.
void TDatabaseMaintenance::VerifyCopy(const QString& path, bool madeHere) {
    DbConnection copy;
    try {
        OpenOwnDatabase(copy, path, m_password);
    } catch (const DbError& e) {
        throw Failure(UnreadableFile(path, e));
    }
    // A copy made here from pages of a checked database needs the engine's structural check
    // of every page; a file brought from elsewhere gets the full check (indexes against their
    // tables too).
    const QStringList damage = madeHere ? copy.quickCheck() : copy.integrityCheck();
    // The message quotes three findings at most, so that a badly damaged file does not flood the
    // user.
    if (!damage.isEmpty())
        throw Failure(QStringLiteral("Копия не прошла проверку целостности: %1.")
                          .arg(damage.mid(0, 3).join(QStringLiteral("; "))));
    const QString version = SchemaVersion(copy);
    if (!TdmDataManager::IsKnownVersion(version))
        throw Failure(
            QStringLiteral("База данных имеет версию %1, которую эта программа не знает.").arg(version));
    // InvariantCheck runs only on a copy made here that has the current schema version. A file
    // being restored, or one of an older known version, is accepted without it.
    if (madeHere && version == TdmDataManager::kCurrentVersion) {
        const QStringList problems = InvariantCheck::Run(copy);
        if (!problems.isEmpty())
            throw Failure(QStringLiteral("Копия не прошла проверку согласованности данных: %1. Откройте базу "
                                         "данных программой (остатки счетов пересчитываются при открытии) и "
                                         "повторите.")
                              .arg(problems.mid(0, 3).join(QStringLiteral("; "))));
    }
}

TMaintenanceResult TDatabaseMaintenance::Backup(const QString& database, const QString& destination) {
    TMaintenanceResult result;
    const QString failed = QStringLiteral("Резервная копия не создана. ");
    QString building;
    try {
        // This test comes before anything is written: the final rename would otherwise replace the
        // live database, reached perhaps through a link.
        if (QFileInfo::exists(destination) && SameFile(database, destination))
            throw Failure(
                QStringLiteral("Копию нельзя записать в сам файл базы данных. Выберите другое имя."));
        if (QFileInfo(destination).isDir())
            throw Failure(QStringLiteral("«%1» — это папка. Выберите имя файла.").arg(Shown(destination)));
        if (QFileInfo::exists(destination) && IsInUseElsewhere(destination))
            throw Failure(kInUse.arg(Shown(destination)));
        building = TemporaryBeside(destination, QStringLiteral("backup"));
        try {
            CopyConsistent(database, building, true);
        } catch (const DbError& e) {
            throw Failure(UnreadableFile(database, e));
        }
        if (!Report(0.8))
            throw Failure(QStringLiteral("Отменено пользователем."));
        VerifyCopy(building, true);
        // A journal left beside an older file of that name must never be applied to the copy.
        RemoveJournals(destination);
        // The content must be on disk before the rename; otherwise a power failure could leave the
        // final name on an incomplete file.
        SyncPath(building, false);
        RenameInto(building, destination);
        building.clear();
        Report(1.0);
        result.ok = true;
        result.message =
            QStringLiteral("Резервная копия базы данных сохранена в файл «%1».").arg(Shown(destination));
    } catch (const Failure& f) {
        result.message = failed + f.text();
    } catch (const DbError& e) {
        result.message = failed + e.userMessage();
    }
    RemoveWithJournals(building);
    return result;
}

// Swaps in a checked copy of source and keeps the previous file in the backup folder. The source
// itself is only copied from. The database may be missing, in which case there is nothing to keep
// and keptCopy stays empty.
TMaintenanceResult TDatabaseMaintenance::Restore(const QString& database, const QString& source) {
    TMaintenanceResult result;
    const QString failed = QStringLiteral("База данных не восстановлена, текущий файл не изменён. ");
    QString building;
    try {
        if (!QFileInfo(source).isFile())
            throw Failure(QStringLiteral("Файл «%1» не найден.").arg(Shown(source)));
        if (QFileInfo::exists(database) && SameFile(database, source))
            throw Failure(QStringLiteral("Выбран сам файл базы данных. Выберите файл резервной копии."));
        if (IsInUseElsewhere(database))
            throw Failure(kInUse.arg(Shown(database)));
        building = TemporaryBeside(database, QStringLiteral("restore"));
        try {
            CopyConsistent(source, building, true);
        } catch (const DbError& e) {
            throw Failure(UnreadableFile(source, e));
        }
        VerifyCopy(building, false);
        if (!Report(0.9))
            throw Failure(QStringLiteral("Отменено пользователем."));
        // Asked again because copying and checking can take long, and another program may have
        // opened the database meanwhile.
        if (IsInUseElsewhere(database))
            throw Failure(kInUse.arg(Shown(database)));
        if (QFileInfo::exists(database)) {
            // Comes before the old file is kept, so that its latest rows are in the main file. If
            // it does not open with this password, its -wal is carried along below.
            Checkpoint(database, m_password);
            // A restore within the same second gets the next free name: a kept copy is never
            // replaced.
            const QString stem = BackupFolder(database) + QLatin1Char('/') +
                                 QFileInfo(database).completeBaseName() +
                                 TClock::now().toString(QStringLiteral("-yyyyMMdd-HHmmss")) +
                                 QStringLiteral("-before-restore");
            QString dated = stem + QStringLiteral(".vdb");
            // Tries "-2.vdb", "-3.vdb" and so on up to 999. If every name is taken,
            // KeepAsDatedCopy refuses, because it does not replace a file.
            for (int n = 2; QFileInfo::exists(dated) && n < 1000; ++n)
                dated = stem + QStringLiteral("-%1.vdb").arg(n);
            KeepAsDatedCopy(database, dated);
            // Rows still in the journal of the old file stay with its kept copy.
            const QString wal = database + QStringLiteral("-wal");
            // The size of a missing file is 0, so this runs only when rows remain in the -wal.
            // SQLite looks for the journal under the database name plus "-wal", hence the new name
            // built from dated.
            if (QFileInfo(wal).size() > 0)
                std::rename(QFile::encodeName(wal).constData(),
                            QFile::encodeName(dated + "-wal").constData());
            // Must follow the rename above, which saves the -wal from being deleted here.
            RemoveJournals(database);
            result.keptCopy = dated;
        }
        SyncPath(building, false);
        RenameInto(building, database);
        building.clear();
        Report(1.0);
        result.ok = true;
        result.message = QStringLiteral("База данных восстановлена из файла «%1».").arg(Shown(source));
        if (!result.keptCopy.isEmpty())
            result.message += QStringLiteral(" Прежний файл сохранён как «%1».").arg(Shown(result.keptCopy));
    } catch (const Failure& f) {
        result.message = failed + f.text();
    } catch (const DbError& e) {
        result.message = failed + e.userMessage();
    }
    RemoveWithJournals(building);
    return result;
}

// Writes the whole content into target, encrypted with key. sqlcipher_export recreates the tables
// and their rows in a fresh database, which allows a different key and leaves unused pages behind;
// that is why both ChangePassword and Compact build on it.
void TDatabaseMaintenance::ExportInto(const QString& database, const QString& target, const QString& key) {
    DbConnection from;
    try {
        OpenOwnDatabase(from, database, m_password);
    } catch (const DbError& e) {
        throw Failure(UnreadableFile(database, e));
    }
    // Brings the rows of the -wal into the main file, since Compact keeps just that file and the
    // callers delete the journals before the swap.
    from.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    Report(0.05);
    // The fresh file gets the page size of the database; the key is bound, never pasted.
    from.execute(QStringLiteral("PRAGMA cipher_default_page_size = 4096"));
    // Must follow the page size setting, which applies to databases attached afterwards. The
    // target is still empty, and SQLite treats a file of zero length as a new database.
    DbStatement attach = from.prepare(QStringLiteral("ATTACH DATABASE :FILE AS exported KEY :KEY"));
    attach.bindText(QStringLiteral("FILE"), target).bindText(QStringLiteral("KEY"), key).exec();
    try {
        // Under the write lock: no other copy changes the database while it is read.
        DbTransaction transaction(from);
        from.takeWriteLock();
        from.scalar(QStringLiteral("SELECT sqlcipher_export('exported')"));
        transaction.commit();
    } catch (...) {
        // By now unwinding has destroyed the transaction. The order matters, as SQLite does not
        // detach a database inside a transaction.
        from.execute(QStringLiteral("DETACH DATABASE exported"));
        throw;
    }
    from.execute(QStringLiteral("DETACH DATABASE exported"));
}

TMaintenanceResult TDatabaseMaintenance::ChangePassword(const QString& database, const QString& newPassword) {
    TMaintenanceResult result;
    const QString failed = QStringLiteral("Пароль базы данных не изменён, файл не изменён. ");
    QString building;
    try {
        // For SQLCipher an empty key in ATTACH means a plain file, so an empty password would
        // remove the encryption.
        if (newPassword.isEmpty())
            throw Failure(QStringLiteral("Новый пароль не может быть пустым."));
        if (newPassword == m_password)
            throw Failure(QStringLiteral("Новый пароль совпадает с прежним."));
        if (IsInUseElsewhere(database))
            throw Failure(kInUse.arg(Shown(database)));
        building = TemporaryBeside(database, QStringLiteral("rekey"));
        ExportInto(database, building, newPassword);
        if (!Report(0.6))
            throw Failure(QStringLiteral("Отменено пользователем."));
        // The export carries the new password, so it is checked through a temporary object that
        // holds it; this object would try the old one.
        TDatabaseMaintenance(newPassword).VerifyCopy(building, true);
        if (!Report(0.9))
            throw Failure(QStringLiteral("Отменено пользователем."));
        if (IsInUseElsewhere(database))
            throw Failure(kInUse.arg(Shown(database)));
        // The old journals belong to the old file and key, so they must be gone before the
        // re-keyed file takes the name.
        RemoveJournals(database);
        SyncPath(building, false);
        RenameInto(building, database);
        building.clear();
        Report(1.0);
        result.ok = true;
        result.message = QStringLiteral(
                             "Пароль базы данных «%1» изменён. Резервные копии, сделанные раньше, "
                             "открываются прежним паролем.")
                             .arg(Shown(database));
    } catch (const Failure& f) {
        result.message = failed + f.text();
    } catch (const DbError& e) {
        result.message = failed + e.userMessage();
    }
    RemoveWithJournals(building);
    return result;
}

TMaintenanceResult TDatabaseMaintenance::Compact(const QString& database) {
    TMaintenanceResult result;
    const QString failed = QStringLiteral("База данных не сжата, файл не изменён. ");
    QString building;
    try {
        const QString dated = CompactionBackupName(database, TClock::today());
        // Refuses before the costly export. Should the name appear later, KeepAsDatedCopy still
        // does not replace it.
        if (QFileInfo::exists(dated))
            throw Failure(
                QStringLiteral("Резервная копия за сегодня «%1» уже существует: сегодня база данных уже "
                               "сжималась. Перенесите эту копию в другую папку, если нужно сжать базу "
                               "ещё раз.")
                    .arg(Shown(dated)));
        if (IsInUseElsewhere(database))
            throw Failure(kInUse.arg(Shown(database)));
        building = TemporaryBeside(database, QStringLiteral("compact"));
        // Exports under the unchanged password; only the layout of the file is renewed.
        ExportInto(database, building, m_password);
        if (!Report(0.6))
            throw Failure(QStringLiteral("Отменено пользователем."));
        VerifyCopy(building, true);
        if (!Report(0.9))
            throw Failure(QStringLiteral("Отменено пользователем."));
        if (IsInUseElsewhere(database))
            throw Failure(kInUse.arg(Shown(database)));
        // Placed after the checks and before RenameInto: until that rename the database name still
        // leads to the old content, which must get its second name first.
        KeepAsDatedCopy(database, dated);
        result.keptCopy = dated;
        RemoveJournals(database);
        SyncPath(building, false);
        RenameInto(building, database);
        building.clear();
        Report(1.0);
        result.ok = true;
        result.message =
            QStringLiteral("База данных сжата. Прежний файл сохранён как «%1».").arg(Shown(dated));
    } catch (const Failure& f) {
        result.message = failed + f.text();
    } catch (const DbError& e) {
        result.message = failed + e.userMessage();
    }
    RemoveWithJournals(building);
    return result;
}
