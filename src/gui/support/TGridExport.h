#pragma once

#include "core/reports/TGridWriter.h"
#include "core/reports/TModelGridSource.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

class QAbstractItemView;
class QWidget;

// "Сохранить как...": asks for a file name and format and writes every row of the grid
// shown by the view (groups expanded, footers included) to that file. Failures are
// reported to the user; nothing is thrown.
//
// The save dialog has the given title and five filters (TGridExportFilters); the first is
// chosen at first. A name typed without extension gets the chosen filter's extension; the
// format follows the chosen filter, not the typed extension. Big grids show the progress
// window while they are written.
//
// What is written: the view's visible columns in the order shown, with their header
// captions and widths; the rows of its model under its root index (a tree's parent rows
// are groups, written expanded); rows the view hides are left out. Values, formats and
// footers come from the model as TModelGridSource describes (see TGridRoles for footer
// sums, group footers and display formats).
//
// columns: what the grid says of some columns beyond their cells, by the model's column
// (a caption, the texts of a picture column); the visible columns are still the view's.
using TGridExportColumns = QHash<int, TModelGridSource::Column>;
void SaveGridAs(QWidget* parent, const QString& title, QAbstractItemView* view,
                const TGridExportColumns& columns = {});

// The filters of the save dialog, in order; TGridExportFormat gives the format of each.
QStringList TGridExportFilters();
TGridWriter::Format TGridExportFormat(int filterIndex);

// The grid a view shows, as SaveGridAs writes it.
std::unique_ptr<TModelGridSource> GridSourceOfView(QAbstractItemView& view,
                                                   const TGridExportColumns& columns = {});
