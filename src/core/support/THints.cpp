/*
 * Reads the tips file into a list and keeps track of the tip being shown. Load fetches the bytes
 * and hands them to Parse, which either returns all the tips or throws at the first bad one.
 * THintCursor then works on its own copy of the list, holding a position for stepping and a number
 * for lookup.
 */
#include "core/support/THints.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>

namespace {

int NumberAttribute(const QDomElement& element, const QString& name, int index, const QString& sourceName) {
    bool ok = false;
    // A missing attribute reads as an empty string, and spaces around the number are allowed: " 12
    // " gives 12.
    const int value = element.attribute(name).trimmed().toInt(&ok);
    if (!element.hasAttribute(name) || !ok)
        throw THintsError(QStringLiteral("В файле советов «%1» у совета №%2 нет числового атрибута %3. "
                                         "Исправьте файл или установите программу заново.")
                              .arg(sourceName)
                              .arg(index + 1)
                              .arg(name));
    return value;
}

}  // namespace

QList<THint> THintFile::Load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw THintsError(QStringLiteral("Не найден файл советов «%1» (%2). Установите программу заново; "
                                         "пока советы показываться не будут.")
                              .arg(QDir::toNativeSeparators(path), file.errorString()));
    return Parse(file.readAll(), QDir::toNativeSeparators(path));
}

QList<THint> THintFile::Parse(const QByteArray& xml, const QString& sourceName) {
    QDomDocument document;
    QString error;
    int line = 0;
    if (!document.setContent(xml, &error, &line))
        throw THintsError(QStringLiteral("Файл советов «%1» повреждён (строка %2: %3). Установите программу "
                                         "заново; пока советы показываться не будут.")
                              .arg(sourceName)
                              .arg(line)
                              .arg(error));
    QList<THint> hints;
    int index = 0;
    // Comments and loose text between the elements are skipped and not counted. The index starts
    // at 0 and the error message adds 1, so a fault in the first tip is reported as number 1.
    for (QDomElement e = document.documentElement().firstChildElement(); !e.isNull();
         e = e.nextSiblingElement(), ++index) {
        THint hint;
        hint.id = NumberAttribute(e, QStringLiteral("id"), index, sourceName);
        hint.hcid = NumberAttribute(e, QStringLiteral("hcid"), index, sourceName);
        // Line breaks and indentation inside the element collapse to single spaces.
        hint.text = e.text().simplified();
        hints.append(hint);
    }
    return hints;
}

std::optional<THint> THintCursor::Show(int id) {
    if (id > 0)
        m_currentId = id;
    for (int i = 0; i < m_hints.size(); ++i) {
        // If several tips share a number, the first in the list is shown.
        if (m_hints[i].id == m_currentId) {
            m_position = i;
            return m_hints[i];
        }
    }
    m_position = 0;
    return std::nullopt;
}

std::optional<THint> THintCursor::Next() {
    if (m_hints.isEmpty())
        return std::nullopt;
    // With three tips the positions run 0, 1, 2 and then 0 again.
    return MoveTo(m_position < m_hints.size() - 1 ? m_position + 1 : 0);
}

std::optional<THint> THintCursor::Previous() {
    if (m_hints.isEmpty())
        return std::nullopt;
    // With three tips, stepping back from position 0 leads to 2.
    return MoveTo(m_position > 0 ? m_position - 1 : int(m_hints.size()) - 1);
}

// The position must lie within the list; both callers return early on an empty one. The number is
// updated along with the position, so a later Show(0) looks up the tip reached here.
std::optional<THint> THintCursor::MoveTo(int position) {
    m_position = position;
    m_currentId = m_hints[position].id;
    return m_hints[position];
}
