#pragma once

// Readers of exported files for the tests: each format is opened the way another program
// would open it, not by the code that wrote it.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace ExportReaders {

// One entry of a zip archive, read by the unzip program.
QByteArray Unzip(const QString& archive, const QString& entry);
QStringList ZipEntries(const QString& archive);  // the names of the archive's entries

// ---- spreadsheet workbook (.xlsx) -------------------------------------------------------
struct XlsxCell {
    QString type;          // the t attribute: "" (number), "s", "inlineStr", "str", "b"
    QString value;         // the text of a string cell, otherwise the raw <v>
    QString numberFormat;  // format code of the cell's style ("General" when none)
    bool bold = false;
    bool IsNumber() const { return type.isEmpty() || type == QLatin1String("n"); }
    bool IsDate() const;         // a number with a date format
    QDateTime DateTime() const;  // serial number read as a date (1900 system)
};

struct XlsxSheet {
    QMap<QString, XlsxCell> cells;  // "A1" -> cell
    QString frozenTopLeft;          // topLeftCell of a frozen pane, empty when not frozen
    QList<double> columnWidths;     // by column, 0 when not set
    QMap<int, int> outlineLevels;   // 1-based row -> outline level
    bool sharedStrings = false;     // the texts are in the shared-string table (not inline)
    int rowCount = 0;               // highest row number with a cell

    const XlsxCell* At(int row, int column) const;  // row 1-based, column 0-based
    QString Text(int row, int column) const;        // value, empty when no cell
};

// Reads the first sheet with its shared strings and styles. Fails the test on error.
XlsxSheet ReadXlsx(const QString& path);
QString CellName(int row, int column);

// ---- delimited text ---------------------------------------------------------------------
struct CsvDocument {
    QList<QStringList> records;
    bool allQuoted = true;  // every field was enclosed in double quotes
    bool crlf = true;       // every record ended with CR LF
    QString error;          // empty when the text is well formed (RFC 4180)
};
CsvDocument ParseCsv(const QString& text);

// ---- HTML -------------------------------------------------------------------------------
struct HtmlCell {
    QString tag;   // "th" or "td"
    QString text;  // entities decoded, <br> as a line break
    QMap<QString, QString> attributes;
};
struct HtmlRow {
    QString section;  // "thead", "tbody" or "tfoot"
    QMap<QString, QString> attributes;
    QList<HtmlCell> cells;
};
struct HtmlDocument {
    QString title;
    QString charset;
    QList<HtmlRow> rows;
    QString error;  // empty when every element opened was closed in order
};
HtmlDocument ParseHtml(const QString& text);

// ---- read back by Python (its csv module, its XML parser) -------------------------------
// The records of an exported file as Python reads them; error holds the parser's message
// when the file is not well formed (the records are then empty).
struct PythonRead {
    QList<QStringList> records;  // CSV: the fields; XML: per record "TAG=text" per element
    QString error;
};
// encoding: a Python codec name ("cp1251", "utf-8"); an empty quote reads bare values.
PythonRead ReadCsvWithPython(const QString& path, const QString& encoding, const QString& delimiter,
                             const QString& quote);
PythonRead ReadXmlWithPython(const QString& path);

}  // namespace ExportReaders
