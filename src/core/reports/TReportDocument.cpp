/*
 * Turns report HTML into numbered sheets and saves it in several formats. SplitLongTables shortens
 * the tables, SplitIntoParts cuts the page between them, and TReportPages lays the parts out
 * strictly in order, because each may start where the one before ended. That pass fills m_starts
 * and m_sheets, from which PaintSheet finds what to draw; a part let go to save memory is made
 * again with the same start. Parsing may run ahead on other threads, while layout and painting
 * stay on the calling one. TReportDocument holds the page text and drives all this for printing,
 * counting and saving.
 */
#include "core/reports/TReportDocument.h"

#include "core/reports/TGridExportError.h"
#include "core/reports/TGridTable.h"
#include "core/reports/TGridWriter.h"
#include "core/reports/TReportLayout.h"

#include <future>

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QTextFrame>
#include <QThread>

namespace {

// Layout, line height and footer all take this font, so the measures agree with the text. The
// style hint steers the substitution where the family is not installed.
QFont ReportFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(9);
    return font;
}

TReportError SaveError(const QString& path, const QString& why) {
    return TReportError(
        QStringLiteral("Не удалось сохранить отчет в файл «%1»: %2. Выберите другую папку или имя.")
            .arg(QDir::toNativeSeparators(path), why));
}

// Kinds without a counterpart are exported as text.
TExportColumnKind ExportKind(DbTypes::ColumnKind kind) {
    switch (kind) {
        case DbTypes::ColumnKind::Integer:
            return TExportColumnKind::Integer;
        case DbTypes::ColumnKind::Real:
            return TExportColumnKind::Real;
        case DbTypes::ColumnKind::Money:
            return TExportColumnKind::Money;
        case DbTypes::ColumnKind::DateTime:
            return TExportColumnKind::DateTime;
        case DbTypes::ColumnKind::Boolean:
            return TExportColumnKind::Boolean;
        default:
            return TExportColumnKind::Text;
    }
}

