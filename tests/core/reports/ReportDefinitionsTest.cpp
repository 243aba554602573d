// Report definition files, the statements they name, and how their values reach a page.
#include "TestSupport.h"
#include "core/reports/TDefinitionIndex.h"
#include "core/reports/TReportDocument.h"
#include "core/reports/TReportInfo.h"
#include "core/reports/TReportLayout.h"
#include "core/support/Windows1251.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// One row of the table below. The bytes are the exact contents of a definition file; title,
// selectRange and filter are what must be read back from them, and name only labels a failure. An
// empty string among the expected values stands for a key that was not found.
struct DefinitionCase {
    const char* name;
    QByteArray bytes;
    QString title;
    bool selectRange;
    QString filter;
};

// The result of Encode is dereferenced without a check, so pass only text that Windows-1251 can
// hold.
QByteArray Cp1251(const char* utf8) {
    return *Windows1251::Encode(QString::fromUtf8(utf8));
}

}  // namespace

// Neither names nor values are trimmed. "TITLE = Доходы" defines a key that ends in a blank, so
// Title stays empty, and "YES " with a blank is not YES, so SelectRange is false. A line is split
// at its first equals sign, which is how the filter A.ID=1 survives whole. Names and YES match in
// any case, but Да does not count as YES.
TEST(ReportDefinitionsTest, LinesAreReadAsWrittenFirstOneWins) {
    // clang-format off
    const DefinitionCase cases[] = {
        {"plain Windows-1251 with CRLF", Cp1251("TITLE=Доходы\r\nSELECT_RANGE=YES\r\n"), QStringLiteral("Доходы"), true, {}},
        {"blanks around = belong to the name", Cp1251("TITLE = Доходы\nSELECT_RANGE=YES\n"), QString(), true, {}},
        {"blank after the value belongs to it", Cp1251("TITLE=Доходы \nSELECT_RANGE=YES \n"), QStringLiteral("Доходы "), false, {}},
        {"names in any case, the first line counts", Cp1251("title=Первый\nTITLE=Второй\nselect_range=yes\n"), QStringLiteral("Первый"), true, {}},
        {"value keeps later equals signs", Cp1251("RANGE_LIST_SOURCE_FILTER=A.ID=1\nTITLE=X\n"), QStringLiteral("X"), false, QStringLiteral("A.ID=1")},
        {"lines without a name are skipped", Cp1251("just text\n=orphan\nTITLE=Y\nSELECT_RANGE=Да\n"), QStringLiteral("Y"), false, {}},
        {"UTF-8 with its mark", QByteArray("\xEF\xBB\xBF") + QString::fromUtf8("TITLE=Отчёт «Ёж»\n").toUtf8(), QStringLiteral("Отчёт «Ёж»"), false, {}},
        {"missing keys read empty", QByteArray(), QString(), false, {}},
    };
    // clang-format on
    TestSupport::Sandbox sandbox;
    for (const DefinitionCase& c : cases) {
        // Every case overwrites the same file, so the values must come from the disk each time;
        // anything remembered by path would hand later cases the values of the first one.
        const QString path = sandbox.path(QStringLiteral("case.rep"));
        TestSupport::WriteAll(path, c.bytes);
        const TReportInfo info = TReportInfo::FromValues(TDefinitionIndex::ReadValues(path));
        EXPECT_EQ(info.Title, c.title) << c.name;
        EXPECT_EQ(info.SelectRange, c.selectRange) << c.name;
        EXPECT_EQ(info.RangeListSourceFilter, c.filter) << c.name;
    }
}

