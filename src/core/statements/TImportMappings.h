#pragma once

#include "core/statements/TCsvMapping.h"

#include <QStringList>

#include <optional>

class DbConnection;

// The column mappings of CSV statements, saved under a name in the database with the
// header of the file they were made for, so that the next file with that header gets its
// mapping without asking.
namespace TImportMappings {

QStringList Names(DbConnection& db);
std::optional<TCsvMapping> Load(DbConnection& db, const QString& name);
// The name of the mapping saved for this header (the newest when several were); empty
// when there is none.
QString ForHeader(DbConnection& db, const QStringList& header);
// Saves (or replaces) the mapping under the name. Throws TOperationRefused for an empty
// or too long name, or a mapping that cannot read a file.
void Save(DbConnection& db, const QString& name, const QStringList& header, const TCsvMapping& mapping);

}  // namespace TImportMappings
