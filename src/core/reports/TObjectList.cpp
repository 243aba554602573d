/*
 * Reads a text file of titled tables and matches it against what the open database holds. Read
 * gives the file's entries and DatabaseObjects the names in the schema. Available joins the two
 * into the list that can be offered, and Find looks a title up in such a list. The functions share
 * no state, so the caller passes the result of one on to the next.
 */
#include "core/reports/TObjectList.h"

#include "core/db/DbConnection.h"
#include "core/reports/TDataExportError.h"
#include "core/support/Windows1251.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace TObjectList {

QString ExportListPath(const QString& appPath) {
    return QDir(appPath).filePath(QStringLiteral("data/meta/objects.dat"));
}

QList<TExportObject> Read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TDataExportError(QStringLiteral("Не удалось прочитать список объектов «%1»: %2.\n"
                                              "Переустановите программу или проверьте права на файл.")
                                   .arg(QDir::toNativeSeparators(path), file.errorString()));
    QList<TExportObject> entries;
    QSet<QString> titles;
    const QString text = Windows1251::Decode(file.readAll());
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // An index of -1 means no separator and 0 an empty title. For "A=" the size is 2 and eq is
        // 1, so the empty table side is caught by the second test.
        if (eq <= 0 || eq == line.size() - 1)
            continue;
        TExportObject entry{line.left(eq), line.mid(eq + 1)};
        if (titles.contains(entry.title))
            continue;
        titles.insert(entry.title);
        entries.append(entry);
    }
    return entries;
}

QStringList DatabaseObjects(DbConnection& connection) {
    QStringList names;
    // A bare underscore in LIKE matches one arbitrary character. Escaped, the pattern drops
    // sqlite_sequence but keeps a table named sqliteX.
    DbStatement s =
        connection.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'view') "
                                          "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
    while (s.next())
        names.append(s.text(0));
    return names;
}

QList<TExportObject> Available(const QList<TExportObject>& entries, const QStringList& databaseObjects) {
    // The key is the upper-cased name and the value the database's own spelling, so one lookup
    // both ignores case and yields the name to use.
    QHash<QString, QString> spelled;
    for (const QString& name : databaseObjects)
        spelled.insert(name.toUpper(), name);
    QList<TExportObject> available;
    for (const TExportObject& entry : entries) {
        const auto it = spelled.constFind(entry.table.toUpper());
        if (it != spelled.constEnd())
            available.append({entry.title, it.value()});
    }
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Titles that differ only in case compare as equal here, and the stable sort leaves them in
    // file order.
    std::stable_sort(available.begin(), available.end(), [&](const TExportObject& a, const TExportObject& b) {
        return collator.compare(a.title, b.title) < 0;
    });
    return available;
}

TExportObject Find(const QList<TExportObject>& entries, const QString& title) {
    for (const TExportObject& entry : entries)
        if (entry.title == title)
            return entry;
    return {};
}

}  // namespace TObjectList
