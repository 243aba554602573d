#include "core/reports/TDefinitionIndex.h"

#include "core/support/Windows1251.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace TDefinitionIndex {

QHash<QString, QString> ReadValues(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Не удалось прочитать файл описания «%1»: %2. Проверьте права "
                           "на файл или переустановите программу.")
                .arg(QDir::toNativeSeparators(path), file.errorString())
                .toStdString());
    QHash<QString, QString> values;
    const QString text = Windows1251::Decode(file.readAll());
    for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        values.insert(line.left(eq).trimmed().toUpper(), line.mid(eq + 1).trimmed());
    }
    return values;
}

QList<Entry> Read(const QString& folder, const QString& pattern) {
    QList<Entry> entries;
    const QDir dir(folder);
    if (!dir.exists())
        return entries;
    const QStringList files = dir.entryList({pattern}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        const QHash<QString, QString> values = ReadValues(dir.filePath(name));
        entries.append({values.value(QStringLiteral("TITLE")), name, values.value(QStringLiteral("GROUP"))});
    }
    return entries;
}

}  // namespace TDefinitionIndex
