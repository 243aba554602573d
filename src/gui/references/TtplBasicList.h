#pragma once

#include "TDataGrid.h"
#include "TtplBasicReference.h"

// A reference book that shows its rows in a grid (grdDocsList). "Вид" offers the filter
// row ("Фильтрация"), the group panel ("Группировка") and the column chooser ("Настроить
// колонки"). A double click picks the row in selection mode and edits it otherwise;
// "Сохранить как..." saves the grid to a file.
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

protected:
    void SetColumns(const QList<TGridColumn>& columns);
    // In-place editing of grid cells: which fields may be typed into (others stay read-only).
    void SetInPlaceFields(const QStringList& fields);

    QAbstractItemView* ItemView() const override;
    void AfterRowsRead() override;
    bool EditCell(const QString& field) override;
    QString FieldOfColumn(int column) const override;
    void aSaveAsExecute() override;

private:
    TDataGrid* m_grid = nullptr;
    QStringList m_inPlaceFields;
};
