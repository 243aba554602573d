// The graph preview driven as a user drives it: graph type, period, user, saving, and a
// chart that starts afresh on every showing.
#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "charts/TGraphChart.h"
#include "core/app/TVariables.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"
#include "gui/reports/TfrmGraphPreview.h"
#include "gui/support/TFileDialog.h"
#include "gui/support/TMessageBox.h"
#include "gui/widgets/TDateEdit.h"

#include <QAbstractBarSeries>
#include <QAction>
#include <QChart>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLegend>
#include <QMainWindow>
#include <QPieSeries>
#include <QPieSlice>
#include <QSet>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

// Drives TfrmGraphPreview over a generated household and checks the chart it builds, its messages
// and the files it saves. SetUp fixes the work date and the period before creating the preview;
// Open() then selects a graph, builds it and shows the window, in that order. Later changes go
// through the combo boxes, date edits and toolbar, and their effect is read from Chart(), Points()
// and the message box hook. A last test works on TGraphChart alone, without a window.
class GraphPreview : public GuiTest::OpenHousehold {
protected:
    // The base class comes first because it provides vars() and dm, from which the preview is
    // built. The fixed dates keep results independent of the day the tests run.
    void SetUp() override {
        OpenHousehold::SetUp();
        vars().Session().SetWorkDate(QDate(2024, 2, 10));
        dm->SetPeriod(QDate(2020, 1, 1), QDate(2024, 12, 31));
        preview = std::make_unique<TfrmGraphPreview>(vars(), *dm);
    }
    // The reverse of SetUp: the preview was given vars() and dm, so it goes before the base class
    // takes them down.
    void TearDown() override {
        preview.reset();
        OpenHousehold::TearDown();
    }
    template <typename T>
    T* Find(const char* name) {
        T* widget = preview->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(widget) << name;
        return widget;
    }
    // The position in Graphs() serves both SelectGraph() and the rows of the type box, which works
    // because the box has one row for each graph in the same order.
    int Index(const char* fileName) {
        return TGraphData::FindByFile(preview->Graphs(), QString::fromLatin1(fileName));
    }

    // Opens the preview on a graph as the commands do, without the modal loop.
    void Open(const char* fileName) {
        ASSERT_TRUE(preview->SelectGraph(Index(fileName))) << fileName;
        // BuildGraph() reports trouble through a message box, so the collected texts are added to
        // the failure.
        ASSERT_TRUE(preview->BuildGraph()) << fileName << boxes.Texts().join(QLatin1Char('\n')).toStdString();
        preview->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(preview.get()));
    }
    // Setting the index the box already has emits no change signal, so a choice must differ from
    // the current row to rebuild the chart. The short wait lets pending events run before the test
    // looks at the result.
    void Choose(QComboBox* box, int index) {
        box->setCurrentIndex(index);  // as a choice from the list
        QTest::qWait(10);
    }
    void ClickAction(const char* name) {
        auto* action = preview->findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_TRUE(action) << name;
        // An action is not a widget and cannot be clicked. Each toolbar is asked for the widget it
        // made for the action, and the answer is null for bars that do not hold it; the first
        // button found is clicked.
        for (QToolBar* bar : preview->findChildren<QToolBar*>())
            if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action))) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no button for " << name;
    }
    // Adds up the points behind the chart, not its slices, so merging small slices in a pie does
    // not matter.
    double Sum() {
        double sum = 0;
        for (const TGraphPoint& p : preview->Points())
            sum += p.value;
        return sum;
    }

    TMessageBox::TestHook boxes;
    std::unique_ptr<TfrmGraphPreview> preview;
};

