/*
 * Keeps an optional amount beside the text and switches the text between two forms as the focus
 * comes and goes. Entering puts the plain number in; Enter or leaving sends the text through
 * commitText, which parses it, updates the amount and emits valueEdited. Setting the value from
 * code changes the text without that signal.
 */
#include "gui/widgets/TMoneyEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLocale>
#include <QRegularExpressionValidator>

TMoneyEdit::TMoneyEdit(QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Digits, separators, blanks and a leading minus; the final check is Money::parse.
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^[-\\x{2212}]?[0-9 \\x{00A0}.,]*$")), this));
    connect(this, &QLineEdit::returnPressed, this, &TMoneyEdit::commitText);
    showDisplayText();
}

QString TMoneyEdit::DisplayText(std::optional<Money> value, const QString& suffix, int decimals) {
    if (!value)
        return QString();
    QString text = value->format(QLocale(), decimals);
    if (!suffix.isEmpty())
        text += QLatin1Char(' ') + suffix;
    return text;
}

void TMoneyEdit::setValue(std::optional<Money> value) {
    m_value = value;
    if (m_editing)
        setText(editText());
    else
        showDisplayText();
}

void TMoneyEdit::setSuffix(const QString& suffix) {
    m_suffix = suffix;
    if (!m_editing)
        showDisplayText();
}

void TMoneyEdit::setDisplayDecimals(int decimals) {
    m_displayDecimals = decimals;
    if (!m_editing)
        showDisplayText();
}

QString TMoneyEdit::editText() const {
    if (!m_value || (m_emptyZeroOnEntry && m_value->isZero()))
        return QString();
    // All significant decimals, at least two, with the locale's decimal separator.
    QString plain = m_value->toString(4);
    // Cuts trailing zeros down to two decimals: "12.5000" becomes "12.50", where the point and
    // what follows take 3 characters, while "12.3450" stops at "12.345".
    while (plain.endsWith('0') && plain.indexOf('.') >= 0 && plain.size() - plain.indexOf('.') > 3)
        plain.chop(1);
    return plain.replace('.', QLocale().decimalPoint());
}

void TMoneyEdit::showDisplayText() {
    QLineEdit::setText(DisplayText(m_value, m_suffix, m_displayDecimals));
}

void TMoneyEdit::focusInEvent(QFocusEvent* event) {
    // A read-only editor keeps the display form, and m_editing stays false so that leaving it
    // commits nothing.
    if (!isReadOnly()) {
        m_editing = true;
        setText(editText());
        if (event->reason() != Qt::MouseFocusReason)
            selectAll();
    }
    QLineEdit::focusInEvent(event);
}

void TMoneyEdit::focusOutEvent(QFocusEvent* event) {
    if (m_editing) {
        // The typed text must be read before showDisplayText overwrites it.
        commitText();
        m_editing = false;
        showDisplayText();
    }
    QLineEdit::focusOutEvent(event);
}

void TMoneyEdit::commitText() {
    if (isReadOnly())
        return;
    const QString typed = text().trimmed();
    std::optional<Money> newValue;
    if (!typed.isEmpty()) {
        Money::ParseError error;
        newValue = Money::parse(typed, error);
        if (!newValue) {
            QApplication::beep();
            setText(editText());
            emit textRefused(error);
            return;
        }
    } else if (m_value && m_value->isZero() && m_emptyZeroOnEntry) {
        // The zero was hidden on entry, so leaving without typing must not turn it into no amount.
        newValue = m_value;  // an emptied zero stays zero
    }
    // Enter followed by leaving the field commits twice; the second finds the same amount and
    // stays silent.
    if (newValue == m_value)
        return;
    m_value = newValue;
    emit valueEdited(m_value);
}
