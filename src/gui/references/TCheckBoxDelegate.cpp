/*
 * Puts a check box in place of the text in chosen columns of a grid, leaving group rows as the
 * base class draws them.
 */
#include "gui/references/TCheckBoxDelegate.h"

#include "core/data/TQueryModel.h"
#include "gui/support/TDataGrid.h"
#include "gui/support/TGroupingModel.h"

#include <QTreeView>

void TCheckBoxDelegate::ApplyTo(TDataGrid* grid, const QStringList& fields) {
    // Before the model exists there are no columns to find, so the call does nothing.
    if (!grid->Model())
        return;
    for (const QString& field : fields) {
        const int column = grid->Model()->FieldIndex(field);
        if (column >= 0)
            grid->View()->setItemDelegateForColumn(column, this);
    }
}

void TCheckBoxDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(TGroupingModel::GroupRowRole).toBool())
        return;  // a group row of a grouped grid
    const QVariant value = index.data(Qt::EditRole);
    option->features |= QStyleOptionViewItem::HasCheckIndicator;
    // A NULL value converts to false and shows as unticked.
    option->checkState = value.toBool() ? Qt::Checked : Qt::Unchecked;
    // Otherwise the value's own text would be drawn beside the box.
    option->text.clear();
}