TEST_F(GraphPreview, EveryShowingStartsFromTheDesignedState) {
    Open("accounts.gr");
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("Просмотр"));
    auto* types = Find<QComboBox>("cbGraphType");
    EXPECT_EQ(types->count(), preview->Graphs().size());
    EXPECT_EQ(types->currentText(), QStringLiteral("Остатки на счетах"));
    QChart* chart = preview->Chart();
    ASSERT_EQ(chart->series().size(), 1);
    EXPECT_EQ(chart->series().front()->type(), QAbstractSeries::SeriesTypeStackedBar);
    EXPECT_EQ(chart->axes().size(), 2);
    EXPECT_FALSE(chart->legend()->isVisible());
    EXPECT_EQ(chart->title(), QStringLiteral("Остатки на счетах"));

    // Another kind from the toolbar: nothing of the bars stays behind.
    struct Case {
        const char* file;
        QAbstractSeries::SeriesType type;
        int axes;
        bool legend;
    };
    // clang-format off
    const Case cases[] = {
        {"outcomings.gr", QAbstractSeries::SeriesTypePie, 0, true},
        {"balance.gr", QAbstractSeries::SeriesTypeArea, 2, false},
        {"days.gr", QAbstractSeries::SeriesTypeLine, 2, false},
        {"average.gr", QAbstractSeries::SeriesTypeScatter, 2, false},
        {"months.gr", QAbstractSeries::SeriesTypeStackedBar, 2, true},  // two sets: incomes and expenses
        {"incomings.gr", QAbstractSeries::SeriesTypePie, 0, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        Choose(types, Index(c.file));
        // Asked for again after each choice, so the test does not depend on the chart object
        // surviving a rebuild.
        chart = preview->Chart();
        ASSERT_EQ(chart->series().size(), 1) << c.file;
        EXPECT_EQ(chart->series().front()->type(), c.type) << c.file;
        EXPECT_EQ(chart->axes().size(), c.axes) << c.file;
        EXPECT_EQ(chart->legend()->isVisible(), c.legend) << c.file;
        // QChart renders its title as HTML, so the plain title from the graph list is compared in
        // escaped form.
        EXPECT_EQ(chart->title(), preview->Graphs().at(Index(c.file)).Title.toHtmlEscaped()) << c.file;
    }
    // A pie: largest slice first, labels with percent.
    auto* pie = qobject_cast<QPieSeries*>(preview->Chart()->series().front());
    // At least two slices are needed, as the next check compares the first with the second.
    ASSERT_TRUE(pie && pie->count() > 1);
    EXPECT_GE(pie->slices().at(0)->value(), pie->slices().at(1)->value());
    EXPECT_TRUE(pie->slices().at(0)->label().endsWith(QStringLiteral(" %")))
        << pie->slices().at(0)->label().toStdString();
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(QLatin1Char('\n')).toStdString();

    // Closed and opened again: the chart is built anew.
    preview->reject();
    EXPECT_TRUE(preview->Chart()->series().isEmpty());
    EXPECT_TRUE(preview->Points().empty());
}

TEST_F(GraphPreview, PeriodBoundsOnTheirOwnUserAndNoData) {
    const QDate earliest = dm->GetMinDate(), latest = dm->GetMaxDate();
    ASSERT_LT(earliest, latest);
    // An empty bound is filled on its own from the data: from 1 May 2021 with no end gives 1 May
    // 2021 to the latest date, and the given bound stays as it is.
    struct Case {
        QDate from, to, expectedFrom, expectedTo;
    };
    // clang-format off
    const Case cases[] = {
        {QDate(), QDate(), earliest, latest},
        {QDate(2021, 5, 1), QDate(), QDate(2021, 5, 1), latest},
        {QDate(), QDate(2022, 1, 31), earliest, QDate(2022, 1, 31)},
    };
    // clang-format on
    for (const Case& c : cases) {
        vars().Session().SetPeriod(c.from, c.to);
        ASSERT_TRUE(preview->SelectGraph(Index("outcomings.gr")));
        EXPECT_EQ(Find<TDateEdit>("deFrom")->nullableDate(), c.expectedFrom);
        EXPECT_EQ(Find<TDateEdit>("deTo")->nullableDate(), c.expectedTo);
    }

    // The administrator picks one user: that user's operations only.
    vars().Session().SetPeriod(QDate(), QDate());
    Open("outcomings.gr");
    const double everyone = Sum();
    auto* users = Find<QComboBox>("cbUser");
    EXPECT_TRUE(users->isVisible());
    ASSERT_GE(users->count(), 2);
    EXPECT_EQ(users->itemText(0), QStringLiteral("(все)"));
    double byUsers = 0;
    // Row 0 stands for all users, so single users begin at 1. Their sums must add up to the total,
    // which would fail if an operation were lost or counted for two users; 0.01 allows for
    // rounding in floating-point addition.
    for (int i = 1; i < users->count(); ++i) {
        Choose(users, i);
        byUsers += Sum();
    }
    EXPECT_NEAR(byUsers, everyone, 0.01);

    // A period without operations: the message, and nothing to save.
    boxes.Clear();
    // Setting the dates raises no message by itself: exactly one text is expected below, and it
    // comes from BuildGraph().
    Find<TDateEdit>("deFrom")->setNullableDate(QDate(1990, 1, 1));
    Find<TDateEdit>("deTo")->setNullableDate(QDate(1990, 12, 31));
    EXPECT_FALSE(preview->BuildGraph());
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("Данные для формирования графика отсутствуют!")});
    EXPECT_TRUE(preview->Chart()->series().isEmpty());
    EXPECT_FALSE(preview->findChild<QAction*>(QStringLiteral("aSaveGraph"))->isEnabled());

    // ShowGraph itself with no data for the period: the message instead of the window.
    preview->hide();
    boxes.Clear();
    vars().Session().SetPeriod(QDate(1990, 1, 1), QDate(1990, 12, 31));
    preview->ShowGraph(QStringLiteral("incomings.gr"));
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("Данные для формирования графика отсутствуют!")});
    EXPECT_FALSE(preview->isVisible());
    boxes.Clear();
    preview->ShowGraph(QStringLiteral("none.gr"));
    // An unknown graph name gets a single message naming the file.
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts().front().contains(QStringLiteral("none.gr")));
}

