#pragma once

#include "gui/templates/TtplOkCancelForm.h"

#include <QVariant>

#include <memory>
#include <optional>

namespace Ui {
class TfrmSetAccount;
}
class DbConnection;
class TLookupCombo;

// "Изменение счета": asks for the account the selected operations move to. The list holds
// every account of the database, whoever owns it; it is read when the dialog is shown and
// let go when it is hidden. Nothing is chosen at first, and OK stays disabled until an
// account is chosen.
class TfrmSetAccount : public TtplOkCancelForm {
    Q_OBJECT
public:
    explicit TfrmSetAccount(DbConnection& connection, QWidget* parent = nullptr);
    ~TfrmSetAccount() override;

    // ID of the chosen account; null while none is chosen.
    QVariant AccountId() const;
    QString AccountTitle() const;
    TLookupCombo* AccountBox() const;

    struct Choice {
        qint64 id = -1;
        QString title;
    };
    // Asks for the account; nothing when the dialog was cancelled.
    static std::optional<Choice> Ask(DbConnection& connection, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::unique_ptr<Ui::TfrmSetAccount> ui;
};
