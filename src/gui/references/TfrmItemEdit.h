#pragma once

#include "gui/templates/TtplBasicEdit.h"

#include <memory>

namespace Ui {
class TfrmItemEdit;
}

// "Товар / вид работ": one item (goods or a kind of work) with its price, currency and unit.
// A new item goes into the group the opener names (the open parameter) and starts at price 0
// in the main currency, also when it is copied from another item. The calculator beside the
// price hands its result back rounded to four decimals. After each store the incomes and
// expenses of the main window are re-read.
class TfrmItemEdit : public TtplBasicEdit {
    Q_OBJECT
public:
    explicit TfrmItemEdit(const TEditDialogArgs& args);
    ~TfrmItemEdit() override;

    // Runs the calculator on the price ("Калькулятор").
    void CalculatePrice();

protected:
    void BeforeBufferOpen() override;
    void InitNewRecord() override;
    void AfterSave() override;
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TfrmItemEdit> ui;
    bool m_listsRead = false;
};
