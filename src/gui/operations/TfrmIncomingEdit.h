#pragma once

#include "gui/operations/TfrmOperationEdit.h"

// An income: "Доход", a row of INCOMINGS.
class TfrmIncomingEdit : public TfrmOperationEdit {
    Q_OBJECT
public:
    explicit TfrmIncomingEdit(const TEditDialogArgs& args)
        : TfrmOperationEdit(args, TOperationEditKind::Incoming) {}
};
