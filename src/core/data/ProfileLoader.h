#pragma once

#include <QString>

class DbConnection;

// Loads a category profile (an XML tree of categories in the sections "incomings",
// "outcomings" and "special") under the built-in root groups, in one transaction.
namespace ProfileLoader {

// Returns false, changing nothing, when the file cannot be read or parsed, or has no root
// element or no sections. Throws DbError when the database refuses a row or a root group
// of a section is missing.
bool Load(DbConnection& connection, const QString& filePath);

}  // namespace ProfileLoader
