/*
 * Shows a notice that closes on OK or when its countdown runs out. A one-second timer drives Tick,
 * which lowers m_secondsLeft, refreshes the label and accepts at zero. ShowNotice returns without
 * waiting for the user, and under a TestHook only records the text.
 */
#include "gui/support/TfrmMsgDlg.h"

#include "ui_TfrmMsgDlg.h"

#include <QPushButton>
#include <QStyle>

TfrmMsgDlg::TestHook* TfrmMsgDlg::s_hook = nullptr;

TfrmMsgDlg::TestHook::TestHook() : m_previous(s_hook) {
    s_hook = this;
}

// Hooks nest, so the inner one must go first.
TfrmMsgDlg::TestHook::~TestHook() {
    s_hook = m_previous;
}

// Seconds below 1 count as 1. The countdown starts here, not when the notice appears.
TfrmMsgDlg::TfrmMsgDlg(const QString& text, const QString& caption, QMessageBox::Icon icon, int seconds,
                       QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmMsgDlg>()), m_secondsLeft(qMax(1, seconds)) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmMsgDlg"));
    setWindowTitle(caption);
    ui->memText->setText(text);
    QStyle::StandardPixmap picture = QStyle::SP_MessageBoxInformation;
    if (icon == QMessageBox::Warning)
        picture = QStyle::SP_MessageBoxWarning;
    else if (icon == QMessageBox::Critical)
        picture = QStyle::SP_MessageBoxCritical;
    ui->imgIcon->setPixmap(style()->standardIcon(picture).pixmap(32, 32));
    ui->btnOk->setText(QStringLiteral("ОК"));
    connect(ui->btnOk, &QPushButton::clicked, this, &QDialog::accept);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &TfrmMsgDlg::Tick);
    m_timer.start();
    ShowCountdown();
}

TfrmMsgDlg::~TfrmMsgDlg() = default;

void TfrmMsgDlg::ShowNotice(const QString& text, const QString& caption, int seconds, QWidget* parent) {
    if (s_hook) {
        s_hook->m_texts.append(text);
        return;
    }
    auto* notice = new TfrmMsgDlg(text, caption, QMessageBox::Information, seconds, parent);
    // Nobody keeps the pointer, so the notice deletes itself once it is closed.
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->show();
}

QString TfrmMsgDlg::Text() const {
    return ui->memText->text();
}

QString TfrmMsgDlg::CountdownText() const {
    return ui->lbCountdown->text();
}

void TfrmMsgDlg::Tick() {
    --m_secondsLeft;
    ShowCountdown();
    // With 3 seconds the label goes 3, 2, 1, 0, and the third tick closes the notice.
    if (m_secondsLeft <= 0) {
        m_timer.stop();
        accept();
    }
}

void TfrmMsgDlg::ShowCountdown() {
    ui->lbCountdown->setText(QStringLiteral("Закроется через %1 сек.").arg(m_secondsLeft));
}
