/*
 * Builds the splash window in code on top of its form and moves its progress bar. The bar itself
 * holds the position, so Position and Advance work on the same value. Advance and SetStatus paint
 * at once, because loading code may keep the event loop from running between steps.
 */
#include "gui/app/TfrmSplash.h"

#include "gui/support/TWindowPlacement.h"
#include "ui_TfrmSplash.h"

#include <QApplication>
#include <QIcon>

TfrmSplash::TfrmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      ui(std::make_unique<Ui::TfrmSplash>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral("Velunor Lite 1.3"));
    ui->imgLogo->setPixmap(QIcon(QStringLiteral(":/icons/velunor.svg")).pixmap(72, 72));
    // A plain QWidget needs this attribute to paint a background set by a style sheet.
    ui->pHeader->setAttribute(Qt::WA_StyledBackground, true);
    ui->pHeader->setStyleSheet(QStringLiteral(
        "#pHeader { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #2f7a4b, stop:1 #1c5032); }"
        "#pHeader QLabel { color: white; background: transparent; }"));
    QFont title = ui->lbTitle->font();
    // Sizes are scaled from the form's own font, so a 10 point title becomes 19 points.
    title.setPointSizeF(title.pointSizeF() * 1.9);
    title.setBold(true);
    ui->lbTitle->setFont(title);
    QFont subtitle = ui->lbSubtitle->font();
    subtitle.setPointSizeF(subtitle.pointSizeF() * 1.15);
    ui->lbSubtitle->setFont(subtitle);
    ui->pFrame->setStyleSheet(
        QStringLiteral("#pFrame { border: 1px solid #1c5032; background: palette(window); }"));
    ui->pbProgress->setRange(0, kSteps);
    ui->pbProgress->setValue(0);
    setFixedSize(440, 220);
    setCursor(Qt::WaitCursor);
}

TfrmSplash::~TfrmSplash() = default;

QProgressBar* TfrmSplash::ProgressBar() const {
    return ui->pbProgress;
}

int TfrmSplash::Position() const {
    return ui->pbProgress->value();
}

void TfrmSplash::Advance() {
    // Stops at the end of the range: from 34 it goes to 35, and a further call leaves it at 35.
    ui->pbProgress->setValue(qMin(kSteps, ui->pbProgress->value() + 1));
    if (isVisible())
        repaint();
}

void TfrmSplash::SetStatus(const QString& text) {
    ui->lbStatus->setText(text);
    if (isVisible())
        repaint();
}

void TfrmSplash::showEvent(QShowEvent* event) {
    // Placed at each show, before the base class handles the event.
    TWindowPlacement::CenterOnScreen(*this);
    QWidget::showEvent(event);
}
