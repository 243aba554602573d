#pragma once

#include "core/statements/TCsvMapping.h"
#include "core/statements/TStatementLine.h"

#include <QString>

#include <optional>

// Reads a statement file of any of the known formats.
namespace TStatementFile {

// By the file's name and its first bytes: OFX/QFX (an <OFX> element or an OFXHEADER),
// QIF (a "!Type:" or "!Account" line), otherwise CSV.
TStatementFormat DetectFormat(const QString& path);
// "csv", "ofx", "qif" (also "qfx"); Unknown for anything else.
TStatementFormat FormatFromName(const QString& name);

// Reads the file; a CSV file needs its mapping. Throws TStatementError.
TStatement Read(const QString& path, TStatementFormat format, const std::optional<TCsvMapping>& mapping = {});

}  // namespace TStatementFile
