#pragma once

#include "gui/templates/TtplBasicEdit.h"

#include <memory>

namespace Ui {
class TfrmContractorEdit;
}

// "Контрагент": one contractor. The name is required; the comments belong to the row
// without an editor here (a copy carries them over). After each store the incomes and
// expenses of the main window are re-read, so that the names they show follow.
class TfrmContractorEdit : public TtplBasicEdit {
    Q_OBJECT
public:
    explicit TfrmContractorEdit(const TEditDialogArgs& args);
    ~TfrmContractorEdit() override;

protected:
    void AfterSave() override;

private:
    std::unique_ptr<Ui::TfrmContractorEdit> ui;
};
