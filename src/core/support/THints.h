#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

// One piece of advice of the tips file: its number, the help topic that explains it, and
// its text.
struct THint {
    int id = 0;
    int hcid = 0;
    QString text;
};

// The file is missing or not a tips file; what() (UTF-8) says which and what to do.
class THintsError : public std::runtime_error {
public:
    explicit THintsError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The tips file (hints.xml): the root element holds one element per tip in display order,
// each with the attributes id and hcid and the tip's text. Element names are not examined.
class THintFile {
public:
    // Reads and checks the whole file: a missing file, bad XML, a tip without a numeric id
    // or hcid raises THintsError.
    static QList<THint> Load(const QString& path);
    static QList<THint> Parse(const QByteArray& xml, const QString& sourceName);
};

// Which tip the tips window shows: the current tip number (1 at start) and the position of
// the shown tip among the tips. Moving past either end wraps round.
class THintCursor {
public:
    explicit THintCursor(QList<THint> hints = {}) : m_hints(std::move(hints)) {}

    // The tip text shown when there is nothing to show.
    static QString NothingToAdvise() { return QStringLiteral("Нечего посоветовать..."); }

    // Shows the tip numbered id (0 keeps the current number). No such tip: nothing, and the
    // position goes back to the first tip.
    std::optional<THint> Show(int id);
    std::optional<THint> Next();
    std::optional<THint> Previous();

    int CurrentId() const { return m_currentId; }
    int Position() const { return m_position; }
    const QList<THint>& Hints() const { return m_hints; }

private:
    std::optional<THint> MoveTo(int position);

    QList<THint> m_hints;
    int m_currentId = 1;
    int m_position = 0;
};