TEST_F(GraphPreview, SavedAsPngSvgAndPdf) {
    Open("contractors.gr");
    // Many contractors: the small ones share one slice.
    auto* pie = qobject_cast<QPieSeries*>(preview->Chart()->series().front());
    ASSERT_TRUE(pie);
    // The merging is checked only when there is something to merge: with 20 contractors, say, the
    // pie may have at most 13 slices, the last of them the shared "Прочее".
    if (preview->Points().size() > 13) {
        EXPECT_TRUE(pie->slices().last()->label().startsWith(QStringLiteral("Прочее")));
        EXPECT_LE(pie->count(), 13);
    }
    TFileDialog::TestHook files;
    for (const char* name : {"g.png", "g.svg", "g.pdf"}) {
        // The answer must be queued before the click, since the save command asks for the name at
        // once.
        files.QueueFileName(sandbox.path(QString::fromLatin1(name)));
        ClickAction("aSaveGraph");
        // A size limit catches empty files; the checks below look at the content of each format.
        EXPECT_GT(QFile(sandbox.path(QString::fromLatin1(name))).size(), 1000) << name;
    }
    const QImage image(sandbox.path(QStringLiteral("g.png")));
    EXPECT_GE(image.width(), 900);
    EXPECT_TRUE(TestSupport::ReadAll(sandbox.path(QStringLiteral("g.pdf"))).startsWith("%PDF"));
    EXPECT_TRUE(TestSupport::ReadAll(sandbox.path(QStringLiteral("g.svg"))).contains("<svg"));
    // The format follows from the file name's ending, and an unsupported one is refused with a
    // message listing those that work.
    EXPECT_FALSE(preview->SaveTo(sandbox.path(QStringLiteral("g.bmp"))));
    EXPECT_TRUE(boxes.Texts().last().contains(QStringLiteral("PNG, SVG или PDF")));
    // A folder that is not there: said so, nothing left behind.
    const QString lost = sandbox.path(QStringLiteral("no/such/folder/g.png"));
    EXPECT_FALSE(preview->SaveTo(lost));
    EXPECT_TRUE(boxes.Texts().last().contains(QStringLiteral("Не удалось записать файл")));
    EXPECT_FALSE(QFile::exists(lost));
    // The pattern would also catch a temporary name starting with "g." and the refused g.bmp, so
    // exactly the three saved files may match.
    EXPECT_EQ(QDir(sandbox.path(QString())).entryList({QStringLiteral("g.*")}, QDir::Files).size(), 3)
        << "no temporary files stay";
}

