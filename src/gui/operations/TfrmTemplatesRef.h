#pragma once

#include "gui/operations/OperationDialogs.h"
#include "gui/templates/TtplBasicList.h"

#include <QVariantMap>

#include <functional>

// What tells the incomes templates book from the expenses one.
struct TTemplatesKind {
    bool incoming = true;
    QString objectName;  // "frmIncomingsRef"
    QString caption;     // "Справочник доходов"
    QString view;        // "INCOMINGS_REFERENCE_V"
    QString addName;     // "aInsertToIncomings"
    QString addCaption;  // "Добавить в доходы"
    TOperationDialogKind dialog = TOperationDialogKind::Incoming;

    static const TTemplatesKind& Incomings();
    static const TTemplatesKind& Outcomings();
};

// A templates book: the stored incomes or expenses of every user, several of which may be
// selected at once. Templates are not edited here; "Добавить в доходы" ("Добавить в
// расходы") starts a new operation from the current template on the work date, and
// "Удалить" deletes the selected templates after a question.
class TfrmTemplatesRef : public TtplBasicList {
    Q_OBJECT
public:
    TfrmTemplatesRef(const TReferenceArgs& args, const TTemplatesKind& kind);

    QAction* aInsertToOperations = nullptr;  // aInsertToIncomings / aInsertToOutcomings
    const TTemplatesKind& Kind() const { return m_kind; }

    // The templates selected in the grid (the current one when none is), in grid order.
    QList<qint64> SelectedIds() const;
    // Asks before the selected templates go; refuses what the user has no right to delete.
    bool ConfirmDelete() override;

    // Opens the operation dialog (OpenOperationDialog; tests put their own here).
    using OperationOpener =
        std::function<bool(TOperationDialogKind kind, QWidget* owner, const QVariantMap& preset)>;
    static OperationOpener& Opener();

    // Starts a new operation from the template; true when it was stored.
    static bool AddOperation(QWidget* owner, const TTemplatesKind& kind, qint64 templateId);

protected:
    // One's own templates and the users follow rights of their own.
    bool NeedsReferenceRight() const override { return false; }
    void aInsertToOperationsExecute();
    void DeleteRow(qint64 key) override;
    bool aInsertEnabled() const override { return false; }
    bool aEditEnabled() const override { return false; }
    bool aInsertCopyEnabled() const override { return false; }
    bool aInsertToOperationsEnabled() const;

private:
    const TTemplatesKind& m_kind;
};
