#pragma once

#include <QStringList>
#include <QStyledItemDelegate>

class TDataGrid;

// Shows the yes/no columns of a grid as check boxes (read only).
class TCheckBoxDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the columns of these fields with this delegate; call again after the grid's
    // model was (re)opened, when the columns are known.
    void ApplyTo(TDataGrid* grid, const QStringList& fields);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
