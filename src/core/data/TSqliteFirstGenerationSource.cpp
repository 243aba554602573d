/*
 * Reads the old tables of a first-generation file through this program's own engine, without
 * changing the file. Open picks this reader or the Access one by the file itself. Each table
 * request goes through Spelled, which finds the name as the file writes it, and then through
 * Quoted before it enters the SQL text. Failures to open the file or find a table surface as
 * TImportError with a message for the user.
 */
#include "core/data/TSqliteFirstGenerationSource.h"

#include "core/data/TMdbFirstGenerationSource.h"
#include "core/db/DbError.h"

#include <QDir>
#include <QFile>

namespace {

// An unencrypted SQLite file starts with these 16 bytes, the closing zero included, hence the
// explicit length. A file that cannot be opened counts as not plain.
bool IsPlainFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3\0", 16);
}

QString Quoted(const QString& identifier) {
    QString q = identifier;
    // A quote inside a name is doubled, as SQL wants: a"b becomes "a""b".
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

}  // namespace

std::unique_ptr<TFirstGenerationSource> TFirstGenerationSource::Open(const QString& path,
                                                                     const QString& password) {
    if (TMdbFirstGenerationSource::IsAccessFile(path))
        return std::make_unique<TMdbFirstGenerationSource>(path);
    return std::make_unique<TSqliteFirstGenerationSource>(path, password);
}

TSqliteFirstGenerationSource::TSqliteFirstGenerationSource(const QString& path, const QString& password) {
    try {
        // Inspect: nothing is switched or written in the old file.
        m_connection.open(path, IsPlainFile(path) ? QString() : password, DbConnection::OpenMode::Inspect);
    } catch (const DbError& e) {
        const QString shown = QDir::toNativeSeparators(path);
        if (e.kind() == DbError::Kind::NotADatabase)
            throw TImportError(
                QStringLiteral("Файл «%1» не удалось прочитать: это не файл Velunor Lite 1.0, он "
                               "поврежден или защищен другим паролем. Выберите файл базы данных "
                               "Velunor Lite 1.0 (.mdb).")
                    .arg(shown));
        throw TImportError(QStringLiteral("Файл «%1» не удалось открыть: %2").arg(shown, e.userMessage()));
    }
}

QStringList TSqliteFirstGenerationSource::Tables() {
    QStringList names;
    for (const QString& name : m_connection.tableNames())
        if (!name.startsWith(QStringLiteral("sqlite_"), Qt::CaseInsensitive))
            names.append(name);
    return names;
}

// Compares without regard to case, so a caller may ask for any spelling; the first match wins.
QString TSqliteFirstGenerationSource::Spelled(const QString& table) {
    for (const QString& name : Tables())
        if (name.compare(table, Qt::CaseInsensitive) == 0)
            return name;
    throw TImportError(
        QStringLiteral("В файле «%1» нет таблицы %2: это не файл Velunor Lite 1.0 или он поврежден.")
            .arg(QDir::toNativeSeparators(m_connection.path()), table));
}

QStringList TSqliteFirstGenerationSource::Columns(const QString& table) {
    DbStatement s = m_connection.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(Quoted(Spelled(table))));
    QStringList columns;
    while (s.next())
        columns.append(s.text(1));
    return columns;
}

QList<TOldRow> TSqliteFirstGenerationSource::ReadTable(const QString& table) {
    DbStatement s = m_connection.prepare(QStringLiteral("SELECT * FROM %1").arg(Quoted(Spelled(table))));
    QStringList names;
    // Lower-cased keys let callers look up a field however the old file spells it.
    for (int c = 0; c < s.columnCount(); ++c)
        names.append(s.columnName(c).toLower());
    QList<TOldRow> rows;
    while (s.next()) {
        TOldRow row;
        // A null stays an invalid QVariant, apart from an empty text; every other value is passed
        // on as text.
        for (int c = 0; c < names.size(); ++c)
            row.insert(names[c], s.isNull(c) ? QVariant() : QVariant(s.text(c)));
        rows.append(row);
    }
    return rows;
}
