#pragma once

#include <Qt>

// Roles through which a model tells the grid export (TModelGridSource) what it cannot learn
// from the cells. All are optional.
namespace TGridRoles {

// headerData(section, Qt::Horizontal, FooterRole): the column's value in the grid's footer
// (a Money sum, a count...). data(index of a group row in that column, FooterRole): the
// value in that group's footer. Columns without one stay empty in the footer; a grid whose
// columns have none has no footer.
inline constexpr int FooterRole = Qt::UserRole + 0x4001;
// headerData(..., FooterFormatRole): the display format of the footer sums
// (",0.00 р.;-,0.00 р."); without it the column's display format.
inline constexpr int FooterFormatRole = Qt::UserRole + 0x4002;
// headerData(..., DisplayFormatRole): the display format of the column's values
// (",0.00;-,0.00", "dd.MM.yyyy"); without it the default of the column's kind.
inline constexpr int DisplayFormatRole = Qt::UserRole + 0x4003;
// headerData(..., FieldNameRole): the field the column shows ("CVALUE").
inline constexpr int FieldNameRole = Qt::UserRole + 0x4004;
// headerData(..., ColumnKindRole): int(TExportColumnKind), when the values cannot tell.
inline constexpr int ColumnKindRole = Qt::UserRole + 0x4005;
// data(index of a group row, GroupCaptionRole): the caption written for the group
// ("Статья: Продукты"); without it the group row's display text.
inline constexpr int GroupCaptionRole = Qt::UserRole + 0x4006;

}  // namespace TGridRoles
