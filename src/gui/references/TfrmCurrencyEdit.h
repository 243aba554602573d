#pragma once

#include "gui/templates/TtplBasicEdit.h"

#include <memory>

namespace Ui {
class TfrmCurrencyEdit;
}

// "Валюта": one row of CURRENCIES. The main currency's rate is 1 by definition and cannot be
// typed; a new currency (a copy of the main one included) is never the main one. After each
// store the lists that show amounts through the rates are re-read.
class TfrmCurrencyEdit : public TtplBasicEdit {
    Q_OBJECT
public:
    explicit TfrmCurrencyEdit(const TEditDialogArgs& args);
    ~TfrmCurrencyEdit() override;

protected:
    void InitNewRecord() override;
    void AfterBufferOpen() override;
    void AfterSave() override;

private:
    std::unique_ptr<Ui::TfrmCurrencyEdit> ui;
};
