#pragma once

#include <QString>

class QWidget;
struct TMaintenanceResult;

// The file commands of the "Сервис" menu on the open database: backup, restore (for
// administrators) and compaction. Each closes the data module, works on the file with a
// progress window that can cancel it, reopens the database (an older copy is upgraded on
// opening) and tells the user what happened.
namespace DatabaseCommands {

void BackupDatabase(QWidget* owner);
void RestoreDatabase(QWidget* owner);
void CompactDatabase(QWidget* owner);
// Encrypts the database file with a new password (administrators): asks for the current
// password and the new one twice; the session then opens the file with the new one.
void ChangeDatabasePassword(QWidget* owner);
// Restores the database from the given file (the restore dialog's choice).
void RestoreDatabaseFrom(QWidget* owner, const QString& source);

}  // namespace DatabaseCommands
