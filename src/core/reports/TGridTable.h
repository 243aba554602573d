/*
 * Stores columns and rows that the caller fills in first and an export then reads back through the
 * TGridSource interface. Values are matched to columns by position alone.
 */
#pragma once

#include "core/reports/TGridSource.h"

#include <vector>

// A grid held in memory: for small grids put together by the program and for tests.
class TGridTable : public TGridSource {
public:
    TGridTable() = default;
    explicit TGridTable(QList<TExportColumn> columns) : m_columns(std::move(columns)) {}

    void AddColumn(const TExportColumn& column) { m_columns.append(column); }
    void AddRow(const QVariantList& values, int level = 0);
    void AddGroupHeader(int level, const QString& text);
    void AddGroupFooter(int level, const QVariantList& values);
    void AddFooter(const QVariantList& values);
    void AddRow(const TExportRow& row) { m_rows.push_back(row); }

    const QList<TExportColumn>& Columns() const override { return m_columns; }
    qsizetype RowCount() const override { return qsizetype(m_rows.size()); }
    // The assignment replaces the whole row, so nothing of the previous one remains; at() throws
    // std::out_of_range for a bad index.
    void ReadRow(qsizetype i, TExportRow& row) const override { row = m_rows.at(size_t(i)); }

private:
    QList<TExportColumn> m_columns;
    std::vector<TExportRow> m_rows;
};
