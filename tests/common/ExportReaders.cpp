/*
 * Turns exported workbooks, delimited text and HTML pages into plain structures that a test can
 * compare. ReadXlsx gets the parts of the archive from the external unzip program and reads shared
 * strings and styles before the sheet, because cells refer to both by index. ParseCsv and
 * ParseHtml are strict scanners that stop at the first error and describe it in the result. The
 * Python readers run one script through RunReader and convert its JSON output. Trouble with unzip
 * or a workbook part fails the running test directly, while malformed text is only reported in the
 * error field for the caller to check.
 */
#include "ExportReaders.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace ExportReaders {

// With -p, unzip writes the bare contents of the entry to standard output. An entry that does not
// exist gives a non-zero exit code, so it fails the test and returns an empty array.
QByteArray Unzip(const QString& archive, const QString& entry) {
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, entry});
    // waitForFinished() also returns false when the program could not be started, so a machine
    // without unzip fails here too.
    if (!unzip.waitForFinished(30000) || unzip.exitStatus() != QProcess::NormalExit ||
        unzip.exitCode() != 0) {
        ADD_FAILURE() << "unzip -p " << archive.toStdString() << ' ' << entry.toStdString()
                      << " failed: " << unzip.readAllStandardError().toStdString();
        return {};
    }
    return unzip.readAllStandardOutput();
}

// With -Z1, unzip prints one entry name per line and nothing else, so splitting at line breaks is
// enough.
QStringList ZipEntries(const QString& archive) {
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive});
    if (!unzip.waitForFinished(30000) || unzip.exitStatus() != QProcess::NormalExit ||
        unzip.exitCode() != 0) {
        ADD_FAILURE() << "unzip -Z1 " << archive.toStdString()
                      << " failed: " << unzip.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(unzip.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// ---- xlsx -------------------------------------------------------------------------------

namespace {

// Zero-based column of a reference, reading the letters as base 26 with A as 1. For "AB12" this
// gives 1 * 26 + 2 = 28, so the result is 27. A reference without leading letters gives -1, which
// ReadXlsx checks for.
int ColumnOf(const QString& ref) {
    int column = 0;
    for (QChar c : ref) {
        if (!c.isLetter())
            break;
        column = column * 26 + (c.toUpper().unicode() - 'A' + 1);
    }
    return column - 1;
}

// The first run of digits, so "AB12" gives 12. Without digits the result is 0, below any real row.
int RowOf(const QString& ref) {
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    return digits.match(ref).captured().toInt();
}

// The text of every <t> inside the current element (a shared string or an inline string).
QString ReadStringItem(QXmlStreamReader& xml) {
    QString text;
    // Copied because the reader's own name changes with each token. The loop compares against it
    // to stop at the end of the element it was called on.
    const QString end = xml.name().toString();
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("t"))
            text += xml.readElementText();
        else if (xml.isEndElement() && xml.name() == end)
            break;
    }
    return text;
}

// Built-in formats are referred to by number alone, without a format code in the styles part. The
// codes for 14 and 22 contain "yy" and "d", which is what IsDate() looks for. Other numbers give a
// text such as "builtin 9", which stands out in a failed comparison.
QString BuiltinFormat(int id) {
    switch (id) {
        case 0:
            return QStringLiteral("General");
        case 1:
            return QStringLiteral("0");
        case 2:
            return QStringLiteral("0.00");
        case 3:
            return QStringLiteral("#,##0");
        case 4:
            return QStringLiteral("#,##0.00");
        case 14:
            return QStringLiteral("mm-dd-yy");
        case 22:
            return QStringLiteral("m/d/yy h:mm");
        default:
            return QStringLiteral("builtin %1").arg(id);
    }
}

}  // namespace

// The inverse of ColumnOf and RowOf, with a zero-based column and the row used as it is. There is
// no zero digit in column letters, hence the c - 1 in both places: column 27 starts with c = 28,
// gives B, continues with c = 1, gives A, and ends as "AB".
QString CellName(int row, int column) {
    QString letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row);
}

bool XlsxCell::IsDate() const {
    if (!IsNumber())
        return false;
    QString code = numberFormat;
    // Quoted parts of a format code are literal text, so letters inside them must not make a
    // number look like a date.
    code.remove(QRegularExpression(QStringLiteral("\"[^\"]*\"")));
    return code.contains(QLatin1String("yy")) && code.contains(u'd');
}

