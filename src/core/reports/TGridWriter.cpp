/*
 * Writes a grid as HTML, aligned text, CSV or XML, pulling one row at a time from the source so
 * that the whole grid need not be in memory. The path form of Write opens a QSaveFile, passes it
 * to the device form, which picks the writer for the format, and commits at the end; workbooks
 * branch off before that. HTML, text and CSV go through the buffering Output, XML through
 * QXmlStreamWriter. The writers rely on the source giving rows in final order, with group headers
 * before their rows and the grand footer last.
 */
#include "core/reports/TGridWriter.h"

#include "core/reports/TDisplayFormat.h"
#include "core/reports/TGridExportError.h"

#include <QIODevice>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <vector>

namespace {

// Rows between two progress reports: a pass over 2500 rows reports at 1024 and 2048, and Finish
// adds 2500.
constexpr qsizetype kProgressEvery = 1024;
constexpr qsizetype kFlushBytes = 1 << 16;

// Keeps a reference to the callback inside the options, so the options must outlive this object.
// An empty callback is allowed and turns both methods into no-ops.
class Progress {
public:
    Progress(const TGridWriteOptions& options, qsizetype total)
        : m_report(options.progress), m_total(total) {}
    void Row(qsizetype done) {
        if (m_report && (done % kProgressEvery == 0))
            m_report(done, m_total);
    }
    // Reports the full total even when the last row fell between two steps; for an empty grid this
    // is the sole report, 0 of 0.
    void Finish() {
        if (m_report)
            m_report(m_total, m_total);
    }

private:
    const std::function<void(qsizetype, qsizetype)>& m_report;
    qsizetype m_total;
};

// Collects UTF-8 output and hands it to the device in large pieces.
class Output {
public:
    explicit Output(QIODevice& device) : m_device(device) { m_buffer.reserve(kFlushBytes + 4096); }
    // The rest of the buffer goes out when the writer function returns. In the path form of Write
    // this happens before the commit, which must stay after it or the end of the file would be
    // lost.
    ~Output() { Flush(); }
    Output& operator<<(const QString& text) {
        m_buffer += text.toUtf8();
        Check();
        return *this;
    }
    Output& operator<<(const char* text) {
        m_buffer += text;
        Check();
        return *this;
    }
    // Skips the size check: one character hardly grows the buffer, and the next string written
    // makes the check.
    Output& operator<<(char c) {
        m_buffer += c;
        return *this;
    }
    void Flush() {
        if (!m_buffer.isEmpty()) {
            m_device.write(m_buffer);
            m_buffer.clear();
        }
    }

private:
    void Check() {
        if (m_buffer.size() >= kFlushBytes)
            Flush();
    }
    QIODevice& m_device;
    QByteArray m_buffer;
};

// Judges by the declared kind of the column, for headings and empty cells; cells with a value are
// aligned by the value itself.
bool IsNumericKind(TExportColumnKind kind) {
    return kind == TExportColumnKind::Money || kind == TExportColumnKind::Integer ||
           kind == TExportColumnKind::Real;
}

bool IsSum(TExportRow::Kind kind) {
    return kind == TExportRow::Kind::GroupFooter || kind == TExportRow::Kind::Footer;
}

// Group footers and the grand footer share the footer format, so a sum can carry a currency sign
// that the rows above it lack.
QString CellFormat(const TExportColumn& column, TExportRow::Kind kind) {
    return IsSum(kind) ? column.EffectiveFooterFormat() : column.EffectiveFormat();
}

// The text of a cell as the grid shows it.
QString CellText(const TExportColumn& column, const TExportRow& row, qsizetype c, const QLocale& locale) {
    return TDisplayFormat::Text(row.Value(c), CellFormat(column, row.kind), locale);
}

// ---- HTML -------------------------------------------------------------------------------

QString HtmlEscape(const QString& text) {
    // Escapes the quote as well as the angle brackets and the ampersand. Carriage returns are
    // dropped, so a CRLF pair gives one line break instead of two.
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        switch (c.unicode()) {
            case '&':
                out += QLatin1String("&amp;");
                break;
            case '<':
                out += QLatin1String("&lt;");
                break;
            case '>':
                out += QLatin1String("&gt;");
                break;
            case '"':
                out += QLatin1String("&quot;");
                break;
            case '\r':
                break;
            case '\n':
                out += QLatin1String("<br>");
                break;
            default:
                out += c;
        }
    }
    return TDisplayFormat::XmlSafe(out);
}

