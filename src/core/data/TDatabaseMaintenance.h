#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

// What a backup, a restore or a compaction did: its message tells the user what happened
// (in Russian: the success, or the failure with what to do about it).
struct TMaintenanceResult {
    bool ok = false;
    QString message;
    // The dated copy of the previous file that a restore or a compaction kept.
    QString keptCopy;
};

// Backup, restore and compaction of a database file. Each works on files that the caller's
// own data module has closed; other copies of the program may still have the file open.
//  - Backup copies the database page by page inside one read transaction, so the copy is
//    consistent while others write. The copy is built under a temporary name beside the
//    destination (owner-only), must open with the same password and pass the engine's
//    integrity check and the consistency check, and only then takes the chosen name.
//  - Restore copies the chosen file the same way into a temporary file beside the
//    database, checks it (password, a database of ours of a known version, integrity), keeps
//    the current file as a dated copy in the backup folder, and puts the checked copy in
//    place with one rename. A stale -wal/-shm never meets the restored file. Refused while
//    another copy of the program has the file open.
//  - Compaction rewrites the database into a fresh file through the engine's export, checks
//    it, keeps the previous file as backup/yyyymmdd.vdb (never replacing a file there) and
//    puts the fresh file in place with one rename. Refused while another copy has the file
//    open.
// A kill at any moment leaves the database file either as it was or wholly replaced.
class TDatabaseMaintenance {
public:
    // Called with the part done (0..1); returning false cancels the work.
    using Progress = std::function<bool(double done)>;

    explicit TDatabaseMaintenance(const QString& password);

    void SetProgress(Progress progress) { m_progress = std::move(progress); }

    TMaintenanceResult Backup(const QString& database, const QString& destination);
    TMaintenanceResult Restore(const QString& database, const QString& source);
    TMaintenanceResult Compact(const QString& database);
    // Re-encrypts the database with a new password: the file is written afresh under the new
    // key beside it, checked with the new password, and put in place with one rename (a
    // kill leaves the file under the old password or wholly under the new one). Refused
    // while another copy of the program has the file open.
    TMaintenanceResult ChangePassword(const QString& database, const QString& newPassword);

    // The folder "backup" beside the database file.
    static QString BackupFolder(const QString& database);
    // The dated backup a compaction keeps: backup/yyyymmdd.vdb.
    static QString CompactionBackupName(const QString& database, const QDate& day);
    // Whether a process other than this one holds a lock on the file or its -shm (another
    // copy of the program has it open).
    static bool IsInUseElsewhere(const QString& database);
    // Whether the file's pages decrypt with the password. A file that cannot be read for
    // another reason (missing, not whole pages, not a database of ours) answers true: opening
    // it reports that.
    static bool OpensWithPassword(const QString& path, const QString& password);
    // The schema version of an open file as opening would read it ("1.1.4" without META);
    // nothing is written.
    static QString SchemaVersion(class DbConnection& connection);

private:
    // Copies the database at source into the new file target (created empty), consistent
    // as of one moment, keeping its encryption and password.
    void CopyConsistent(const QString& source, const QString& target, bool inspectSource);
    // The checks a finished copy must pass; throws with the reason for the user. A copy made
    // here from the database (backup, compaction) gets the engine's check of every page and
    // the consistency check; a file from elsewhere (restore) the engine's full check.
    void VerifyCopy(const QString& path, bool madeHere);
    // Writes the database afresh into the new file target, encrypted with key.
    void ExportInto(const QString& database, const QString& target, const QString& key);
    bool Report(double done);

    QString m_password;
    Progress m_progress;
};
