#pragma once

#include "core/data/TFirstGenerationSource.h"
#include "core/db/DbConnection.h"

// A first-generation file kept in this program's engine: the old tables under their old names.
class TSqliteFirstGenerationSource : public TFirstGenerationSource {
public:
    // An empty password reads a plain file. Throws TImportError when it cannot be read.
    TSqliteFirstGenerationSource(const QString& path, const QString& password);

    QStringList Tables() override;
    QStringList Columns(const QString& table) override;
    QList<TOldRow> ReadTable(const QString& table) override;

private:
    QString Spelled(const QString& table);

    DbConnection m_connection;
};