// ---- formatted text ---------------------------------------------------------------------

// Columns a text takes in a monospaced view: combining marks take none, wide East Asian
// characters two.
int DisplayWidth(const QString& text) {
    int width = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t u = text.at(i).unicode();
        // Joins a surrogate pair into one code point and steps over its second half, so the pair
        // is classified and counted once. A lone surrogate is taken as it is and counts one.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            u = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        // Characters of these categories are drawn on or between others: the letter e followed by
        // U+0301 takes one column, though it is two code units.
        const QChar::Category category = QChar::category(u);
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing ||
            category == QChar::Other_Format)
            continue;
        // For example U+4E2D lies between 2E80 and A4CF and takes two columns; a Cyrillic letter
        // lies in none of the ranges and takes one.
        const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) ||
                          (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) ||
                          (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) ||
                          (u >= 0xFFE0 && u <= 0xFFE6) || (u >= 0x20000 && u <= 0x3FFFD);
        width += wide ? 2 : 1;
    }
    return width;
}

// Swaps each break or tab for one blank, so a CRLF pair becomes two blanks. WriteText applies it
// both when measuring and when printing; doing so in one place only would break the alignment.
QString OneLine(QString text) {
    for (QChar& c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\t')
            c = u' ';
    }
    return text;
}

QString Pad(const QString& text, int width, bool right) {
    // Counts display columns, not code units. A text of 6 columns in a width of 8 gets two blanks,
    // in front when aligned right; a text wider than the width is returned uncut.
    const int fill = width - DisplayWidth(text);
    if (fill <= 0)
        return text;
    return right ? QString(fill, u' ') + text : text + QString(fill, u' ');
}

// ---- CSV --------------------------------------------------------------------------------

QString CsvQuoted(const QString& value) {
    // Works on a copy and doubles inner quotes before adding the outer ones: 5" pipe becomes "5""
    // pipe". An empty value gives a pair of quotes.
    QString out = value;
    out.replace(u'"', QLatin1String("\"\""));
    return u'"' + out + u'"';
}

// Chooses the text by the type of the value, not by the kind of the column. Money takes just its
// minimum number of decimals from the cell's format, dates and booleans use the format in full,
// and the rest are converted without it.
QString CsvValue(const TExportColumn& column, const TExportRow& row, qsizetype c, const QLocale& locale) {
    const QVariant value = row.Value(c);
    if (!value.isValid() || value.isNull())
        return QString();
    if (TDisplayFormat::IsMoneyValue(value))
        return TDisplayFormat::PlainNumber(value.value<Money>(), locale,
                                           TDisplayFormat::MinDecimals(CellFormat(column, row.kind)));
    if (TDisplayFormat::IsDateValue(value) || value.metaType().id() == QMetaType::Bool)
        return TDisplayFormat::Text(value, CellFormat(column, row.kind), locale);
    if (TDisplayFormat::IsNumberValue(value)) {
        if (value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float) {
            // Group separators are switched off on a copy, since the locale belongs to the caller.
            // With 15 significant digits the sum of 0.1 and 0.2 reads as 0.3 rather than showing
            // its binary rounding error; the decimal separator is still the locale's.
            QLocale plain = locale;
            plain.setNumberOptions(QLocale::OmitGroupSeparator);
            return plain.toString(value.toDouble(), 'g', 15);
        }
        return value.toString();
    }
    return value.toString();
}

// ---- XML --------------------------------------------------------------------------------

QString KindName(TExportColumnKind kind) {
    // Text shares the final return with values outside the enumeration. Without a default label, a
    // compiler can warn when a new kind is added and has no case here.
    switch (kind) {
        case TExportColumnKind::Integer:
            return QStringLiteral("integer");
        case TExportColumnKind::Real:
            return QStringLiteral("real");
        case TExportColumnKind::Money:
            return QStringLiteral("money");
        case TExportColumnKind::DateTime:
            return QStringLiteral("datetime");
        case TExportColumnKind::Boolean:
            return QStringLiteral("boolean");
        case TExportColumnKind::Text:
            break;
    }
    return QStringLiteral("text");
}

