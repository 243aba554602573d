/*
 * Runs an edit dialog modally inside one transaction, which is committed only after the dialog was
 * accepted; leaving by return or exception before that drops its writes.
 */
#include "gui/templates/OpenEditDialog.h"

#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"

#include <QApplication>

#include <memory>
#include <stdexcept>

bool OpenEditDialog(const TEditDialogClass& dialogClass, QWidget* owner, qint64 recordId, qint64 copySourceId,
                    bool readOnly, const QVariant& openParam, qint64* storedId) {
    if (!dmDataManager)
        throw std::logic_error("no data module");
    if (!owner)
        owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                  : QApplication::activeWindow();

    // Declared before the dialog, so that on an early return the dialog is destroyed first and the
    // transaction after it.
    DbTransaction transaction(dmDataManager->Connection());
    TEditDialogArgs args;
    args.owner = owner;
    args.recordId = recordId;
    args.copySourceId = copySourceId;
    args.readOnly = readOnly;
    args.openParam = openParam;
    std::unique_ptr<TtplBasicEdit> dialog(dialogClass(args));
    if (!dialog || !dialog->Initialize())
        return false;  // rolled back
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // Read now, because the dialog is destroyed before the commit.
    const qint64 id = dialog->RecordId();
    dialog.reset();
    if (!accepted)
        return false;  // rolled back
    transaction.commit();
    if (storedId)
        *storedId = id;
    return true;
}