// The width attributes of the cells of a row ("" for a cell without one); empty when a
// cell spans columns.
QStringList CellWidths(QStringView row) {
    // The word boundary keeps <thead> from being taken for a <th> cell.
    static const QRegularExpression cell(QStringLiteral("<t[hd]\\b([^>]*)>"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression width(QStringLiteral("\\bwidth\\s*=\\s*\"([^\"]*)\""),
                                          QRegularExpression::CaseInsensitiveOption);
    QStringList widths;
    for (auto it = cell.globalMatch(row); it.hasNext();) {
        const QString attributes = it.next().captured(1);
        if (attributes.contains(QLatin1String("colspan"), Qt::CaseInsensitive))
            return {};
        // A cell without the attribute still adds an empty string, so that positions in the list
        // match positions in the row.
        widths.append(width.match(attributes).captured(1));
    }
    return widths;
}

// The row with the widths put on its cells that have none.
QString WithWidths(const QString& row, const QStringList& widths) {
    static const QRegularExpression cell(QStringLiteral("<t([hd])\\b([^>]*)>"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString result;
    qsizetype from = 0;
    int index = 0;
    for (auto it = cell.globalMatch(row); it.hasNext(); ++index) {
        const QRegularExpressionMatch match = it.next();
        result += row.mid(from, match.capturedStart() - from);
        QString tag = match.captured(0);
        // Position 3 is just behind "<td" or "<th": <td class="a"> with the width 20% becomes <td
        // width="20%" class="a">. Cells beyond the end of the list are left alone.
        if (index < widths.size() && !widths.at(index).isEmpty() &&
            !match.captured(2).contains(QLatin1String("width"), Qt::CaseInsensitive))
            tag.insert(3, QStringLiteral(" width=\"%1\"").arg(widths.at(index)));
        result += tag;
        from = match.capturedEnd();
    }
    return result + row.mid(from);
}

// Up to this much page text (some 20,000 rows) the parts stay laid out once counted; beyond it
// only the last few parts used do, and a part is laid out again to be painted, so that the
// memory stays that of a few parts.
constexpr qsizetype kKeptChars = 4000000;

}  // namespace

// A table with more than rowsPerTable rows is closed and opened again with the same tag: 250 rows
// at 100 per table give tables of 100, 100 and 50. Text between tables is copied unchanged.
// rowsPerTable is used as a divisor and must be above zero.
QString SplitLongTables(const QString& html, int rowsPerTable) {
    static const QRegularExpression open(QStringLiteral("<table\\b[^>]*>"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression rowStart(QStringLiteral("<tr\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bodyTags(QStringLiteral("</?tbody\\b[^>]*>"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString result;
    qsizetype from = 0;
    for (;;) {
        const QRegularExpressionMatch table = open.match(html, from);
        if (!table.hasMatch())
            break;
        const qsizetype close =
            html.indexOf(QLatin1String("</table>"), table.capturedEnd(), Qt::CaseInsensitive);
        const qsizetype nested =
            html.indexOf(QLatin1String("<table"), table.capturedEnd(), Qt::CaseInsensitive);
        // An unclosed table ends the search, and the final return copies it as it stands.
        if (close < 0)
            break;
        const qsizetype end = close + qsizetype(qstrlen("</table>"));
        // The search for rows below knows no nesting and would take inner rows for outer ones. The
        // copy ends at the first closing tag, which belongs to an inner table; the rest of the
        // outer one then follows as text before the next table.
        if (nested >= 0 && nested < close) {  // nested tables: as they are
            result += html.mid(from, end - from);
            from = end;
            continue;
        }
        result += html.mid(from, table.capturedStart() - from);
        QString inner = html.mid(table.capturedEnd(), close - table.capturedEnd());
        // The header stays with the first part.
        QString head;
        const qsizetype headEnd = inner.indexOf(QLatin1String("</thead>"), 0, Qt::CaseInsensitive);
        // Taken out of inner so that header rows are not counted against rowsPerTable.
        if (headEnd >= 0) {
            head = inner.left(headEnd + qsizetype(qstrlen("</thead>")));
            inner = inner.mid(head.size());
        }
        // A body opened in one table would otherwise be closed in another after the cut.
        inner.remove(bodyTags);
        QStringList rows;
        qsizetype rowFrom = -1;
        QString lead;
        // A row runs from its <tr to the next one, so it keeps its closing tag and whatever
        // follows it. What stands before the first row goes into lead and is written once.
        for (auto it = rowStart.globalMatch(inner); it.hasNext();) {
            const qsizetype at = it.next().capturedStart();
            if (rowFrom < 0)
                lead = inner.left(at);
            else
                rows.append(inner.mid(rowFrom, at - rowFrom));
            rowFrom = at;
        }
        if (rowFrom >= 0)
            rows.append(inner.mid(rowFrom));
        if (rows.size() <= rowsPerTable) {
            result += html.mid(table.capturedStart(), end - table.capturedStart());
            from = end;
            continue;
        }
        QStringList widths;
        // Later parts have no header to set their column widths, so the header's widths are
        // carried over to keep the columns in line.
        if (!head.isEmpty()) {
            const QRegularExpressionMatch headRow = rowStart.match(head);
            if (headRow.hasMatch())
                widths = CellWidths(QStringView(head).mid(headRow.capturedStart()));
        }
        const QString tag = table.captured(0);
        result += tag + head + lead;
        for (qsizetype r = 0; r < rows.size(); ++r) {
            if (r > 0 && r % rowsPerTable == 0) {
                result += QStringLiteral("</table>") + tag;
                // The first row of the part that spans no columns carries the widths.
                for (qsizetype k = r; k < rows.size() && k < r + rowsPerTable; ++k) {
                    // A row with a spanning cell gives an empty list and is passed over, as its
                    // cells do not match the columns one to one. Without header widths the search
                    // ends at once. Rows from r on are not in the result yet, so the change to
                    // rows[k] still reaches it.
                    if (!CellWidths(rows.at(k)).isEmpty() || widths.isEmpty()) {
                        if (!widths.isEmpty())
                            rows[k] = WithWidths(rows.at(k), widths);
                        break;
                    }
                }
            }
            result += rows.at(r);
        }
        result += QStringLiteral("</table>");
        from = end;
    }
    return result + html.mid(from);
}

TReportDocument::TReportDocument(const QString& html, const QPageLayout& pageLayout, const QString& title)
    : m_html(html), m_pageLayout(pageLayout), m_title(title) {}

TReportDocument::~TReportDocument() = default;

// Each part is a whole page of its own, with the text up to the body tag and the closing text
// repeated around it, so styles set in the head hold in all of them. The contents put end to end
// give the original content.
std::vector<QString> SplitIntoParts(const QString& html, qsizetype partChars) {
    static const QRegularExpression bodyOpen(QStringLiteral("<body\\b[^>]*>"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch body = bodyOpen.match(html);
    const qsizetype contentStart = body.hasMatch() ? body.capturedEnd() : 0;
    qsizetype contentEnd =
        body.hasMatch() ? html.lastIndexOf(QLatin1String("</body>"), -1, Qt::CaseInsensitive) : -1;
    // Also covers a page without a body or without its closing tag: the -1 is below contentStart,
    // and the content then runs to the end of the text.
    if (contentEnd < contentStart)
        contentEnd = html.size();
    const QString head = html.left(contentStart);
    const QString tail = html.mid(contentEnd);
    std::vector<QString> parts;
    qsizetype partStart = contentStart;
    int depth = 0;
    // The two positions walk the opening and closing tags in text order, like brackets. A table
    // with one inner table takes depth through 1, 2, 1, 0.
    for (qsizetype at = html.indexOf(QLatin1String("<table"), contentStart, Qt::CaseInsensitive),
                   close = html.indexOf(QLatin1String("</table>"), contentStart, Qt::CaseInsensitive);
         close >= 0 && close < contentEnd;) {
        if (at >= 0 && at < close) {
            ++depth;
            at = html.indexOf(QLatin1String("<table"), at + 1, Qt::CaseInsensitive);
            continue;
        }
        // A stray closing tag must not push the depth below zero, or later tables would not count
        // as outermost.
        depth = std::max(0, depth - 1);
        const qsizetype end = close + qsizetype(qstrlen("</table>"));
        // Cuts are made only behind an outermost table. With partChars 1000 and tables ending 600,
        // 1100 and 1500 characters into the content, the one cut is at 1100. The last test avoids
        // a final part without content.
        if (depth == 0 && end - partStart >= partChars && end < contentEnd) {
            parts.push_back(head + html.mid(partStart, end - partStart) + tail);
            partStart = end;
        }
        close = html.indexOf(QLatin1String("</table>"), end, Qt::CaseInsensitive);
    }
    // What remains is added without a size test, so the result has at least one part.
    parts.push_back(head + html.mid(partStart, contentEnd - partStart) + tail);
    return parts;
}

// The device is kept by address and used for later layouts, so it must outlive this object.
TReportPages::TReportPages(const TReportDocument& report, QPaintDevice& device, qsizetype partChars) {
    Init(report, device, partChars);
}

// A PDF writer into memory serves as the measuring device where there is no real one. Its
// resolution and page layout must be set before Init, which derives the sizes from them.
TReportPages::TReportPages(const TReportDocument& report, int dpi, qsizetype partChars)
    : m_sink(std::make_unique<QBuffer>()) {
    m_sink->open(QIODevice::WriteOnly);
    m_pdf = std::make_unique<QPdfWriter>(m_sink.get());
    m_pdf->setResolution(dpi);
    m_pdf->setPageLayout(report.PageLayout());
    Init(report, *m_pdf, partChars);
}

TReportPages::~TReportPages() = default;

// Derives the sheet measures from the device and cuts the text into parts; nothing is laid out
// yet. All sizes are in this device's pixels.
void TReportPages::Init(const TReportDocument& report, QPaintDevice& device, qsizetype partChars) {
    m_device = &device;
    m_title = report.Title();
    m_made = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    const int dpi = device.logicalDpiY();
    m_paper = QRectF(report.PageLayout().fullRectPixels(dpi));
    const QRect paint = report.PageLayout().paintRectPixels(dpi);
    const QFontMetricsF metrics(ReportFont(), &device);
    m_lineHeight = metrics.height();
    m_footer = m_lineHeight * 2;
    // The text area gives up two line heights at the bottom for the footer: a paint height of 3000
    // with lines of 40 leaves 2920.
    m_body = QRectF(0, 0, paint.width(), paint.height() - m_footer);
    m_printArea = QRectF(paint);
    // Long tables are split first because SplitIntoParts cuts only behind a closed table; a single
    // long table would otherwise stay one part. The list must not change afterwards, since Parse
    // reads it from other threads without a lock.
    m_parts = SplitIntoParts(SplitLongTables(report.Html()), partChars);
    m_starts.assign(m_parts.size(), 0);
    m_laidOut.resize(m_parts.size());
    m_parsing.resize(m_parts.size());
    m_keep = report.Html().size() <= kKeptChars;
}

// With 5 sheets so far, parts still to come and room left on the fifth, 4 are reported.
int TReportPages::Count() const {
    // The last sheet may still receive the start of the next part.
    const int sheets = int(m_sheets.size());
    return !Complete() && m_nextStart > 0 ? sheets - 1 : sheets;
}

// Lays out one more part and adds its pages to the sheets; false means that none was left. Parts
// cannot be skipped, as m_nextStart comes from the part before.
bool TReportPages::LayOutNext() {
    if (Complete())
        return false;
    // The sheets are counted and the place where each part starts on its first sheet found
    // part by part: a part goes on under the one before unless too little of the sheet is left.
    const size_t part = m_laidOutParts;
    m_starts[part] = m_nextStart;
    std::unique_ptr<QTextDocument> document;
    // Taking the result waits for the parse to end and leaves the future invalid, so valid() means
    // a document is still to be collected. A part not yet counted was parsed with the spacer.
    if (m_parsing[part].valid()) {
        document = m_parsing[part].get();
        if (m_starts[part] > 0)
            Prepare(*document, m_starts[part]);
        else
            document.reset();  // on a sheet of its own: made again without the room at the top
    }
    // Started before this part is laid out, so that the other threads work during the layout.
    ParseAhead(part + 1);
    if (!document)
        document = Document(part);
    const int pages = document->pageCount();
    for (int page = 0; page < pages; ++page) {
        // A part of 3 pages that goes on under the one before puts its first page on the last
        // sheet and opens two new ones. A sheet can therefore hold pieces of several parts, listed
        // from top to bottom.
        if (page == 0 && m_nextStart > 0 && !m_sheets.empty())
            m_sheets.back().push_back({part, 0});
        else
            m_sheets.push_back({{part, page}});
    }
    // The end of the text: the bottom of its last block or of its last table, whichever is
    // lower (a table that ends the text has no block after it).
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    qreal end = layout->blockBoundingRect(document->lastBlock()).bottom();
    const QList<QTextFrame*> frames = document->rootFrame()->childFrames();
    if (!frames.isEmpty())
        end = std::max(end, layout->frameBoundingRect(frames.last()).bottom());
    // The height taken on the last page: an end at 6500 on 3 pages of 2900 leaves 700. With lines
    // of 40 the limit is 2780, so the next part starts at 700. At 2800 the start would be 0, which
    // stands for a new sheet.
    const qreal used = end - (pages - 1) * m_body.height();
    m_nextStart = used > 0 && used < m_body.height() - 3 * m_lineHeight ? used : 0;
    m_laidOut[part] = std::move(document);
    ++m_laidOutParts;
    if (!m_keep) {
        m_recent.push_back(part);
        LaidOut(part);  // lets the oldest go
    }
    return true;
}

void TReportPages::LayOutAll() {
    while (LayOutNext()) {
    }
}

// Runs on a worker thread or on the caller's. It does not use m_starts, which is not known yet for
// a part parsed ahead. The document is made on the running thread, and only that thread can hand
// it over to the owner.
std::unique_ptr<QTextDocument> TReportPages::Parse(size_t part, bool spacer, QThread* owner) const {
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(ReportFont());
    document->setDocumentMargin(0);
    QString html = m_parts[part];
    // The empty block must come first in the body, because Prepare sets the margin on the
    // document's first block.
    if (spacer) {
        // Room at the top of the first page for the end of the part before: its height is
        // set once that is known.
        static const QRegularExpression bodyOpen(QStringLiteral("<body\\b[^>]*>"),
                                                 QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = bodyOpen.match(html);
        html.insert(match.hasMatch() ? match.capturedEnd() : 0,
                    QStringLiteral("<div style=\"margin-top:0px; font-size:1pt\"></div>"));
    }
    document->setHtml(html);
    document->moveToThread(owner);
    return document;
}

// A start above zero needs a document parsed with the spacer; without it the margin would land on
// the first block of the report itself.
void TReportPages::Prepare(QTextDocument& document, qreal start) const {
    if (start > 0) {
        QTextCursor spacer(document.firstBlock());
        QTextBlockFormat format = spacer.blockFormat();
        format.setTopMargin(qRound(start));
        spacer.setBlockFormat(format);
    }
    // The text is measured with this device's resolution, so lines and pages break as they will be
    // painted.
    document.documentLayout()->setPaintDevice(m_device);
    // The page is set before the first layout: the text is laid out once, on these pages.
    document.setPageSize(m_body.size());
}

// Makes a part ready in one go on the calling thread. The start must already be known, as it
// decides whether the spacer is put in.
std::unique_ptr<QTextDocument> TReportPages::Document(size_t part) const {
    std::unique_ptr<QTextDocument> document = Parse(part, m_starts[part] > 0, QThread::currentThread());
    Prepare(*document, m_starts[part]);
    return document;
}

void TReportPages::ParseAhead(size_t from) {
    // The parts after the one laid out are made into documents on other threads meanwhile:
    // that is a third of the work. A part not counted yet is made with the room at the top
    // (most parts go on under the one before); one counted already, as it starts.
    constexpr size_t kAhead = 2;
    // Once part 4 has been taken, from is 5 and parts 5 and 6 are begun. Part 0 is left out.
    for (size_t part = std::max<size_t>(from, 1); part < m_parts.size() && part < from + kAhead; ++part) {
        // A part being parsed or already laid out must not be made twice.
        if (m_parsing[part].valid() || m_laidOut[part])
            continue;
        const bool spacer = part >= m_laidOutParts || m_starts[part] > 0;
        // The owner is captured here because inside the task currentThread() would be the worker.
        // The task reads this object, which must stay in place until the parse ends; a future from
        // std::async waits for its task when destroyed.
        m_parsing[part] = std::async(
            std::launch::async,
            [this, part, spacer, owner = QThread::currentThread()] { return Parse(part, spacer, owner); });
    }
}

// Gives the part's document, making it again if it was let go. When m_keep is off, later calls may
// drop it, so the reference should be used before other parts are asked for.
QTextDocument& TReportPages::LaidOut(size_t part) {
    if (!m_laidOut[part]) {
        // Let go before: laid out again, the same way, while the next parts are made.
        ParseAhead(part + 1);
        if (m_parsing[part].valid()) {
            m_laidOut[part] = m_parsing[part].get();
            Prepare(*m_laidOut[part], m_starts[part]);
        } else {
            m_laidOut[part] = Document(part);
        }
    }
    if (!m_keep) {
        // Beyond the size kept, only the parts last used stay laid out.
        std::erase(m_recent, part);
        // The list runs from the longest unused to the latest: with 1, 2, 3, 4 kept, using 2 gives
        // 1, 3, 4, 2, and using 5 then lets 1 go.
        m_recent.push_back(part);
        constexpr size_t kRecentParts = 4;
        while (m_recent.size() > kRecentParts) {
            m_laidOut[m_recent.front()].reset();
            m_recent.erase(m_recent.begin());
        }
    }
    return *m_laidOut[part];
}

// Paints the footer and then the pieces of one sheet. The painter's origin must be the top left
// corner of the text area. A number outside the sheets laid out so far paints nothing.
void TReportPages::PaintSheet(QPainter& painter, int sheet) {
    if (sheet < 0 || sheet >= int(m_sheets.size()))
        return;
    painter.save();
    QFont font = ReportFont();
    // The footer's letters as large as the text's on this device, whatever device paints them.
    font.setPixelSize(qRound(font.pointSizeF() * m_device->logicalDpiY() / 72.0));
    painter.setFont(font);
    // With a footer height of 80, the rule is drawn 10 below the text area and the text is centred
    // between 20 and 80 below it.
    const QRectF line(0, m_body.height() + m_footer / 4, m_body.width(), m_footer * 3 / 4);
    painter.setPen(QColor(0x55, 0x55, 0x55));
    painter.drawLine(QPointF(0, m_body.height() + m_footer / 8),
                     QPointF(m_body.width(), m_body.height() + m_footer / 8));
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, m_title + QStringLiteral(" · ") + m_made);
    // The total is shown only when all parts are laid out, as the number of sheets may grow until
    // then.
    painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter,
                     Complete() ? QStringLiteral("Страница %1 из %2").arg(sheet + 1).arg(m_sheets.size())
                                : QStringLiteral("Страница %1").arg(sheet + 1));
    painter.restore();
    for (const Piece& piece : m_sheets[size_t(sheet)]) {
        QTextDocument& document = LaidOut(piece.part);
        painter.save();
        // Page 2 of a part with a body height of 2900 is moved up by 5800, which brings it to the
        // top of the sheet.
        painter.translate(0, -piece.page * m_body.height());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, piece.page * m_body.height(), m_body.width(), m_body.height());
        // Set after the shift, so the clip is in the document's coordinates. It keeps the
        // neighbouring pages of the same part off this sheet. Parts that share a sheet do not
        // overlap, since the later one begins with the room left by its spacer.
        painter.setClipRect(context.clip, Qt::IntersectClip);
        document.documentLayout()->draw(&painter, context);
        painter.restore();
    }
}

void TReportPages::Print(QPagedPaintDevice& device) {
    // The sizes and line breaks were worked out for m_device and would not fit another one.
    Q_ASSERT(&device == m_device);
    // Everything is laid out before the first sheet is painted, so that each footer can show the
    // total.
    LayOutAll();
    QPainter painter(&device);
    for (int sheet = 0; sheet < int(m_sheets.size()); ++sheet) {
        // The painter starts on a first page of its own, so new pages are asked for only between
        // sheets.
        if (sheet > 0)
            device.newPage();
        PaintSheet(painter, sheet);
        // A part laid out only for its sheets is let go once they are painted.
        if (!m_keep)
            for (const Piece& piece : m_sheets[size_t(sheet)])
                if (sheet + 1 == int(m_sheets.size()) ||
                    m_sheets[size_t(sheet) + 1].front().part != piece.part)
                    m_laidOut[piece.part].reset();
    }
}

// The page layout goes to the device first, because TReportPages measures the device when it is
// constructed.
void TReportDocument::Print(QPagedPaintDevice& device) const {
    device.setPageLayout(m_pageLayout);
    TReportPages(*this, device).Print(device);
}

// Lays the whole report out at 300 dpi, the resolution Save gives its PDF, so both break the pages
// alike.
int TReportDocument::PageCount() const {
    TReportPages pages(*this, 300);
    pages.LayOutAll();
    return pages.Count();
}

// Letter case does not matter: "a.PDF" gives Pdf. A path without a suffix, or with another one,
// gives nothing.
std::optional<TReportDocument::Format> TReportDocument::FormatOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        return Format::Pdf;
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        return Format::Html;
    if (suffix == QLatin1String("odt"))
        return Format::Odt;
    if (suffix == QLatin1String("xlsx"))
        return Format::Workbook;
    if (suffix == QLatin1String("csv"))
        return Format::Csv;
    return std::nullopt;
}

void TReportDocument::Save(const QString& path, Format format, const TReportRows* rows,
                           const TReportLayout* layout) const {
    // The table formats are made from the rows and not from the page text, so rows must be given.
    // TGridWriter writes to the path itself, and the save file below is not used.
    if (format == Format::Workbook || format == Format::Csv) {
        if (!rows)
            throw SaveError(path, QStringLiteral("нет строк отчета"));
        TGridTable grid;
        // Without a layout, a default one works out the kinds from the rows alone.
        const std::vector<DbTypes::ColumnKind> kinds =
            layout ? layout->KindsOf(*rows) : TReportLayout().KindsOf(*rows);
        for (size_t c = 0; c < rows->columns.size(); ++c)
            grid.AddColumn({rows->columns[c].name, rows->columns[c].name, ExportKind(kinds[c]), {}, {}, 0});
        for (const QVariantList& row : rows->rows) {
            // A copy, so the caller's rows keep their values when amounts are turned into Money
            // below. A value that cannot be read as money is written as it is.
            QVariantList values = row;
            for (qsizetype c = 0; c < values.size() && c < qsizetype(rows->columns.size()); ++c)
                if (layout && layout->IsMoney(rows->columns[size_t(c)].name))
                    if (const std::optional<Money> amount = TReportFormat::AsMoney(values.at(c)))
                        values[c] = QVariant::fromValue(*amount);
            grid.AddRow(values);
        }
        TGridWriteOptions options;
        options.title = m_title;
        options.locale = QLocale(QLocale::Russian, QLocale::Russia);
        // Turned into TReportError, so that a failed grid export reaches the caller as the same
        // type as the other save errors.
        try {
            TGridWriter::Write(
                grid, format == Format::Workbook ? TGridWriter::Format::Workbook : TGridWriter::Format::Csv,
                path, options);
        } catch (const TGridExportError& error) {
            throw TReportError(QString::fromStdString(error.what()));
        }
        return;
    }
    // The data goes to a temporary file that replaces the target only on commit. A throw before
    // that leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw SaveError(path, file.errorString());
    if (format == Format::Pdf) {
        // The writer lives only in this block, so it is finished with the file before the commit.
        QPdfWriter pdf(&file);
        pdf.setTitle(m_title);
        pdf.setCreator(QStringLiteral("Velunor Lite"));
        pdf.setResolution(300);
        Print(pdf);
    } else if (format == Format::Html) {
        file.write(m_html.toUtf8());
    } else {
        // The OpenDocument writer closes its device when done: it writes into memory first.
        QTextDocument document;
        document.setDefaultFont(ReportFont());
        document.setHtml(m_html);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QTextDocumentWriter writer(&buffer, "odf");
        if (!writer.write(&document))
            throw SaveError(path, QStringLiteral("не удалось записать документ"));
        // Comparing the sizes catches a short write as well as a failed one.
        if (file.write(buffer.data()) != buffer.data().size())
            throw SaveError(path, file.errorString());
    }
    // An earlier write error also makes the commit fail, which covers the branches that do not
    // check their writes.
    if (!file.commit())
        throw SaveError(path, file.errorString());
}