// The value as the XML document carries it, with its type name.
std::pair<QString, QString> XmlValue(const QVariant& value) {
    // The type name follows the value, so a text in a money column is marked as text even though
    // the column element says money.
    if (TDisplayFormat::IsMoneyValue(value))
        return {QStringLiteral("money"), value.value<Money>().toString(4)};
    switch (value.metaType().id()) {
        case QMetaType::QDate:
            return {QStringLiteral("date"), value.toDate().toString(Qt::ISODate)};
        case QMetaType::QDateTime: {
            // Date and time are formatted apart because Qt's ISO form of a whole QDateTime adds a
            // zone suffix for UTC and fixed-offset values; here the text ends with the seconds.
            const QDateTime dt = value.toDateTime();
            return {QStringLiteral("datetime"),
                    dt.date().toString(Qt::ISODate) + u'T' + dt.time().toString(QStringLiteral("HH:mm:ss"))};
        }
        case QMetaType::Bool:
            return {QStringLiteral("boolean"),
                    value.toBool() ? QStringLiteral("true") : QStringLiteral("false")};
        case QMetaType::Double:
        case QMetaType::Float:
            // The shortest form that reads back as the same double, with a decimal point whatever
            // the locale.
            return {QStringLiteral("real"),
                    QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest)};
        default:
            break;
    }
    // Floating-point values have already returned above, so a number that gets here is labelled an
    // integer.
    if (TDisplayFormat::IsNumberValue(value))
        return {QStringLiteral("integer"), value.toString()};
    return {QStringLiteral("text"), TDisplayFormat::XmlSafe(value.toString())};
}

}  // namespace

// Gives the suffix without a dot, which the caller has to add.
QString TGridWriter::Extension(Format format) {
    switch (format) {
        case Format::Workbook:
            return QStringLiteral("xlsx");
        case Format::Html:
            return QStringLiteral("html");
        case Format::Text:
            return QStringLiteral("txt");
        case Format::Csv:
            return QStringLiteral("csv");
        case Format::Xml:
            return QStringLiteral("xml");
    }
    return QString();
}

void TGridWriter::Write(const TGridSource& grid, Format format, const QString& path,
                        const TGridWriteOptions& options) {
    // The workbook writer takes a path and does its own file handling, so this format must leave
    // before the QSaveFile is opened; the device form below refuses it.
    if (format == Format::Workbook) {
        WriteWorkbook(grid, path, options);
        return;
    }
    // The target is replaced on commit alone. If a writer or the progress callback throws, the
    // destructor of QSaveFile drops the temporary file and an existing file stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw TGridExportError::CannotWrite(path, file.errorString());
    Write(grid, format, file, options);
    // QSaveFile remembers a failed write and then refuses the commit, so errors such as a full
    // disk surface here although Output does not look at the result of its writes.
    if (!file.commit())
        throw TGridExportError::CannotWrite(path, file.errorString());
}

// Expects a device already open for writing and leaves it open, neither closing nor committing it.
void TGridWriter::Write(const TGridSource& grid, Format format, QIODevice& device,
                        const TGridWriteOptions& options) {
    switch (format) {
        case Format::Html:
            WriteHtml(grid, device, options);
            break;
        case Format::Text:
            WriteText(grid, device, options);
            break;
        case Format::Csv:
            WriteCsv(grid, device, options);
            break;
        case Format::Xml:
            WriteXml(grid, device, options);
            break;
        case Format::Workbook:
            // A mistake of the calling code rather than a failure to save, hence not a
            // TGridExportError.
            throw std::logic_error("a workbook is written to a file, not to a device");
    }
}

