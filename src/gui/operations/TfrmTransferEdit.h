#pragma once

#include "gui/operations/TfrmTransferBaseEdit.h"

// "Перенос средств": a transfer between two accounts of one currency.
class TfrmTransferEdit : public TfrmTransferBaseEdit {
    Q_OBJECT
public:
    explicit TfrmTransferEdit(const TEditDialogArgs& args) : TfrmTransferBaseEdit(args, false) {}
};
