#pragma once

#include "core/data/TQueryModel.h"
#include "core/references/TReferenceUsage.h"
#include "gui/templates/OpenEditDialog.h"
#include "gui/templates/TtplInsertEdit.h"

#include <QAbstractItemDelegate>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>

class QAbstractItemView;
class QMenu;
class QToolBar;
class QToolButton;
class QWidgetAction;
class TActionRules;
class TReferenceDelegate;

// What a reference book is opened with (see ShowReference).
struct TReferenceArgs {
    QWidget* owner = nullptr;
    qint64 recordId = 0;  // the row to stand on at first (none: the first row)
    QString rowFilter;    // trees: a condition on the list's rows, e.g. "OP_TYPE = 1"
    bool selectMode = false;
    bool canModify = true;
};

// What the grid book (TtplBasicList) and the tree book (TtplBasicTree) have in common: the
// list query qDocsList, the commands of the tool bar "Действия" with their enabling rules,
// the delete confirmation with the usage tests, the refresh that keeps the current row,
// selection mode, edit dialogs and in-place editing.
//
// A concrete book states its caption, list query, columns, the table it deletes from (and
// edits in place), its edit dialog class, its usage tests and the commands its tool bar
// shows, and overrides the commands and rules that differ.
//
// Commands: aInsert "Создать" (Insert), aEdit "Редактировать", aDelete "Удалить" (Delete),
// aRefresh "Обновить" (F5), aInsertCopy "Создать копию", aSaveAs "Сохранить как...", aOk
// (the OK of the selection mode). Rules are evaluated whenever the program is idle.
//
// Selection mode: the OK/Cancel strip is shown, OK stays disabled while the current row is
// the one the book was opened on, and OK hands the current row's key back (RecordId).
// Outside selection mode the strip is hidden.
//
// In-place changes are made through the row buffer of the book's table: while one is under
// way the caption says " - редактирование" and closing without OK drops it. Every change is
// written at once on the shared connection (inside the transaction of the dialog whose
// picker opened the book, if any).
class TtplBasicReference : public TtplInsertEdit {
    Q_OBJECT
public:
    explicit TtplBasicReference(const TReferenceArgs& args);
    ~TtplBasicReference() override;

    bool SelectMode() const { return m_selectMode; }
    // Rows may be added, changed and deleted here: the opener allows it and, for the shared
    // books, the session has the right to edit reference books.
    bool CanModify() const;
    // On opening: the row to stand on; after OK in selection mode: the picked row.
    qint64 RecordId() const { return m_recordId; }
    const QString& KeyFieldName() const { return m_keyFieldName; }
    const QString& RowFilter() const { return m_rowFilter; }
    const QString& TableName() const { return m_tableName; }
    TQueryModel& qDocsList() { return m_list; }
    const TQueryModel& qDocsList() const { return m_list; }

    QAction* aInsert = nullptr;
    QAction* aEdit = nullptr;
    QAction* aDelete = nullptr;
    QAction* aRefresh = nullptr;
    QAction* aInsertCopy = nullptr;
    QAction* aSaveAs = nullptr;

    QToolBar* barActions() const { return m_toolBar; }
    // "Вид" (filled by the templates).
    QMenu* ViewMenu() const { return m_viewMenu; }
    TActionRules& Rules() const { return *m_rules; }

    // Opens the rows when the book is shown (once).
    void Activate() override;
    // In selection mode the current row becomes the picked one; always yes.
    bool AcceptChanges() override;
    TRowBuffer::State EditState() const override;

    // Whether an edit dialog opened from here may change its row (it opens read-only
    // otherwise).
    virtual bool CanEdit() const { return true; }
    // Whether the book is one of the shared reference books that only users with the right
    // to edit them may change (the books of one's own templates and the users are not).
    virtual bool NeedsReferenceRight() const { return true; }
    // Whether the current row may be deleted: refused (with a warning) while another table
    // refers to it, otherwise the user is asked.
    virtual bool ConfirmDelete();

    // Re-reads the rows and stands on the same row again.
    void Refresh();
    qint64 CurrentKey() const;  // -1 when there is no current row
    QVariant CurrentValue(const QString& field) const;
    bool IsListOpen() const { return m_list.IsOpen(); }
    bool IsListEmpty() const { return !m_list.IsOpen() || m_list.RowCount() == 0; }

protected:
    // --- declarations of a concrete book ---
    void SetListQuery(const QString& select);
    void SetTableName(const QString& table);
    void SetKeyFieldName(const QString& field);
    void SetEditDialog(TEditDialogClass dialogClass) { m_dialogClass = std::move(dialogClass); }
    template <typename Dialog>
    void SetEditDialog() {
        SetEditDialog(EditDialogClass<Dialog>());
    }
    void SetUsageTests(const TUsageTests& tests) { m_usageTests = tests; }
    // The tool bar's commands in order; a null entry starts a new group of buttons. Only
    // these commands answer their shortcuts. The "Вид" menu ends the bar unless left out, or
    // stands where ViewMenu()->menuAction() is listed.
    void SetToolBarItems(const QList<QAction*>& actions, bool withViewMenu = true);
    // The grid or tree under the tool bar.
    void SetView(QWidget* view);
    // The longest text a field takes when typed in place.
    void SetMaxLength(const QString& field, int length) { m_maxLength.insert(field.toUpper(), length); }
    // A field typed in place that may not be left empty ("Необходимо заполнить поле %s."
    // with the display label).
    void SetRequired(const QString& field, const QString& displayLabel);
    int MaxLength(const QString& field) const { return m_maxLength.value(field.toUpper(), 0); }