void TGridWriter::WriteHtml(const TGridSource& grid, QIODevice& device, const TGridWriteOptions& options) {
    const QList<TExportColumn>& columns = grid.Columns();
    const qsizetype rows = grid.RowCount();
    Progress progress(options, rows);
    Output out(device);
    out << "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n<title>"
        << HtmlEscape(options.title) << "</title>\n<style>\n"
        << "table { border-collapse: collapse; font-family: sans-serif; font-size: 10pt; }\n"
           "th, td { border: 1px solid #c0c0c0; padding: 2px 6px; vertical-align: top; }\n"
           "th { background: #e4e4e4; text-align: left; }\n"
           "th.n, td.n { text-align: right; white-space: nowrap; }\n"
           "td.d { white-space: nowrap; }\n"
           "tr.group td { background: #f0f0f0; font-weight: bold; }\n"
           "tr.group-footer td { background: #f8f8f8; font-style: italic; }\n"
           "tr.footer td { font-weight: bold; border-top: 2px solid #808080; }\n"
        << "</style>\n</head>\n<body>\n<table>\n<thead>\n<tr>";
    for (const TExportColumn& column : columns)
        out << (IsNumericKind(column.kind) ? "<th class=\"n\">" : "<th>") << HtmlEscape(column.caption)
            << "</th>";
    out << "</tr>\n</thead>\n<tbody>\n";
    // A colspan must be at least 1, also for a grid without columns.
    const QString span = QString::number(qMax<qsizetype>(1, columns.size()));
    // Tells which table section is open. The first footer row closes the body and opens the foot;
    // further footers would share that foot, and an ordinary row after one would land there too,
    // so footers have to come last.
    bool inBody = true;
    TExportRow row;
    for (qsizetype i = 0; i < rows; ++i) {
        grid.ReadRow(i, row);
        switch (row.kind) {
            case TExportRow::Kind::GroupHeader:
                out << "<tr class=\"group level" << QString::number(row.level) << "\"><td colspan=\"" << span
                    << '"';
                // Deeper levels are indented by an inline style: level 2 gets 1.9em and level 3
                // gets 3.4em. Level 1 keeps the padding of the style sheet.
                if (row.level > 1)
                    out << " style=\"padding-left: " << QString::number(0.4 + 1.5 * (row.level - 1))
                        << "em\"";
                out << '>' << HtmlEscape(row.text) << "</td></tr>\n";
                break;
            case TExportRow::Kind::Footer:
                if (inBody) {
                    out << "</tbody>\n<tfoot>\n";
                    inBody = false;
                }
                // The footer differs in its section and row class only; its cells are written by
                // the same loop as those of other rows.
                [[fallthrough]];
            case TExportRow::Kind::Data:
            case TExportRow::Kind::GroupFooter: {
                if (row.kind == TExportRow::Kind::Data)
                    out << "<tr>";
                else if (row.kind == TExportRow::Kind::GroupFooter)
                    out << "<tr class=\"group-footer level" << QString::number(row.level) << "\">";
                else
                    out << "<tr class=\"footer\">";
                for (qsizetype c = 0; c < columns.size(); ++c) {
                    const QVariant value = row.Value(c);
                    // Alignment follows the value, so a stray text in a number column is aligned
                    // left under a heading aligned right.
                    if (TDisplayFormat::IsNumberValue(value))
                        out << "<td class=\"n\">";
                    else if (TDisplayFormat::IsDateValue(value))
                        out << "<td class=\"d\">";
                    else
                        out << "<td>";
                    out << HtmlEscape(CellText(columns.at(c), row, c, options.locale)) << "</td>";
                }
                out << "</tr>\n";
                break;
            }
        }
        progress.Row(i + 1);
    }
    // Closes whichever section is still open. A grid without rows gets an empty body and no foot.
    out << (inBody ? "</tbody>\n" : "</tfoot>\n") << "</table>\n</body>\n</html>\n";
    progress.Finish();
}

