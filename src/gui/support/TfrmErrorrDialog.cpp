/*
 * Shows an error report and carries out the button chosen. Mailing and copying leave the dialog
 * open, while continuing ends it with Accepted, and Esc or the close box with Rejected. The
 * critical flag picks the icon and the default button, and decides whether continuing asks first.
 * Links and process exit go through TShell, so its hooks catch both.
 */
#include "gui/support/TfrmErrorrDialog.h"

#include "core/app/AppInfo.h"
#include "gui/support/TMessageBox.h"
#include "gui/support/TShell.h"
#include "gui/support/TWindowPlacement.h"
#include "ui_TfrmErrorrDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QStyle>

#ifndef VELUNOR_VERSION
#define VELUNOR_VERSION "1.3.0"
#endif

TfrmErrorrDialog::TfrmErrorrDialog(const QString& text, const QString& caption, bool critical,
                                   const QString& supportEMail, QWidget* parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::TfrmErrorrDialog>()),
      m_text(text),
      m_supportEMail(supportEMail),
      m_critical(critical) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmErrorrDialog"));
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    const QStyle::StandardPixmap picture =
        critical ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxWarning;
    ui->imgIcon->setPixmap(style()->standardIcon(picture).pixmap(48, 48));

    // The text box wears the dialog's background, like a label one can select in.
    QPalette palette = ui->memText->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    ui->memText->setPalette(palette);
    // Only this copy for the text box loses its "\r\n" pairs; m_text keeps them, because MailLink
    // looks for exactly that pair.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    ui->memText->setPlainText(shown);

    connect(ui->btnSendToDevelopers, &QPushButton::clicked, this, &TfrmErrorrDialog::SendToDevelopers);
    connect(ui->btnCopyToClipboard, &QPushButton::clicked, this, &TfrmErrorrDialog::CopyToClipboard);
    connect(ui->btnContinue, &QPushButton::clicked, this, &TfrmErrorrDialog::Continue);
    connect(ui->btnCloseProgram, &QPushButton::clicked, this, &TfrmErrorrDialog::CloseProgram);

    // For a critical report the default button ends the program; otherwise it goes on working.
    QPushButton* defaultButton = critical ? ui->btnCloseProgram : ui->btnContinue;
    defaultButton->setAutoDefault(true);
    defaultButton->setDefault(true);

    // Buttons wide enough for the longest caption, with air on both sides.
    int buttonWidth = 0;
    for (QPushButton* button :
         {ui->btnSendToDevelopers, ui->btnCopyToClipboard, ui->btnContinue, ui->btnCloseProgram})
        buttonWidth = qMax(buttonWidth, button->sizeHint().width() + 24);
    for (QPushButton* button :
         {ui->btnSendToDevelopers, ui->btnCopyToClipboard, ui->btnContinue, ui->btnCloseProgram})
        button->setMinimumWidth(buttonWidth);
    ui->memText->setMinimumWidth(420);
    // Read after the minimum widths are set, so that the layout's hint includes them. 700 by 230
    // is the lower bound for each side: a hint of 640 by 260 gives 700 by 260.
    setFixedSize(sizeHint().expandedTo(QSize(700, 230)));
    ui->memText->setFocus();
}

TfrmErrorrDialog::~TfrmErrorrDialog() = default;

// The format below reads numbers[0] to numbers[3], so shorter versions are padded: "1.3" gives 1,
// 3, 0, 0. A part that is not a number counts as 0, and a fifth part is dropped.
QString TfrmErrorrDialog::ProgramVersion() {
    QStringList parts = QStringLiteral(VELUNOR_VERSION).split(u'.', Qt::SkipEmptyParts);
    QList<int> numbers;
    for (const QString& part : parts)
        numbers.append(part.toInt());
    while (numbers.size() < 4)
        numbers.append(0);
    return QString::asprintf("%d.%d.%d.%d", numbers[0], numbers[1], numbers[2], numbers[3]);
}

QString TfrmErrorrDialog::CriticalCloseQuestion() {
    return QStringLiteral(
        "Ошибка считается критической, рекомендуется закрыть программу!\r\n"
        "Отменив закрытие Вы действуете на свой страх и риск!\r\n"
        "Закрыть программу?");
}

QString TfrmErrorrDialog::MailLink(const QString& supportEMail, const QString& title, const QString& version,
                                   bool critical, const QString& text) {
    QString body = text;
    // The percent sign must go first. "a&b%" becomes "a&b%25" and then "a%26b%25"; in the other
    // order the fresh "%26" would turn into "%2526".
    body.replace(u'%', QStringLiteral("%25"));
    body.replace(u'&', QStringLiteral("%26"));
    body.replace(u'#', QStringLiteral("%23"));
    QString link = QStringLiteral("mailto:") + supportEMail + QStringLiteral("?subject=") + title + u':' +
                   version + u':' + (critical ? QStringLiteral("Critical Error") : QStringLiteral("Error")) +
                   QStringLiteral("&body=") + body + QStringLiteral("\r\n");
    // Done last, on the joined link, so the percent step above cannot escape these escapes again.
    link.replace(QStringLiteral("\r\n"), QStringLiteral("%0A%0D"));
    return link;
}

void TfrmErrorrDialog::SendToDevelopers() {
    TShell::OpenUrl(MailLink(m_supportEMail, kApplicationTitle, ProgramVersion(), m_critical, m_text));
}

void TfrmErrorrDialog::CopyToClipboard() {
    // The selection only shows the user what was taken; the clipboard gets the box's whole text in
    // any case.
    ui->memText->selectAll();
    QApplication::clipboard()->setText(ui->memText->toPlainText());
}

void TfrmErrorrDialog::Continue() {
    if (m_critical) {
        const auto answer =
            TMessageBox::Show(CriticalCloseQuestion(), QStringLiteral("Внимание"), QMessageBox::Warning,
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, this);
        // The return matters under TShell's terminate hook, where CloseProgram comes back with the
        // dialog already finished as Rejected; without it, Accepted would replace that result.
        // Answering No falls through and goes on working.
        if (answer == QMessageBox::Yes) {
            CloseProgram();
            return;
        }
    }
    done(QDialog::Accepted);
}

void TfrmErrorrDialog::CloseProgram() {
    TShell::TerminateProcess(1);
    // Reached only under the terminate hook; it closes the dialog so that the caller can go on.
    done(QDialog::Rejected);
}

void TfrmErrorrDialog::showEvent(QShowEvent* event) {
    // With a parent, placing is left to QDialog.
    if (!parentWidget())
        TWindowPlacement::CenterOnScreen(*this);
    QDialog::showEvent(event);
}

void TfrmErrorrDialog::reject() {
    // The close box and Esc go on working, as "Продолжить работу" without the question.
    done(QDialog::Rejected);
}
