/*
 * Reads definition files made of NAME=VALUE lines. ReadValues turns one file into a hash, and Read
 * goes through the matching files of a folder in name order, taking the title and group of each.
 * Names are stored in upper case, so lookups must use upper case too. A missing folder gives an
 * empty list, but a file that can't be opened throws and ends the whole Read.
 */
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
    QByteArray bytes = file.readAll();
    // Definitions saved by today's editors start with the UTF-8 mark; the others are
    // Windows-1251 as always.
    static const QByteArray kUtf8Mark("\xEF\xBB\xBF");
    const QString text = bytes.startsWith(kUtf8Mark) ? QString::fromUtf8(bytes.mid(kUtf8Mark.size()))
                                                     : Windows1251::Decode(bytes);
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // The first sign splits the line, so A=B=C gives the value B=C. Lines without one, or
        // starting with it, are skipped.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        // Blanks belong to the name or the value: "TITLE = X" names no title.
        const QString name = line.left(eq).toUpper();
        // When a name is repeated, its first line wins.
        if (!values.contains(name))
            values.insert(name, line.mid(eq + 1));
    }
    return values;
}

bool IsSet(const QString& flagValue) {
    return flagValue.toUpper() == QLatin1String("YES");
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
