/*
 * Makes one dated copy of a database per day and deletes the oldest ones. The files are the only
 * record: IsDue looks for the day's file name, and List recognises copies by a pattern on the same
 * Prefix, so FileName and that pattern must change together. Run rotates only after a successful
 * backup, so a failed one costs no older copy.
 */
#include "core/data/TAutoBackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace TAutoBackup {

namespace {

QString Prefix(const QString& database) {
    return QFileInfo(database).completeBaseName() + QStringLiteral("-auto-");
}

}  // namespace

QString FileName(const QString& database, const QDate& day) {
    return TDatabaseMaintenance::BackupFolder(database) + QLatin1Char('/') + Prefix(database) +
           day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".vdb");
}

bool IsDue(const QString& database, const QDate& day) {
    return !QFileInfo::exists(FileName(database, day));
}

QStringList List(const QString& database) {
    const QDir folder(TDatabaseMaintenance::BackupFolder(database));
    // Escaping keeps characters such as "." or "(" in the database name literal. The anchors and
    // the eight digits leave out files such as "home-auto-old.vdb", which Rotate therefore does
    // not delete.
    const QRegularExpression dated(QStringLiteral("^") + QRegularExpression::escape(Prefix(database)) +
                                   QStringLiteral("\\d{8}\\.vdb$"));
    // With yyyyMMdd, order by name is order by date; prepending then puts the newest first.
    QStringList names = folder.entryList(QDir::Files, QDir::Name);
    QStringList copies;
    for (const QString& name : names)
        if (dated.match(name).hasMatch())
            copies.prepend(folder.filePath(name));
    return copies;
}

void Rotate(const QString& database, int keep) {
    const QStringList copies = List(database);
    // Index 0 is the newest copy. With keep 3 and five copies, indexes 3 and 4 are removed.
    for (qsizetype i = qMax(keep, 1); i < copies.size(); ++i)
        QFile::remove(copies.at(i));
}

TMaintenanceResult Run(const QString& database, const QString& password, int keep, const QDate& day) {
    if (!IsDue(database, day))
        return {true, QString(), QString()};
    const QString folder = TDatabaseMaintenance::BackupFolder(database);
    if (!QDir().mkpath(folder))
        return {
            false,
            QStringLiteral("Не удалось создать папку резервных копий «%1». Проверьте права на запись в папку "
                           "базы данных или выключите автоматическое копирование в настройках.")
                .arg(QDir::toNativeSeparators(folder)),
            QString()};
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    TDatabaseMaintenance maintenance(password);
    TMaintenanceResult result = maintenance.Backup(database, FileName(database, day));
    if (result.ok)
        Rotate(database, keep);
    return result;
}

}  // namespace TAutoBackup
