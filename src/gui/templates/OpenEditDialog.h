#pragma once

#include "gui/templates/TtplBasicEdit.h"

#include <functional>

// Creates an edit dialog of one class from the arguments of its creation: what OpenEditDialog
// and the reference books are given instead of a class.
using TEditDialogClass = std::function<TtplBasicEdit*(const TEditDialogArgs&)>;

template <typename Dialog>
TEditDialogClass EditDialogClass() {
    return [](const TEditDialogArgs& args) -> TtplBasicEdit* { return new Dialog(args); };
}

// Opens an edit dialog modally inside a transaction of the shared connection: everything the
// dialog writes (its row, what its hooks write, and what reference books opened from its
// pickers write in their own nested transactions) is committed when it ends with OK and
// rolled back otherwise. Transactions nest, so a dialog opened from another dialog's picker
// is kept only when the outer dialog is kept as well.
//
// recordId -1 starts a new row (from copySourceId's row when that is not -1); otherwise the
// row with that ID is shown. A dialog that cannot show its row is not shown. True when the
// dialog ended with OK; storedId then receives the ID of its row.
bool OpenEditDialog(const TEditDialogClass& dialogClass, QWidget* owner, qint64 recordId,
                    qint64 copySourceId = -1, bool readOnly = false, const QVariant& openParam = QVariant(),
                    qint64* storedId = nullptr);

template <typename Dialog>
bool OpenEditDialog(QWidget* owner, qint64 recordId, qint64 copySourceId = -1, bool readOnly = false,
                    const QVariant& openParam = QVariant(), qint64* storedId = nullptr) {
    return OpenEditDialog(EditDialogClass<Dialog>(), owner, recordId, copySourceId, readOnly, openParam,
                          storedId);
}
