#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <memory>

namespace Ui {
class TfrmMsgDlg;
}

// A notice that closes itself: an icon, the text, the line "Закроется через %d сек." counting
// down once a second, and "ОК" to close it earlier. Used for news that needs no answer (a
// finished backup), so that the user is not stopped by a box to click away.
class TfrmMsgDlg : public QDialog {
    Q_OBJECT
public:
    TfrmMsgDlg(const QString& text, const QString& caption, QMessageBox::Icon icon, int seconds,
               QWidget* parent = nullptr);
    ~TfrmMsgDlg() override;

    // Shows the notice without waiting (it frees itself when it closes).
    static void ShowNotice(const QString& text, const QString& caption, int seconds = 10,
                           QWidget* parent = nullptr);

    int SecondsLeft() const { return m_secondsLeft; }
    QString Text() const;
    QString CountdownText() const;
    // One tick of the timer (tests call it directly).
    void Tick();

    // ---- Test hook --------------------------------------------------------------------
    // Records the notices instead of showing them.
    class TestHook {
    public:
        TestHook();
        ~TestHook();
        TestHook(const TestHook&) = delete;
        TestHook& operator=(const TestHook&) = delete;
        const QStringList& Texts() const { return m_texts; }

    private:
        friend class TfrmMsgDlg;
        QStringList m_texts;
        TestHook* m_previous = nullptr;
    };

private:
    void ShowCountdown();

    std::unique_ptr<Ui::TfrmMsgDlg> ui;
    QTimer m_timer;
    int m_secondsLeft = 0;
    static TestHook* s_hook;
};
