#pragma once

#include "gui/operations/TfrmTransferBaseEdit.h"

// "Обмен валюты": an exchange between any two accounts at a rate.
class TfrmCurrencyExchangeEdit : public TfrmTransferBaseEdit {
    Q_OBJECT
public:
    explicit TfrmCurrencyExchangeEdit(const TEditDialogArgs& args) : TfrmTransferBaseEdit(args, true) {}
};