QDateTime XlsxCell::DateTime() const {
    const double serial = value.toDouble();
    // The whole part of the serial counts days and the fraction is the time of day. 46027.5 gives
    // 46027 days, which is 2026-01-05, and 43200000 ms, which is noon. Rounding to whole
    // milliseconds absorbs the inexact binary fraction.
    const qint64 days = qint64(std::floor(serial));
    const qint64 ms = qRound64((serial - days) * 86400000.0);
    // Day 0 is 30 December 1899 because the 1900 system counts a 29 February 1900 that never
    // existed. The result is therefore right from 1 March 1900 on.
    return QDateTime(QDate(1899, 12, 30).addDays(days), QTime(0, 0), Qt::UTC).addMSecs(ms);
}

// Returns null when the sheet has no such cell. The pointer leads into the cells map, so it must
// not outlive the sheet.
const XlsxCell* XlsxSheet::At(int row, int column) const {
    auto it = cells.constFind(CellName(row, column));
    return it == cells.constEnd() ? nullptr : &it.value();
}

// A missing cell and an empty one look the same here; use At() to tell them apart.
QString XlsxSheet::Text(int row, int column) const {
    const XlsxCell* cell = At(row, column);
    return cell ? cell->value : QString();
}

XlsxSheet ReadXlsx(const QString& path) {
    XlsxSheet sheet;
    // Shared strings (absent when every text is inline).
    QStringList shared;
    const QStringList entries = ZipEntries(path);
    // The ASSERT macros need a function returning void, so the checks here use EXPECT, and reading
    // goes on after a failure.
    EXPECT_TRUE(entries.contains(QStringLiteral("xl/worksheets/sheet1.xml")))
        << entries.join(u' ').toStdString();
    sheet.sharedStrings = entries.contains(QStringLiteral("xl/sharedStrings.xml"));
    if (sheet.sharedStrings) {
        const QByteArray bytes = Unzip(path, QStringLiteral("xl/sharedStrings.xml"));
        QXmlStreamReader xml(bytes);
        while (!xml.atEnd()) {
            xml.readNext();
            // Each <si> adds one item even when it has no text, because cells refer to shared
            // strings by position.
            if (xml.isStartElement() && xml.name() == QLatin1String("si"))
                shared.append(ReadStringItem(xml));
        }
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    }
    // Styles: number format and boldness of each cell format.
    QMap<int, QString> customFormats;
    QList<bool> boldFonts;
    QList<std::pair<int, int>> cellFormats;  // numFmtId, fontId
    {
        QXmlStreamReader xml(Unzip(path, QStringLiteral("xl/styles.xml")));
        // Only fonts inside <fonts> and xf elements inside <cellXfs> may be counted. Other
        // sections of the styles part use the same element names, and counting those would shift
        // the indexes that cells rely on.
        bool inFonts = false, inCellXfs = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                const auto name = xml.name();
                if (name == QLatin1String("numFmt"))
                    customFormats[xml.attributes().value(QLatin1String("numFmtId")).toInt()] =
                        xml.attributes().value(QLatin1String("formatCode")).toString();
                else if (name == QLatin1String("fonts"))
                    inFonts = true;
                else if (name == QLatin1String("cellXfs"))
                    inCellXfs = true;
                else if (inFonts && name == QLatin1String("font"))
                    boldFonts.append(false);
                else if (inFonts && name == QLatin1String("b") && !boldFonts.isEmpty())
                    boldFonts.last() = true;
                else if (inCellXfs && name == QLatin1String("xf"))
                    cellFormats.append({xml.attributes().value(QLatin1String("numFmtId")).toInt(),
                                        xml.attributes().value(QLatin1String("fontId")).toInt()});
            } else if (xml.isEndElement()) {
                if (xml.name() == QLatin1String("fonts"))
                    inFonts = false;
                else if (xml.name() == QLatin1String("cellXfs"))
                    inCellXfs = false;
            }
        }
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    }
    // The sheet.
    QXmlStreamReader xml(Unzip(path, QStringLiteral("xl/worksheets/sheet1.xml")));
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        const QXmlStreamAttributes attributes = xml.attributes();
        if (name == QLatin1String("pane")) {
            if (attributes.value(QLatin1String("state")) == QLatin1String("frozen"))
                sheet.frozenTopLeft = attributes.value(QLatin1String("topLeftCell")).toString();
        } else if (name == QLatin1String("col")) {
            const int first = attributes.value(QLatin1String("min")).toInt();
            const int last = attributes.value(QLatin1String("max")).toInt();
            // One <col> covers the 1-based columns min to max. Columns skipped before it are
            // filled with 0: min 2 and max 3 on an empty list give 0, width, width.
            for (int c = first; c <= last; ++c) {
                while (sheet.columnWidths.size() < c)
                    sheet.columnWidths.append(0);
                sheet.columnWidths[c - 1] = attributes.value(QLatin1String("width")).toDouble();
            }
        } else if (name == QLatin1String("row")) {
            if (attributes.hasAttribute(QLatin1String("outlineLevel")))
                sheet.outlineLevels[attributes.value(QLatin1String("r")).toInt()] =
                    attributes.value(QLatin1String("outlineLevel")).toInt();
        } else if (name == QLatin1String("c")) {
            const QString ref = attributes.value(QLatin1String("r")).toString();
            XlsxCell cell;
            cell.type = attributes.value(QLatin1String("t")).toString();
            // A cell without the s attribute gives 0 here and so takes the first cell format.
            const int style = attributes.value(QLatin1String("s")).toInt();
            if (style >= 0 && style < cellFormats.size()) {
                const auto [numFmt, font] = cellFormats.at(style);
                // A format code defined in the workbook wins over the built-in table.
                cell.numberFormat = customFormats.value(numFmt, BuiltinFormat(numFmt));
                cell.bold = font >= 0 && font < boldFonts.size() && boldFonts.at(font);
            } else {
                cell.numberFormat = QStringLiteral("General");
            }
            if (cell.type == QLatin1String("inlineStr")) {
                // The reader stands on <c>, so this collects the nested <t> texts and consumes
                // everything up to </c>.
                cell.value = ReadStringItem(xml);
            } else {
                // Reads up to </c> and keeps only <v>, so other children such as a formula are
                // passed over. A cell that has a style but no <v> keeps an empty value.
                while (!xml.atEnd()) {
                    xml.readNext();
                    if (xml.isStartElement() && xml.name() == QLatin1String("v"))
                        cell.value = xml.readElementText();
                    else if (xml.isEndElement() && xml.name() == QLatin1String("c"))
                        break;
                }
                if (cell.type == QLatin1String("s")) {
                    // For a shared string <v> holds an index into the table. An index out of range
                    // fails the test and leaves the value empty.
                    const int index = cell.value.toInt();
                    EXPECT_TRUE(index >= 0 && index < shared.size()) << ref.toStdString();
                    cell.value = shared.value(index);
                }
            }
            sheet.rowCount = qMax(sheet.rowCount, RowOf(ref));
            // Fails when the reference is missing or does not begin with a letter.
            EXPECT_GE(ColumnOf(ref), 0);
            sheet.cells.insert(ref, cell);
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return sheet;
}

