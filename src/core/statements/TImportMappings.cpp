/*
 * Keeps CSV column mappings in the table IMPORT_MAPPINGS, each with a title, a header key and a
 * definition text. Save and ForHeader build the key with the same function, which is how a later
 * file is recognised; the name found can then be given to Load. Load and Save compare titles in
 * the program, without regard to case.
 */
#include "core/statements/TImportMappings.h"

#include "core/data/TOperationRefused.h"
#include "core/db/DbConnection.h"

namespace TImportMappings {

namespace {

// The header as one text: fields trimmed, joined by a character no header holds.
QString HeaderKey(const QStringList& header) {
    QStringList fields;
    for (const QString& f : header)
        fields.append(f.trimmed());
    // Order and case of the cells are part of the key. A change to how it is built would leave the
    // saved HEADER values without a match.
    return fields.join(QChar(0x1F));
}

}  // namespace

QStringList Names(DbConnection& db) {
    QStringList names;
    DbStatement q = db.prepare(QStringLiteral("SELECT TITLE FROM IMPORT_MAPPINGS ORDER BY TITLE"));
    while (q.next())
        names.append(q.text(0));
    return names;
}

// Returns nothing both for an unknown name and for a stored definition that FromText rejects.
std::optional<TCsvMapping> Load(DbConnection& db, const QString& name) {
    DbStatement q = db.prepare(QStringLiteral("SELECT TITLE, DEFINITION FROM IMPORT_MAPPINGS"));
    while (q.next())
        if (q.text(0).compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return TCsvMapping::FromText(q.text(1));
    return std::nullopt;
}

QString ForHeader(DbConnection& db, const QStringList& header) {
    // An empty list would give an empty key, so it is answered without a search.
    if (header.isEmpty())
        return QString();
    DbStatement q = db.prepare(
        QStringLiteral("SELECT TITLE FROM IMPORT_MAPPINGS WHERE HEADER = :H ORDER BY ID DESC LIMIT 1"));
    q.bindText(QStringLiteral("H"), HeaderKey(header));
    const QString name = q.next() ? q.text(0) : QString();
    q.reset();
    return name;
}

void Save(DbConnection& db, const QString& name, const QStringList& header, const TCsvMapping& mapping) {
    const QString title = name.trimmed();
    if (title.isEmpty())
        throw TOperationRefused(QStringLiteral("Укажите название настройки столбцов."));
    if (title.size() > 100)
        throw TOperationRefused(QStringLiteral("Название настройки длиннее 100 знаков: сократите его."));
    const QString problem = mapping.Problem();
    if (!problem.isEmpty())
        throw TOperationRefused(problem);
    // The deletes and the insert are committed together, so a failed insert is never committed as
    // a bare removal of the old mapping.
    DbTransaction transaction(db);
    // The engine compares only Latin letters without regard to case: the names are compared here.
    for (const QString& old : Names(db)) {
        if (old.compare(title, Qt::CaseInsensitive) != 0)
            continue;
        // Deletes by the stored spelling, because the SQL comparison is exact: saving «Банк»
        // replaces «банк». The loop goes on after a hit to remove every spelling of the title.
        DbStatement drop = db.prepare(QStringLiteral("DELETE FROM IMPORT_MAPPINGS WHERE TITLE = :T"));
        drop.bindText(QStringLiteral("T"), old);
        drop.exec();
    }
    DbStatement insert = db.prepare(
        QStringLiteral("INSERT INTO IMPORT_MAPPINGS (TITLE, HEADER, DEFINITION) VALUES (:T, :H, :D)"));
    insert.bindText(QStringLiteral("T"), title);
    // Without a header the first record is data and must not identify a file. NULL is never equal
    // to :H, so ForHeader does not offer such a mapping.
    if (mapping.HasHeader)
        insert.bindText(QStringLiteral("H"), HeaderKey(header));
    else
        insert.bindNull(QStringLiteral("H"));
    insert.bindText(QStringLiteral("D"), mapping.ToText());
    insert.exec();
    transaction.commit();
}

}  // namespace TImportMappings
