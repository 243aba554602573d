#include "core/db/OwnDatabase.h"

#include "core/db/DbConnection.h"
#include "core/db/DbError.h"

#include <QStringList>

void OpenOwnDatabase(DbConnection& connection, const QString& path, const QString& password) {
    connection.open(path, password, DbConnection::OpenMode::Existing, [](DbConnection& c) {
        // A file of ours has META, or at least the accounts of a version that predates it.
        QStringList tables = c.tableNames();
        if (!tables.contains(QStringLiteral("META"), Qt::CaseInsensitive) &&
            !tables.contains(QStringLiteral("ACCOUNTS"), Qt::CaseInsensitive))
            throw DbError(DbError::Kind::NotOurDatabase, 0, QStringLiteral("no META and no ACCOUNTS table"));
    });
}
