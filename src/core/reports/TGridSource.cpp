/*
 * Resolves a column's formats by fallback: the footer format, then the display format, then the
 * kind's default.
 */
#include "core/reports/TGridSource.h"

#include "core/reports/TDisplayFormat.h"

QString TExportColumn::EffectiveFormat() const {
    return displayFormat.isEmpty() ? TDisplayFormat::DefaultFormat(kind) : displayFormat;
}

QString TExportColumn::EffectiveFooterFormat() const {
    return footerFormat.isEmpty() ? EffectiveFormat() : footerFormat;
}
