#pragma once

#include "gui/operations/TfrmOperationEdit.h"

// Money borrowed: "Полученный займ", an income with the category of loans received.
class TfrmDebtIncomingEdit : public TfrmOperationEdit {
    Q_OBJECT
public:
    explicit TfrmDebtIncomingEdit(const TEditDialogArgs& args)
        : TfrmOperationEdit(args, TOperationEditKind::DebtIncoming) {}
};
