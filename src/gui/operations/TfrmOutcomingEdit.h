#pragma once

#include "gui/operations/TfrmOperationEdit.h"

// An expense: "Расход", a row of OUTCOMINGS.
class TfrmOutcomingEdit : public TfrmOperationEdit {
    Q_OBJECT
public:
    explicit TfrmOutcomingEdit(const TEditDialogArgs& args)
        : TfrmOperationEdit(args, TOperationEditKind::Outcoming) {}
};
