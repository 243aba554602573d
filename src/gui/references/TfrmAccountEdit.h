#pragma once

#include "gui/templates/TtplBasicEditPagedWRights.h"

#include <memory>

namespace Ui {
class TfrmAccountEdit;
}
class QCheckBox;

// "Счет": one account with its currency, start balance and comments; on the page "Права"
// the owner and "Доступен для всех". An account without an owner is shared by all users:
// the box shows that, ticking it drops the owner and unticking it makes the account the
// logged-in user's. A new account starts at a zero balance in the main currency. The running
// totals are never changed here. After each store the incomes, expenses and accounts of the
// main window are re-read.
class TfrmAccountEdit : public TtplBasicEditPagedWRights {
    Q_OBJECT
public:
    explicit TfrmAccountEdit(const TEditDialogArgs& args);
    ~TfrmAccountEdit() override;

    QCheckBox* cbShared() const { return m_shared; }  // "Доступен для всех"

protected:
    void BeforeBufferOpen() override;
    void InitNewRecord() override;
    void AfterSave() override;
    void showEvent(QShowEvent* event) override;

private:
    void ShowShared();
    void SetShared(bool shared);

    std::unique_ptr<Ui::TfrmAccountEdit> ui;
    QCheckBox* m_shared = nullptr;
    bool m_currenciesRead = false;
};
