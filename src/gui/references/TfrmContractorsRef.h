#pragma once

#include "gui/templates/TtplBasicList.h"

// "Контрагенты": the people and organisations incomes and expenses are received from or
// paid to, changed in the dialog TfrmContractorEdit. The comments show as a preview line
// under each row. A contractor that an operation or a template names cannot be deleted.
class TfrmContractorsRef : public TtplBasicList {
    Q_OBJECT
public:
    explicit TfrmContractorsRef(const TReferenceArgs& args);
};
