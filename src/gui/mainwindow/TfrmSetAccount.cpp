/*
 * Lets the user pick one account from a query-fed combo box and returns its ID with its title. The
 * box is reloaded on each show and emptied on hide except for the chosen row, because Ask reads
 * the choice only after exec() has returned and the dialog is already hidden. OK follows the
 * validity of the current key.
 */
#include "gui/mainwindow/TfrmSetAccount.h"

#include "core/db/DbConnection.h"
#include "gui/widgets/TLookupCombo.h"
#include "ui_TfrmSetAccount.h"

#include <QPushButton>

TfrmSetAccount::TfrmSetAccount(DbConnection& connection, QWidget* parent)
    : TtplOkCancelForm(parent), ui(std::make_unique<Ui::TfrmSetAccount>()) {
    ui->setupUi(ClientArea());
    setObjectName(QStringLiteral("frmSetAccount"));
    setWindowTitle(QStringLiteral("Изменение счета"));
    // No buttons in the frame: the dialog ends by OK or Cancel (Esc).
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // ID as the second sort key keeps accounts with equal titles in a steady order.
    ui->editAccount->setQuery(&connection,
                              QStringLiteral("SELECT ID, TITLE FROM ACCOUNTS ORDER BY TITLE, ID"));
    OkButton()->setEnabled(false);
    connect(ui->editAccount, &QComboBox::currentIndexChanged, this,
            [this] { OkButton()->setEnabled(AccountId().isValid()); });
    ui->editAccount->setFocus();
    FixSize(QSize(340, 0));
}

TfrmSetAccount::~TfrmSetAccount() = default;

QVariant TfrmSetAccount::AccountId() const {
    return ui->editAccount->currentKey();
}

QString TfrmSetAccount::AccountTitle() const {
    // Tied to the key, so text in the box without a chosen account yields an empty title.
    return AccountId().isValid() ? ui->editAccount->currentText() : QString();
}

TLookupCombo* TfrmSetAccount::AccountBox() const {
    return ui->editAccount;
}

void TfrmSetAccount::showEvent(QShowEvent* event) {
    ui->editAccount->reload();
    TtplOkCancelForm::showEvent(event);
}

void TfrmSetAccount::hideEvent(QHideEvent* event) {
    TtplOkCancelForm::hideEvent(event);
    // Keep the choice for the caller, let the rows go.
    const QVariant chosen = AccountId();
    // Key and title must both be read before clear(), which removes the rows they come from.
    const QString title = AccountTitle();
    ui->editAccount->clear();
    if (chosen.isValid()) {
        ui->editAccount->addItem(title, chosen);
        ui->editAccount->setCurrentIndex(0);
    }
}

std::optional<TfrmSetAccount::Choice> TfrmSetAccount::Ask(DbConnection& connection, QWidget* parent) {
    TfrmSetAccount dialog(connection, parent);
    // The key is checked again after acceptance, so a Choice from here carries a valid ID.
    if (dialog.exec() != QDialog::Accepted || !dialog.AccountId().isValid())
        return std::nullopt;
    return Choice{dialog.AccountId().toLongLong(), dialog.AccountTitle()};
}