// Both definitions carry the same title, and only their GROUP values tell which of them came
// first.
TEST(ReportDefinitionsTest, FolderIsReadInFileNameOrderAndFirstTitleWins) {
    TestSupport::Sandbox sandbox;
    QDir().mkpath(sandbox.path(QStringLiteral("reports")));
    // b.rep is written before a.rep, so the order of creation cannot pass for the order of names.
    TestSupport::WriteAll(sandbox.path(QStringLiteral("reports/b.rep")),
                          Cp1251("TITLE=Два\nGROUP=OUTCOMINGS\n"));
    TestSupport::WriteAll(sandbox.path(QStringLiteral("reports/a.rep")),
                          Cp1251("TITLE=Два\nGROUP=incomings\n"));
    // This file has a proper TITLE line, so only its extension keeps it out of the list.
    TestSupport::WriteAll(sandbox.path(QStringLiteral("reports/c.txt")), Cp1251("TITLE=Не отчет\n"));
    const QList<TReportInfo> reports = TReportDefinitions::Load(sandbox.path(QStringLiteral("reports")));
    // Reports with equal titles both stay in the list. The assertion stops the test here if
    // nothing was loaded, before at(0) would index an empty list.
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports.at(0).Group, QStringLiteral("incomings"));
    EXPECT_EQ(TReportDefinitions::FindReport(reports, QStringLiteral("Два")), 0);
    // Titles are compared with regard to case, unlike the key names in a file; -1 means no such
    // report.
    EXPECT_EQ(TReportDefinitions::FindReport(reports, QStringLiteral("два")), -1);
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(TReportDefinitions::Load(sandbox.path(QStringLiteral("none"))).isEmpty());
}

TEST(ReportLayoutTest, PageSettingsComeFromMetaElements) {
    const TReportLayout layout = TReportLayout::FromText(QStringLiteral(
        "<html><head><meta name=\"orientation\" content=\"landscape\">"
        "<meta name=\"margins\" content=\"10 11 12 13\"><meta name=\"money\" content=\"total, share\">"
        "<meta name=\"group-by\" content=\"article\"></head><body></body></html>"));
    const QPageLayout page = layout.PageLayout();
    EXPECT_EQ(page.orientation(), QPageLayout::Landscape);
    // The margins element lists top, right, bottom, left as CSS does, while QMarginsF takes left,
    // top, right, bottom. So "10 11 12 13" becomes (13, 10, 11, 12).
    EXPECT_EQ(page.margins(QPageLayout::Millimeter), QMarginsF(13, 10, 11, 12));
    // The list is split at commas, the blank after a comma is dropped, and column names match in
    // any case.
    EXPECT_TRUE(layout.IsMoney(QStringLiteral("TOTAL")));
    EXPECT_TRUE(layout.IsMoney(QStringLiteral("Share")));
    EXPECT_EQ(layout.GroupBy(), QStringLiteral("ARTICLE"));
    // Without an orientation element the page falls back to portrait.
    EXPECT_EQ(TReportLayout::FromText(QStringLiteral("<p/>")).PageLayout().orientation(),
              QPageLayout::Portrait);
}

