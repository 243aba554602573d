#pragma once

#include "gui/support/TDataGrid.h"
#include "gui/templates/TtplBasicReference.h"

// A reference book that shows its rows in a grid (grdDocsList). "Вид" offers the filter
// row ("Фильтрация"), the group panel ("Группировка") and the column chooser ("Настроить
// колонки"). A double click picks the row in selection mode and edits it otherwise;
// "Сохранить как..." saves the grid to a file.
//
// A book without an edit dialog may let its rows be typed right into the grid
// (SetInPlaceFields): "Создать" appends an empty row at the end of the grid, "Редактировать"
// (or typing, F2) opens the cell of the current row. The row's values stay in the row
// buffer until the user leaves the row: then they are stored (a new row nobody typed into is
// simply dropped). Esc in a cell drops the row's change; closing the book without OK drops
// it after the usual question.
//
//   class TfrmContractorsRef : public TtplBasicList {
//   public:
//       explicit TfrmContractorsRef(const TReferenceArgs& args) : TtplBasicList(args) {
//           setObjectName("frmContractorsRef");
//           setWindowTitle("Контрагенты");
//           SetHelpContext(15000);
//           SetListQuery("SELECT * FROM CONTRACTORS");
//           SetTableName("CONTRACTORS");
//           SetColumns({{"TITLE", "Название", 220}, {"PHONE", "Телефон", 120}});
//           SetEditDialog<TfrmContractorEdit>();
//           SetUsageTests({{"INCOMINGS", "CONTRACTOR_ID"}, {"OUTCOMINGS", "CONTRACTOR_ID"}});
//           SetToolBarItems({aInsert, aEdit, nullptr, aRefresh, nullptr, aDelete});
//       }
//   };
class TtplBasicList : public TtplBasicReference {
    Q_OBJECT
public:
    explicit TtplBasicList(const TReferenceArgs& args);

    TDataGrid* grdDocsList() const { return m_grid; }
    QAction* aFilterRow = nullptr;   // "Фильтрация"
    QAction* aGroupPanel = nullptr;  // "Группировка"
    QAction* aColumns = nullptr;     // "Настроить колонки"

    // Whether a row is being typed that is not stored yet (the grid's last row).
    bool HasPendingRow() const;

protected:
    void SetColumns(const QList<TGridColumn>& columns);
    // In-place editing of grid cells: which fields may be typed into (others stay read-only).
    void SetInPlaceFields(const QStringList& fields);
    // Starts a new row typed at the end of the grid, with the editor on the first field that
    // may be typed into.
    bool AppendRow();
    // Fills a row that AppendRow has just started (nothing here).
    virtual void InitTypedRow(TRowBuffer&) {}

    QAbstractItemView* ItemView() const override;
    void AfterRowsRead() override;
    bool EditCell(const QString& field) override;
    QString FieldOfColumn(int column) const override;
    void aSaveAsExecute() override;
    void aInsertExecute() override;
    void aEditExecute() override;
    bool FinishRowEditing() override;
    void InPlaceEditorClosed(QAbstractItemDelegate::EndEditHint hint) override;

private:
    // A value typed into a cell goes into the row buffer (id -1: the pending row).
    bool StoreTyped(qint64 id, const QString& field, const QVariant& value);
    // The key of the grid row the index stands in; -1 for the pending row, -2 for none.
    qint64 RowIdentity(const QModelIndex& index) const;
    qint64 EditedRowIdentity();
    QString FirstInPlaceField() const;
    // Stores the row being typed when something was typed into it (a new row left empty is
    // dropped); standOnStored: a new row becomes the current one. False when it could not
    // be stored (told to the user); the grid then stands on the row again.
    bool StoreEditedRow(bool standOnStored);
    void ReturnToEditedRow();
    void DropPendingRow();

    TDataGrid* m_grid = nullptr;
    QStringList m_inPlaceFields;
};
