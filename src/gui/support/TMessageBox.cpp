/*
 * Shows message boxes through one function, Show, which Error, Warning, Information and Confirm
 * call with fixed icons and buttons. Show first looks at the static hook pointer: with a hook
 * installed it records the call and returns an answer without creating a box. Otherwise it builds
 * the box, replaces the button texts, widens it for its title, sets the default and escape
 * buttons, runs it and turns the result into a button that is never NoButton.
 */
#include "gui/support/TMessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QPushButton>
#include <QSpacerItem>

#include <algorithm>

TMessageBox::TestHook* TMessageBox::s_hook = nullptr;

namespace {

// The order matters: FirstButton returns the earliest match, so Yes and No together give Yes. Show
// also walks this list to set the button texts.
constexpr TMessageBox::Button kOrderedButtons[] = {
    QMessageBox::Ok,    QMessageBox::Yes,    QMessageBox::No,    QMessageBox::Cancel, QMessageBox::Abort,
    QMessageBox::Retry, QMessageBox::Ignore, QMessageBox::Close, QMessageBox::Save,   QMessageBox::Discard,
};

TMessageBox::Button FirstButton(TMessageBox::Buttons buttons) {
    for (TMessageBox::Button b : kOrderedButtons) {
        if (buttons.testFlag(b))
            return b;
    }
    return QMessageBox::Ok;
}

// A modal dialog comes before the active window, so a box raised from a dialog is owned by that
// dialog. The result is null when the application has no active window.
QWidget* DefaultParent() {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

}  // namespace

// Remembers the hook installed before, so hooks can nest; the innermost one receives the calls.
// They must be destroyed in reverse order, since each destructor puts back the pointer saved here.
TMessageBox::TestHook::TestHook() : m_previous(s_hook) {
    s_hook = this;
}

TMessageBox::TestHook::~TestHook() {
    s_hook = m_previous;
}

QStringList TMessageBox::TestHook::Texts() const {
    QStringList texts;
    for (const Shown& box : m_shown)
        texts.append(box.text);
    return texts;
}

QString TMessageBox::ButtonText(Button button) {
    switch (button) {
        case QMessageBox::Ok:
            return QStringLiteral("ОК");
        case QMessageBox::Cancel:
            return QStringLiteral("Отмена");
        case QMessageBox::Yes:
            return QStringLiteral("Да");
        case QMessageBox::No:
            return QStringLiteral("Нет");
        case QMessageBox::Abort:
            return QStringLiteral("Прервать");
        case QMessageBox::Retry:
            return QStringLiteral("Повторить");
        case QMessageBox::Ignore:
            return QStringLiteral("Пропустить");
        case QMessageBox::Close:
            return QStringLiteral("Закрыть");
        case QMessageBox::Save:
            return QStringLiteral("Сохранить");
        case QMessageBox::Discard:
            return QStringLiteral("Не сохранять");
        case QMessageBox::YesToAll:
            return QStringLiteral("Да для всех");
        case QMessageBox::NoToAll:
            return QStringLiteral("Нет для всех");
        default:
            return QString();
    }
}

// For example, a title 200 pixels wide in a bold font 18 pixels high needs 200 + 6 * 18 = 308
// pixels.
int TMessageBox::TitleWidth(const QString& title) {
    // Title bars use a bold face about the size of the application's; the icon and the
    // close button (with the frame's borders) take about six lines' height beside it.
    QFont font = QApplication::font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(title) + 6 * metrics.height();
}

// Call it after the title and buttons are set and before the box is shown. The spacer has no
// height and goes into a new row spanning the existing columns, so it affects only the width. A
// box without a title or a grid layout is left as it is.
void TMessageBox::FitTitle(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid || box.windowTitle().isEmpty())
        return;
    // The box sizes itself from its layout's minimum width when shown: a strut across the
    // bottom row makes it wide enough.
    grid->addItem(new QSpacerItem(TitleWidth(box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, std::max(1, grid->columnCount()));
}

TMessageBox::Button TMessageBox::Show(const QString& text, const QString& caption, QMessageBox::Icon icon,
                                      Buttons buttons, Button defaultButton, QWidget* parent) {
    // Guarantees at least one button, for the real box and for the hook's fallback answer alike.
    if (buttons == QMessageBox::NoButton)
        buttons = QMessageBox::Ok;
    if (s_hook) {
        Shown shown{text, caption, icon, buttons, QMessageBox::NoButton};
        // With only No queued, a first Confirm returns false and a second one, finding the queue
        // empty, takes its default Yes and returns true.
        if (!s_hook->m_answers.isEmpty())
            shown.answer = s_hook->m_answers.takeFirst();
        else
            shown.answer = defaultButton != QMessageBox::NoButton ? defaultButton : FirstButton(buttons);
        s_hook->m_shown.append(shown);
        return shown.answer;
    }

    QMessageBox box(icon, caption, text, buttons, parent ? parent : DefaultParent());
    for (Button b : kOrderedButtons) {
        // button() returns null for a button this box does not have.
        if (QAbstractButton* button = box.button(b))
            button->setText(ButtonText(b));
    }
    FitTitle(box);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // Cancel takes precedence over No: Escape gives Cancel in a Yes/No/Cancel box and No in a
    // Yes/No box. With neither, the choice is left to Qt.
    if (buttons.testFlag(QMessageBox::Cancel))
        box.setEscapeButton(QMessageBox::Cancel);
    else if (buttons.testFlag(QMessageBox::No))
        box.setEscapeButton(QMessageBox::No);
    box.exec();
    // Without a clicked button this gives NoButton, and the lines below choose an answer in the
    // same order as the escape button above.
    const Button pressed = box.standardButton(box.clickedButton());
    if (pressed != QMessageBox::NoButton)
        return pressed;
    if (buttons.testFlag(QMessageBox::Cancel))
        return QMessageBox::Cancel;
    if (buttons.testFlag(QMessageBox::No))
        return QMessageBox::No;
    return FirstButton(buttons);
}

void TMessageBox::Error(const QString& text, QWidget* parent) {
    Show(text, QStringLiteral("Ошибка"), QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, parent);
}

void TMessageBox::Warning(const QString& text, const QString& caption, QWidget* parent) {
    Show(text, caption, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok, parent);
}

void TMessageBox::Information(const QString& text, const QString& caption, QWidget* parent) {
    Show(text, caption, QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok, parent);
}

// Yes is the default button, so Enter confirms at once; Escape or closing the box counts as No and
// returns false.
bool TMessageBox::Confirm(const QString& text, const QString& caption, QWidget* parent) {
    return Show(text, caption, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
                parent) == QMessageBox::Yes;
}
