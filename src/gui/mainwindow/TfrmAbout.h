#pragma once

#include "gui/templates/TtplOkCancelForm.h"

#include <QString>

#include <memory>

namespace Ui {
class TfrmAbout;
}
class TLinkLabel;

// The about box ("О программе"): a banner with the title and "Версия " + the program's
// version, and the support, product page and forum addresses as links. A click on the
// support address writes a mail to it with the title and version as the subject; the
// others open in the browser. Only "Закрыть".
class TfrmAbout : public TtplOkCancelForm {
    Q_OBJECT
public:
    struct Addresses {
        QString supportEMail;
        QString productSite;
        QString forum;
    };

    TfrmAbout(const Addresses& addresses, const QString& version, QWidget* parent = nullptr);
    ~TfrmAbout() override;

    // The addresses of this installation (the machine-wide settings).
    static Addresses InstalledAddresses();
    // The forum lives under the product page.
    static QString ForumAddress(const QString& productSite);
    // "mailto:" + address + "?subject=" + title + " " + version.
    static QString SupportMailLink(const QString& address, const QString& version);

    QString VersionText() const;
    TLinkLabel* SupportLink() const;
    TLinkLabel* SiteLink() const;
    TLinkLabel* ForumLink() const;

private:
    std::unique_ptr<Ui::TfrmAbout> ui;
    QString m_version;
};

// "О программе...": the about box, modal, made for each showing.
void ShowAboutBox(QWidget* parent = nullptr);
