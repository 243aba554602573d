// The report preview driven as a user drives it: report type, selectors, range, saving.
#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "core/app/TVariables.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"
#include "gui/reports/TReportPageView.h"
#include "gui/reports/TfrmReportPreview.h"
#include "gui/support/TFileDialog.h"
#include "gui/support/TMessageBox.h"
#include "gui/widgets/TDateEdit.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

// Fixture on an open household. The work date and the period are set before the dialog is made,
// because the dialog is expected to start from them: the first test finds 1 January 2020 and 31
// December 2024 in deFrom and deTo.
class ReportPreview : public GuiTest::OpenHousehold {
protected:
    void SetUp() override {
        OpenHousehold::SetUp();
        vars().Session().SetWorkDate(QDate(2024, 2, 10));
        dm->SetPeriod(QDate(2020, 1, 1), QDate(2024, 12, 31));
        preview = std::make_unique<TfrmReportPreview>(vars(), *dm);
    }
    void TearDown() override {
        // The preview was made on vars() and *dm, so it is destroyed before the base class takes
        // down the household they belong to.
        preview.reset();
        OpenHousehold::TearDown();
    }
    // Looks the widget up by object name and type; asking for QWidget accepts a widget of any
    // class. A missing one is recorded as a failure, but null is still returned and the test goes
    // on.
    template <typename T>
    T* Find(const char* name) {
        T* widget = preview->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(widget) << name;
        return widget;
    }

    // Opens the preview on a report as the menus do, without the modal loop.
    void Open(const char* title) {
        // The ASSERTs here leave only Open(), not the test that called it. A title that is not in
        // the list gives a negative index and stops before anything is shown.
        const int index = preview->FindReport(QString::fromUtf8(title));
        ASSERT_GE(index, 0) << title;
        preview->SelectReport(index);
        preview->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(preview.get()));
        // The report is not expected to be ready when show() returns: the wait runs the event loop
        // until Built() holds a value, for 20 seconds at most.
        ASSERT_TRUE(QTest::qWaitFor([this] { return preview->Built().has_value(); }, 20000)) << title;
    }

    // Needs a finished build, since it looks into Built() without checking it. The index is looked
    // up in the rows of the current build, so it stays right if the order of columns changes.
    int Column(const char* name) { return preview->Built()->rows.ColumnIndex(QString::fromLatin1(name)); }

    // Made together with the fixture, so it is in place before SetUp() creates the preview and
    // catches what the dialog says from its first moment.
    TMessageBox::TestHook boxes;
    std::unique_ptr<TfrmReportPreview> preview;
};

TEST_F(ReportPreview, OpensOnTheReportWithItsSelectorsAndPages) {
    Open("Доходы");
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("Просмотр"));
    auto* types = Find<QComboBox>("cbReportType");
    EXPECT_EQ(types->count(), preview->Reports().size());
    EXPECT_EQ(types->currentText(), QStringLiteral("Доходы"));
    EXPECT_GT(preview->PageCount(), 0);
    // isVisible() is true only when the dialog itself is on the screen too, so these checks depend
    // on Open() having shown it.
    EXPECT_TRUE(Find<QComboBox>("cbRange")->isVisible());
    EXPECT_EQ(Find<QComboBox>("cbRange")->itemText(0), QStringLiteral("(все)"));
    EXPECT_TRUE(Find<TDateEdit>("deFrom")->isVisible());
    EXPECT_EQ(Find<TDateEdit>("deFrom")->nullableDate(), QDate(2020, 1, 1)) << "the main window's period";
    EXPECT_EQ(Find<TDateEdit>("deTo")->nullableDate(), QDate(2024, 12, 31));
    EXPECT_FALSE(Find<QWidget>("cbUser")->isVisible()) << "this report asks for no user";
    EXPECT_FALSE(Find<TDateEdit>("deDate")->isVisible());
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ReportPreview, ChoosingARangeEntryKeepsOnlyItsRows) {
    Open("Расходы");
    // The count is copied now because choosing a range replaces the build it is read from; it is
    // compared again after the filter is removed.
    const size_t all = preview->Built()->rows.rows.size();
    auto* range = Find<QComboBox>("cbRange");
    ASSERT_GT(range->count(), 2);
    // Two presses go from entry 0, "(все)", to entry 1 and then entry 2, which is why more than
    // two entries are required above.
    range->setFocus();
    QTest::keyClick(range, Qt::Key_Down);  // the first account
    QTest::keyClick(range, Qt::Key_Down);
    // Nothing waits here: the filtered rows must be there as soon as the key presses return.
    ASSERT_TRUE(preview->Built().has_value());
    const QString account = range->currentText();
    ASSERT_NE(account, QStringLiteral("(все)"));
    EXPECT_LT(preview->Built()->rows.rows.size(), all);
    for (const QVariantList& row : preview->Built()->rows.rows)
        EXPECT_EQ(row.at(Column("ACCOUNT")).toString(), account);
    range->setCurrentIndex(0);
    EXPECT_EQ(preview->Built()->rows.rows.size(), all) << "(все) removes the filter";
}

