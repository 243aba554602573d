/*
 * Shows the program's title, version and contact addresses in a modal box with a single button.
 * The caller passes the addresses and version in, so the form itself reads no settings;
 * ShowAboutBox collects them from the installation. The forum address is not stored anywhere but
 * derived from the product page.
 */
#include "gui/mainwindow/TfrmAbout.h"

#include "core/app/AppInfo.h"
#include "core/app/TProgramVersion.h"
#include "core/app/TVariables.h"
#include "gui/support/TShell.h"
#include "ui_TfrmAbout.h"

#include <QPushButton>
#include <QUrl>

TfrmAbout::TfrmAbout(const Addresses& addresses, const QString& version, QWidget* parent)
    : TtplOkCancelForm(parent), ui(std::make_unique<Ui::TfrmAbout>()), m_version(version) {
    ui->setupUi(ClientArea());
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("О программе"));
    // The base form brings OK and Cancel. Only Cancel is kept, renamed and made the default, so
    // Enter closes the box as well.
    OkButton()->hide();
    CancelButton()->setText(QStringLiteral("Закрыть"));
    CancelButton()->setDefault(true);
    ui->pBanner->setStyleSheet(QStringLiteral(
        "#pBanner { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #1f4e79, stop:1 #2e8b57); }"
        "#pBanner QLabel { color: white; font-weight: bold; background: transparent; }"));
    QFont titleFont = ui->lbTitle->font();
    // Scales the font the label already has, so the title follows the system's font size: 10
    // points become 18.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.8);
    ui->lbTitle->setFont(titleFont);
    ui->lbTitle->setText(kApplicationTitle);
    ui->lbVersion->setText(VersionText());
    ui->lbSupportLink->setText(addresses.supportEMail);
    ui->lbSiteLink->setText(addresses.productSite);
    ui->lbForumLink->setText(addresses.forum);
    // The labels' text serves as the link target and is read at the click, so a label must show
    // the complete address and not a friendlier wording.
    connect(ui->lbSupportLink, &TLinkLabel::clicked, this,
            [this] { TShell::OpenUrl(SupportMailLink(ui->lbSupportLink->text(), m_version)); });
    connect(ui->lbSiteLink, &TLinkLabel::clicked, this, [this] { TShell::OpenUrl(ui->lbSiteLink->text()); });
    connect(ui->lbForumLink, &TLinkLabel::clicked, this,
            [this] { TShell::OpenUrl(ui->lbForumLink->text()); });
    SetPlacementKey(nullptr);
    FixSize(QSize(460, 0));
}

// Defined here because the header only declares Ui::TfrmAbout, and unique_ptr needs the complete
// type to delete it.
TfrmAbout::~TfrmAbout() = default;

// Before Variables exists all three addresses are empty, the forum included.
TfrmAbout::Addresses TfrmAbout::InstalledAddresses() {
    Addresses a;
    if (Variables) {
        a.supportEMail = Variables->SupportEMail();
        a.productSite = Variables->ProductSiteQuery();
    }
    a.forum = ForumAddress(a.productSite);
    return a;
}

// QUrl resolves relative to the last slash: a page at /money/ gives /money/forum/, but /money
// gives /forum/. A query in the product address is dropped. Empty input returns early, as it would
// otherwise yield a bare "forum/".
QString TfrmAbout::ForumAddress(const QString& productSite) {
    if (productSite.isEmpty())
        return QString();
    return QUrl(productSite).resolved(QUrl(QStringLiteral("forum/"))).toString();
}

QString TfrmAbout::SupportMailLink(const QString& address, const QString& version) {
    return QStringLiteral("mailto:") + address + QStringLiteral("?subject=") + kApplicationTitle + u' ' +
           version;
}

QString TfrmAbout::VersionText() const {
    return QStringLiteral("Версия ") + m_version;
}

TLinkLabel* TfrmAbout::SupportLink() const {
    return ui->lbSupportLink;
}

TLinkLabel* TfrmAbout::SiteLink() const {
    return ui->lbSiteLink;
}

TLinkLabel* TfrmAbout::ForumLink() const {
    return ui->lbForumLink;
}

void ShowAboutBox(QWidget* parent) {
    TfrmAbout about(TfrmAbout::InstalledAddresses(), ProgramVersion(), parent);
    about.exec();
}
