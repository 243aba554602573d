#pragma once

#include <QString>
#include <QStringList>

class DbConnection;

// Script files: a statement is the run of lines before a line holding only "/"; blank
// lines are dropped; text after the last "/" line is not executed.
namespace SqlScript {

QStringList Split(const QString& script);
// Runs each statement on its own; the first failing statement stops the script and its
// error propagates.
void Run(DbConnection& connection, const QString& script);
// Reads a UTF-8 script file; throws DbError when it cannot be read.
QString ReadFile(const QString& path);

}  // namespace SqlScript
