#pragma once

#include "core/reports/TReportQuery.h"

#include <QPageLayout>
#include <QRectF>
#include <QString>

#include <future>
#include <memory>
#include <vector>

class QBuffer;
class QPagedPaintDevice;
class QPaintDevice;
class QPainter;
class QPdfWriter;
class QTextDocument;
class QThread;

// A filled report page laid out on paper: A4 pages of the layout's orientation and margins,
// each with a footer line (the report's title on the left, "Страница N из M" on the right).
// Prints on any paged device (a printer, the preview, a PDF writer) and saves as PDF,
// HTML, OpenDocument text, or its rows as a workbook or CSV.
class TReportDocument {
public:
    TReportDocument(const QString& html, const QPageLayout& pageLayout, const QString& title);
    ~TReportDocument();

    const QString& Html() const { return m_html; }
    const QPageLayout& PageLayout() const { return m_pageLayout; }
    const QString& Title() const { return m_title; }

    // Lays the pages out for the device (its resolution and page) and paints them.
    void Print(QPagedPaintDevice& device) const;
    // The number of pages Print gives at the resolution of a PDF.
    int PageCount() const;

    enum class Format { Pdf, Html, Odt, Workbook, Csv };
    // The format by the file's extension (.pdf, .html/.htm, .odt, .xlsx, .csv); nothing when unknown.
    static std::optional<Format> FormatOf(const QString& path);
    // Writes the file under a temporary name and puts it in place when complete; the rows
    // are needed for Workbook and Csv. Throws TReportError with a message for the user.
    void Save(const QString& path, Format format, const TReportRows* rows = nullptr,
              const class TReportLayout* layout = nullptr) const;

private:
    QString m_html;
    QPageLayout m_pageLayout;
    QString m_title;
};

// The pages of a report on one paint device, laid out part by part: the first sheets can be
// painted while the later parts are still to be laid out. Every sheet ends with a footer line:
// the report's title and when it was made on the left, "Страница N из M" on the right.
class TReportPages {
public:
    // The text is laid out in parts of at least this much page text (some 200 rows of the
    // expenses report at the default): the layout's time grows faster than its text, a
    // preview shows its first sheets sooner and answers the user between the parts laid out
    // after them. The preview, the print and the PDF use the same parts: the same sheets.
    static constexpr qsizetype kPartChars = 40000;

    // Pages laid out on the device (its resolution and page).
    TReportPages(const TReportDocument& report, QPaintDevice& device, qsizetype partChars = kPartChars);
    // Pages laid out at this resolution, as a PDF of it would have them.
    TReportPages(const TReportDocument& report, int dpi, qsizetype partChars = kPartChars);
    ~TReportPages();

    // Lays out the next part; false when none was left.
    bool LayOutNext();
    void LayOutAll();
    bool Complete() const { return m_laidOutParts == m_parts.size(); }
    // Parts laid out, of all parts: how far the layout has come.
    size_t PartsLaidOut() const { return m_laidOutParts; }
    size_t Parts() const { return m_parts.size(); }
    // The sheets whose text is all laid out: every sheet once complete.
    int Count() const;

    // The sheet of paper and the part of it printed on (the text and the footer under it),
    // in the device's pixels.
    QRectF Paper() const { return m_paper; }
    QRectF PrintArea() const { return m_printArea; }
    // The text's part of the print area, above the footer.
    QRectF Body() const { return m_body; }
    // Paints the sheet (from 0) with the painter's origin at the corner of its print area
    // and one unit a pixel of the device. The footer gives the count of sheets once all
    // are laid out.
    void PaintSheet(QPainter& painter, int sheet);
    // Lays out what is left and paints every sheet on the device the pages were laid out on.
    void Print(QPagedPaintDevice& device);

private:
    struct Piece {
        size_t part;  // a part laid out
        int page;     // its page that is on this sheet
    };
    void Init(const TReportDocument& report, QPaintDevice& device, qsizetype partChars);
    // A part's text made into a document, with or without room at its top for the end of
    // the part before, for the thread owner; safe on any thread.
    std::unique_ptr<QTextDocument> Parse(size_t part, bool spacer, QThread* owner) const;
    // The room at the top of a part's first page, and the device and pages to lay out on.
    void Prepare(QTextDocument& document, qreal start) const;
    // The part made into a document and prepared, ready to be laid out.
    std::unique_ptr<QTextDocument> Document(size_t part) const;
    void ParseAhead(size_t from);
    QTextDocument& LaidOut(size_t part);

    std::unique_ptr<QBuffer> m_sink;  // the PDF of a resolution, never written
    std::unique_ptr<QPdfWriter> m_pdf;
    QPaintDevice* m_device = nullptr;
    QString m_title;
    QString m_made;  // when the report was made, as the footers say it
    QRectF m_paper;
    QRectF m_printArea;
    QRectF m_body;       // the text's part of a sheet
    qreal m_footer = 0;  // the footer's height under it
    qreal m_lineHeight = 0;
    bool m_keep = true;  // whether the parts stay laid out (else the last few used do)
    std::vector<QString> m_parts;
    std::vector<qreal> m_starts;  // where each part starts on its first sheet (0: a sheet of its own)
    std::vector<std::unique_ptr<QTextDocument>> m_laidOut;
    std::vector<std::future<std::unique_ptr<QTextDocument>>> m_parsing;  // parts being made ahead
    std::vector<size_t> m_recent;  // the parts kept laid out when not all are, last used last
    size_t m_laidOutParts = 0;
    qreal m_nextStart = 0;
    std::vector<std::vector<Piece>> m_sheets;
};

// Splits every table of more than rowsPerTable body rows into tables of at most that many,
// one under the other: the page layout lays out and paints a long table in time that grows
// with its length times the pages it spans. Each part keeps the table's own attributes,
// and the column widths its header row gives are carried to the first plain row of every
// part, so that the columns line up. Nested tables are left as they are.
QString SplitLongTables(const QString& html, int rowsPerTable = 50);

// The page cut after top-level tables into parts of at least partChars characters, each
// with the page's head (styles) and end: parts that can be laid out one after the other.
std::vector<QString> SplitIntoParts(const QString& html, qsizetype partChars);