TEST_F(ReportPreview, TheUserListIsForAdministratorsOnly) {
    Open("Расходы по контрагентам");
    EXPECT_TRUE(Find<QWidget>("cbUser")->isVisible());
    preview->hide();
    // The first showing is ended before the session's user changes; the report is then selected
    // and shown anew, so that the selectors are decided for the new user.
    preview->done(0);

    // The last field is the administrator flag. With it off, the same report that offered cbUser
    // above must hide it.
    vars().Session().SetUser({2, QStringLiteral("Маша"), false});
    preview->SelectReport(preview->FindReport(QStringLiteral("Расходы по контрагентам")));
    preview->show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return preview->Built().has_value(); }, 20000));
    EXPECT_FALSE(Find<QWidget>("cbUser")->isVisible());
}

TEST_F(ReportPreview, AnEmptyPeriodWarnsAndStillShowsTheReport) {
    Open("Расходы");
    // The start is moved first, so the period never runs backwards: between the two calls it is
    // 1990 to 2024, then January 1990 alone.
    Find<TDateEdit>("deFrom")->setNullableDate(QDate(1990, 1, 1));
    Find<TDateEdit>("deTo")->setNullableDate(QDate(1990, 1, 31));
    // Drops whatever opening the report and changing the dates may have raised, so the exact
    // comparison below sees only the message of this build.
    boxes.Clear();
    preview->BuildReport();
    ASSERT_TRUE(preview->Built().has_value());
    EXPECT_TRUE(preview->Built()->Empty());
    EXPECT_EQ(boxes.Texts(),
              QStringList(QStringLiteral("Данные для формирования отчета отсутствуют! Возможно, "
                                         "неверно указан период времени.")));
    // Even without rows the report is laid out, so there is at least one sheet to show.
    EXPECT_GT(preview->PageCount(), 0);
}

TEST_F(ReportPreview, ASecondShowingWithTheSamePeriodKeepsTheSummary) {
    Open("Доходы по статьям");
    EXPECT_TRUE(preview->SummaryRebuilt());
    // Only the showing ends; the same preview object is opened again on the same report and
    // period, and SummaryRebuilt() then speaks of the second build.
    preview->done(0);
    Open("Доходы по статьям");
    EXPECT_FALSE(preview->SummaryRebuilt());
}