// Column widths must be known before the first line is printed, so all rows are read twice. The
// source has to return the same rows in both passes, or cells may outgrow the widths measured for
// them.
void TGridWriter::WriteText(const TGridSource& grid, QIODevice& device, const TGridWriteOptions& options) {
    const QList<TExportColumn>& columns = grid.Columns();
    const qsizetype rows = grid.RowCount();
    // Both passes count towards the total: for 5000 rows it is 10000, and the second pass moves
    // from 5001 to 10000.
    Progress progress(options, 2 * rows);
    // First pass: the width of each column.
    std::vector<int> widths(size_t(columns.size()), 0);
    for (qsizetype c = 0; c < columns.size(); ++c)
        widths[size_t(c)] = DisplayWidth(OneLine(columns.at(c).caption));
    TExportRow row;
    for (qsizetype i = 0; i < rows; ++i) {
        grid.ReadRow(i, row);
        // Group captions are printed across the columns, so a long one must not widen the first
        // column.
        if (row.kind != TExportRow::Kind::GroupHeader) {
            for (qsizetype c = 0; c < columns.size(); ++c)
                widths[size_t(c)] =
                    qMax(widths[size_t(c)],
                         DisplayWidth(OneLine(CellText(columns.at(c), row, c, options.locale))));
        }
        progress.Row(i + 1);
    }
    // Second pass: the lines.
    Output out(device);
    // Pads each cell to its column's width with two blanks between columns. It indexes widths and
    // right by cell, so cells may not outnumber the columns.
    auto line = [&](const QStringList& cells, const std::vector<bool>& right) {
        QString text;
        for (qsizetype c = 0; c < cells.size(); ++c) {
            if (c > 0)
                text += QLatin1String("  ");
            text += Pad(cells.at(c), widths[size_t(c)], right[size_t(c)]);
        }
        // Removes the padding after the last visible cell, so lines do not end in blanks.
        while (text.endsWith(u' '))
            text.chop(1);
        out << text << '\n';
    };
    QStringList cells;
    std::vector<bool> right(size_t(columns.size()), false);
    for (qsizetype c = 0; c < columns.size(); ++c) {
        cells.append(OneLine(columns.at(c).caption));
        right[size_t(c)] = IsNumericKind(columns.at(c).kind);
    }
    line(cells, right);
    for (qsizetype i = 0; i < rows; ++i) {
        grid.ReadRow(i, row);
        if (row.kind == TExportRow::Kind::GroupHeader) {
            // Two blanks for each level below the first: level 3 is indented by four. The lower
            // limit keeps a level of 0 from giving a negative count.
            out << QString(2 * qMax(0, row.level - 1), u' ') << OneLine(row.text) << '\n';
        } else {
            // An empty line sets the grand footer apart from the rows above it.
            if (row.kind == TExportRow::Kind::Footer)
                out << '\n';
            cells.clear();
            for (qsizetype c = 0; c < columns.size(); ++c) {
                const QVariant value = row.Value(c);
                // Set anew for each row, because the same column may hold a number in one row and
                // a text in the next. A cell without a value takes the side of its column's kind.
                right[size_t(c)] = TDisplayFormat::IsNumberValue(value) ||
                                   (!value.isValid() && IsNumericKind(columns.at(c).kind));
                cells.append(OneLine(CellText(columns.at(c), row, c, options.locale)));
            }
            line(cells, right);
        }
        progress.Row(rows + i + 1);
    }
    progress.Finish();
}

void TGridWriter::WriteCsv(const TGridSource& grid, QIODevice& device, const TGridWriteOptions& options) {
    const QList<TExportColumn>& columns = grid.Columns();
    const qsizetype rows = grid.RowCount();
    const qsizetype fields = qMax<qsizetype>(1, columns.size());
    Progress progress(options, rows);
    Output out(device);
    // The UTF-8 byte order mark lets spreadsheet programs recognise the encoding; it has to be the
    // first thing written.
    out << "\xEF\xBB\xBF";
    QStringList cells;
    for (const TExportColumn& column : columns)
        cells.append(CsvQuoted(column.caption));
    out << cells.join(u',') << "\r\n";
    TExportRow row;
    for (qsizetype i = 0; i < rows; ++i) {
        grid.ReadRow(i, row);
        cells.clear();
        if (row.kind == TExportRow::Kind::GroupHeader) {
            cells.append(CsvQuoted(row.text));
            // Fills the caption line with empty fields so it has as many as the other lines: with
            // three columns, the caption and two empty ones.
            while (cells.size() < fields)
                cells.append(QStringLiteral("\"\""));
        } else {
            // Every field is quoted, which keeps a decimal comma, as in 1234,5, from being read as
            // the field separator.
            for (qsizetype c = 0; c < columns.size(); ++c)
                cells.append(CsvQuoted(CsvValue(columns.at(c), row, c, options.locale)));
        }
        out << cells.join(u',') << "\r\n";
        progress.Row(i + 1);
    }
    progress.Finish();
}