// ---- CSV --------------------------------------------------------------------------------

CsvDocument ParseCsv(const QString& text) {
    CsvDocument doc;
    QStringList record;
    QString field;
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Empty text has no records, and both flags keep their initial true.
    if (n == 0)
        return doc;
    for (;;) {
        // One field.
        field.clear();
        if (i < n && text.at(i) == u'"') {
            ++i;
            for (;;) {
                if (i >= n) {
                    doc.error = QStringLiteral("unterminated quoted field");
                    return doc;
                }
                if (text.at(i) == u'"') {
                    // A doubled quote stands for one quote character, and the field goes on:
                    // "a""b" is read as a"b.
                    if (i + 1 < n && text.at(i + 1) == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text.at(i++);
            }
            // After the closing quote only a comma, a line break or the end of the text may
            // follow.
            if (i < n && text.at(i) != u',' && text.at(i) != u'\r' && text.at(i) != u'\n') {
                doc.error = QStringLiteral("text after a closing quote at %1").arg(i);
                return doc;
            }
        } else {
            // An empty field without quotes counts as unquoted too, so a,,b clears the flag as
            // well.
            doc.allQuoted = false;
            while (i < n && text.at(i) != u',' && text.at(i) != u'\r' && text.at(i) != u'\n') {
                if (text.at(i) == u'"') {
                    doc.error = QStringLiteral("quote inside an unquoted field at %1").arg(i);
                    return doc;
                }
                field += text.at(i++);
            }
        }
        record.append(field);
        if (i < n && text.at(i) == u',') {
            // A comma promises another field, so a record ending in a comma gets an empty last
            // field.
            ++i;
            continue;
        }
        // End of the record.
        if (i < n && text.at(i) == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') {
            i += 2;
        } else {
            // Reached for a lone CR, a lone LF, or a last record with no line break at all. Each
            // of them ends the record but clears the flag.
            doc.crlf = false;
            if (i < n)
                ++i;
        }
        doc.records.append(record);
        record.clear();
        // Tested after the line break has been consumed, so a final CR LF does not add an empty
        // record. A blank line between records does count, as a record with one empty field.
        if (i >= n)
            break;
    }
    return doc;
}

// ---- HTML -------------------------------------------------------------------------------

namespace {

// Replaces entities in a single pass, so the result of one is not decoded again: "&amp;lt;"
// becomes "&lt;" and not "<". Names outside the short list stay as written, which makes them
// visible in a comparison.
QString DecodeEntities(const QString& text) {
    static const QRegularExpression entity(QStringLiteral("&(#x[0-9a-fA-F]+|#[0-9]+|[a-zA-Z]+);"));
    QString out;
    qsizetype last = 0;
    auto it = entity.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        out += text.mid(last, match.capturedStart() - last);
        const QString name = match.captured(1);
        if (name.startsWith(QLatin1String("#x")))
            out += QChar(char16_t(name.mid(2).toUInt(nullptr, 16)));
        else if (name.startsWith(u'#'))
            out += QChar(char16_t(name.mid(1).toUInt()));
        else if (name == QLatin1String("amp"))
            out += u'&';
        else if (name == QLatin1String("lt"))
            out += u'<';
        else if (name == QLatin1String("gt"))
            out += u'>';
        else if (name == QLatin1String("quot"))
            out += u'"';
        else if (name == QLatin1String("nbsp"))
            out += QChar(0xA0);
        else
            out += match.captured(0);
        last = match.capturedEnd();
    }
    out += text.mid(last);
    return out;
}

// Takes the whole inside of a tag. The tag name has no equals sign, so the pattern passes over it,
// and td class="sum" gives one pair, class and sum. Only values in double quotes are found; names
// are put in lower case.
QMap<QString, QString> Attributes(const QString& text) {
    static const QRegularExpression attribute(QStringLiteral("([a-zA-Z-]+)\\s*=\\s*\"([^\"]*)\""));
    QMap<QString, QString> attributes;
    auto it = attribute.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        attributes.insert(match.captured(1).toLower(), DecodeEntities(match.captured(2)));
    }
    return attributes;
}

}  // namespace