TEST(ReportLayoutTest, RowsGroupsAndTotalsAreFormattedExactlyAndEscaped) {
    TReportRows rows;
    // CVALUE is money by its column kind. MVALUE arrives with an unknown kind and is treated as
    // money only because the layout names it; CNT is named nowhere, so its total stays a plain
    // number.
    rows.columns = {{QStringLiteral("ARTICLE"), DbTypes::ColumnKind::Text},
                    {QStringLiteral("CDATE"), DbTypes::ColumnKind::DateTime},
                    {QStringLiteral("CVALUE"), DbTypes::ColumnKind::Money},
                    {QStringLiteral("CURR_TITLE"), DbTypes::ColumnKind::Text},
                    {QStringLiteral("MVALUE"), DbTypes::ColumnKind::Unknown},
                    {QStringLiteral("CNT"), DbTypes::ColumnKind::Unknown}};
    // Money counts in units of 1/10000, so 12345678 units are 1234.5678. The main value is a
    // double in the same units: 1000.4 twice gives about 2000 units, shown as 0,20.
    auto row = [](const char* article, QDate day, qint64 units, const char* currency, double main,
                  qlonglong count) {
        return QVariantList{QString::fromUtf8(article),
                            QDateTime(day, QTime(0, 0)),
                            QVariant::fromValue(Money::fromUnits(units)),
                            QString::fromUtf8(currency),
                            main,
                            count};
    };
    // Three tenths of a kopeck apart: summed as amounts, not as floating-point numbers.
    rows.rows = {row("Еда & <напитки>", QDate(2026, 1, 2), 1, "руб.", 1000.4, 2),
                 row("Еда & <напитки>", QDate(2026, 1, 3), 12345678, "$", 1000.4, 3),
                 row("Транспорт", QDate(2026, 2, 1), -5000, "руб.", 12340000.6, 4)};
    const QString settings = QStringLiteral(
        "<meta name=\"money\" content=\"MVALUE\"><meta name=\"group-by\" content=\"ARTICLE\">");
    // N starts again at 1 in each group. When the layout groups its rows, a rows section outside
    // the groups renders nothing, which the word "never" at the end checks.
    const TReportLayout layout = TReportLayout::FromText(
        settings +
        QStringLiteral("{{#groups}}[{{GROUP}}|{{COUNT}}|{{totals.CVALUE}}|{{totals.MVALUE}}:"
                       "{{#rows}}{{N}} {{CDATE}} {{CVALUE_MONEY}} "
                       "{{CVALUE_RAW}}{{#CVALUE_NEGATIVE}}-neg{{/CVALUE_NEGATIVE}};{{/rows}}]"
                       "{{/groups}}T={{totals.MVALUE}} C={{totals.CNT}} {{ROWCOUNT}} {{MAINCURRENCY}} "
                       "{{#ISADMIN}}admin{{/ISADMIN}}{{^EMPTY}}rows{{/EMPTY}}{{#rows}}never{{/rows}}"));
    const QString html = layout.Render(
        rows, {{QStringLiteral("MAINCURRENCY"), QStringLiteral("руб.")}, {QStringLiteral("ISADMIN"), true}});
    const QString nbsp = QString(QChar(0x00A0));
    // The tilde marks where the no-break space between thousands goes and is replaced below,
    // because the two kinds of space look alike in source. CVALUE_RAW has a decimal point and no
    // thousands separator. The first group adds 1 and 12345678 units to 1234,57, though its rows
    // are in different currencies.
    const QString expected = QStringLiteral(
                                 "[Еда &amp; &lt;напитки&gt;|2|1~234,57|0,20:1 02.01.2026 0,00 руб. 0.00;"
                                 "2 03.01.2026 1~234,57 $ 1234.57;]"
                                 "[Транспорт|1|-0,50|1~234,00:1 01.02.2026 -0,50 руб. -0.50-neg;]"
                                 "T=1~234,20 C=9 3 руб. adminrows")
                                 .replace(QLatin1Char('~'), nbsp);
    // The meta elements stay in the page, so the expected text begins with the settings.
    EXPECT_EQ(html.toStdString(), (settings + expected).toStdString());
}

