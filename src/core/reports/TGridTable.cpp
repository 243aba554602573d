/*
 * Appends rows of each kind to the table in call order, which is also the order of export, so
 * callers add each group's header, rows and footer in sequence.
 */
#include "core/reports/TGridTable.h"

void TGridTable::AddRow(const QVariantList& values, int level) {
    m_rows.push_back(TExportRow{TExportRow::Kind::Data, level, QString(), values});
}

void TGridTable::AddGroupHeader(int level, const QString& text) {
    m_rows.push_back(TExportRow{TExportRow::Kind::GroupHeader, level, text, {}});
}

void TGridTable::AddGroupFooter(int level, const QVariantList& values) {
    m_rows.push_back(TExportRow{TExportRow::Kind::GroupFooter, level, QString(), values});
}

void TGridTable::AddFooter(const QVariantList& values) {
    m_rows.push_back(TExportRow{TExportRow::Kind::Footer, 0, QString(), values});
}
