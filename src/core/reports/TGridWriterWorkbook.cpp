// The spreadsheet workbook of TGridWriter (libxlsxwriter).
#include "core/reports/TDisplayFormat.h"
#include "core/reports/TGridExportError.h"
#include "core/reports/TGridWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>

#include <xlsxwriter.h>

#include <locale.h>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>

namespace {

// Longer texts are cut to this size, because libxlsxwriter refuses a cell text over 32767
// characters and Check would turn that into a failed export.
constexpr qsizetype kMaxCellText = 32767;
constexpr int kMaxOutlineLevel = 7;
constexpr qsizetype kProgressEvery = 1024;

// libxlsxwriter prints numbers with the C library, whose decimal separator follows the
// process locale: write the workbook under the C numeric locale (this thread only).
class CNumericLocale {
public:
    // Only the numeric category changes: the base is a copy of the global locale, and newlocale
    // takes that copy over when it succeeds. If it fails, m_c stays zero and the thread keeps the
    // locale it had.
    CNumericLocale() {
        m_c = newlocale(LC_NUMERIC_MASK, "C", duplocale(LC_GLOBAL_LOCALE));
        if (m_c)
            m_previous = uselocale(m_c);
    }
    // The thread has to leave m_c before it is freed, so the previous locale comes back first.
    ~CNumericLocale() {
        if (m_c) {
            uselocale(m_previous);
            freelocale(m_c);
        }
    }
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
    locale_t m_c = locale_t(0);
    locale_t m_previous = locale_t(0);
};

// Frees an unfinished workbook (without writing it) when writing stops with an error.
struct WorkbookOwner {
    lxw_workbook* workbook = nullptr;
    ~WorkbookOwner() {
        if (workbook)
            lxw_workbook_free(workbook);
    }
};

// The sheet name: the title without the characters a sheet name cannot have, at most 31
// characters.
QString SheetName(const QString& title) {
    // Forbidden and control characters are dropped, not replaced: "Sales: 2024/Q1" becomes "Sales
    // 2024Q1".
    QString name;
    for (QChar c : title) {
        if (QStringLiteral("[]:*?/\\").contains(c) || c.unicode() < 0x20)
            continue;
        name += c;
    }
    name = name.trimmed();
    while (name.startsWith(u'\''))
        name.remove(0, 1);
    while (name.endsWith(u'\''))
        name.chop(1);
    if (name.size() > 31)
        name.truncate(31);
    if (name.isEmpty() || name.compare(QLatin1String("History"), Qt::CaseInsensitive) == 0)
        name = QStringLiteral("Таблица");
    return name;
}

// Width in characters: the column's own, or a default for its kind when it has none, then widened
// to the caption plus two and kept within 4 to 80. An Integer column with no width and a 12-letter
// caption starts at 8 and ends at 14; a 100-letter caption gives 102, cut to 80.
double ColumnWidth(const TExportColumn& column) {
    int width = column.widthChars;
    if (width <= 0) {
        switch (column.kind) {
            case TExportColumnKind::Money:
                width = 14;
                break;
            case TExportColumnKind::DateTime:
                width = 11;
                break;
            case TExportColumnKind::Integer:
                width = 8;
                break;
            case TExportColumnKind::Real:
                width = 10;
                break;
            case TExportColumnKind::Boolean:
                width = 8;
                break;
            case TExportColumnKind::Text:
                width = 20;
                break;
        }
    }
    width = qMax(width, int(column.caption.size()) + 2);
    return qBound(4, width, 80);
}

// The values 0 to 2 index the per-style arrays of ColumnFormats in WriteWorkbook and are part of
// the key in Formats::Cell, so a new style needs larger arrays there.
enum class Style { Data, GroupFooter, Footer };

// Makes each distinct cell format once and hands out the same pointer afterwards. The formats
// belong to the workbook and are freed with it, so none may be used after workbook_close.
class Formats {
public:
    explicit Formats(lxw_workbook* workbook) : m_workbook(workbook) {}

