/*
 * Gives the main window's actions the conditions under which they are enabled. Add builds small
 * predicates on the session's rights, the dialogs' availability and the grids' selections, joins
 * them and hands each to TActionRules with its action. The predicates hold references to the
 * window and the session, so both must live as long as the rules are used.
 */
#include "gui/mainwindow/TMainActionRules.h"

#include "core/app/TSession.h"
#include "core/operations/TBatchService.h"
#include "gui/mainwindow/TfrmMain.h"
#include "gui/operations/OperationDialogs.h"
#include "gui/support/TActionRules.h"
#include "gui/support/TDataGrid.h"

#include <QItemSelectionModel>
#include <QTreeView>

void TMainActionRules::Add(TActionRules& rules, const TfrmMain& window, const TSession& session) {
    auto create = [&session] { return ListCommandAllowed(TListCommand::New, session); };
    auto modify = [&session] { return ListCommandAllowed(TListCommand::Edit, session); };
    auto remove = [&session] { return ListCommandAllowed(TListCommand::Delete, session); };
    auto selected = [&window](bool incomings) {
        // The grid is looked up in the window on each call. A view that has no model yet has no
        // selection model either, which counts as nothing selected.
        TDataGrid* grid = incomings ? window.dbgIncomings : window.dbgOutcomings;
        return grid->View()->selectionModel() && grid->View()->selectionModel()->hasSelection();
    };
    // The kind and the rights check are captured by value, because the returned lambda is used
    // after this one has finished.
    auto available = [create](TOperationDialogKind kind) {
        return [create, kind] { return create() && OperationDialogAvailable(kind); };
    };
    for (QAction* action : {window.aAddIncoming, window.aAddOutcoming})
        rules.Add(action, create);
    rules.Add(window.aTransfer, available(TOperationDialogKind::Transfer));
    rules.Add(window.aCurrencyExchange, available(TOperationDialogKind::CurrencyExchange));
    rules.Add(window.aAddDebtIncoming, available(TOperationDialogKind::DebtIncoming));
    rules.Add(window.aAddRetDebtIncoming, available(TOperationDialogKind::RetDebtIncoming));
    rules.Add(window.aAddDebtOutcoming, available(TOperationDialogKind::DebtOutcoming));
    rules.Add(window.aAddRetDebtOutcoming, available(TOperationDialogKind::RetDebtOutcoming));
    // The loop variable is copied into each lambda, so a rule keeps the list of its own pass.
    for (bool incomings : {true, false}) {
        // Repeating and removing need a selected row.
        rules.Add(incomings ? window.aAddCopyIncoming : window.aAddCopyOutcoming,
                  [create, selected, incomings] { return create() && selected(incomings); });
        rules.Add(incomings ? window.aRepeatSelectedIncomings : window.aRepeatSelectedOutcomings,
                  [create, selected, incomings] { return create() && selected(incomings); });
        rules.Add(incomings ? window.aDeleteIncoming : window.aDeleteOutcoming,
                  [remove, selected, incomings] { return remove() && selected(incomings); });
    }
    // These depend on the right to edit alone; the selection plays no part here.
    for (QAction* action :
         {window.aEditIncoming, window.aEditOutcoming, window.aSetIncomingsDate, window.aSetOutcomingsDate,
          window.aSetIncomingsAccount, window.aSetOutcomingsAccount})
        rules.Add(action, modify);
    // The import creates records and changes the currencies and categories.
    rules.Add(window.aFillDBFrom_VLN_1_0,
              [&session] { return session.IsAdmin() || (session.CanCreateOwn() && session.CanModifyRef()); });
}