TEST_F(ReportPreview, SavesPdfOpenDocumentAndWorkbook) {
    Open("Счета");
    TFileDialog::TestHook files;
    const QString pdf = sandbox.path(QStringLiteral("accounts.pdf"));
    // The name is queued before the action is triggered, because the file dialog is answered from
    // the queue while trigger() is still running.
    files.QueueFileName(pdf, 0);
    Find<QAction>("aSaveReport")->trigger();
    EXPECT_TRUE(TestSupport::ReadAll(pdf).startsWith("%PDF"));
    // SaveTo() gets the path directly, with no file dialog, and the extension alone tells it the
    // format. An extension it does not write, such as .doc below, returns false and names the
    // accepted ones in a message.
    for (const char* name : {"accounts.odt", "accounts.xlsx"}) {
        const QString path = sandbox.path(QString::fromLatin1(name));
        ASSERT_TRUE(preview->SaveTo(path)) << name;
        EXPECT_TRUE(TestSupport::ReadAll(path).startsWith("PK")) << name;  // both are zip packages
    }
    const QString html = sandbox.path(QStringLiteral("accounts.html"));
    ASSERT_TRUE(preview->SaveTo(html));
    EXPECT_TRUE(QString::fromUtf8(TestSupport::ReadAll(html)).contains(QStringLiteral("<h1>Счета</h1>")));
    EXPECT_FALSE(preview->SaveTo(sandbox.path(QStringLiteral("accounts.doc"))));
    EXPECT_TRUE(boxes.Texts().last().contains(QStringLiteral("PDF, HTML, ODT, XLSX или CSV")));
}

