#pragma once

#include <QString>

class QWidget;
class TVariables;

// The two file pickers of database files and the creation of a new file, shared by the
// database selection dialog and the session commands of the main window.
namespace TDatabaseFiles {

inline const QString kOpenCaption = QStringLiteral("База данных");
inline const QString kNewCaption = QStringLiteral("Новая база данных");
inline const QString kFilter = QStringLiteral("База данных Velunor (*.vdb);;Все файлы (*)");
inline const QString kSuffix = QStringLiteral("vdb");

// An existing file, or empty when cancelled.
QString ChooseExisting(TVariables& variables, QWidget* parent = nullptr);
// The name of a new file (".vdb" added when no extension was typed), or empty when
// cancelled. Starts in the folder of the database in use when it can be written to,
// otherwise in the user's documents (or home folder).
QString ChooseNew(TVariables& variables, QWidget* parent = nullptr);
// The folder ChooseNew starts in.
QString NewFileFolder(const TVariables& variables);

// Creates a database file with the creation script and the default categories, encrypted
// with the session's database password. A failure has been shown to the user when this
// returns false.
bool Create(TVariables& variables, const QString& path);

// The user's data folder, where the sample household is made.
QString SampleFolder();
// Creates the sample household at path: a new database filled with a year of made-up
// history up to today. A failure has been shown to the user when this returns false.
bool CreateSample(TVariables& variables, const QString& path);

}  // namespace TDatabaseFiles
