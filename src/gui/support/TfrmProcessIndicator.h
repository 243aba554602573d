#pragma once

#include <QCursor>
#include <QWidget>

#include <memory>
#include <optional>

namespace Ui {
class TfrmProcessIndicator;
}
class QLabel;
class QProgressBar;

// The progress window of long procedures: a small borderless window in the middle of the
// screen, above the others, with a message and a bar. The caller shows it, advances it per
// unit of work and hides it; while shown the whole program wears the busy pointer, and
// hiding it brings back the pointer that was in force when it was shown.
//
//   indicator.SetMaxSteps(count + 1);
//   indicator.SetStep(1);
//   indicator.SetMessage("...");
//   indicator.show();
//   for (...) { work(); indicator.StepIt(); }
//   indicator.hide();
class TfrmProcessIndicator : public QWidget {
    Q_OBJECT
public:
    explicit TfrmProcessIndicator(QWidget* parent = nullptr);
    ~TfrmProcessIndicator() override;

    void SetMessage(const QString& text);
    // The bar counts from 0 to n - 1.
    void SetMaxSteps(int n);
    // The step of StepIt.
    void SetStep(int k);
    void StepIt();
    void StepBy(int k);

    QString Message() const;
    int Position() const;
    int Maximum() const;
    int Step() const { return m_step; }

    QLabel* MessageLabel() const;
    QProgressBar* ProgressBar() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void advance(int k);
    void restorePointer();

    std::unique_ptr<Ui::TfrmProcessIndicator> ui;
    int m_step = 1;
    bool m_pointerTaken = false;
    // The program-wide pointer when the window was shown; nothing = the normal pointer.
    std::optional<QCursor> m_savedPointer;
};

// The one progress window of the program (created at start-up), or null.
extern TfrmProcessIndicator* frmProcessIndicator;