// A long report: its first sheets are on the screen before the rest are laid out, and the
// rest are laid out while the user reads, pages and zooms.
TEST(ReportPreviewLong, ShowsTheFirstSheetsAtOnceAndLaysOutTheRestAfter) {
    // Enough generated data for well over 2000 expense rows, so that the layout cannot be finished
    // in one go and the state halfway can be looked at.
    GuiTest::GeneratedHousehold household(3000);
    TMessageBox::TestHook boxes;
    TfrmReportPreview preview(household.vars(), household.data());
    preview.resize(1000, 700);
    preview.SelectReport(preview.FindReport(QStringLiteral("Расходы")));
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview.Built().has_value(); }, 20000));
    // Built again here, so that nothing of the later layout has run when it is looked at.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview.PagesComplete(); }, 60000));
    preview.BuildReport();
    auto* view = preview.findChild<TReportPageView*>(QStringLiteral("pvReport"));
    auto* label = preview.findChild<QLabel*>(QStringLiteral("lblPage"));
    auto* progress = preview.findChild<QProgressBar*>(QStringLiteral("pbPages"));
    ASSERT_TRUE(view && label && progress);
    ASSERT_GT(preview.Built()->rows.rows.size(), 2000u);
    auto* bar = preview.findChild<QToolBar*>(QStringLiteral("tbPages"));
    // Delivers only the toolbar's pending layout request. Running the event loop instead would
    // also let the remaining sheets be laid out, and the checks of the unfinished state would come
    // too late.
    auto barLaidOut = [&] { QCoreApplication::sendPostedEvents(bar, QEvent::LayoutRequest); };
    barLaidOut();

    ASSERT_FALSE(preview.PagesComplete()) << "the first sheets are shown before the rest are laid out";
    EXPECT_GE(preview.PageCount(), 1);
    EXPECT_GE(view->SheetsPainted(), 1) << "on the screen at once";
    // A screenful touches two sheets at most, so a higher count would mean that sheets out of
    // sight are painted too.
    EXPECT_LE(view->SheetsPainted(), 2) << "only the sheets in sight";
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("Страница 1 из "))) << label->text().toStdString();
    // The ellipsis marks a total that is still growing; once the layout is complete the label is
    // compared with the plain number.
    EXPECT_TRUE(label->text().endsWith(QStringLiteral("…")));
    EXPECT_TRUE(progress->isVisible());

    // The wait runs the event loop, and that is where the rest of the sheets get laid out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview.PagesComplete(); }, 60000));
    const int pages = preview.PageCount();
    EXPECT_GT(pages, 20);
    EXPECT_EQ(label->text(), QStringLiteral("Страница 1 из %1").arg(pages));
    barLaidOut();
    EXPECT_FALSE(progress->isVisible());

    // The last sheet, by a click on its button: only the sheets in sight are painted.
    auto click = [&](const char* action) {
        // Goes through the button that the toolbar made for the action, so a disabled or missing
        // button fails the test where triggering the action might not. The repaint is immediate,
        // which brings SheetsPainted() up to date without the event loop.
        QWidget* button = bar->widgetForAction(preview.findChild<QAction*>(QString::fromLatin1(action)));
        ASSERT_TRUE(button) << action;
        QTest::mouseClick(button, Qt::LeftButton);
        view->viewport()->repaint();
    };
    // The counter runs on through the life of the view, so only the difference after the click
    // tells how many sheets the jump painted.
    int painted = view->SheetsPainted();
    click("aLastPage");
    EXPECT_EQ(view->CurrentPage(), pages);
    // One arg() fills both places marked %1, so the current page and the total are the same number
    // here.
    EXPECT_EQ(label->text(), QStringLiteral("Страница %1 из %1").arg(pages));
    EXPECT_LE(view->SheetsPainted() - painted, 2);
    click("aPrevPage");
    EXPECT_EQ(view->CurrentPage(), pages - 1);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Home);
    EXPECT_EQ(view->CurrentPage(), 1);
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);

    // Scrolled down by the user: the page shown follows.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    // Half of the scroll range rarely falls on the edge of a sheet, hence the tolerance: with 40
    // pages, 19 to 21 are accepted.
    EXPECT_NEAR(view->CurrentPage(), pages / 2, 1);
    EXPECT_EQ(label->text(), QStringLiteral("Страница %1 из %2").arg(view->CurrentPage()).arg(pages));

    // The whole sheet in sight, then zoomed in from there; the current sheet stays.
    const int current = view->CurrentPage();
    // The scale the preview opened with is the fit to width; aFitWidth must bring back this very
    // value after the two other scales.
    const qreal width = view->Scale();
    click("aFitPage");
    EXPECT_LT(view->Scale(), width);
    EXPECT_EQ(view->CurrentPage(), current);
    const qreal whole = view->Scale();
    click("aZoomIn");
    // One step multiplies the scale by 1.25: a whole sheet at 0.4 would go to 0.5. The tolerance
    // only covers rounding.
    EXPECT_NEAR(view->Scale(), whole * 1.25, 1e-9);
    click("aFitWidth");
    EXPECT_DOUBLE_EQ(view->Scale(), width);
    EXPECT_EQ(view->CurrentPage(), current);

    // Another period while the sheets are laid out: the report is built again, from its top.
    preview.findChild<TDateEdit*>(QStringLiteral("deFrom"))->setNullableDate(QDate(2010, 1, 1));
    // Not waited for: the next change of period comes while this layout may still be running, and
    // the view must already be back on page 1.
    preview.BuildReport();
    EXPECT_EQ(view->CurrentPage(), 1);
    preview.findChild<TDateEdit*>(QStringLiteral("deFrom"))->setNullableDate(QDate(2020, 1, 1));
    preview.BuildReport();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview.PagesComplete(); }, 60000));
    // The period from 2020 has fewer rows than the first one, so sheets left over from an earlier
    // layout would show up as a count that is too high.
    EXPECT_LT(preview.PageCount(), pages);
    EXPECT_EQ(view->CurrentPage(), 1);

    // Saved, the report has the sheets the preview counted.
    TestSupport::Sandbox files;
    const QString pdf = files.path(QStringLiteral("long.pdf"));
    ASSERT_TRUE(preview.SaveTo(pdf));
    // The word boundary after "Page" keeps the /Pages nodes of the file's page tree out of the
    // count, leaving one match for each sheet.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page\\b(?!s)"));
    // Latin-1 turns each byte into one character, so the binary streams in the PDF cannot upset
    // the search as they could when decoded as UTF-8.
    EXPECT_EQ(QString::fromLatin1(TestSupport::ReadAll(pdf)).count(page), preview.PageCount());
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
    preview.done(0);
}
