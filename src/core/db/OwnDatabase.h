#pragma once

class DbConnection;
class QString;

// Opens an existing database file of this program: one with the META table, or at least the
// accounts of a version that predates it. Any other file is refused with a DbError of kind
// NotOurDatabase.
void OpenOwnDatabase(DbConnection& connection, const QString& path, const QString& password);
