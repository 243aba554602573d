/*
 * Runs one list window for both template books; a TTemplatesKind supplies the view, the captions
 * and the dialog that differ. The grid shows the view's rows, and SelectedIds turns the chosen
 * ones back into template ids for both the deletion check and the deletion itself. Adding takes
 * another path: the current key goes to AddOperation, which reads a preset for the work date and
 * hands it to the replaceable function held by Opener.
 */
#include "gui/operations/TfrmTemplatesRef.h"

#include "core/app/TVariables.h"
#include "core/data/TdmDataManager.h"
#include "core/operations/TBatchService.h"
#include "core/references/TOperationTemplates.h"
#include "core/support/THelpTopics.h"
#include "gui/support/TActionRules.h"
#include "gui/support/TErrorHandler.h"
#include "gui/support/TGroupingModel.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>

#include <algorithm>

const TTemplatesKind& TTemplatesKind::Incomings() {
    // The window keeps only a reference to its kind, so the object has to outlive every window; a
    // function-local static does.
    static const TTemplatesKind kind{true,
                                     QStringLiteral("frmIncomingsRef"),
                                     QStringLiteral("Справочник доходов"),
                                     QStringLiteral("INCOMINGS_REFERENCE_V"),
                                     QStringLiteral("aInsertToIncomings"),
                                     QStringLiteral("Добавить в доходы"),
                                     TOperationDialogKind::Incoming};
    return kind;
}

const TTemplatesKind& TTemplatesKind::Outcomings() {
    static const TTemplatesKind kind{false,
                                     QStringLiteral("frmOutcomingsRef"),
                                     QStringLiteral("Справочник расходов"),
                                     QStringLiteral("OUTCOMINGS_REFERENCE_V"),
                                     QStringLiteral("aInsertToOutcomings"),
                                     QStringLiteral("Добавить в расходы"),
                                     TOperationDialogKind::Outcoming};
    return kind;
}

TfrmTemplatesRef::OperationOpener& TfrmTemplatesRef::Opener() {
    // The opener is one object for the whole process and is returned by non-const reference, so
    // assigning to Opener() changes what each later AddOperation call runs.
    static OperationOpener opener = [](TOperationDialogKind kind, QWidget* owner, const QVariantMap& preset) {
        return OpenOperationDialog(kind, owner, -1, -1, false, preset);
    };
    return opener;
}

TfrmTemplatesRef::TfrmTemplatesRef(const TReferenceArgs& args, const TTemplatesKind& kind)
    : TtplBasicList(args), m_kind(kind) {
    setObjectName(kind.objectName);
    SetHelpContext(HelpTopics::kTemplates);
    setWindowTitle(kind.caption);
    SetListQuery(QStringLiteral("SELECT * FROM ") + kind.view);
    SetColumns({{QStringLiteral("ARTICLE"), QStringLiteral("Статья"), 150},
                {QStringLiteral("ACCOUNT"), QStringLiteral("Счет"), 120},
                {QStringLiteral("CONTRACTOR"), QStringLiteral("Контрагент"), 120},
                {QStringLiteral("CVALUE"), QStringLiteral("Сумма"), 90},
                {QStringLiteral("CURR_TITLE"), QStringLiteral("Валюта"), 60},
                {QStringLiteral("ITEM"), QStringLiteral("Товар/вид работ"), 120},
                {QStringLiteral("QUANTITY"), QStringLiteral("Количество"), 80},
                {QStringLiteral("MEASURE"), QStringLiteral("Единица измерения"), 80},
                {QStringLiteral("PRICE"), QStringLiteral("Цена"), 80},
                {QStringLiteral("COMMENTS"), QStringLiteral("Примечание"), 160}});
    // Without extended selection SelectedIds could never give more than one row, and deletion
    // would lose its plural form.
    grdDocsList()->View()->setSelectionMode(QAbstractItemView::ExtendedSelection);

    aInsertToOperations = MakeAction(kind.addName, kind.addCaption, QStringLiteral("insert"));
    connect(aInsertToOperations, &QAction::triggered, this, &TfrmTemplatesRef::aInsertToOperationsExecute);
    // The same check governs the action's state and is repeated in the execute method, so both
    // follow one rule.
    Rules().Add(aInsertToOperations, [this] { return aInsertToOperationsEnabled(); });
    SetToolBarItems({aInsertToOperations, nullptr, aRefresh, nullptr, ViewMenu()->menuAction(), aDelete});
    resize(820, 400);
}

