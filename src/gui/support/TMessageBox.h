#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>

// Every message box of the program goes through here: Russian button texts, the
// application's window as owner, and a test hook that answers instead of the user.
class TMessageBox {
public:
    using Button = QMessageBox::StandardButton;
    using Buttons = QMessageBox::StandardButtons;

    // Shows a modal message box and returns the button pressed (Escape or the close box
    // give the box's escape button: Cancel, No or Ok, whichever is offered).
    static Button Show(const QString& text, const QString& caption, QMessageBox::Icon icon,
                       Buttons buttons = QMessageBox::Ok, Button defaultButton = QMessageBox::NoButton,
                       QWidget* parent = nullptr);

    // Caption "Ошибка", error icon, OK.
    static void Error(const QString& text, QWidget* parent = nullptr);
    static void Warning(const QString& text, const QString& caption, QWidget* parent = nullptr);
    static void Information(const QString& text, const QString& caption, QWidget* parent = nullptr);
    // Yes/No question; true for Yes.
    static bool Confirm(const QString& text, const QString& caption = QStringLiteral("Подтверждение"),
                        QWidget* parent = nullptr);

    // ---- Test hook --------------------------------------------------------------------
    struct Shown {
        QString text;
        QString caption;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        Buttons buttons;
        Button answer = QMessageBox::NoButton;
    };
    // While a hook is installed no box is shown: each call is recorded and answered by the
    // next queued answer, or by the box's default button (else its first button) when
    // none is queued.
    class TestHook {
    public:
        TestHook();
        ~TestHook();
        TestHook(const TestHook&) = delete;
        TestHook& operator=(const TestHook&) = delete;

        void QueueAnswer(Button answer) { m_answers.append(answer); }
        const QList<Shown>& Boxes() const { return m_shown; }
        QStringList Texts() const;
        void Clear() { m_shown.clear(); }

    private:
        friend class TMessageBox;
        QList<Button> m_answers;
        QList<Shown> m_shown;
        TestHook* m_previous = nullptr;
    };

    // Russian texts of the standard buttons, for any QDialogButtonBox of the program.
    static QString ButtonText(Button button);

    // A window manager cuts a title that is wider than its window ("Требуется...ерждение"):
    // the box becomes at least as wide as its title needs, with the title bar's icon and
    // buttons beside it.
    static void FitTitle(QMessageBox& box);
    static int TitleWidth(const QString& title);

private:
    static TestHook* s_hook;
};
