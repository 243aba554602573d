#pragma once

#include "gui/operations/TfrmOperationEdit.h"

// Money lent, got back: "Возврат выданного займа", an income.
class TfrmRetDebtOutcomingEdit : public TfrmOperationEdit {
    Q_OBJECT
public:
    explicit TfrmRetDebtOutcomingEdit(const TEditDialogArgs& args)
        : TfrmOperationEdit(args, TOperationEditKind::RetDebtOutcoming) {}
};
