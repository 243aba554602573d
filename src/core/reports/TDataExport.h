#pragma once

#include "core/reports/TExportEncoder.h"
#include "core/reports/TObjectList.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>

class DbConnection;
class QIODevice;

// What the export writes and where.
struct TDataExportOptions {
    enum class Format { Csv, Xml };
    Format format = Format::Csv;
    // CSV only. The separator as typed: "/t" stands for a tab. The enclosing mark: one
    // character, or empty for bare values.
    QString separator = QStringLiteral(",");
    QString quote = QStringLiteral("\"");
    TExportEncoder::Encoding encoding = TExportEncoder::Encoding::Windows1251;
    // Only the rows whose CDATE lies from `from` through `to` (whole days); tables without
    // CDATE are written whole, with a note.
    bool periodOnly = false;
    QDate from;
    QDate to;
    QString folder;
    // The decimal separator and the short date format of the values.
    QLocale locale = QLocale::system();
};

struct TDataExportResult {
    QStringList files;  // written, in order
    QStringList notes;  // what the user should know (tables written whole)
    bool cancelled = false;
    QStringList notWritten;  // titles of the objects not written after a cancel
};

// Writes tables and views of the open database, one file per object named after it
// (<folder>/<TABLE>.csv or .xml), streaming row by row:
//
//   CSV  the column names, then one line per row, the fields joined by the separator,
//        every line ending with CR LF (in UTF-8 after a byte-order mark). With a mark every field is enclosed
//        in it and a mark inside a value is doubled (RFC 4180); without one a value holding the separator or
//        a line break is refused, as no reader could tell its columns apart.
//   XML  <?xml version="1.0" encoding="..." ?>, <records>, per row <record> with one
//        element per column named after it; &, <, > and CR are written as references; a
//        control character XML 1.0 does not allow is refused.
//
// Values read as TExportValueText says, in Windows-1251 or UTF-8; a character the encoding
// lacks stops the export with the table, row and column named. Each file is written under
// a temporary name and takes its own name only when complete (an existing file is then
// replaced): a failure or a cancel leaves the files of the earlier objects complete and
// starts no later one. Table names come from the object list and are checked against the
// database's own; the period is bound as parameters.
class TDataExport {
public:
    // Called every few thousand rows with the object, the rows written and the rows it has;
    // false stops the export.
    using Progress = std::function<bool(const TExportObject& object, qint64 done, qint64 total)>;

    TDataExport(DbConnection& connection, const TDataExportOptions& options);

    void SetProgress(Progress progress) { m_progress = std::move(progress); }

    // The separator a typed text stands for ("/t": a tab).
    static QString SeparatorOf(const QString& typed);
    // The first thing wrong with the options, as a message that says what to do; empty when
    // they are fine. Each part on its own as well.
    static QString Check(const TDataExportOptions& options);
    static QString CheckPeriod(const TDataExportOptions& options);
    static QString CheckFormat(const TDataExportOptions& options);
    static QString CheckFolder(const QString& folder);

    static QString Extension(TDataExportOptions::Format format);  // "csv", "xml"
    static QString FilePath(const QString& folder, const QString& table, TDataExportOptions::Format format);

    // Writes the objects in order. Throws TDataExportError when the options are wrong or
    // an object cannot be written (saying which files were written and which were not).
    TDataExportResult Run(const QList<TExportObject>& objects);

private:
    // Writes one object (checked against the database's own) into a device; the rows
    // written. wholeTable: set when a period was asked for and the object has no CDATE.
    qint64 Write(const TExportObject& object, QIODevice& device, bool* wholeTable);

    struct Cancelled {};
    class Writer;

    DbConnection& m_connection;
    TDataExportOptions m_options;
    Progress m_progress;
};