    lxw_format* Header() {
        if (!m_header) {
            m_header = workbook_add_format(m_workbook);
            format_set_bold(m_header);
            format_set_bottom(m_header, LXW_BORDER_THIN);
        }
        return m_header;
    }
    lxw_format* Group(int level) {
        lxw_format*& format = m_groups[level];
        if (!format) {
            format = workbook_add_format(m_workbook);
            format_set_bold(format);
            // Level 1 has no indent, level 2 has 1, and from level 16 on the indent stays at 15.
            if (level > 1)
                format_set_indent(format, uint8_t(qMin(level - 1, 15)));
        }
        return format;
    }
    // A cell format: the style of the row and a number or date format (empty: General).
    lxw_format* Cell(Style style, const QString& numberFormat) {
        if (style == Style::Data && numberFormat.isEmpty())
            return nullptr;
        // The style is part of the key, or a bold sum and a plain value with the same number
        // format would share one format: "0|0.00" is a data cell, "2|0.00" one of the grand
        // footer.
        const QString key = QString::number(int(style)) + u'|' + numberFormat;
        lxw_format*& format = m_cells[key];
        if (!format) {
            format = workbook_add_format(m_workbook);
            if (!numberFormat.isEmpty())
                format_set_num_format(format, numberFormat.toUtf8().constData());
            if (style != Style::Data)
                format_set_bold(format);
            if (style == Style::GroupFooter)
                format_set_italic(format);
            if (style == Style::Footer)
                format_set_top(format, LXW_BORDER_THIN);
        }
        return format;
    }

private:
    lxw_workbook* m_workbook;
    lxw_format* m_header = nullptr;
    QHash<int, lxw_format*> m_groups;
    QHash<QString, lxw_format*> m_cells;
};

// Turns a library error into the user's message. The path given is the target, not the temporary
// file, so the message names the file the user chose.
void Check(lxw_error error, const QString& path) {
    if (error != LXW_NO_ERROR)
        throw TGridExportError::CannotWrite(path, QString::fromUtf8(lxw_strerror(error)));
}

// A free name beside the target for the file being written.
QString TemporaryName(const QString& path) {
    // The name stays in the target's directory so that the final rename does not cross file
    // systems. For report.xlsx it looks like .report.xlsx.0000a1b2.tmp.
    const QFileInfo info(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate =
            info.absoluteDir().filePath(QStringLiteral(".%1.%2.tmp")
                                            .arg(info.fileName())
                                            .arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0')));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
    return info.absoluteFilePath() + QStringLiteral(".tmp");
}

}  // namespace

void TGridWriter::WriteWorkbook(const TGridSource& grid, const QString& path,
                                const TGridWriteOptions& options) {
    const QList<TExportColumn>& columns = grid.Columns();
    const qsizetype rows = grid.RowCount();
    // The captions need one row more than the grid has: 1048575 grid rows just fit, 1048576 do
    // not. The check comes before any file is made.
    if (rows + 1 > kWorkbookMaxRows)
        throw TGridExportError(
            QStringLiteral(
                "Таблица не помещается в книгу Excel: в ней %1 строк, а лист книги вмещает не больше "
                "%2 строк вместе с заголовком.\nСохраните таблицу в другом формате, например как "
                "«Текст с разделителями (*.csv)».")
                .arg(rows)
                .arg(kWorkbookMaxRows));

    // Write beside the target and put the file in place only when it is complete.
    const QString temporary = TemporaryName(path);
    {
        QFile probe(temporary);
        // NewOnly creates the file and fails if the name is taken, so an existing file is not
        // overwritten. It also shows an unwritable directory before any row is read.
        if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw TGridExportError::CannotWrite(path, probe.errorString());
    }
    // Declared only after the probe has succeeded, so a file that was already there is not
    // removed. On an exception the locals go in reverse order: the workbook is freed, the locale
    // restored, then the temporary file deleted.
    struct RemoveTemporary {
        QString name;
        ~RemoveTemporary() {
            if (!name.isEmpty())
                QFile::remove(name);
        }
    } cleanup{temporary};

    // Stays in force until the function returns, so ReadRow and the progress callback run under it
    // too.
    CNumericLocale numericLocale;
    lxw_workbook_options workbookOptions{};
    // With constant memory libxlsxwriter keeps just the current row, so rows have to be written
    // from top to bottom; the header and the loop below keep that order.
    workbookOptions.constant_memory = rows >= options.workbookStreamingRows ? LXW_TRUE : LXW_FALSE;
    workbookOptions.use_zip64 = rows >= 200000 ? LXW_TRUE : LXW_FALSE;
    const QByteArray temporaryName = QFile::encodeName(temporary);
    WorkbookOwner owner{workbook_new_opt(temporaryName.constData(), &workbookOptions)};
    if (!owner.workbook)
        throw TGridExportError::CannotWrite(path, QString());
    lxw_workbook* workbook = owner.workbook;

    lxw_worksheet* sheet = workbook_add_worksheet(workbook, SheetName(options.title).toUtf8().constData());
    if (!sheet)
        throw TGridExportError::CannotWrite(path, QString());
    Formats formats(workbook);

    // The cell formats of each column, made when first needed: per row style, one for
    // numbers, three for dates (midnight, minutes, seconds) and one for anything else.
    struct ColumnFormats {
        QString number[2];  // data, sums
        QString date;
        lxw_format* numberCell[3] = {};
        lxw_format* dateCell[3][3] = {};
        lxw_format* plainCell[3] = {};
    };
    std::vector<ColumnFormats> columnFormats(size_t(columns.size()));
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const TExportColumn& column = columns.at(c);
        Check(worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), ColumnWidth(column), nullptr), path);
        ColumnFormats& f = columnFormats[size_t(c)];
        if (column.kind == TExportColumnKind::DateTime) {
            f.date = column.EffectiveFormat();
        } else {
            f.number[0] = TDisplayFormat::SpreadsheetNumberFormat(column.EffectiveFormat());
            f.number[1] = TDisplayFormat::SpreadsheetNumberFormat(column.EffectiveFooterFormat());
        }
    }
    // For money values in a column without a number format of its own, such as a DateTime column,
    // where number[] is not filled.
    const QString defaultMoneyFormat =
        TDisplayFormat::SpreadsheetNumberFormat(TDisplayFormat::DefaultFormat(TExportColumnKind::Money));

    // Header row, frozen.
    for (qsizetype c = 0; c < columns.size(); ++c)
        Check(worksheet_write_string(sheet, 0, lxw_col_t(c),
                                     columns.at(c).caption.left(kMaxCellText).toUtf8().constData(),
                                     formats.Header()),
              path);
    worksheet_freeze_panes(sheet, 1, 0);

    TExportRow row;
    for (qsizetype i = 0; i < rows; ++i) {
        grid.ReadRow(i, row);
        const lxw_row_t r = lxw_row_t(i + 1);
        // Outline levels: rows inside groups can be folded in the spreadsheet program.
        const int outline = row.kind == TExportRow::Kind::GroupHeader ? row.level - 1
                            : row.kind == TExportRow::Kind::Footer    ? 0
                                                                      : row.level;
        // A group caption sits one level above its contents and so stays visible when they are
        // folded: the caption of a level 1 group has outline 0, its data rows and group footer
        // have 1.
        if (outline > 0) {
            lxw_row_col_options rowOptions{};
            rowOptions.level = uint8_t(qMin(outline, kMaxOutlineLevel));
            Check(worksheet_set_row_opt(sheet, r, LXW_DEF_ROW_HEIGHT, nullptr, &rowOptions), path);
        }
        if (row.kind == TExportRow::Kind::GroupHeader) {
            Check(worksheet_write_string(sheet, r, 0, row.text.left(kMaxCellText).toUtf8().constData(),
                                         formats.Group(row.level)),
                  path);
        } else {
            const Style style = row.kind == TExportRow::Kind::Data          ? Style::Data
                                : row.kind == TExportRow::Kind::GroupFooter ? Style::GroupFooter
                                                                            : Style::Footer;
            const bool sum = style != Style::Data;
            const int styleIndex = int(style);
            for (qsizetype c = 0; c < columns.size(); ++c) {
                const lxw_col_t col = lxw_col_t(c);
                // The type of the value, not the kind of the column, picks the branch below, so a
                // column may mix types.
                const QVariant value = row.Value(c);
                ColumnFormats& f = columnFormats[size_t(c)];
                auto plain = [&]() -> lxw_format* {
                    lxw_format*& slot = f.plainCell[styleIndex];
                    if (!slot && style != Style::Data)
                        slot = formats.Cell(style, QString());
                    return slot;
                };
                if (!value.isValid() || value.isNull()) {
                    if (sum)  // the footer line runs under every column
                        Check(worksheet_write_blank(sheet, r, col, plain()), path);
                    continue;
                }
                auto number = [&](bool money) -> lxw_format* {
                    lxw_format*& slot = f.numberCell[styleIndex];
                    if (!slot) {
                        const QString& format = f.number[sum ? 1 : 0];
                        slot = formats.Cell(style, format.isEmpty() && money ? defaultMoneyFormat : format);
                    }
                    return slot;
                };
                if (TDisplayFormat::IsMoneyValue(value)) {
                    Check(
                        worksheet_write_number(sheet, r, col, value.value<Money>().toDouble(), number(true)),
                        path);
                } else if (TDisplayFormat::IsDateValue(value)) {
                    const QDate date = TDisplayFormat::DatePart(value);
                    const QTime time = TDisplayFormat::TimePart(value);
                    // A date cell is written only for these years; a valid date outside them, so
                    // also one after 9999, goes out as text below.
                    if (date.isValid() && date.year() >= 1900 && date.year() <= 9999) {
                        // 00:00 gives 0, 14:30 gives 1, 14:30:05 gives 2, and so does
                        // 14:30:00.250, since milliseconds count as seconds. The slot keeps the
                        // format made for the first value of its variant, so DateFormatFor must
                        // give the same result for every time within one variant.
                        const int variant =
                            time == QTime(0, 0) ? 0 : (time.second() == 0 && time.msec() == 0 ? 1 : 2);
                        lxw_format*& slot = f.dateCell[styleIndex][variant];
                        if (!slot)
                            slot = formats.Cell(style, TDisplayFormat::SpreadsheetDateFormat(
                                                           TDisplayFormat::DateFormatFor(time, f.date)));
                        lxw_datetime datetime{date.year(),   date.month(),
                                              date.day(),    time.hour(),
                                              time.minute(), time.second() + time.msec() / 1000.0};
                        Check(worksheet_write_datetime(sheet, r, col, &datetime, slot), path);
                    } else if (date.isValid()) {  // before 1900 a spreadsheet keeps it as text
                        const QString text = TDisplayFormat::Text(value, f.date, options.locale);
                        Check(worksheet_write_string(sheet, r, col, text.toUtf8().constData(), plain()),
                              path);
                    }
                } else if (value.metaType().id() == QMetaType::Bool) {
                    Check(worksheet_write_boolean(sheet, r, col, value.toBool() ? 1 : 0, plain()), path);
                } else if (TDisplayFormat::IsNumberValue(value)) {
                    const TExportColumnKind kind = columns.at(c).kind;
                    // A number in a Text, Boolean or DateTime column, a code for instance, is
                    // written without the column's number format.
                    const bool formatted = kind == TExportColumnKind::Money ||
                                           kind == TExportColumnKind::Real ||
                                           kind == TExportColumnKind::Integer;
                    Check(worksheet_write_number(sheet, r, col, value.toDouble(),
                                                 formatted ? number(false) : plain()),
                          path);
                } else {
                    const QString text = value.toString();
                    // An empty text in a data row writes no cell; in a sum row it goes on, so that
                    // the cell still gets the row's style.
                    if (text.isEmpty() && !sum)
                        continue;
                    Check(worksheet_write_string(sheet, r, col, text.left(kMaxCellText).toUtf8().constData(),
                                                 plain()),
                          path);
                }
            }
        }
        // 2500 rows report 1024 and 2048 here, then 2500 once the file is in place. An empty grid
        // reports 0 of 0, so the callback must not divide by the total.
        if (options.progress && (i + 1) % kProgressEvery == 0)
            options.progress(i + 1, rows);
    }

    // The library assembles the file here, so disk errors may first show up now. The pointer is
    // cleared before Check can throw, or WorkbookOwner would free the workbook a second time.
    const lxw_error closed = workbook_close(owner.workbook);
    owner.workbook = nullptr;  // closing frees it, whatever the outcome
    Check(closed, path);

    // Put the file in place, keeping the permissions of a file it replaces.
    const QFileInfo target(path);
    // Done before the rename, so the new file does not stand under the target name with other
    // permissions.
    if (target.exists())
        QFile::setPermissions(temporary, QFile::permissions(path));
    // Within one directory rename replaces the old file in a single step. If it fails, the old
    // file stays as it was and cleanup removes the temporary one.
    if (std::rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0)
        throw TGridExportError::CannotWrite(path, QString::fromLocal8Bit(std::strerror(errno)));
    cleanup.name.clear();
    if (options.progress)
        options.progress(rows, rows);
}
