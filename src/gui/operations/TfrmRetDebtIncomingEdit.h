#pragma once

#include "gui/operations/TfrmOperationEdit.h"

// Money borrowed, paid back: "Возврат полученного займа", an expense.
class TfrmRetDebtIncomingEdit : public TfrmOperationEdit {
    Q_OBJECT
public:
    explicit TfrmRetDebtIncomingEdit(const TEditDialogArgs& args)
        : TfrmOperationEdit(args, TOperationEditKind::RetDebtIncoming) {}
};
