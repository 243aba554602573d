#pragma once

#include "core/reports/TGridSource.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>

#include <functional>
#include <vector>

// A grid read from an item model (a table, or a tree whose parent rows are groups), for the
// export writers. The columns are given by the caller (the view knows which are visible and
// in what order); the rows are every row under the root, collapsed groups included, in the
// model's order. What a model can say beyond its cells (footers, formats) it says through
// TGridRoles.
//
// Values: the typed role of TQueryModel (TQueryModel::ValueRole) when the model is one or a
// proxy over one, otherwise Qt::EditRole; then Qt::DisplayRole; a check-box-only cell gives
// a bool. A row with children is a group: its caption is written as a group header, its
// children follow one level deeper, and a group footer follows when the model offers
// footer values for the group. The grand footer comes last.
//
// The model must not change while the source is in use (the export runs without returning
// to the event loop).
class TModelGridSource : public TGridSource {
public:
    struct Column {
        int section = 0;  // the model's column
        QString caption;  // empty: the model's header text
        int widthChars = 0;
        // A column whose integer values stand for kinds (a picture in the grid): the text
        // written for each value. Values without a text are written as they are.
        QHash<qlonglong, QString> valueTexts;
    };
    struct Options {
        QModelIndex root;  // the rows under this index (a view's root index)
        // Rows not written (rows a view hides); null: every row is written.
        std::function<bool(int row, const QModelIndex& parent)> rowHidden;
        // The role of typed values; -1: decided as described above.
        int valueRole = -1;
    };

    TModelGridSource(QAbstractItemModel& model, const QList<Column>& columns, const Options& options);
    TModelGridSource(QAbstractItemModel& model, const QList<Column>& columns)
        : TModelGridSource(model, columns, Options{}) {}
    // Every column of the model in its own order, with the model's captions.
    static QList<Column> AllColumns(const QAbstractItemModel& model);

    const QList<TExportColumn>& Columns() const override { return m_columns; }
    qsizetype RowCount() const override;
    void ReadRow(qsizetype i, TExportRow& row) const override;

private:
    struct Entry {
        QModelIndex index;  // column 0 of the row
        TExportRow::Kind kind;
        int level;
    };

    void ListRows();
    void Walk(const QModelIndex& parent, int depth);
    void FetchAll(const QModelIndex& parent);
    bool HasGroupFooter(const QModelIndex& group) const;
    void DecideColumns(const QList<Column>& columns);
    QVariant CellValue(const QModelIndex& index) const;
    QVariant WrittenValue(qsizetype column, const QModelIndex& index) const;
    QString GroupCaption(const QModelIndex& group) const;

    QAbstractItemModel& m_model;
    Options m_options;
    int m_valueRole = Qt::EditRole;
    bool m_typedModel = false;  // the model itself gives every value typed (a TQueryModel)
    QList<int> m_sections;
    QList<QHash<qlonglong, QString>> m_valueTexts;  // per written column
    QList<TExportColumn> m_columns;

    bool m_flat = true;
    std::vector<int> m_flatRows;  // flat model with hidden rows: the rows written
    bool m_allFlatRows = true;    // flat model without hidden rows: rows 0..n-1
    int m_flatCount = 0;
    std::vector<Entry> m_entries;  // tree model
    bool m_footer = false;
};
