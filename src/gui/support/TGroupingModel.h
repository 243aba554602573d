#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

#include "core/data/TQueryModel.h"

// The rows of a query model as a grid shows them: flat, or grouped by the values of one
// column (a header row per value with the group's rows below it). Grouping never reads the
// rows themselves: the source is ordered by the grouping column and the groups with their
// sizes come from one SQL aggregate, so a grid of a million rows groups as fast as a small
// one. A small source ordered in memory (by a column computed in the program) is grouped
// from its rows. While grouped, only the grouping column can be sorted (it orders the
// groups).
class TGroupingModel : public QAbstractItemModel {
    Q_OBJECT
public:
    static constexpr int GroupRowRole = Qt::UserRole + 200;  // bool: a group header row

    explicit TGroupingModel(QObject* parent = nullptr);

    void SetSource(TQueryModel* source);
    TQueryModel* Source() const { return m_source; }

    // Groups by the field (empty: flat again). False, and flat, when the rows cannot be
    // grouped by it (a column computed outside SQL).
    bool GroupBy(const QString& field, Qt::SortOrder order = Qt::AscendingOrder);
    QString GroupField() const { return m_groupField; }
    // Whether the rows can be grouped by the column, and sorted by it as they stand.
    bool CanGroupBy(int column) const;
    bool CanSortBy(int column) const;
    bool IsGrouped() const { return !m_groupField.isEmpty(); }
    int GroupCount() const { return int(m_groups.size()); }

    bool IsGroupRow(const QModelIndex& index) const;
    int SourceRowOf(const QModelIndex& index) const;  // -1 for a group row or none
    QModelIndex IndexOfSourceRow(int row, int column = 0) const;
    QString FieldOf(int column) const;
    // The column whose cell of a group row carries the group's caption (the grid's first
    // visible column).
    void SetCaptionColumn(int column);

    // In-place editing of the rows' cells: which cells may be edited (by the row's key and
    // the field), and what stores a typed value. Without them the grid is read-only.
    using EditableRule = std::function<bool(qint64 id, const QString& field)>;
    using EditHandler = std::function<bool(qint64 id, const QString& field, const QVariant& value)>;
    void SetEditing(EditableRule editable, EditHandler store);

    // A row shown after the source's rows while the grid is flat: one being typed that is
    // not stored yet. Its cells come from `cells` (by field and role); it is edited through
    // the editing rules above with the key -1. SourceRowOf answers -1 for it.
    using PendingCells = std::function<QVariant(const QString& field, int role)>;
    void SetPendingRow(PendingCells cells);
    void ClearPendingRow();
    bool HasPendingRow() const { return bool(m_pending); }
    bool IsPendingRow(const QModelIndex& index) const;
    QModelIndex PendingRowIndex(int column = 0) const;
    // The pending row's cells changed.
    void PendingRowChanged();

    // --- footers ---
    // The footer of a column: total() gives the value under the column (the whole grid's
    // rows, asked again after every re-read of the rows); the footer of each group sums
    // groupField over the group's rows (empty: no group footer), in SQL when it is a column
    // of the source, otherwise over the rows themselves (only for small sources).
    // headerData(FooterRole) and data(group row, FooterRole) answer them (TGridRoles).
    //
    // With groupScaleField set, the group footer is in the main currency: groupField is an
    // amount in each row's own currency and groupScaleField the rate of that currency, and
    // the group's sum is summed exactly per rate and converted once per rate, as the
    // footers are. A sum an amount cannot hold shows kSumTooLarge. With groupCurrencyField
    // set too (the short title of each row's currency), a group whose rows all have one
    // currency sums in that currency instead, unconverted, and data(group row,
    // FooterFormatRole) gives the format with that currency's title (small sources only).
    struct Footer {
        std::function<QVariant()> total;
        QString groupField;
        QString groupScaleField;
        QString groupCurrencyField = QString();
    };
    void SetFooter(const QString& field, Footer footer);
    bool HasFooters() const { return !m_footers.isEmpty(); }
    // The display format of every footer and group footer (",0.00 р.;-,0.00 р.").
    void SetFooterFormat(const QString& format);
    QString FooterFormat() const { return m_footerFormat; }
    QVariant FooterValue(int column) const;
    QVariant GroupFooterValue(int group, int column) const;
    // Asks the totals again (the rows are the same, their values changed).
    void RefreshFooters();