TEST_F(GraphPreview, ToolbarStaysWhereTheUserPutIt) {
    auto* bars = Find<QMainWindow>("bmGraphs");
    auto* bar = Find<QToolBar>("tbGraph");
    ASSERT_TRUE(bars && bar);
    EXPECT_EQ(bars->toolBarArea(bar), Qt::TopToolBarArea);
    // For a toolbar already in the window addToolBar() moves it, so no second bar appears.
    bars->addToolBar(Qt::BottomToolBarArea, bar);  // as dragged there
    Open("accounts.gr");
    preview->done(QDialog::Rejected);
    // The new preview is constructed before the assignment destroys the old one, so the toolbar's
    // place must already be stored by done() and not by the destructor.
    preview = std::make_unique<TfrmGraphPreview>(vars(), *dm);
    EXPECT_EQ(Find<QMainWindow>("bmGraphs")->toolBarArea(Find<QToolBar>("tbGraph")), Qt::BottomToolBarArea);
}

// Every shipped graph of a generated household drawn and saved; with VELUNOR_SHOTS set the
// pictures are also left in that folder to be looked at.
TEST_F(GraphPreview, EveryShippedGraphIsDrawn) {
    // With both bounds empty the period spans all the data, so each graph has something to draw.
    vars().Session().SetPeriod(QDate(), QDate());
    preview->resize(1100, 720);
    const QString shots = qEnvironmentVariable("VELUNOR_SHOTS");
    for (const TGraphInfo& graph : preview->Graphs()) {
        ASSERT_TRUE(preview->SelectGraph(Index(graph.FileName.toLatin1().constData())));
        ASSERT_TRUE(preview->BuildGraph()) << graph.FileName.toStdString();
        preview->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(preview.get()));
        const QString path = (shots.isEmpty() ? sandbox.path(QString()) : shots + QLatin1Char('/')) +
                             QStringLiteral("graph-") + QFileInfo(graph.FileName).baseName() +
                             QStringLiteral(".png");
        ASSERT_TRUE(preview->SaveTo(path)) << graph.FileName.toStdString();
        const QImage image(path);
        EXPECT_GE(image.width(), 900) << graph.FileName.toStdString();
        // Not a blank picture: the plot holds many colours.
        QSet<QRgb> colours;
        // Every seventh pixel in both directions is enough and keeps the loop short: a row of 900
        // pixels gives 129 samples. A blank or nearly blank picture would stay far below the limit
        // of colours.
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 20) << graph.FileName.toStdString();
    }
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
}

// Numbers on a chart are written as the rest of the program writes them: thousands apart,
// a decimal comma; bar labels in whole roubles once sums run into thousands.
TEST(GraphChart, NumbersAreWrittenTheRussianWay) {
    TestSupport::Sandbox sandbox;
    TGraphInfo graph;
    graph.Title = QStringLiteral("Проба");
    graph.Type = QStringLiteral("BAR");
    // The values are chosen for rounding to whole roubles: 1234567.5 becomes 1 234 568 and 2500.25
    // becomes 2 500.
    const std::vector<TGraphPoint> points = {{QStringLiteral("01.2024"), 1234567.5, QString()},
                                             {QStringLiteral("02.2024"), 2500.25, QString()}};
    // Build() hands the chart over to the caller, so it is held by a unique_ptr.
    const std::unique_ptr<QChart> chart(TGraphChart::Build(graph, points));
    const QString path = sandbox.path(QStringLiteral("c.svg"));
    ASSERT_TRUE(TGraphChart::WriteChart(chart.get(), path, QSize(900, 600), graph.Title));
    const QString svg = QString::fromUtf8(TestSupport::ReadAll(path));
    const QString nbsp(QChar(0x00A0));
    // The angle brackets tie the match to a complete text element of the SVG, so a longer number
    // containing the same digits does not pass. The groups are parted by no-break spaces (U+00A0);
    // an ordinary space would not match.
    EXPECT_TRUE(
        svg.contains(QStringLiteral(">1") + nbsp + QStringLiteral("234") + nbsp + QStringLiteral("568<")))
        << "bar label";
    EXPECT_TRUE(svg.contains(QStringLiteral(">2") + nbsp + QStringLiteral("500<"))) << "bar label";
    EXPECT_FALSE(svg.contains(QStringLiteral(">1234568<"))) << "no bare digits";
    // The writer itself turns down an unsupported ending, with no preview window involved.
    EXPECT_FALSE(TGraphChart::WriteChart(chart.get(), sandbox.path(QStringLiteral("c.bmp")), QSize(900, 600),
                                         graph.Title));
}
