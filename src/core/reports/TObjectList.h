#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class DbConnection;

// One entry of an object list file: the name shown to the user and the table (or view).
struct TExportObject {
    QString title;
    QString table;
    bool operator==(const TExportObject&) const = default;
};

// The object list files beside the program (data/meta/objects.dat): Windows-1251 text, one
// "display name=table name" per line. The name is what stands before the first "=" and the
// table what follows it, both as written (only the line end is dropped); a line without
// "=" or with an empty side is skipped, and a repeated display name keeps its first line.
namespace TObjectList {

// The file of the export and clearing lists under the program's folder.
QString ExportListPath(const QString& appPath);

// The entries in file order. Throws TDataExportError when the file cannot be read.
QList<TExportObject> Read(const QString& path);

// The tables and views of the open database, its own system tables left out.
QStringList DatabaseObjects(DbConnection& connection);

// The entries whose table the database has (compared without regard to case), with the
// table spelled as the database spells it, sorted by display name.
QList<TExportObject> Available(const QList<TExportObject>& entries, const QStringList& databaseObjects);

// The entry with the display name, or nothing (an empty table) when the list has none.
TExportObject Find(const QList<TExportObject>& entries, const QString& title);

}  // namespace TObjectList
