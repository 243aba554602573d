#pragma once

#include "core/data/TDatabaseMaintenance.h"

#include <QDate>
#include <QString>
#include <QStringList>

// The automatic daily copies of a database: "<name>-auto-yyyymmdd.vdb" in the backup folder
// beside it, made by the same checked backup as the command's, at most one a day, the newest
// few kept.
namespace TAutoBackup {

QString FileName(const QString& database, const QDate& day);
// Whether the copy of that day is still to be made.
bool IsDue(const QString& database, const QDate& day);
// The automatic copies of the database, newest first.
QStringList List(const QString& database);
// Removes all but the newest keep automatic copies (keep < 1 counts as 1).
void Rotate(const QString& database, int keep);
// Makes the day's copy when it is due and keeps the newest keep copies. Nothing due: ok
// with an empty message.
TMaintenanceResult Run(const QString& database, const QString& password, int keep, const QDate& day);

}  // namespace TAutoBackup
