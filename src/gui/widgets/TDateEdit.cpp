/*
 * Lets a date be typed as one text and lets the editor be empty, which QDateEdit itself does not
 * offer. keyPressEvent() collects digits and separators in m_typed, and finishTyping() parses them
 * and sets the date; a click or the loss of focus ends typing in the same way. Emptiness is the
 * sentinel kNoDate inside and a null date outside. Changes by the user reach dateEdited through
 * dateChanged, while setNullableDate() is silent.
 */
#include "gui/widgets/TDateEdit.h"

#include "core/app/TVariables.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>

namespace {
// The smallest date stands for "no date" and is shown as a blank.
const QDate kNoDate(1900, 1, 1);

bool IsSeparator(const QString& text) {
    return text == QLatin1String(".") || text == QLatin1String(",") || text == QLatin1String("/") ||
           text == QLatin1String("-");
}
}  // namespace

TDateEdit::TDateEdit(QWidget* parent) : QDateEdit(parent) {
    setCalendarPopup(true);
    // The calendar speaks Russian whatever the locale, weeks from Monday.
    auto* calendar = new QCalendarWidget(this);
    calendar->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setGridVisible(true);
    setCalendarWidget(calendar);
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // Qt shows the special text while the date equals the minimum, and only if that text is not
    // empty. So the sentinel has to be the minimum, and the blank is one space.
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

// With signals blocked the dateChanged handler does not run, so m_last is updated here. Left at
// its old value, it would hide a later edit back to that date.
void TDateEdit::setNullableDate(QDate value) {
    m_typing = false;
    m_last = value.isValid() ? value : QDate();
    QSignalBlocker block(this);
    setDate(value.isValid() ? value : kNoDate);
}

namespace {

QDate WorkDateOrToday() {
    const QDate workDate = Variables ? Variables->Session().WorkDate() : QDate();
    return workDate.isValid() ? workDate : QDate::currentDate();
}

}  // namespace

// Eight digits are day, month and year; otherwise dots split the parts, and one may trail. With
// base 05.03.2026, "7." gives 07.03.2026 and "7.4" gives 07.04.2026. "0704" matches neither
// pattern and "31.02" is no date, so both give null.
QDate TDateEdit::ParseTyped(const QString& text, QDate base) {
    static const QRegularExpression separated(
        QStringLiteral("^(\\d{1,2})(?:\\.(\\d{1,2})(?:\\.(\\d{2}|\\d{4}))?)?\\.?$"));
    static const QRegularExpression packed(QStringLiteral("^(\\d{2})(\\d{2})(\\d{4})$"));
    QRegularExpressionMatch m = packed.match(text);
    if (!m.hasMatch())
        m = separated.match(text);
    if (!m.hasMatch())
        return QDate();
    // Without this, "10" typed into an empty editor would become 10.01.1900.
    if (!base.isValid() || base == kNoDate)
        base = WorkDateOrToday();
    const int day = m.captured(1).toInt();
    const int month = m.captured(2).isEmpty() ? base.month() : m.captured(2).toInt();
    int year = base.year();
    if (const QString y = m.captured(3); !y.isEmpty())
        year = y.size() == 2 ? 2000 + y.toInt() : y.toInt();
    const QDate date(year, month, day);
    // The sentinel date itself is refused too, since it would read as empty.
    return date.isValid() && date > kNoDate ? date : QDate();
}

void TDateEdit::showTyped() {
    // Blocking keeps QDateEdit from parsing the half-typed text as its own input.
    QSignalBlocker block(lineEdit());
    lineEdit()->setText(m_typed);
    lineEdit()->setCursorPosition(m_typed.size());
}

void TDateEdit::finishTyping() {
    if (!m_typing)
        return;
    // Cleared first, because setDate() below emits signals whose handlers may come back here or
    // set another date.
    m_typing = false;
    const QDate typed = ParseTyped(m_typed, date());
    m_typed.clear();
    if (typed.isValid() && typed != date()) {
        setDate(typed);
        return;
    }
    // Nothing new: the date as it was.
    QSignalBlocker block(lineEdit());
    lineEdit()->setText(date() == kNoDate ? specialValueText() : textFromDateTime(dateTime()));
}

void TDateEdit::keyPressEvent(QKeyEvent* event) {
    if (isReadOnly()) {
        QDateEdit::keyPressEvent(event);
        return;
    }
    const QString text = event->text();
    const bool digit = text.size() == 1 && text.at(0).isDigit();
    if (digit || (m_typing && IsSeparator(text))) {
        if (!m_typing) {
            m_typing = true;
            m_typed.clear();
        }
        m_typed += digit ? text : QStringLiteral(".");
        showTyped();
        // A whole date is taken at once.
        static const QRegularExpression whole(QStringLiteral("^\\d{1,2}\\.\\d{1,2}\\.\\d{4}$|^\\d{8}$"));
        // "10.12.20" is not yet whole, as the year may go on to 2026. A complete but impossible
        // date such as 31.02.2026 stays open, so Backspace can still correct it.
        if (whole.match(m_typed).hasMatch() && ParseTyped(m_typed, date()).isValid())
            finishTyping();
        event->accept();
        return;
    }
    if (m_typing) {
        if (event->key() == Qt::Key_Backspace) {
            m_typed.chop(1);
            if (m_typed.isEmpty())
                finishTyping();
            else
                showTyped();
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            // The emptied text parses to nothing, so the previous date is shown again. Accepting
            // the key keeps it from the dialog, where Esc means cancel.
            m_typed.clear();
            finishTyping();
            event->accept();
            return;
        }
        finishTyping();  // Enter, Tab, arrows: the typed date first
    }
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
        lineEdit()->selectedText() == lineEdit()->text()) {
        // This goes through dateChanged, so dateEdited reports a null date.
        setDate(kNoDate);
        return;
    }
    QDateEdit::keyPressEvent(event);
}

void TDateEdit::focusOutEvent(QFocusEvent* event) {
    finishTyping();
    QDateEdit::focusOutEvent(event);
}

void TDateEdit::mousePressEvent(QMouseEvent* event) {
    finishTyping();
    QDateEdit::mousePressEvent(event);
    // An empty editor's calendar opens on the work date (not on the "no date" sentinel).
    if (calendarPopup() && date() == kNoDate && calendarWidget()) {
        const QDate around = WorkDateOrToday();
        // Moving the selection here is not a choice of the user, so the calendar must not report
        // it as one.
        QSignalBlocker block(calendarWidget());
        calendarWidget()->setSelectedDate(around);
        calendarWidget()->setCurrentPage(around.year(), around.month());
    }
}
