#pragma once

#include <QHash>
#include <QList>
#include <QString>

// The definition files beside the program (reports/*.rep, graphs/*.gr): Windows-1251 text
// (UTF-8 when the file starts with the UTF-8 mark) of NAME=VALUE lines. The first '='
// splits name and value, nothing is trimmed (a blank is part of the name or the value);
// a name is matched without regard to case and its first line counts; a line without
// '=' is skipped. A flag is set when its value, upper-cased, is "YES".
namespace TDefinitionIndex {

// The values of one definition file. Throws std::runtime_error (with a message for the
// user) when the file exists but cannot be read.
QHash<QString, QString> ReadValues(const QString& path);
bool IsSet(const QString& flagValue);

struct Entry {
    QString title;     // TITLE
    QString fileName;  // the file's name without its folder
    QString group;     // GROUP, as written ("ACCOUNTS", "INCOMINGS", "OUTCOMINGS", or anything else)
};

// Every ordinary file of the folder matching the pattern ("*.rep"), ordered by file name.
// A missing folder, or one without such files, gives an empty list.
QList<Entry> Read(const QString& folder, const QString& pattern);

}  // namespace TDefinitionIndex
