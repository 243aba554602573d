#pragma once

#include "gui/widgets/TReferenceDelegate.h"

class DbConnection;

// Edits the category and the contractor of a preview row with a drop-down of the reference
// book (the categories of the row's kind); the other cells draw as a reference book's.
class TImportPreviewDelegate : public TReferenceDelegate {
    Q_OBJECT
public:
    explicit TImportPreviewDelegate(DbConnection& db, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    DbConnection& m_db;
};
