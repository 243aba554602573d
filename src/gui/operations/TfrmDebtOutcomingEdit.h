#pragma once

#include "gui/operations/TfrmOperationEdit.h"

// Money lent: "Выданный займ", an expense with the category of loans given.
class TfrmDebtOutcomingEdit : public TfrmOperationEdit {
    Q_OBJECT
public:
    explicit TfrmDebtOutcomingEdit(const TEditDialogArgs& args)
        : TfrmOperationEdit(args, TOperationEditKind::DebtOutcoming) {}
};