void TGridWriter::WriteXml(const TGridSource& grid, QIODevice& device, const TGridWriteOptions& options) {
    const QList<TExportColumn>& columns = grid.Columns();
    const qsizetype rows = grid.RowCount();
    Progress progress(options, rows);

    // Field names: the column's field name, else its caption; made unique.
    QStringList names;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        QString name = columns.at(c).name.isEmpty() ? columns.at(c).caption : columns.at(c).name;
        // Columns with neither a field name nor a caption are named by position, counting from 1.
        if (name.isEmpty())
            name = QStringLiteral("column%1").arg(c + 1);
        // The suffix is always added to the base, so three columns called SUM become SUM, SUM_2
        // and SUM_3 rather than piling up suffixes. The names are written as attribute values, not
        // as element names, so blanks and Cyrillic letters are allowed in them.
        const QString base = name;
        for (int n = 2; names.contains(name); ++n)
            name = base + u'_' + QString::number(n);
        names.append(TDisplayFormat::XmlSafe(name));
    }

    // Writes to the device directly, without the Output buffer used by the other formats.
    QXmlStreamWriter xml(&device);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("grid"));
    if (!options.title.isEmpty())
        xml.writeAttribute(QStringLiteral("title"), TDisplayFormat::XmlSafe(options.title));
    xml.writeStartElement(QStringLiteral("columns"));
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const TExportColumn& column = columns.at(c);
        // The attributes that follow still belong to this element, and an empty element takes no
        // writeEndElement; adding one would close the columns element early.
        xml.writeEmptyElement(QStringLiteral("column"));
        xml.writeAttribute(QStringLiteral("name"), names.at(c));
        xml.writeAttribute(QStringLiteral("caption"), TDisplayFormat::XmlSafe(column.caption));
        xml.writeAttribute(QStringLiteral("type"), KindName(column.kind));
        if (!column.EffectiveFormat().isEmpty())
            xml.writeAttribute(QStringLiteral("format"), column.EffectiveFormat());
    }
    xml.writeEndElement();  // columns

    auto fields = [&](const TExportRow& row) {
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const QVariant value = row.Value(c);
            // Empty cells are left out of the row, so a reader finds them by comparing the field
            // names with the column list. An empty string is treated like a missing value.
            if (!value.isValid() || value.isNull() ||
                (value.metaType().id() == QMetaType::QString && value.toString().isEmpty()))
                continue;
            const auto [type, text] = XmlValue(value);
            xml.writeStartElement(QStringLiteral("field"));
            xml.writeAttribute(QStringLiteral("name"), names.at(c));
            xml.writeAttribute(QStringLiteral("type"), type);
            xml.writeCharacters(text);
            xml.writeEndElement();
        }
    };

    xml.writeStartElement(QStringLiteral("rows"));
    // Levels grow from the bottom of the stack to the top, because a header first closes the
    // groups of its own level and deeper.
    std::vector<int> open;  // levels of the open <group> elements
    // Closes the groups deeper than the given level. With 1, 2 and 3 open, a new header of level 2
    // calls it with 1, which ends 3 and 2 and leaves the new group inside 1.
    auto closeGroups = [&](int above) {
        while (!open.empty() && open.back() > above) {
            xml.writeEndElement();
            open.pop_back();
        }
    };
    bool rowsOpen = true;
    TExportRow row;
    for (qsizetype i = 0; i < rows; ++i) {
        grid.ReadRow(i, row);
        switch (row.kind) {
            case TExportRow::Kind::GroupHeader:
                closeGroups(row.level - 1);
                xml.writeStartElement(QStringLiteral("group"));
                xml.writeAttribute(QStringLiteral("level"), QString::number(row.level));
                xml.writeAttribute(QStringLiteral("caption"), TDisplayFormat::XmlSafe(row.text));
                open.push_back(row.level);
                break;
            case TExportRow::Kind::Data:
                xml.writeStartElement(QStringLiteral("row"));
                fields(row);
                xml.writeEndElement();
                break;
            case TExportRow::Kind::GroupFooter: {
                // Ends deeper groups that had no footer of their own, so that this footer becomes
                // a direct child of its group and not of a nested one.
                closeGroups(row.level);
                xml.writeStartElement(QStringLiteral("footer"));
                fields(row);
                xml.writeEndElement();
                closeGroups(row.level - 1);  // the footer ends its group
                break;
            }
            case TExportRow::Kind::Footer:
                closeGroups(0);
                // The grand footer stands beside the rows element, not inside it. The flag makes
                // sure the element is closed once, even if several footer rows follow.
                if (rowsOpen) {
                    xml.writeEndElement();  // rows
                    rowsOpen = false;
                }
                xml.writeStartElement(QStringLiteral("footer"));
                fields(row);
                xml.writeEndElement();
                break;
        }
        progress.Row(i + 1);
    }
    // Groups without footers are still open at this point. The closing order, groups, then rows,
    // then grid, matters because writeEndElement always ends the innermost open element.
    closeGroups(0);
    if (rowsOpen)
        xml.writeEndElement();  // rows
    xml.writeEndElement();      // grid
    xml.writeEndDocument();
    progress.Finish();
}