HtmlDocument ParseHtml(const QString& text) {
    // These have no closing tag, so they must not go on the stack of open elements.
    static const QSet<QString> voidElements = {
        QStringLiteral("meta"), QStringLiteral("br"),  QStringLiteral("link"),    QStringLiteral("img"),
        QStringLiteral("hr"),   QStringLiteral("col"), QStringLiteral("!doctype")};
    HtmlDocument doc;
    QStringList open;
    QString section;
    // row and cell point into the lists held by doc. An append may move the elements, so each
    // pointer is set again right after its list grows and cleared at the closing tag.
    HtmlRow* row = nullptr;
    HtmlCell* cell = nullptr;
    QString pendingText;
    bool inTitle = false;
    qsizetype i = 0;
    // Text goes to the open cell, or else to the title. Anything else, such as line breaks between
    // tags, is dropped.
    auto addText = [&](const QString& raw) {
        if (cell)
            cell->text += DecodeEntities(raw);
        else if (inTitle)
            doc.title += DecodeEntities(raw);
    };
    while (i < text.size()) {
        const qsizetype lt = text.indexOf(u'<', i);
        if (lt < 0) {
            addText(text.mid(i));
            break;
        }
        addText(text.mid(i, lt - i));
        const qsizetype gt = text.indexOf(u'>', lt);
        if (gt < 0) {
            doc.error = QStringLiteral("unclosed tag");
            break;
        }
        const QString tag = text.mid(lt + 1, gt - lt - 1);
        i = gt + 1;
        const bool closing = tag.startsWith(u'/');
        const QString name =
            (closing ? tag.mid(1) : tag).section(QRegularExpression(QStringLiteral("\\s")), 0, 0).toLower();
        // The style sheet is skipped as a whole, together with its 8-character closing tag, so the
        // name never goes on the stack and the rules are not read as text.
        if (name == QLatin1String("style")) {  // skip the style sheet
            const qsizetype end = text.indexOf(QLatin1String("</style>"), i);
            i = end < 0 ? text.size() : end + 8;
            continue;
        }
        if (closing) {
            // Stricter than HTML itself, which lets some closing tags be left out: here
            // <tr><td>x</tr> stops with "</tr> closes <td>".
            if (open.isEmpty() || open.last() != name) {
                doc.error =
                    QStringLiteral("</%1> closes <%2>").arg(name, open.isEmpty() ? QString() : open.last());
                break;
            }
            open.removeLast();
            if (name == QLatin1String("td") || name == QLatin1String("th"))
                cell = nullptr;
            else if (name == QLatin1String("tr"))
                row = nullptr;
            else if (name == QLatin1String("title"))
                inTitle = false;
            else if (name == QLatin1String("thead") || name == QLatin1String("tbody") ||
                     name == QLatin1String("tfoot"))
                section.clear();
            continue;
        }
        // Handled before the void elements are skipped, because a line break inside a cell belongs
        // to its text.
        if (name == QLatin1String("br")) {
            if (cell)
                cell->text += u'\n';
            continue;
        }
        if (name == QLatin1String("meta")) {
            const auto attributes = Attributes(tag);
            if (attributes.contains(QStringLiteral("charset")))
                doc.charset = attributes.value(QStringLiteral("charset"));
        }
        if (voidElements.contains(name))
            continue;
        open.append(name);
        if (name == QLatin1String("title"))
            inTitle = true;
        else if (name == QLatin1String("thead") || name == QLatin1String("tbody") ||
                 name == QLatin1String("tfoot"))
            section = name;
        else if (name == QLatin1String("tr")) {
            // A row outside thead, tbody and tfoot gets an empty section.
            doc.rows.append(HtmlRow{section, Attributes(tag), {}});
            row = &doc.rows.last();
        } else if ((name == QLatin1String("td") || name == QLatin1String("th")) && row) {
            row->cells.append(HtmlCell{name, QString(), Attributes(tag)});
            cell = &row->cells.last();
        }
    }
    // An earlier error is kept, since elements left open are then only its consequence. The names
    // are listed from the outside in, for example "unclosed <html> <body>".
    if (doc.error.isEmpty() && !open.isEmpty())
        doc.error = QStringLiteral("unclosed <%1>").arg(open.join(QStringLiteral("> <")));
    return doc;
}

