// A report's sheets laid out part by part, as the preview shows them while it lays out the rest.
#include "core/reports/TReportDocument.h"

#include <QImage>
#include <QPageSize>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// A report of the usual shape: a heading, a long table whose rows differ in height (some
// comments wrap), a total and a short second table.
QString LongReport(int rows) {
    QString html = QStringLiteral(
        "<html><head><style>td, th { padding: 2px; } th { background: #ddd; }</style></head><body>"
        "<h1>Расходы</h1><table width=\"100%\" cellspacing=\"0\" border=\"1\"><thead><tr>"
        "<th width=\"15%\">Дата</th><th width=\"55%\">Статья</th><th>Сумма</th></tr></thead>");
    for (int row = 0; row < rows; ++row) {
        const QString comment =
            row % 7 == 3 ? QStringLiteral(
                               " — покупка к празднику для всей семьи, с доставкой на дом в субботу "
                               "утром и с подарочной упаковкой каждого подарка отдельно")
                         : QString();
        html += QStringLiteral(
                    "<tr><td>%1.06.2025</td><td>Продукты %2%3</td><td align=\"right\">%4,50 руб.</td></tr>")
                    .arg((row % 28) + 1, 2, 10, QLatin1Char('0'))
                    .arg(row)
                    .arg(comment)
                    .arg(row * 37 % 1000);
    }
    html += QStringLiteral(
        "</table><p><b>Итого: 123 456,78 руб.</b></p>"
        "<table border=\"1\"><tr><td>Счет</td><td>Остаток</td></tr><tr><td>Наличные</td><td>1 "
        "000,00</td></tr>"
        "</table></body></html>");
    return html;
}

// The text of a sheet (without its footer), painted at a quarter of the pages' resolution.
QImage SheetText(TReportPages& pages, int sheet) {
    const qreal scale = 0.25;
    const QSizeF size = pages.Body().size() * scale;
    QImage picture(size.toSize(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.scale(scale, scale);
    painter.setClipRect(pages.Body());
    pages.PaintSheet(painter, sheet);
    return picture;
}

}  // namespace

// The preview shows the sheets counted so far while the later parts are laid out. A sheet
// it shows then must already be the sheet of the whole report: the part that goes on under
// the one before must not be missing from it.
TEST(ReportPages, SheetsCountedBeforeTheRestIsLaidOutAreTheSheetsOfTheWholeReport) {
    const TReportDocument report(
        LongReport(400),
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15)),
        QStringLiteral("Расходы"));
    for (const qsizetype partChars : {2000, 8000}) {
        SCOPED_TRACE(partChars);
        TReportPages pages(report, 300, partChars);
        ASSERT_GT(pages.Parts(), 3u);
        EXPECT_EQ(pages.Count(), 0);
        std::vector<QImage> early;  // each sheet as first shown
        bool shownBeforeTheEnd = false;
        while (pages.LayOutNext()) {
            ASSERT_GE(pages.Count(), int(early.size())) << "the count of sheets only grows";
            for (int sheet = int(early.size()); sheet < pages.Count(); ++sheet) {
                early.push_back(SheetText(pages, sheet));
                shownBeforeTheEnd = shownBeforeTheEnd || !pages.Complete();
            }
        }
        EXPECT_TRUE(pages.Complete());
        EXPECT_TRUE(shownBeforeTheEnd);
        ASSERT_EQ(int(early.size()), pages.Count());
        EXPECT_GT(pages.Count(), 8);
        for (int sheet = 0; sheet < pages.Count(); ++sheet)
            EXPECT_TRUE(early[size_t(sheet)] == SheetText(pages, sheet)) << "sheet " << sheet + 1;
    }
}