// A row carries only the values its template names: every way of writing a tag still finds
// its value.
TEST(ReportLayoutTest, TagsInEveryFormReachTheirValues) {
    TReportRows rows;
    // There is no CURR_TITLE column here, so CVALUE_MONEY has to take its currency from the
    // MAINCURRENCY value given to Render.
    rows.columns = {{QStringLiteral("TITLE"), DbTypes::ColumnKind::Text},
                    {QStringLiteral("CVALUE"), DbTypes::ColumnKind::Money}};
    // The title holds an ampersand to show that triple braces and the & form skip escaping. The
    // amount, -12345 units, is -1.2345 and prints as -1.23.
    rows.rows = {{QStringLiteral("a&b"), QVariant::fromValue(Money::fromUnits(-12345))}};
    struct Case {
        const char* layout;
        const char* page;
    };
    // clang-format off
    const Case cases[] = {
        {"{{#rows}}{{{ TITLE }}}|{{& CVALUE_RAW}}|{{ CVALUE_MONEY }}{{/rows}}", "a&b|-1.23|-1,23 руб."},
        {"{{#rows}}{{#CVALUE_NEGATIVE}}-{{/CVALUE_NEGATIVE}}{{^TITLE_SET}}none{{/TITLE_SET}}{{N}}{{/rows}}", "-1"},
        {"{{#rows.0}}x{{/rows.0}}{{#rows}}{{CVALUE}}{{/rows}}", "-1,23"},
        {"{{=<% %>=}}<%#rows%><%CVALUE_RAW%> <%& TITLE%><%/rows%>", "-1.23 a&b"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // In the third case the section rows.0 yields nothing: a row cannot be reached by its
        // index, only by looping over rows. The last case changes the delimiters halfway, so tags
        // must be recognised in the new form too.
        const QString html = TReportLayout::FromText(QString::fromUtf8(c.layout))
                                 .Render(rows, {{QStringLiteral("MAINCURRENCY"), QStringLiteral("руб.")}});
        EXPECT_EQ(html.toStdString(), c.page) << c.layout;
    }
}

// A long page is laid out in parts cut only after whole top-level tables, each part with the
// page's head and end, nothing lost or repeated.
TEST(ReportDocumentTest, LongPagesAreCutIntoPartsAfterWholeTables) {
    const QString head = QStringLiteral("<html><head><style>td{color:red}</style></head><body class=\"r\">");
    const QString tail = QStringLiteral("</body></html>");
    // The inner table is there to tempt a cut at its closing tag; only the outer closing tag ends
    // a top-level table.
    auto table = [](int i) {
        return QStringLiteral("<table><tr><td>%1<table><tr><td>inner</td></tr></table></td></tr></table>")
            .arg(i);
    };
    QString body = QStringLiteral("<h1>Title</h1>");
    for (int i = 0; i < 6; ++i)
        body += table(i);
    body += QStringLiteral("<p>end</p>");
    struct Case {
        // The second limit is the 14 characters of the heading plus two tables of 72, that is 158,
        // and the six tables then fall into three parts. The last limit exceeds the whole body, so
        // nothing is cut.
        qsizetype partChars;
        size_t parts;
    };
    // clang-format off
    const Case cases[] = {
        {1, 7},  // after every table, and the text after the last one
        {qsizetype(table(0).size() * 2 + 14), 3},
        {100000, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        const std::vector<QString> parts = SplitIntoParts(head + body + tail, c.partChars);
        EXPECT_EQ(parts.size(), c.parts) << c.partChars;
        QString joined;
        for (const QString& part : parts) {
            ASSERT_TRUE(part.startsWith(head) && part.endsWith(tail)) << part.toStdString();
            // Strips the repeated head and tail, so that the inner pieces joined together must
            // give the body back exactly.
            const QString inner = part.mid(head.size(), part.size() - head.size() - tail.size());
            EXPECT_EQ(inner.count(QStringLiteral("<table")), inner.count(QStringLiteral("</table>")))
                << "a table cut in two: " << inner.toStdString();
            joined += inner;
        }
        EXPECT_EQ(joined, body) << c.partChars;
    }
    // A page without a body element is cut all the same.
    EXPECT_EQ(SplitIntoParts(body, 1).size(), 7u);
}

TEST(ReportLayoutTest, BrokenTemplateIsAnErrorTheUserCanFix) {
    try {
        // The error must come from reading the template, before any rows are rendered.
        TReportLayout::FromText(QStringLiteral("{{#rows}} unclosed"));
        FAIL() << "an unclosed section was accepted";
    } catch (const TReportError& error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("Исправьте файл макета")));
    }
}

TEST(ReportDocumentTest, LongTablesAreSplitKeepingEveryRowAndTheColumnWidths) {
    QString rows;
    for (int i = 0; i < 7; ++i)
        rows += QStringLiteral("<tr><td>%1</td><td>x</td></tr>\n").arg(i);
    const QString html =
        QStringLiteral(
            "<p>a</p><table class=\"grid\" width=\"100%\"><thead><tr><th width=\"20%\">N</th>"
            "<th>V</th></tr></thead><tbody>") +
        rows + QStringLiteral("</tbody></table><p>b</p><table><tr><td>short</td></tr></table>");
    // Seven rows with at most three to a table give parts of 3, 3 and 1. With the short table that
    // makes four closing tags, and the header stays in the first part only.
    const QString split = SplitLongTables(html, 3);
    EXPECT_EQ(split.count(QStringLiteral("<table class=\"grid\" width=\"100%\">")), 3);
    EXPECT_EQ(split.count(QStringLiteral("</table>")), 4);
    EXPECT_EQ(split.count(QStringLiteral("<thead>")), 1);
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(split.contains(QStringLiteral(">%1</td>").arg(i))) << i;
    // The first row of every later part carries the header's widths.
    EXPECT_TRUE(split.contains(QStringLiteral("<td width=\"20%\">3</td>")));
    EXPECT_TRUE(split.contains(QStringLiteral("<td width=\"20%\">6</td>")));
    EXPECT_TRUE(split.contains(QStringLiteral("<table><tr><td>short</td></tr></table>")));
    EXPECT_TRUE(split.startsWith(QStringLiteral("<p>a</p>")));
    // A table within the limit leaves the text untouched, character for character.
    EXPECT_EQ(SplitLongTables(html, 50), html);
}