    // --- the view (grid or tree) ---
    virtual QAbstractItemView* ItemView() const = 0;
    TReferenceDelegate* Delegate() const { return m_delegate; }
    // Applies the row filter before the rows are read (trees).
    virtual void BeforeRowsRead() {}
    // The rows were (re)read: the view stands on the current row.
    virtual void AfterRowsRead() {}
    // Puts the view's editor on a field of the current row.
    virtual bool EditCell(const QString& field) = 0;
    // The field shown in a column of the view.
    virtual QString FieldOfColumn(int column) const = 0;

    // --- commands ---
    virtual void aInsertExecute();
    virtual void aEditExecute();
    virtual void aDeleteExecute();
    virtual void aInsertCopyExecute();
    virtual void aSaveAsExecute() {}
    void aOkExecute() override;
    // Deletes the row from the book's table.
    virtual void DeleteRow(qint64 key);
    // The place tag a failed deletion is reported with.
    virtual QString DeletePlaceTag() const;
    // The open parameter given to the edit dialog of aInsert and aInsertCopy.
    virtual QVariant DialogOpenParam() const { return QVariant(); }
    // Opens the book's edit dialog, then re-reads the rows.
    bool OpenDialog(qint64 recordId, qint64 copySourceId, bool readOnly,
                    const QVariant& openParam = QVariant());
    bool HasEditDialog() const { return bool(m_dialogClass); }
    // Whether another table refers to the row (the usage tests in their order).
    virtual bool IsInUse(qint64 key);

    // --- enabling rules ---
    virtual bool aInsertEnabled() const;
    virtual bool aEditEnabled() const;
    virtual bool aDeleteEnabled() const;
    virtual bool aInsertCopyEnabled() const;
    virtual bool aOkEnabled() const;
    void UpdateActions();

    // --- in-place editing ---
    TRowBuffer* RowBuffer();
    // Puts the row into editing and opens the editor of the field.
    bool EditInPlace(qint64 id, const QString& field);
    // Stores a value typed in place; false (reported) when the database refused it.
    bool StoreInPlace(qint64 id, const QString& field, const QVariant& value);
    // Finishes an open in-place editor, keeping what was typed.
    void CommitInPlaceEdit();
    // Ends the in-place work on the current row before another command runs: the open
    // editor keeps what was typed and a row still being changed is stored. False (the user
    // has been told) when it could not be stored; the command then does not run.
    virtual bool FinishRowEditing();
    // An in-place editor was closed; here a change not stored yet is dropped.
    virtual void InPlaceEditorClosed(QAbstractItemDelegate::EndEditHint hint);
    // Stores the row being changed in place (required fields checked first), then
    // AfterRowStored. False (the user has been told) when it was not stored.
    bool PostRowBuffer();
    // The first required field that is empty, told to the user; false when there is one.
    bool CheckRequired(const TRowBuffer& buffer);
    // Hook after a row was stored here (created, changed in place, moved).
    virtual void AfterRowStored() {}
    // Re-reads the main window's incomes and expenses, each keeping its current row, so
    // that the titles they show follow a change made here.
    static void RequeryOperationLists();

    // Adds a command of the tool bar (image from the common image list).
    QAction* MakeAction(const QString& name, const QString& caption, const QString& image,
                        const QKeySequence& shortcut = QKeySequence());

private:
    void ReadRows(qint64 key);

    TQueryModel m_list;
    bool m_selectMode = false;
    bool m_canModify = true;
    qint64 m_recordId = 0;
    QString m_keyFieldName = QStringLiteral("ID");
    QString m_rowFilter;
    QString m_tableName;
    TEditDialogClass m_dialogClass;
    TUsageTests m_usageTests;
    QHash<QString, int> m_maxLength;
    QList<QPair<QString, QString>> m_required;  // field, display label
    std::unique_ptr<TRowBuffer> m_rowBuffer;
    TActionRules* m_rules = nullptr;
    TReferenceDelegate* m_delegate = nullptr;
    QToolBar* m_toolBar = nullptr;
    QToolButton* m_viewButton = nullptr;
    // Holds m_viewButton on the bar; kept for the book's life, since the button of an action
    // the bar dropped stays hidden when a new one is made for it.
    QWidgetAction* m_viewPlace = nullptr;
    QMenu* m_viewMenu = nullptr;
    bool m_rowsOpened = false;
};
