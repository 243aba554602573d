#pragma once

#include "core/support/Money.h"

#include <QLineEdit>

#include <optional>

// An editor for an exact amount. Without focus it shows the display form "1 234,50 руб."
// (grouped digits, two decimals, then the currency's short title when one is set); with
// focus it shows the plain number with all its decimals, and an amount of zero is emptied
// so that the user types a fresh number. Text that is not a number is refused and the
// previous amount comes back (textRefused says why).
class TMoneyEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TMoneyEdit(QWidget* parent = nullptr);

    std::optional<Money> value() const { return m_value; }
    void setValue(std::optional<Money> value);
    // The short title of the currency shown after the amount; empty for none.
    void setSuffix(const QString& suffix);
    QString suffix() const { return m_suffix; }
    // Decimals shown without focus (two for money and counts).
    void setDisplayDecimals(int decimals);
    // Whether a zero amount is emptied when the focus enters (on by default).
    void setEmptyZeroOnEntry(bool on) { m_emptyZeroOnEntry = on; }

    // The display form of an amount, as shown without focus.
    static QString DisplayText(std::optional<Money> value, const QString& suffix, int decimals = 2);

signals:
    // The user finished typing a different amount (nothing for an emptied editor).
    void valueEdited(std::optional<Money> value);
    // The typed text was no number, or a number an amount cannot hold; the previous
    // amount came back.
    void textRefused(Money::ParseError error);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void commitText();
    void showDisplayText();
    QString editText() const;

    std::optional<Money> m_value;
    QString m_suffix;
    int m_displayDecimals = 2;
    bool m_emptyZeroOnEntry = true;
    bool m_editing = false;
};
