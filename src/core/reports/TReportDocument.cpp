#include "core/reports/TReportDocument.h"

#include "core/reports/TGridExportError.h"
#include "core/reports/TGridTable.h"
#include "core/reports/TGridWriter.h"
#include "core/reports/TReportLayout.h"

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
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QTextFrame>

namespace {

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
    static const QRegularExpression cell(QStringLiteral("<t[hd]\\b([^>]*)>"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression width(QStringLiteral("\\bwidth\\s*=\\s*\"([^\"]*)\""),
                                          QRegularExpression::CaseInsensitiveOption);
    QStringList widths;
    for (auto it = cell.globalMatch(row); it.hasNext();) {
        const QString attributes = it.next().captured(1);
        if (attributes.contains(QLatin1String("colspan"), Qt::CaseInsensitive))
            return {};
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
        if (index < widths.size() && !widths.at(index).isEmpty() &&
            !match.captured(2).contains(QLatin1String("width"), Qt::CaseInsensitive))
            tag.insert(3, QStringLiteral(" width=\"%1\"").arg(widths.at(index)));
        result += tag;
        from = match.capturedEnd();
    }
    return result + row.mid(from);
}

// A report is laid out in parts of about this much page text (some 700 rows of the expenses
// report): the text layout's time grows faster than the text, and a part's layout can be let
// go once its pages are painted.
constexpr qsizetype kPartChars = 150000;
// Up to this much page text (some 20,000 rows) the parts stay laid out between counting the
// pages and painting them; beyond it each part is laid out again to be painted, so that the
// memory stays that of one part.
constexpr qsizetype kKeptChars = 4000000;

}  // namespace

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
        if (close < 0)
            break;
        const qsizetype end = close + qsizetype(qstrlen("</table>"));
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
        if (headEnd >= 0) {
            head = inner.left(headEnd + qsizetype(qstrlen("</thead>")));
            inner = inner.mid(head.size());
        }
        inner.remove(bodyTags);
        QStringList rows;
        qsizetype rowFrom = -1;
        QString lead;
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

std::vector<QString> SplitIntoParts(const QString& html, qsizetype partChars) {
    static const QRegularExpression bodyOpen(QStringLiteral("<body\\b[^>]*>"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch body = bodyOpen.match(html);
    const qsizetype contentStart = body.hasMatch() ? body.capturedEnd() : 0;
    qsizetype contentEnd =
        body.hasMatch() ? html.lastIndexOf(QLatin1String("</body>"), -1, Qt::CaseInsensitive) : -1;
    if (contentEnd < contentStart)
        contentEnd = html.size();
    const QString head = html.left(contentStart);
    const QString tail = html.mid(contentEnd);
    std::vector<QString> parts;
    qsizetype partStart = contentStart;
    int depth = 0;
    for (qsizetype at = html.indexOf(QLatin1String("<table"), contentStart, Qt::CaseInsensitive),
                   close = html.indexOf(QLatin1String("</table>"), contentStart, Qt::CaseInsensitive);
         close >= 0 && close < contentEnd;) {
        if (at >= 0 && at < close) {
            ++depth;
            at = html.indexOf(QLatin1String("<table"), at + 1, Qt::CaseInsensitive);
            continue;
        }
        depth = std::max(0, depth - 1);
        const qsizetype end = close + qsizetype(qstrlen("</table>"));
        if (depth == 0 && end - partStart >= partChars && end < contentEnd) {
            parts.push_back(head + html.mid(partStart, end - partStart) + tail);
            partStart = end;
        }
        close = html.indexOf(QLatin1String("</table>"), end, Qt::CaseInsensitive);
    }
    parts.push_back(head + html.mid(partStart, contentEnd - partStart) + tail);
    return parts;
}

TReportDocument::Pages::Pages(const TReportDocument& report, QPagedPaintDevice& device) : m_device(device) {
    const QRect paint = report.m_pageLayout.paintRectPixels(device.logicalDpiY());
    const QFontMetricsF metrics(ReportFont(), &device);
    footer = metrics.height() * 2;
    body = QRectF(0, 0, paint.width(), paint.height() - footer);
    m_parts = SplitIntoParts(SplitLongTables(report.m_html), kPartChars);
    m_starts.assign(m_parts.size(), 0);
    m_laidOut.resize(m_parts.size());
    const bool keep = report.m_html.size() <= kKeptChars;
    // The pages are counted and the place where each part starts on its first page found
    // before anything is painted (the footers say how many pages there are).
    qreal start = 0;
    for (size_t i = 0; i < m_parts.size(); ++i) {
        m_starts[i] = start;
        std::unique_ptr<QTextDocument> document = Document(i);
        const int pages = document->pageCount();
        total += start > 0 ? pages - 1 : pages;
        // The end of the text: the bottom of its last block or of its last table, whichever
        // is lower (a table that ends the text has no block after it).
        QAbstractTextDocumentLayout* layout = document->documentLayout();
        qreal end = layout->blockBoundingRect(document->lastBlock()).bottom();
        const QList<QTextFrame*> frames = document->rootFrame()->childFrames();
        if (!frames.isEmpty())
            end = std::max(end, layout->frameBoundingRect(frames.last()).bottom());
        const qreal used = end - (pages - 1) * body.height();
        // The next part goes on under this one unless too little of the page is left.
        start = used > 0 && used < body.height() - 3 * metrics.height() ? used : 0;
        if (keep)
            m_laidOut[i] = std::move(document);
    }
}

TReportDocument::Pages::~Pages() = default;

std::unique_ptr<QTextDocument> TReportDocument::Pages::Document(size_t part) const {
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(ReportFont());
    document->documentLayout()->setPaintDevice(&m_device);
    document->setDocumentMargin(0);
    // The page is set before the text: the text is then laid out once, on these pages.
    document->setPageSize(body.size());
    QString html = m_parts[part];
    if (m_starts[part] > 0) {
        // Room at the top of the first page for the end of the part before.
        static const QRegularExpression bodyOpen(QStringLiteral("<body\\b[^>]*>"),
                                                 QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = bodyOpen.match(html);
        html.insert(match.hasMatch() ? match.capturedEnd() : 0,
                    QStringLiteral("<div style=\"margin-top:%1px; font-size:1pt\"></div>")
                        .arg(qRound(m_starts[part])));
    }
    document->setHtml(html);
    return document;
}

void TReportDocument::Pages::Paint(const QString& title) {
    QPainter painter(&m_device);
    painter.setFont(ReportFont());
    const QString printed = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    int physical = 0;
    for (size_t part = 0; part < m_parts.size(); ++part) {
        // A part not kept is laid out again and let go once painted.
        std::unique_ptr<QTextDocument> document =
            m_laidOut[part] ? std::move(m_laidOut[part]) : Document(part);
        const int pages = document->pageCount();
        for (int page = 0; page < pages; ++page) {
            if (page > 0 || m_starts[part] == 0) {
                // A new sheet, with its footer.
                if (physical > 0)
                    m_device.newPage();
                ++physical;
                const QRectF line(0, body.height() + footer / 4, body.width(), footer * 3 / 4);
                painter.setPen(QColor(0x55, 0x55, 0x55));
                painter.drawLine(QPointF(0, body.height() + footer / 8),
                                 QPointF(body.width(), body.height() + footer / 8));
                painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                                 title + QStringLiteral(" · ") + printed);
                painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter,
                                 QStringLiteral("Страница %1 из %2").arg(physical).arg(total));
            }
            painter.save();
            painter.translate(0, -page * body.height());
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = QRectF(0, page * body.height(), body.width(), body.height());
            painter.setClipRect(context.clip);
            document->documentLayout()->draw(&painter, context);
            painter.restore();
        }
    }
}

void TReportDocument::Print(QPagedPaintDevice& device) const {
    device.setPageLayout(m_pageLayout);
    Pages(*this, device).Paint(m_title);
}

int TReportDocument::PageCount() const {
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&sink);
    pdf.setResolution(300);
    pdf.setPageLayout(m_pageLayout);
    return Pages(*this, pdf).total;
}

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
    if (format == Format::Workbook || format == Format::Csv) {
        if (!rows)
            throw SaveError(path, QStringLiteral("нет строк отчета"));
        TGridTable grid;
        const std::vector<DbTypes::ColumnKind> kinds =
            layout ? layout->KindsOf(*rows) : TReportLayout().KindsOf(*rows);
        for (size_t c = 0; c < rows->columns.size(); ++c)
            grid.AddColumn({rows->columns[c].name, rows->columns[c].name, ExportKind(kinds[c]), {}, {}, 0});
        for (const QVariantList& row : rows->rows) {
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
        try {
            TGridWriter::Write(
                grid, format == Format::Workbook ? TGridWriter::Format::Workbook : TGridWriter::Format::Csv,
                path, options);
        } catch (const TGridExportError& error) {
            throw TReportError(QString::fromStdString(error.what()));
        }
        return;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw SaveError(path, file.errorString());
    if (format == Format::Pdf) {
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
        if (file.write(buffer.data()) != buffer.data().size())
            throw SaveError(path, file.errorString());
    }
    if (!file.commit())
        throw SaveError(path, file.errorString());
}
