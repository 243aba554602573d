/*
 * Wraps QDateEdit, which has no empty state, by letting its minimum date mean a null date. m_last
 * holds the last value reported or set, so dateEdited is emitted only when the nullable value
 * really differs.
 */
#include "TDateEdit.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {
// The smallest date stands for "no date" and is shown as a blank.
const QDate kNoDate(1900, 1, 1);
}  // namespace

TDateEdit::TDateEdit(QWidget* parent) : QDateEdit(parent) {
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    setMinimumDate(kNoDate);
    setSpecialValueText(QStringLiteral(" "));
    setNullableDate(QDate());
    connect(this, &QDateEdit::dateChanged, this, [this](QDate) {
        QDate now = nullableDate();
        if (now != m_last) {
            m_last = now;
            emit dateEdited(now);
        }
    });
}

QDate TDateEdit::nullableDate() const {
    return date() == kNoDate ? QDate() : date();
}

void TDateEdit::setNullableDate(QDate value) {
    m_last = value.isValid() ? value : QDate();
    // Signals are blocked so that setting the date from code is not reported as an edit; m_last is
    // therefore updated by hand above.
    QSignalBlocker block(this);
    setDate(value.isValid() ? value : kNoDate);
}

void TDateEdit::keyPressEvent(QKeyEvent* event) {
    if (!isReadOnly() && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
        lineEdit()->selectedText() == lineEdit()->text()) {
        // Signals stay on here, so emptying by key reports a null date.
        setDate(kNoDate);
        return;
    }
    QDateEdit::keyPressEvent(event);
}
