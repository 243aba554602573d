/*
 * Maps a kind of operation to a factory for its dialog class and runs that dialog through
 * OpenEditDialog. The rights of the session are checked twice: here when a dialog opens, where a
 * missing right turns it read-only, and in the availability check, where it refuses a new
 * operation. Debt kinds also need their category in the database.
 */
#include "gui/operations/OperationDialogs.h"

#include "core/app/TVariables.h"
#include "core/data/TdmDataManager.h"
#include "core/operations/TBatchService.h"
#include "gui/operations/TfrmCurrencyExchangeEdit.h"
#include "gui/operations/TfrmDebtIncomingEdit.h"
#include "gui/operations/TfrmDebtOutcomingEdit.h"
#include "gui/operations/TfrmIncomingEdit.h"
#include "gui/operations/TfrmOutcomingEdit.h"
#include "gui/operations/TfrmRetDebtIncomingEdit.h"
#include "gui/operations/TfrmRetDebtOutcomingEdit.h"
#include "gui/operations/TfrmTransferEdit.h"
#include "gui/templates/OpenEditDialog.h"

namespace {

// Returns a factory instead of a dialog, so OpenEditDialog decides when the dialog is built and
// with which arguments.
template <typename Dialog>
TEditDialogClass WithPreset(const QVariantMap& preset) {
    // The preset is captured by value because the factory may be called after the caller's
    // reference has ended. It is handed over right after construction, before the new row is
    // filled.
    return [preset](const TEditDialogArgs& args) -> TtplBasicEdit* {
        auto* dialog = new Dialog(args);
        dialog->SetPreset(preset);
        return dialog;
    };
}

// The switch has no default, which lets a compiler warn when a kind is added without its dialog.
TEditDialogClass DialogClass(TOperationDialogKind kind, const QVariantMap& preset) {
    switch (kind) {
        case TOperationDialogKind::Incoming:
            return WithPreset<TfrmIncomingEdit>(preset);
        case TOperationDialogKind::Outcoming:
            return WithPreset<TfrmOutcomingEdit>(preset);
        case TOperationDialogKind::Transfer:
            return WithPreset<TfrmTransferEdit>(preset);
        case TOperationDialogKind::CurrencyExchange:
            return WithPreset<TfrmCurrencyExchangeEdit>(preset);
        case TOperationDialogKind::DebtIncoming:
            return WithPreset<TfrmDebtIncomingEdit>(preset);
        case TOperationDialogKind::RetDebtIncoming:
            return WithPreset<TfrmRetDebtIncomingEdit>(preset);
        case TOperationDialogKind::DebtOutcoming:
            return WithPreset<TfrmDebtOutcomingEdit>(preset);
        case TOperationDialogKind::RetDebtOutcoming:
            return WithPreset<TfrmRetDebtOutcomingEdit>(preset);
    }
    return nullptr;
}

// The category a debt dialog needs; 0 when the database has none.
qint64 DebtArticle(TOperationDialogKind kind) {
    if (!dmDataManager)
        return 0;
    switch (kind) {
        case TOperationDialogKind::DebtIncoming:
            return dmDataManager->DebtIncomingArticleId();
        case TOperationDialogKind::RetDebtIncoming:
            return dmDataManager->RetDebtIncomingArticleId();
        case TOperationDialogKind::DebtOutcoming:
            return dmDataManager->DebtOutcomingArticleId();
        case TOperationDialogKind::RetDebtOutcoming:
            return dmDataManager->RetDebtOutcomingArticleId();
        default:
            // Kinds without a debt category report any positive id, so the > 0 test in
            // OperationDialogAvailable passes for them.
            return 1;
    }
}

}  // namespace

bool OpenOperationDialog(TOperationDialogKind kind, QWidget* owner, qint64 id, qint64 copyId, bool readOnly,
                         const QVariantMap& preset, qint64* storedId) {
    // Without the right to create (a new row) or to change (a stored row) the dialog only
    // shows its row.
    if (Variables)
        readOnly = readOnly || !ListCommandAllowed(id == -1 ? TListCommand::New : TListCommand::Edit,
                                                   Variables->Session());
    return OpenEditDialog(DialogClass(kind, preset), owner, id, copyId, readOnly, QVariant(), storedId);
}

bool OperationDialogAvailable(TOperationDialogKind kind) {
    // An open database is checked first, since the category ids are read from the data manager.
    if (!dmDataManager || !dmDataManager->IsOpen() || !Variables)
        return false;
    if (!ListCommandAllowed(TListCommand::New, Variables->Session()))
        return false;
    return DebtArticle(kind) > 0;
}
