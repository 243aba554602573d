#pragma once

#include "core/reports/TGridSource.h"

#include <QLocale>
#include <QString>

#include <functional>

class QIODevice;

struct TGridWriteOptions {
    // The document's title: the HTML page title, the sheet name of a workbook, an attribute
    // of the XML document. Empty: a neutral one.
    QString title;
    // Separators of the numbers and dates written as text (HTML, formatted text, CSV).
    QLocale locale;
    // Called now and then with the rows written so far and the total (the formatted text
    // reads the rows twice and counts both passes).
    std::function<void(qsizetype done, qsizetype total)> progress;
    // From this many rows on a workbook is written row by row with constant memory (its
    // texts then go inline instead of into the shared-string table).
    qsizetype workbookStreamingRows = 20000;
};

// Writes a grid to a file in one of the five export formats. Every row of the source is
// written. Failures throw TGridExportError with a message for the user; an existing file
// is replaced only once the new one is complete.
//
//   Workbook  .xlsx  header row bold and frozen, amounts and numbers as numeric cells with
//                    the grid's number format, dates as date cells, group captions as bold
//                    rows (with outline levels), footer sums as bold numbers
//   Html      .html  one UTF-8 page with a table: captions as th, group and footer rows styled
//   Text      .txt   UTF-8 text in aligned columns (numbers right-aligned), no separators
//   Csv       .csv   UTF-8 with a byte-order mark; every value in double quotes, separated by
//                    commas, inner quotes doubled, CRLF line ends (RFC 4180); numbers without
//                    grouping and with the locale's decimal separator
//   Xml       .xml   <grid> with <columns>, then <row> and nested <group> elements with one
//                    <field> per value: amounts with a full stop and four decimals, dates in
//                    ISO 8601, booleans true/false
class TGridWriter {
public:
    enum class Format { Workbook, Html, Text, Csv, Xml };

    // Rows a workbook sheet holds, the header row included.
    static constexpr qsizetype kWorkbookMaxRows = 1048576;

    static QString Extension(Format format);  // "xlsx", "html", "txt", "csv", "xml"

    static void Write(const TGridSource& grid, Format format, const QString& path,
                      const TGridWriteOptions& options = {});
    // The text formats (all but Workbook) into an open device.
    static void Write(const TGridSource& grid, Format format, QIODevice& device,
                      const TGridWriteOptions& options = {});

private:
    static void WriteWorkbook(const TGridSource& grid, const QString& path, const TGridWriteOptions& options);
    static void WriteHtml(const TGridSource& grid, QIODevice& device, const TGridWriteOptions& options);
    static void WriteText(const TGridSource& grid, QIODevice& device, const TGridWriteOptions& options);
    static void WriteCsv(const TGridSource& grid, QIODevice& device, const TGridWriteOptions& options);
    static void WriteXml(const TGridSource& grid, QIODevice& device, const TGridWriteOptions& options);
};