    // --- QAbstractItemModel ---
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    struct Group {
        int first = 0;  // source row of the group's first row
        int count = 0;
    };
    // Reads the groups of the source as it stands; false when they do not match its rows.
    bool ReadGroups();
    // The groups as the runs the source read with its rows, with the footers' sums read
    // along where it could.
    void ReadGroupsFromRuns();
    // The groups as runs of equal values of the grouping column in the source's rows.
    void ReadGroupsFromRows();
    int GroupOfSourceRow(int row) const;

    QPointer<TQueryModel> m_source;
    QString m_groupField;
    Qt::SortOrder m_groupOrder = Qt::AscendingOrder;
    // The order the rows had before grouping, kept within the groups.
    QString m_withinField;
    Qt::SortOrder m_withinOrder = Qt::AscendingOrder;
    std::vector<Group> m_groups;
    // The footers summed per group: the grid column, the summed field and its name.
    struct SummedFooter {
        int column = -1;
        int field = -1;
        QString name;
        int scale = -1;     // the rate of each row's currency, or -1
        int currency = -1;  // the title of each row's currency, or -1
    };
    std::vector<SummedFooter> SummedFooters() const;
    // The sums the source reads with its runs for the footers: the footer's column of the
    // key table, per row's account when the sum is converted at the rate of each row's
    // currency.
    std::vector<TQueryModel::RunSumRequest> RunSumRequests() const;
    TQueryModel::RunSumRequest RunSumRequestOf(const SummedFooter& footer) const;
    // The group footers from the sums read with the runs; false when they were not read.
    bool GroupSumsFromRuns(const SummedFooter& footer);
    QString GroupClause() const;
    // Adds the sums of rows (one row per group, the footers' sums from firstValue on) to
    // the group footers.
    void StoreGroupSums(const std::vector<SummedFooter>& summed, const QList<QVariantList>& rows,
                        int firstValue);
    void ReadGroupFooters();
    void ReadGroupFooter(const SummedFooter& footer);
    // The group's sum and, when it is in the currency of all its rows, that currency's title.
    std::pair<QVariant, QString> GroupSumFromRows(const Group& group, const SummedFooter& footer) const;
    // The group footers in the main currency, one SQL pass per footer; false when SQL
    // cannot sum them.
    bool ReadScaledGroupSums(const SummedFooter& footer);

    int m_captionColumn = 0;
    QHash<QString, Footer> m_footers;  // by upper-case field name
    QString m_footerFormat;
    mutable QHash<int, QVariant> m_footerCache;  // by column
    mutable bool m_footerValid = false;
    // A value per group for a few columns, held per column: a million groups cost a
    // vector per column, not a table per group.
    template <typename T>
    class GroupCells {
    public:
        void clear() { m_columns.clear(); }
        void set(size_t group, int column, T value, size_t groups) {
            std::vector<T>& cells = m_columns[column];
            if (cells.size() < groups)
                cells.resize(groups);
            cells[group] = std::move(value);
        }
        T value(size_t group, int column) const {
            const auto cells = m_columns.constFind(column);
            return cells != m_columns.cend() && group < cells->size() ? (*cells)[group] : T();
        }

    private:
        QHash<int, std::vector<T>> m_columns;
    };
    // The group footer values by column.
    GroupCells<QVariant> m_groupFooters;
    // The format of the group footers summed in a currency of their own.
    GroupCells<QString> m_groupFormats;
    EditableRule m_editable;
    EditHandler m_store;
    PendingCells m_pending;
};
