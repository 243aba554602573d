#pragma once

#include "core/reports/TReportQuery.h"

#include <QPageLayout>
#include <QString>

#include <QRectF>

#include <memory>
#include <vector>

class QPagedPaintDevice;
class QTextDocument;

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
    // The pages of the report on one device: laid out, counted, then painted.
    class Pages {
    public:
        Pages(const TReportDocument& report, QPagedPaintDevice& device);
        ~Pages();
        void Paint(const QString& title);

        QRectF body;       // the text's part of a page
        qreal footer = 0;  // the footer's height under it
        int total = 0;     // sheets

    private:
        std::unique_ptr<QTextDocument> Document(size_t part) const;

        QPagedPaintDevice& m_device;
        std::vector<QString> m_parts;
        std::vector<qreal> m_starts;  // where each part starts on its first sheet (0: a sheet of its own)
        std::vector<std::unique_ptr<QTextDocument>> m_laidOut;  // parts kept from the counting
    };

    QString m_html;
    QPageLayout m_pageLayout;
    QString m_title;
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