QList<qint64> TfrmTemplatesRef::SelectedIds() const {
    QList<qint64> ids;
    if (IsListEmpty())
        return ids;
    QModelIndexList rows = grdDocsList()->View()->selectionModel()->selectedRows();
    // The selection model promises no order for its rows, so they are sorted by their place in the
    // grid.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& index : rows) {
        // A grid row number is not a row number of the query and has to be mapped first. A
        // negative result has no record behind it and is skipped: if two selected rows map to 7
        // and -1, only the id at 7 is taken.
        const int row = grdDocsList()->GridModel()->SourceRowOf(index);
        if (row >= 0)
            ids << qDocsList().IdAt(row);
    }
    // Covers an empty selection and one whose rows were all skipped above; a negative current key
    // adds nothing, so the list may still come back empty.
    if (ids.isEmpty() && CurrentKey() >= 0)
        ids << CurrentKey();
    return ids;
}

bool TfrmTemplatesRef::aInsertToOperationsEnabled() const {
    // Variables is tested before Session() is reached through it, so the order of these conditions
    // matters.
    return !IsListEmpty() && Variables && ListCommandAllowed(TListCommand::New, Variables->Session());
}

bool TfrmTemplatesRef::AddOperation(QWidget* owner, const TTemplatesKind& kind, qint64 templateId) {
    // The template is read from the database at this moment, not from the grid, so one deleted
    // since the list was loaded shows up as an empty preset.
    const QVariantMap preset = OperationTemplates::Preset(dmDataManager->Connection(), kind.incoming,
                                                          templateId, Variables->Session().WorkDate());
    if (preset.isEmpty()) {
        ShowMessageBox(QStringLiteral("Шаблон не найден: его удалил другой пользователь. Обновите список."),
                       QStringLiteral("Ошибка"), QMessageBox::Warning);
        return false;
    }
    return Opener()(kind.dialog, owner, preset);
}

void TfrmTemplatesRef::aInsertToOperationsExecute() {
    if (!aInsertToOperationsEnabled() || CurrentKey() < 0)
        return;
    // This runs as a slot, and Qt does not support exceptions leaving a slot, so failures are
    // reported here.
    try {
        AddOperation(this, m_kind, CurrentKey());
    } catch (const std::exception&) {
        ReportError(QStringLiteral("Операция по шаблону не создана."), std::current_exception());
    }
}

bool TfrmTemplatesRef::ConfirmDelete() {
    const QList<qint64> ids = SelectedIds();
    if (ids.isEmpty())
        return false;
    // The refusal is looked up before the question, so the user is not asked to confirm a deletion
    // that would then be turned down.
    if (const std::optional<QString> refusal = OperationTemplates::DeleteRefusal(
            dmDataManager->Connection(), m_kind.incoming, ids, Variables->Session())) {
        ShowMessageBox(*refusal, QStringLiteral("Операция недоступна"), QMessageBox::Warning);
        return false;
    }
    const QString question = ids.size() == 1
                                 ? QStringLiteral("Удалить выбранную запись?")
                                 : QStringLiteral("Удалить выбранные записи (%1)?").arg(ids.size());
    return ShowMessageBox(question, QStringLiteral("Требуется подтверждение"), QMessageBox::Question,
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

// The key passed in is ignored and the selection is read a second time, so nothing may change it
// between ConfirmDelete and this call, or other rows would go than those the user agreed to.
void TfrmTemplatesRef::DeleteRow(qint64) {
    // Every selected template goes, the current one among them.
    OperationTemplates::Delete(dmDataManager->Connection(), m_kind.incoming, SelectedIds());
}