// ---- read back by Python --------------------------------------------------------------

namespace {

// Runs the script with the mode as its first argument. A script that does not finish fails the
// test at once, while a non-zero exit code only fills the error field, so a test can also expect a
// file to be rejected.
PythonRead RunReader(const QStringList& arguments, bool xml) {
    PythonRead result;
    QProcess python;
    python.start(QStringLiteral("python3"),
                 QStringList{QStringLiteral(VELUNOR_TEST_DATA_DIR "/read-export.py")} + arguments);
    if (!python.waitForFinished(120000) || python.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "python3 read-export.py did not finish";
        result.error = QStringLiteral("not finished");
        return result;
    }
    if (python.exitCode() != 0) {
        result.error = QString::fromUtf8(python.readAllStandardError()).trimmed();
        // Keeps the error field non-empty even when the script printed nothing, since an empty
        // error means success to the caller.
        if (result.error.isEmpty())
            result.error = QStringLiteral("exit code %1").arg(python.exitCode());
        return result;
    }
    // The output is an array of records, each an array of fields. In XML mode a field is itself a
    // pair of tag and text, so ["SUM","5"] becomes "SUM=5".
    const QJsonArray records = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    for (const QJsonValue& record : records) {
        QStringList fields;
        for (const QJsonValue& field : record.toArray()) {
            if (xml) {
                const QJsonArray pair = field.toArray();
                fields << pair.at(0).toString() + QLatin1Char('=') + pair.at(1).toString();
            } else {
                fields << field.toString();
            }
        }
        result.records << fields;
    }
    return result;
}

}  // namespace

PythonRead ReadCsvWithPython(const QString& path, const QString& encoding, const QString& delimiter,
                             const QString& quote) {
    // The script receives these by position, so their order here has to match what it reads.
    return RunReader({QStringLiteral("csv"), path, encoding, delimiter, quote}, false);
}

PythonRead ReadXmlWithPython(const QString& path) {
    return RunReader({QStringLiteral("xml"), path}, true);
}

}  // namespace ExportReaders
