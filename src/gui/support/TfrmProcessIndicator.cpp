/*
 * Shows a small fixed-size busy window and swaps the application-wide pointer for as long as it is
 * visible. Text and progress changes repaint synchronously while it is shown, so a caller whose
 * loop never returns to the event loop still sees them. Showing resets the bar and remembers the
 * override pointer in force; hiding or destroying the window puts that pointer back.
 */
#include "gui/support/TfrmProcessIndicator.h"

#include "gui/support/TWindowPlacement.h"
#include "ui_TfrmProcessIndicator.h"

#include <QApplication>

TfrmProcessIndicator* frmProcessIndicator = nullptr;

TfrmProcessIndicator::TfrmProcessIndicator(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      ui(std::make_unique<Ui::TfrmProcessIndicator>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmProcessIndicator"));
    setFixedSize(240, 80);
    setCursor(Qt::WaitCursor);
    ui->pFrame->setStyleSheet(
        QStringLiteral("#pFrame { border: 1px solid palette(shadow); background: palette(window); }"));
    // Two lines of text, whatever the message.
    ui->lbMessage->setFixedHeight(2 * fontMetrics().lineSpacing() + 2);
    ui->pbProgress->setRange(0, 100);
    ui->pbProgress->setValue(0);
}

TfrmProcessIndicator::~TfrmProcessIndicator() {
    restorePointer();
}

QLabel* TfrmProcessIndicator::MessageLabel() const {
    return ui->lbMessage;
}

QProgressBar* TfrmProcessIndicator::ProgressBar() const {
    return ui->pbProgress;
}

QString TfrmProcessIndicator::Message() const {
    return ui->lbMessage->text();
}

int TfrmProcessIndicator::Position() const {
    return ui->pbProgress->value();
}

int TfrmProcessIndicator::Maximum() const {
    return ui->pbProgress->maximum();
}

void TfrmProcessIndicator::SetMessage(const QString& text) {
    ui->lbMessage->setText(text);
    if (isVisible())
        repaint();
}

void TfrmProcessIndicator::SetMaxSteps(int n) {
    // For 5 units of work, SetMaxSteps(6) gives a bar from 0 to 5, which five single steps fill;
    // qMax keeps an n of 0 from giving a negative maximum.
    ui->pbProgress->setMaximum(qMax(0, n - 1));
}

void TfrmProcessIndicator::SetStep(int k) {
    m_step = k;
}

void TfrmProcessIndicator::StepIt() {
    advance(m_step);
}

void TfrmProcessIndicator::StepBy(int k) {
    advance(k);
}

void TfrmProcessIndicator::advance(int k) {
    QProgressBar* bar = ui->pbProgress;
    // QProgressBar ignores a value outside its range, so an overshooting step would leave the bar
    // short; clamped, 98 + 5 of 100 ends at 100.
    bar->setValue(qBound(bar->minimum(), bar->value() + k, bar->maximum()));
    if (isVisible())
        repaint();
}

void TfrmProcessIndicator::showEvent(QShowEvent* event) {
    ui->pbProgress->setValue(0);
    TWindowPlacement::CenterOnScreen(*this);
    // A repeated show event must not save the busy pointer as the one to bring back.
    if (!m_pointerTaken) {
        const QCursor* current = QApplication::overrideCursor();
        m_savedPointer = current ? std::optional<QCursor>(*current) : std::nullopt;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_pointerTaken = true;
    }
    QWidget::showEvent(event);
    repaint();
}

void TfrmProcessIndicator::hideEvent(QHideEvent* event) {
    restorePointer();
    QWidget::hideEvent(event);
}

// Brings back the pointer of the moment the window was shown, also when a caller set
// another pointer in between (replaced or pushed over the busy one).
void TfrmProcessIndicator::restorePointer() {
    // After a hide, the destructor's call finds the flag cleared and does nothing; the cursor
    // stack needs a living application object.
    if (!m_pointerTaken || !qApp)
        return;
    m_pointerTaken = false;
    QApplication::restoreOverrideCursor();
    if (!m_savedPointer) {
        // No override existed at showing, so whatever is left on the stack was pushed since and is
        // popped.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        return;
    }
    // An override existed: push it again if the stack is empty, or replace the top if its shape
    // differs.
    const QCursor* current = QApplication::overrideCursor();
    if (!current)
        QApplication::setOverrideCursor(*m_savedPointer);
    else if (current->shape() != m_savedPointer->shape())
        QApplication::changeOverrideCursor(*m_savedPointer);
}
