/*
 * Drives the real main window through Qt events, and checks what its grids, period boxes, commands
 * and stored settings show against sums and counts computed separately in SQL. The fixture copies
 * a template database into a sandbox, signs a user in and opens a data module; a test then builds
 * the window with Show(), or closes and rebuilds window and module with Restart() to see what was
 * stored. The window and the module are owned by the fixture but also published through global
 * pointers, so opening and closing must keep the two in step and destroy the window first. Tests
 * outside the fixture construct their own settings, dialogs or generated households, and some of
 * them check static layout functions without a window.
 */
#include "ExportReaders.h"
#include "GuiTestSupport.h"
#include "core/app/ConnectionString.h"
#include "core/app/TRegistryKey.h"
#include "core/app/TVariables.h"
#include "core/data/InvariantCheck.h"
#include "core/data/TDemoDataGenerator.h"
#include "core/data/TPeriodRules.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"
#include "core/reports/TGridRoles.h"
#include "core/support/Windows1251.h"
#include "gui/mainwindow/TdmActionManager.h"
#include "gui/mainwindow/TfrmMain.h"
#include "gui/mainwindow/TfrmSettings.h"
#include "gui/operations/TfrmOutcomingEdit.h"
#include "gui/support/TActionRules.h"
#include "gui/support/TDataGrid.h"
#include "gui/support/TGridExport.h"
#include "gui/support/TGridHeader.h"
#include "gui/support/THelp.h"
#include "gui/widgets/TDateEdit.h"
#include "gui/widgets/TLookupCombo.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSplitter>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using TPeriodRules::Kind;

// Gives the path of the shared template. Nothing here opens it for writing: SetUp copies it, so
// each test changes a copy of its own.
QString TemplateDatabase() {
    return GuiTest::HouseholdTemplate();
}

// The real main window over a data module opened on a copy of the household database.
class MainWindow : public ::testing::Test {
protected:
    // Prepares the copy, the global settings pointer and the session before the data module is
    // opened, so the module starts with the file name, the user and the work date in place. A
    // failed copy ends SetUp with a fatal failure, and the test body is then not run. The window
    // is left to Show(), because several tests store settings or change the module before it is
    // built.
    void SetUp() override {
        file = sandbox.path(QStringLiteral("main.vdb"));
        ASSERT_TRUE(QFile::copy(TemplateDatabase(), file));
        // QFile::copy carries the permissions of the source over to the copy. Without this line a
        // template kept read-only would give a read-only database, and the tests that add
        // operations could not write to it.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        Variables = &vars();
        vars().SetDBName(file);
        vars().SetUserName(QStringLiteral("admin"));
        vars().Session().SetUser({1, QStringLiteral("admin"), true});
        vars().Session().SetWorkDate(QDate(2024, 2, 10));
        OpenData();
    }
    // Takes things down in the reverse order of their making. The window works over the data
    // module, so it goes first, and the global pointer is cleared before the module it points to
    // is destroyed. A test that did not call Show() is covered too, since resetting an empty
    // pointer does nothing.
    void TearDown() override {
        window.reset();
        dmDataManager = nullptr;
        dm.reset();
        Variables = nullptr;
    }

    TVariables& vars() { return sandbox.variables(); }

    // Also serves Restart() and the read-only test, so it may find an older module in place. The
    // assignment builds the new module, then destroys the old one, and OpenDatabase is called
    // after that. The global pointer is empty in between and is set again once the database is
    // open.
    void OpenData() {
        dmDataManager = nullptr;
        dm = std::make_unique<TdmDataManager>(vars());
        dm->OpenDatabase();
        // Tells SQLite not to wait for the disk after each write, which matters for speed and not
        // for results: the file lives only as long as its test. The setting belongs to the
        // connection and is not kept in the file, so it has to be repeated at each opening.
        dm->Connection().execute(QStringLiteral("PRAGMA synchronous = OFF"));
        dmDataManager = dm.get();
    }

    // Builds the window, publishes it as frmMain before it is shown and waits until it is exposed,
    // since sizes, clicks and painting mean little before that. UpdateActions is called directly
    // so that the commands' enabled states are current when the test starts. The wait is checked
    // with EXPECT because ASSERT can't be used in a function that returns a value.
    TfrmMain& Show() {
        window = std::make_unique<TfrmMain>(vars());
        frmMain = window.get();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->UpdateActions();
        return *window;
    }

    // Closes the window and the data module and starts both again, as a new run would.
    TfrmMain& Restart() {
        // close() delivers the close event while the window object is still whole, as when a user
        // closes it. The window is then destroyed before OpenData replaces the module it works
        // over. The settings object stays the same throughout, so what survives a restart here has
        // passed through it. References to the old window, its grids and the old module's lists
        // are invalid afterwards.
        window->close();
        window.reset();
        OpenData();
        return Show();
    }

    // Runs a query for a single value: the first column of the first row. Without a row the result
    // is an invalid QVariant, which toInt() and toLongLong() turn into 0, so a count and an empty
    // result read alike. The statement is reset as soon as the value is taken, so that no read
    // stays open behind the caller's next step.
    QVariant Scalar(const QString& sql) {
        DbStatement s = dm->Connection().prepare(sql);
        QVariant v;
        if (s.next())
            v = s.value(0);
        s.reset();
        return v;
    }

    // The operations of a table within the period, summed per currency in SQL and each
    // currency's sum converted once.
    Money MainCurrencySum(const char* table, const QString& where) {
        // The condition may use the aliases O, A and C, and "1" selects the whole table. SCALE is
        // read at the time of the call, so after a switch of the main currency the same helper
        // sums in the new one. Grouping by currency means one conversion for each currency's sum;
        // converting row by row could round differently in the last unit.
        DbStatement s = dm->Connection().prepare(
            QStringLiteral("SELECT C.SCALE, SUM(O.CVALUE) FROM %1 O JOIN ACCOUNTS A ON A.ID = O.ACCOUNT_ID "
                           "JOIN CURRENCIES C ON C.ID = A.CURRENCY_ID WHERE %2 GROUP BY C.ID")
                .arg(QString::fromLatin1(table), where));
        Money total;
        while (s.next())
            total += Money::fromUnits(s.int64(1)).scaled(s.real(0));
        return total;
    }

    // The upper bound is the first moment of the next year and is excluded: InYear(2024) gives
    // CDATE >= '2024-01-01 00:00:00' AND CDATE < '2025-01-01 00:00:00', so an operation late on 31
    // December still counts. Comparing text works because the year comes first and the parts have
    // fixed widths. The column has no alias, so the query it goes into must have a single CDATE.
    static QString InYear(int year) {
        return QStringLiteral("CDATE >= '%1-01-01 00:00:00' AND CDATE < '%2-01-01 00:00:00'")
            .arg(year)
            .arg(year + 1);
    }

    // Reads the footer as a number from the grouping model, not as the formatted text the grid
    // paints. An absent footer is an invalid QVariant and comes back as a default Money, so it
    // can't be told from an empty sum here; tests that care look at the QVariant itself.
    static Money FooterOf(TDataGrid* grid, const char* field) {
        return grid->GridModel()
            ->FooterValue(grid->Model()->FieldIndex(QString::fromLatin1(field)))
            .value<Money>();
    }

    // Members are destroyed in the reverse of this order, so the sandbox, which holds the settings
    // and the database file, outlives the module and the window declared below it.
    TestSupport::Sandbox sandbox;
    QString file;
    // Owns the module that dmDataManager points to. The two are set and cleared together in
    // OpenData and TearDown, and a test that resets one by hand has to clear the other first.
    std::unique_ptr<TdmDataManager> dm;
    std::unique_ptr<TfrmMain> window;
};

// Checks the opening position of both operation lists: the current row is the last one, it lies
// wholly within the viewport, and the grid has not scrolled sideways to reach it.
TEST_F(MainWindow, TheWindowOpensWithEachListsCurrentRowInSight) {
    TfrmMain& w = Show();
    // A fixed size makes the position checks independent of the size the window would choose for
    // the screen.
    w.resize(1100, 800);
    QCoreApplication::processEvents();
    for (TDataGrid* grid : {w.dbgIncomings, w.dbgOutcomings}) {
        SCOPED_TRACE(grid->objectName().toStdString());
        QTreeView* view = grid->View();
        ASSERT_TRUE(view->currentIndex().isValid());
        EXPECT_EQ(grid->GridModel()->SourceRowOf(view->currentIndex()), grid->Model()->RowCount() - 1);
        // The row is measured at the column that carries the tree, since the current index itself
        // may be in another column. Its bottom must be above the viewport's height, so a row cut
        // off at the lower edge fails.
        const QRect row = view->visualRect(view->currentIndex().siblingAtColumn(view->treePosition()));
        EXPECT_GE(row.top(), 0);
        EXPECT_LT(row.bottom(), view->viewport()->height());
        EXPECT_EQ(view->horizontalScrollBar()->value(), 0);  // the first columns in sight
    }
}

// Checks the first start, with no stored layout: the window against the screen, then the grids
// against their panels, then the currency box against its longest entry.
TEST_F(MainWindow, AtFirstTheWindowFitsTheScreenAndEveryGridFitsItsPanel) {
    TfrmMain& w = Show();
    QCoreApplication::processEvents();
    // No stored placement: the whole window, title bar included, on the screen.
    EXPECT_TRUE(w.screen()->availableGeometry().contains(w.frameGeometry()));
    // At its first size on a screen with room for it, no grid scrolls sideways.
    w.resize(1100, 760);
    QCoreApplication::processEvents();
    for (TDataGrid* grid : {w.dbgIncomings, w.dbgOutcomings, w.dbgAccounts}) {
        SCOPED_TRACE(grid->objectName().toStdString());
        // A maximum of 0 means the columns together are no wider than the viewport, so there is
        // nothing to scroll to.
        EXPECT_EQ(grid->View()->horizontalScrollBar()->maximum(), 0);
        // Hiding a wide column would also make a grid fit. Asking for one text column that must
        // stay visible rules out passing that way.
        EXPECT_TRUE(grid->IsColumnVisible(grid == w.dbgAccounts ? QStringLiteral("NAME")
                                                                : QStringLiteral("CONTRACTOR")));
    }
    // The main-currency box shows the longest currency name whole.
    QComboBox* box = w.cbMainCurrency;
    ASSERT_GT(box->count(), 1);
    int longest = 0;
    for (int i = 0; i < box->count(); ++i)
        longest = std::max(longest, box->fontMetrics().horizontalAdvance(box->itemText(i)));
    // The box's own width includes its frame and arrow button. Asking the style for the edit field
    // gives the room really left for the text, which is what the longest name has to fit into.
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.rect = box->rect();
    const QRect text =
        box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    EXPECT_GE(text.width(), longest);
}

// Walks through the period kinds by their index in the box, and after each one compares four
// places that must agree: the data module, the two date boxes, the stored settings and the rows
// the income list holds.
TEST_F(MainWindow, PeriodKindsSetTheListsTheBoxesAndTheStoredPeriod) {
    TfrmMain& w = Show();
    struct Case {
        Kind kind;
        QDate from, to;
    };
    // The work date 10 February 2024 is a Saturday of a leap year.
    const Case cases[] = {
        // clang-format off
        {TPeriodRules::kMonth, QDate(2024, 2, 1), QDate(2024, 2, 29)},
        {TPeriodRules::kWeek, QDate(2024, 2, 5), QDate(2024, 2, 11)},
        {TPeriodRules::kYear, QDate(2024, 1, 1), QDate(2024, 12, 31)},
        {TPeriodRules::kDay, QDate(2024, 2, 10), QDate(2024, 2, 10)},
        // clang-format on
    };
    for (const Case& c : cases) {
        // The Kind values double as the positions in the box, so the order of the entries and the
        // order of the enumeration must stay the same.
        w.cbPeriod->setCurrentIndex(c.kind);
        EXPECT_EQ(dm->PeriodFrom(), c.from) << c.kind;
        EXPECT_EQ(dm->PeriodTo(), c.to) << c.kind;
        EXPECT_EQ(w.cbPeriodFrom->nullableDate(), c.from);
        EXPECT_EQ(w.cbPeriodTo->nullableDate(), c.to);
        EXPECT_TRUE(w.cbPeriodFrom->isEnabled() && w.cbPeriodTo->isEnabled());
        EXPECT_EQ(vars().Period(), int(c.kind));
        EXPECT_EQ(vars().PeriodFrom(), c.from);
        EXPECT_EQ(vars().PeriodTo(), c.to);
        // The end date of a period belongs to it, so the SQL uses midnight of the next day as an
        // excluded bound. For the month that is CDATE < '2024-03-01 00:00:00', which keeps
        // operations made during 29 February.
        const QString where = QStringLiteral("CDATE >= '%1 00:00:00' AND CDATE < '%2 00:00:00'")
                                  .arg(c.from.toString(Qt::ISODate), c.to.addDays(1).toString(Qt::ISODate));
        EXPECT_EQ(dm->tbIncomings().RowCount(),
                  Scalar(QStringLiteral("SELECT COUNT(*) FROM INCOMINGS WHERE ") + where).toInt());
    }

    // "Все время": every record, both boxes off, the last dates kept in the boxes and stored.
    w.cbPeriod->setCurrentIndex(TPeriodRules::kAllTime);
    // An invalid start date is how the module expresses a period without bounds.
    EXPECT_FALSE(dm->PeriodFrom().isValid());
    EXPECT_FALSE(w.cbPeriodFrom->isEnabled() || w.cbPeriodTo->isEnabled());
    // The day kind was the last of the cases, so 10 February 2024 is what the boxes held before
    // the switch to all time.
    EXPECT_EQ(w.cbPeriodFrom->nullableDate(), QDate(2024, 2, 10));
    EXPECT_EQ(vars().PeriodTo(), QDate(2024, 2, 10));
    EXPECT_EQ(vars().Period(), int(TPeriodRules::kAllTime));
    EXPECT_EQ(dm->tbOutcomings().RowCount(),
              Scalar(QStringLiteral("SELECT COUNT(*) FROM OUTCOMINGS")).toInt());

    // Changing the work date leaves the period alone.
    w.cbPeriod->setCurrentIndex(TPeriodRules::kMonth);
    // The month chosen just above was worked out from the work date of that moment, 10 February
    // 2024. Moving the work date to June 2023 afterwards must not recalculate it, so the start
    // stays at 1 February 2024.
    w.cbWorkDate->setDate(QDate(2023, 6, 6));
    EXPECT_EQ(vars().Session().WorkDate(), QDate(2023, 6, 6));
    EXPECT_EQ(dm->PeriodFrom(), QDate(2024, 2, 1));
}

// The work-date box shows the session's work date whenever the session changes it (a dialog's
// "Сделать рабочей" does so), and a date typed into the box becomes the session's.
TEST_F(MainWindow, TheWorkDateBoxFollowsTheSession) {
    TfrmMain& w = Show();
    // The bounds are remembered to show at the end that neither way of changing the work date
    // touches the period.
    const QDate periodFrom = dm->PeriodFrom(), periodTo = dm->PeriodTo();
    EXPECT_EQ(w.cbWorkDate->nullableDate(), QDate(2024, 2, 10));
    // The dates go back, far forward and to a leap day, so the box has to follow the session in
    // both directions.
    for (const QDate& date : {QDate(2022, 12, 31), QDate(2030, 1, 1), QDate(2024, 2, 29)}) {
        vars().Session().SetWorkDate(date);
        EXPECT_EQ(w.cbWorkDate->nullableDate(), date);
    }

    // The second direction, from box to session. The window is made active and the text selected,
    // so that the typed characters replace the old date instead of being mixed into it.
    w.activateWindow();
    w.cbWorkDate->setFocus(Qt::TabFocusReason);
    w.cbWorkDate->selectAll();
    QTest::keyClicks(w.cbWorkDate, QStringLiteral("01.03.2021"));
    // No Enter is pressed and the focus does not leave the box: the session has the new date as
    // soon as the last character is typed.
    EXPECT_EQ(vars().Session().WorkDate(), QDate(2021, 3, 1));
    EXPECT_EQ(w.cbWorkDate->nullableDate(), QDate(2021, 3, 1));
    EXPECT_EQ(dm->PeriodFrom(), periodFrom) << "the work date leaves the period alone";
    EXPECT_EQ(dm->PeriodTo(), periodTo);
}

// Shows the two ways in which a typed bound pulls the other one: a kind with a length recalculates
// the end, while the custom kind moves the other bound only when the two would cross.
TEST_F(MainWindow, TypedBoundsKeepTheKindsLengthOrMoveTheOtherBound) {
    TfrmMain& w = Show();
    w.cbPeriod->setCurrentIndex(TPeriodRules::kMonth);
    // Under "Месяц" a typed start keeps a month's length without falling on the 1st.
    w.cbPeriodFrom->setDate(QDate(2024, 1, 15));
    // One month from 15 January runs up to the day before 15 February, hence an end of 14
    // February. The kind in the box stays a month although the period is no longer a calendar
    // month.
    EXPECT_EQ(dm->PeriodFrom(), QDate(2024, 1, 15));
    EXPECT_EQ(dm->PeriodTo(), QDate(2024, 2, 14));
    EXPECT_EQ(w.cbPeriod->currentIndex(), int(TPeriodRules::kMonth));
    EXPECT_EQ(vars().PeriodTo(), QDate(2024, 2, 14));

    w.cbPeriod->setCurrentIndex(TPeriodRules::kCustom);
    EXPECT_EQ(dm->PeriodFrom(), QDate(2024, 1, 15));  // the boxes' dates
    // A start after the end moves the end; an end before the start moves the start.
    w.cbPeriodFrom->setDate(QDate(2024, 3, 5));
    // The old end was 14 February, before the new start of 5 March, so it is pulled to the same
    // day and the period is one day long. The next step does the reverse: an end of 1 March lies
    // before 5 March and pulls the start back.
    EXPECT_EQ(w.cbPeriodTo->nullableDate(), QDate(2024, 3, 5));
    EXPECT_EQ(dm->PeriodTo(), QDate(2024, 3, 5));
    w.cbPeriodTo->setDate(QDate(2024, 3, 1));
    EXPECT_EQ(w.cbPeriodFrom->nullableDate(), QDate(2024, 3, 1));
    EXPECT_EQ(dm->PeriodFrom(), QDate(2024, 3, 1));
    EXPECT_EQ(vars().PeriodFrom(), QDate(2024, 3, 1));
    EXPECT_EQ(vars().Period(), int(TPeriodRules::kCustom));

    // "Произвольно" with both boxes empty takes the earliest and latest operation dates.
    w.cbPeriodFrom->setNullableDate(QDate());
    w.cbPeriodTo->setNullableDate(QDate());
    // The box already stands on the custom kind, and setting a combo box to the index it has emits
    // no change. Going through all time and back makes the kind be chosen afresh, now with both
    // boxes empty.
    w.cbPeriod->setCurrentIndex(TPeriodRules::kAllTime);
    w.cbPeriod->setCurrentIndex(TPeriodRules::kCustom);
    EXPECT_EQ(dm->PeriodFrom(), dm->GetMinDate());
    EXPECT_EQ(dm->PeriodTo(), dm->GetMaxDate());
}

TEST_F(MainWindow, MainCurrencySwitchKeepsTheCurrentRowsAndSetsTheFooterFormat) {
    // Showing the window preselects the main currency the database has: the footers take
    // its symbol, nothing is re-read.
    const quint64 reads = dm->tbOutcomings().ReadCount();
    TfrmMain& w = Show();
    // The count of reads taken before the window was built is unchanged, so preselecting the main
    // currency did not cost another read of the expenses.
    EXPECT_EQ(dm->tbOutcomings().ReadCount(), reads);
    EXPECT_EQ(MainCurrency.Code, QStringLiteral("RUB"));
    EXPECT_TRUE(w.dbgIncomings->FooterText(QStringLiteral("CVALUE")).endsWith(QStringLiteral(" руб.")));
    TQueryModel& incomes = dm->tbIncomings();
    TQueryModel& accounts = dm->tbAccounts();
    // A row from the middle of the list, and below the second account, are made current. The
    // incomes open at their last row, so a switch that simply reopened the list would land
    // elsewhere and be noticed.
    const qint64 income = incomes.IdAt(incomes.RowCount() / 2);
    incomes.LocateById(income);
    const qint64 account = accounts.IdAt(1);
    accounts.LocateById(account);

    // The entries are found by their currency code, kept as item data, and not by the text shown
    // or by position.
    w.cbMainCurrency->setCurrentIndex(w.cbMainCurrency->findData(QStringLiteral("USD")));
    EXPECT_EQ(incomes.CurrentId(), income);
    EXPECT_EQ(accounts.CurrentId(), account);
    EXPECT_EQ(vars().MainCurrencyCode(), QStringLiteral("USD"));
    EXPECT_EQ(MainCurrency.ShortTitle, QStringLiteral("$"));
    // Choosing a main currency changes the rates in the database: the chosen one has the scale 1.
    // The expected sums below depend on this, because MainCurrencySum reads the scales after the
    // switch.
    EXPECT_DOUBLE_EQ(Scalar(QStringLiteral("SELECT SCALE FROM CURRENCIES WHERE CODE = 'USD'")).toDouble(),
                     1.0);
    const Money expected = MainCurrencySum("INCOMINGS", QStringLiteral("1"));
    EXPECT_EQ(FooterOf(w.dbgIncomings, "CVALUE"), expected);
    // The footer's text is the amount with two decimals, a space and the symbol of the new
    // currency, so both the recalculated value and the new format are checked.
    EXPECT_EQ(w.dbgIncomings->FooterText(QStringLiteral("CVALUE")),
              QStringLiteral("%1 $").arg(expected.format(QLocale(), 2)));
    EXPECT_TRUE(w.dbgAccounts->FooterText(QStringLiteral("CUR_BALANCE_MAIN")).endsWith(QStringLiteral(" $")));

    // An empty list is only re-read.
    vars().Session().SetWorkDate(QDate(1990, 1, 1));
    w.cbPeriod->setCurrentIndex(TPeriodRules::kDay);
    ASSERT_EQ(incomes.RowCount(), 0);
    w.cbMainCurrency->setCurrentIndex(w.cbMainCurrency->findData(QStringLiteral("EUR")));
    EXPECT_EQ(incomes.RowCount(), 0);
    // In an empty list the current row is -1, and the switch must leave it so instead of trying to
    // restore a row.
    EXPECT_EQ(incomes.CurrentRow(), -1);
    EXPECT_TRUE(w.dbgOutcomings->FooterText(QStringLiteral("CVALUE")).endsWith(QStringLiteral(" €")));
}

// Enters an expense through the real dialog and follows it everywhere it must show up: the current
// row of the model, the row marked in the view, the footer, the account's running total and the
// database's own consistency rules. The read counts show that this takes one read of the expenses
// and none of the incomes.
TEST_F(MainWindow, ANewExpenseIsShownOnItsRowWithFootersAndBalancesAfterOneReadOfItsList) {
    TfrmMain& w = Show();
    TQueryModel& expenses = dm->tbOutcomings();
    const qint64 account = dm->tbAccounts().IdAt(0);
    const Money balanceBefore =
        Scalar(QStringLiteral("SELECT O_BALANCE FROM ACCOUNTS WHERE ID = %1").arg(account)).value<Money>();
    // Taken before the dialog opens, so that reads caused by the posting itself are counted.
    const quint64 expenseReads = expenses.ReadCount(), incomeReads = dm->tbIncomings().ReadCount();
    // The handler has to be in place before the command is triggered, because trigger() does not
    // return until the modal dialog has been closed. The handler then runs while the dialog is up
    // and plays the user's part.
    auto typed = GuiTest::WhenShown<TfrmOutcomingEdit>([&](TfrmOutcomingEdit* d) {
        auto* accounts = d->findChild<TLookupCombo*>(QStringLiteral("editAccount"));
        ASSERT_NE(accounts, nullptr);
        const int index = accounts->findData(account);
        // Selecting an entry by program does not emit activated(), which Qt keeps for a choice
        // made by the user. The signal is emitted by hand so that the dialog reacts as it would to
        // a real choice.
        accounts->setCurrentIndex(index);
        emit accounts->activated(index);
        d->qDocEdit().setValue(QStringLiteral("CVALUE"),
                               QVariant::fromValue(*Money::parse(QStringLiteral("777.77"))));
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    });
    w.aAddOutcoming->trigger();
    // If the dialog never came up, nothing was typed, and the checks below would look at some
    // older expense.
    ASSERT_TRUE(*typed);

    const qint64 stored = Scalar(QStringLiteral("SELECT MAX(ID) FROM OUTCOMINGS")).toLongLong();
    EXPECT_EQ(expenses.CurrentId(), stored);
    EXPECT_EQ(w.dbgOutcomings->GridModel()->SourceRowOf(w.dbgOutcomings->View()->currentIndex()),
              expenses.CurrentRow());
    EXPECT_EQ(expenses.ReadCount(), expenseReads + 1);  // the posting's re-read, not a second one
    EXPECT_EQ(dm->tbIncomings().ReadCount(), incomeReads);
    // No period has been chosen in this test, so the footer is compared with the sum over the
    // whole table, the new expense included.
    EXPECT_EQ(FooterOf(w.dbgOutcomings, "CVALUE"), MainCurrencySum("OUTCOMINGS", QStringLiteral("1")));
    // O_BALANCE is the running total of an account's expenses. It has to grow by exactly the
    // amount typed, in the account's own currency and without conversion.
    EXPECT_EQ(
        Scalar(QStringLiteral("SELECT O_BALANCE FROM ACCOUNTS WHERE ID = %1").arg(account)).value<Money>(),
        balanceBefore + *Money::parse(QStringLiteral("777.77")));
    // Run reports the rules it finds broken as texts, so an empty list means the posting left the
    // stored totals consistent.
    EXPECT_EQ(InvariantCheck::Run(dm->Connection()), QStringList());
}

// Compares two pixels of one selected row, one in the indent before the tree column and one in the
// amount cell. They must have the same colour, so the selection is painted across the indent too
// while the focus is in another grid.
TEST_F(MainWindow, ASelectedGroupedRowInAGridWithoutFocusKeepsItsColourInTheIndent) {
    TfrmMain& w = Show();
    ASSERT_TRUE(w.dbgOutcomings->GroupBy(QStringLiteral("ACCOUNT")));
    QTreeView* view = w.dbgOutcomings->View();
    TGroupingModel* grouped = w.dbgOutcomings->GridModel();
    // The first row inside the first group, not the group's own line. The parent index is taken in
    // column 0, where the children of a group hang.
    const QModelIndex row = grouped->index(0, view->treePosition(), grouped->index(0, 0));
    // A row inside a collapsed group has no place on the screen, so the groups are opened before
    // the row is made current and measured.
    view->expandAll();
    view->selectionModel()->setCurrentIndex(row,
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->scrollToTop();
    view->horizontalScrollBar()->setValue(0);
    // Moving the focus to the accounts makes the expense grid paint its selection in the colours
    // for a grid without focus.
    w.dbgAccounts->View()->setFocus();
    ASSERT_FALSE(view->hasFocus());

    const QImage image = view->viewport()->grab().toImage();
    const QRect rect = view->visualRect(row);
    // The sample points are two pixels inside the upper left corner of each cell, so that they are
    // likely to hit background and not text.
    const int y = rect.top() + 2;
    const int indent = view->columnViewportPosition(view->treePosition()) + 2;
    const int amount =
        view->columnViewportPosition(dm->tbOutcomings().FieldIndex(QStringLiteral("CVALUE"))) + 2;
    // Asking an image for a pixel outside its bounds gives an invalid colour, and two invalid
    // colours are equal. Without this check a column scrolled out of sight could make the
    // comparison pass.
    ASSERT_TRUE(image.rect().contains(indent, y) && image.rect().contains(amount, y));
    EXPECT_EQ(image.pixelColor(indent, y), image.pixelColor(amount, y));
    EXPECT_NE(image.pixelColor(indent, y), QColor(0x80, 0x80, 0x80));
}

// Makes the order of keys and the order of dates disagree, then groups, regroups and ungroups the
// list and checks the dates inside each group. A grid that fell back to key order would put the
// late entry at the end of its group.
TEST_F(MainWindow, GroupedRowsKeepTheDateOrderWithinTheirGroup) {
    TfrmMain& w = Show();
    // An expense entered late for an early date: the highest key, the earliest date.
    const qint64 account = Scalar(QStringLiteral("SELECT ACCOUNT_ID FROM OUTCOMINGS GROUP BY ACCOUNT_ID "
                                                 "ORDER BY COUNT(*) DESC LIMIT 1"))
                               .toLongLong();
    // Copies an existing expense of the busiest account, so that its account, category and user
    // are valid ones. Halves of transfers are excluded, because a copy of one would have no
    // counterpart.
    dm->Connection().execute(
        QStringLiteral("INSERT INTO OUTCOMINGS (CDATE, ACCOUNT_ID, ARTICLE_ID, CVALUE, USER_ID) "
                       "SELECT '2006-01-01 00:00:00', ACCOUNT_ID, ARTICLE_ID, 10000, USER_ID "
                       "FROM OUTCOMINGS WHERE ACCOUNT_ID = %1 AND TRANSFER_ID IS NULL LIMIT 1")
            .arg(account));
    // The row was written by SQL behind the model's back, so the list has to be read again to
    // contain it.
    dm->tbOutcomings().Requery();
    TQueryModel& list = dm->tbOutcomings();
    const QString orderBefore = list.OrderField();
    ASSERT_FALSE(orderBefore.isEmpty());
    // Tells whether the whole list is in date order, stopping at the first date earlier than the
    // one before it. Equal dates are accepted. The first row passes because the comparison value
    // is still an invalid QDateTime, which sorts before valid ones.
    auto datesInOrder = [&](int& count) {
        QDateTime previous;
        for (int r = 0; r < list.RowCount(); ++r) {
            const QDateTime date = list.Value(r, QStringLiteral("CDATE")).toDateTime();
            if (date < previous)
                return false;
            previous = date;
            ++count;
        }
        return true;
    };
    // Grouped by account, then (without ungrouping first, and again after ungrouping) by
    // category: the rows of each group stay in date order.
    for (const char* field : {"ACCOUNT", "ARTICLE", "", "ARTICLE", ""}) {
        SCOPED_TRACE(field);
        ASSERT_TRUE(w.dbgOutcomings->GroupBy(QString::fromLatin1(field)));
        TGroupingModel* grouped = w.dbgOutcomings->GridModel();
        if (!*field) {
            // Ungrouped: the list is back in its own order, as its caption shows.
            int count = 0;
            EXPECT_TRUE(datesInOrder(count));
            EXPECT_EQ(list.OrderField(), orderBefore);
            // The arrow over the caption must point at the same field the model is ordered by;
            // checking the model alone would miss a header left on the grouped column.
            EXPECT_EQ(w.dbgOutcomings->View()->header()->sortIndicatorSection(),
                      list.FieldIndex(orderBefore));
            continue;
        }
        int checked = 0;
        for (int g = 0; g < grouped->GroupCount(); ++g) {
            const QModelIndex group = grouped->index(g, 0);
            // Starts anew for each group: the dates have to rise within a group, while the next
            // group may well begin with an earlier one.
            QDateTime previous;
            for (int r = 0; r < grouped->rowCount(group); ++r) {
                // A position inside a group says nothing about the position in the list, so it is
                // translated to the source row before the date is read.
                const int row = grouped->SourceRowOf(grouped->index(r, 0, group));
                const QDateTime date = list.Value(row, QStringLiteral("CDATE")).toDateTime();
                EXPECT_FALSE(date < previous) << "group " << g << " row " << r;
                previous = date;
                ++checked;
            }
        }
        // The groups together must hold as many rows as the list, which catches rows lost when the
        // grouping is rebuilt.
        EXPECT_EQ(checked, list.RowCount());
    }
}

// Compares the sums the program computes for its footers with sums made in SQL, at three levels:
// the whole list, the groups of a grouped list, and the footer row handed to the export.
TEST_F(MainWindow, FootersAndGroupFootersEqualTheSumsInSql) {
    TfrmMain& w = Show();
    w.cbPeriod->setCurrentIndex(TPeriodRules::kYear);  // 2024
    EXPECT_EQ(FooterOf(w.dbgIncomings, "CVALUE"), MainCurrencySum("INCOMINGS", InYear(2024)));
    EXPECT_EQ(FooterOf(w.dbgOutcomings, "CVALUE"), MainCurrencySum("OUTCOMINGS", InYear(2024)));

    // Accounts: the current balances converted one by one.
    Money balances;
    // A current balance is the opening balance plus incomes less expenses, taken from the running
    // totals in ACCOUNTS. Here each account is converted separately and then added, unlike in
    // MainCurrencySum, where amounts of one currency are added first.
    DbStatement s = dm->Connection().prepare(
        QStringLiteral("SELECT A.START_BALANCE + A.I_BALANCE - A.O_BALANCE, C.SCALE FROM ACCOUNTS A "
                       "JOIN CURRENCIES C ON C.ID = A.CURRENCY_ID"));
    while (s.next())
        balances += Money::fromUnits(s.int64(0)).scaled(s.real(1));
    EXPECT_EQ(FooterOf(w.dbgAccounts, "CUR_BALANCE_MAIN"), balances);
    // CUR_BALANCE holds amounts in the accounts' own currencies, which can't be added as they
    // stand. Its footer is converted to the main currency as well, so it equals the footer of the
    // column already converted.
    EXPECT_EQ(FooterOf(w.dbgAccounts, "CUR_BALANCE"), balances);

    // Grouped by account, and by day (the rows of a day are in several currencies): each
    // group's footer is the group's sum in the main currency, exactly as the footer sums.
    QAbstractItemModelTester tester(w.dbgOutcomings->GridModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    const int cvalue = dm->tbOutcomings().FieldIndex(QStringLiteral("CVALUE"));
    // One moment, two expenses in two currencies (the running totals follow).
    dm->Connection().execute(
        QStringLiteral("INSERT INTO OUTCOMINGS (CDATE, ACCOUNT_ID, ARTICLE_ID, CVALUE, USER_ID) "
                       "SELECT '2024-05-05 12:00:00', MIN(A.ID), (SELECT MIN(ARTICLE_ID) FROM OUTCOMINGS "
                       "WHERE TRANSFER_ID IS NULL), "
                       "123456, 1 FROM ACCOUNTS A GROUP BY A.CURRENCY_ID;"
                       "UPDATE ACCOUNTS SET O_BALANCE = (SELECT COALESCE(SUM(CVALUE), 0) FROM OUTCOMINGS "
                       "WHERE ACCOUNT_ID = ACCOUNTS.ID)"));
    // The statement above adds one expense for each currency in use, each dated 5 May 2024 12:00,
    // and then recomputes the accounts' expense totals so that they still match their operations.
    // The list knows nothing of this until it is read again.
    dm->tbOutcomings().Requery();
    // By a title looked up per account or per category (whose rows mix currencies), and by
    // a column of the list itself.
    for (const auto& [field, grouping] : {std::pair{"ACCOUNT_ID", "ACCOUNT"},
                                          std::pair{"ARTICLE_ID", "ARTICLE"}, std::pair{"CDATE", "CDATE"}}) {
        // The pairs hold two names because the grid groups by what is shown while SQL selects by
        // what is stored: the list groups by ACCOUNT, a title, and the matching rows are found
        // through ACCOUNT_ID.
        const QString groupField = QString::fromLatin1(grouping);
        ASSERT_TRUE(w.dbgOutcomings->GroupBy(groupField));
        TGroupingModel* grouped = w.dbgOutcomings->GridModel();
        // With a single group its footer would equal the footer of the list, and the test would
        // show nothing about groups.
        ASSERT_GT(grouped->GroupCount(), 1);
        int mixed = 0;
        for (int g = 0; g < grouped->GroupCount(); ++g) {
            const QModelIndex group = grouped->index(g, cvalue);
            // The key is read from the first row of the group; it stands for the others, since
            // they were grouped by it. The inner index(g, 0) is the group itself, and SourceRowOf
            // turns its first child into a row of the list.
            const QVariant key = dm->tbOutcomings().Value(
                grouped->SourceRowOf(grouped->index(0, 0, grouped->index(g, 0))), QString::fromLatin1(field));
            // A date has to be written in the form the database stores, so it goes through
            // dateTimeToSql, while the numeric keys are used as plain text. The year is repeated
            // in the condition because the list shows 2024 alone, while the same account has
            // operations in other years.
            const QString where = QStringLiteral("O.%1 = '%2' AND %3")
                                      .arg(QString::fromLatin1(field),
                                           key.metaType().id() == QMetaType::QDateTime
                                               ? DbTypes::dateTimeToSql(key.toDateTime())
                                               : key.toString(),
                                           InYear(2024));
            // Adds 1 for a group whose rows are in more than one currency, since the comparison
            // yields true or false. These are the groups where adding the raw amounts would give a
            // wrong sum.
            mixed += Scalar(QStringLiteral(
                                "SELECT COUNT(DISTINCT A.CURRENCY_ID) FROM OUTCOMINGS O JOIN ACCOUNTS A ON "
                                "A.ID = O.ACCOUNT_ID WHERE ") +
                            where)
                         .toLongLong() > 1;
            EXPECT_EQ(group.data(TGridRoles::FooterRole).value<Money>(), MainCurrencySum("OUTCOMINGS", where))
                << field << ' ' << key.toString().toStdString();
        }
        // Only the grouping by date is required to have a mixed group, and the expenses inserted
        // above provide one. Groups by account can't be mixed, an account having one currency.
        if (groupField == QLatin1String("CDATE")) {
            EXPECT_GT(mixed, 0) << "no day with expenses in two currencies";
        }
    }
    ASSERT_TRUE(w.dbgOutcomings->GroupBy(QString()));

    // "Сохранить как..." writes the footer under the amounts.
    std::unique_ptr<TModelGridSource> source = GridSourceOfView(*w.dbgIncomings->View());
    // The source exposes the footer as one more row after the data, so the last index is expected
    // to be it. The kind is checked first, because an amount read from a data row would be
    // compared with the total.
    TExportRow last;
    source->ReadRow(source->RowCount() - 1, last);
    ASSERT_EQ(last.kind, TExportRow::Kind::Footer);
    // The column is looked up by its name, since its position in the export need not be that of
    // the model. The value -1 stays if it is not exported, and the assertion below stops the test
    // there.
    qsizetype amountColumn = -1;
    for (qsizetype c = 0; c < source->Columns().size(); ++c)
        if (source->Columns().at(c).name == QLatin1String("CVALUE"))
            amountColumn = c;
    ASSERT_GE(amountColumn, 0);
    EXPECT_EQ(last.Value(amountColumn).value<Money>(), MainCurrencySum("INCOMINGS", InYear(2024)));
    // The format has a part for positive and a part for negative amounts, divided by a semicolon,
    // and both carry the symbol of the main currency.
    EXPECT_EQ(source->Columns().at(amountColumn).footerFormat, QStringLiteral(",0.00 руб.;-,0.00 руб."));
}

// Writes the incomes to a real workbook and reads the file back, so the check covers what a
// spreadsheet user would find: a caption over the kind column, and words in its cells where the
// model holds numbers.
TEST_F(MainWindow, TheSavedWorkbookNamesTheKindColumnAndWritesTheKindAsText) {
    TfrmMain& w = Show();
    // The folder and the workbook in it are deleted when this object goes out of scope.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("incomes.xlsx"));
    const std::unique_ptr<TModelGridSource> source =
        GridSourceOfView(*w.dbgIncomings->View(), w.dbgIncomings->ExportColumns());
    TGridWriter::Write(*source, TGridWriter::Format::Workbook, path, {});
    const ExportReaders::XlsxSheet sheet = ExportReaders::ReadXlsx(path);
    // Sheet rows are counted from 1 and columns from 0 here. Row 1 holds the captions, so the
    // column is found by the caption a reader sees and stays -1 when there is none.
    int kindColumn = -1;
    for (int c = 0; c < source->Columns().size(); ++c)
        if (sheet.Text(1, c) == QStringLiteral("Тип"))
            kindColumn = c;
    ASSERT_GE(kindColumn, 0) << "no column captioned Тип";
    // Every row's kind as the words a reader understands, matching the row's category.
    TGroupingModel* model = w.dbgIncomings->GridModel();
    const int kindSection = model->Source()->FieldIndex(QStringLiteral("ARTICLE_TYPE"));
    ASSERT_GE(model->rowCount(), 2);
    QSet<QString> seen;
    for (int r = 0; r < model->rowCount(); ++r) {
        // ValueRole gives the number stored, not the text or picture the grid shows. The number 1
        // is the ordinary income; the other kinds are expected to share one wording.
        const int kind = model->index(r, kindSection).data(TQueryModel::ValueRole).toInt();
        const QString expected =
            kind == 1 ? QStringLiteral("Доход") : QStringLiteral("Перевод, обмен или долг");
        // Data starts under the caption row, so row 0 of the grid is row 2 of the sheet.
        const ExportReaders::XlsxCell* cell = sheet.At(r + 2, kindColumn);
        ASSERT_NE(cell, nullptr) << r;
        EXPECT_FALSE(cell->IsNumber()) << r;
        EXPECT_EQ(cell->value, expected) << r;
        seen.insert(cell->value);
    }
    // Both wordings must have occurred; a household with ordinary incomes alone would leave the
    // second one untested.
    EXPECT_EQ(seen.size(), 2) << "the household has incomes and transfers in";
}

// Switches transfers off in the incomes by clicking the real toolbar button, and follows the
// effect through the rows, the footer and the groups. It then restarts to see the choice
// remembered for the incomes and still off for the expenses.
TEST_F(MainWindow, WithoutTransfersTheIncomesShowWhatWasEarnedUntilTurnedBackOn) {
    TfrmMain& w = Show();
    w.cbPeriod->setCurrentIndex(TPeriodRules::kAllTime);
    const QString all = QStringLiteral("1");
    const QString earned = QStringLiteral("O.TRANSFER_ID IS NULL");
    ASSERT_GT(Scalar(QStringLiteral("SELECT COUNT(*) FROM INCOMINGS WHERE TRANSFER_ID IS NOT NULL")).toInt(),
              0)
        << "the household moves money between its accounts";
    // The starting point is checked first: with transfers listed, the footer is the sum of the
    // whole table. The expenses' footer is kept beside it to show later that it has not moved.
    ASSERT_EQ(FooterOf(w.dbgIncomings, "CVALUE"), MainCurrencySum("INCOMINGS", all));
    const Money spent = FooterOf(w.dbgOutcomings, "CVALUE");

    // The action's own widget on the toolbar is clicked instead of calling the action, so a button
    // that is missing or out of sight is noticed as well.
    QWidget* toggle = w.tbIncomings->widgetForAction(w.aHideInTransfers);
    ASSERT_NE(toggle, nullptr);
    ASSERT_TRUE(toggle->isVisible());
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(w.aHideInTransfers->isChecked());
    TQueryModel& incomes = dm->tbIncomings();
    EXPECT_EQ(incomes.RowCount(),
              Scalar(QStringLiteral("SELECT COUNT(*) FROM INCOMINGS O WHERE ") + earned).toInt());
    // A valid TRANSFER_ID marks one side of a transfer. The row count alone could agree by chance,
    // so the rows themselves are looked at.
    for (int r = 0; r < incomes.RowCount(); ++r)
        ASSERT_FALSE(incomes.Value(r, QStringLiteral("TRANSFER_ID")).isValid()) << r;
    EXPECT_EQ(FooterOf(w.dbgIncomings, "CVALUE"), MainCurrencySum("INCOMINGS", earned));
    EXPECT_EQ(FooterOf(w.dbgOutcomings, "CVALUE"), spent) << "the expenses keep their transfers";
    // Groups hold only what is listed.
    ASSERT_TRUE(w.dbgIncomings->GroupBy(QStringLiteral("ACCOUNT")));
    TGroupingModel* grouped = w.dbgIncomings->GridModel();
    const int amount = incomes.FieldIndex(QStringLiteral("CVALUE"));
    // Adds up the rows inside the groups. A total equal to the filtered list means the grouping
    // was built from the rows still listed and not from the whole table.
    int rows = 0;
    for (int g = 0; g < grouped->GroupCount(); ++g)
        rows += grouped->rowCount(grouped->index(g, 0));
    EXPECT_EQ(rows, incomes.RowCount());
    EXPECT_TRUE(grouped->GroupFooterValue(0, amount).isValid());
    ASSERT_TRUE(w.dbgIncomings->GroupBy(QString()));

    // Stored with the list's layout.
    TfrmMain& again = Restart();
    // From here on w, incomes and grouped refer to objects destroyed by Restart, so the checks go
    // through the new window.
    EXPECT_TRUE(again.aHideInTransfers->isChecked());
    EXPECT_FALSE(again.aHideOutTransfers->isChecked());
    EXPECT_EQ(FooterOf(again.dbgIncomings, "CVALUE"), MainCurrencySum("INCOMINGS", earned));
    // Turning the choice off again must bring the transfers back, so the full list was hidden and
    // not lost.
    again.aHideInTransfers->setChecked(false);
    EXPECT_EQ(FooterOf(again.dbgIncomings, "CVALUE"), MainCurrencySum("INCOMINGS", all));
}

namespace {

// The accounts of 2024 as the grid's money columns should sum them: per account, in the
// account's currency, from the running totals and the operations in SQL.
struct AccountSums {
    QString currency;  // short title
    // The rate by which an amount in the account's currency is multiplied to get the main
    // currency.
    double scale = 0;
    std::map<QString, Money> values;  // by field
};

// Computes, by account key, what the money columns of the accounts grid should show for 2024. The
// figures come from SQL and simple additions and not from the list's own calculation, so the two
// can be compared. The year is fixed in the conditions, and the caller must have set the grid to
// the same year.
std::map<qint64, AccountSums> AccountsIn2024(DbConnection& connection) {
    std::map<qint64, AccountSums> accounts;
    // Sums one table for one account. COALESCE turns the NULL that SUM gives for no rows into 0,
    // so an account without operations counts as zero. The account key is bound as a parameter,
    // while the table and the condition are put into the SQL text and must therefore come from
    // constants in this code.
    auto sumOf = [&](const char* table, const char* condition, qint64 id) {
        DbStatement s = connection.prepare(
            QStringLiteral("SELECT COALESCE(SUM(CVALUE), 0) FROM %1 WHERE ACCOUNT_ID = :ID AND %2")
                .arg(QString::fromLatin1(table), QString::fromLatin1(condition)));
        s.bindInt(QStringLiteral("ID"), id);
        const Money sum = s.next() ? s.money(0) : Money();
        s.reset();
        return sum;
    };
    DbStatement s = connection.prepare(QStringLiteral(
        "SELECT A.ID, C.SHORT_TITLE, C.SCALE, A.START_BALANCE, A.START_BALANCE + A.I_BALANCE - A.O_BALANCE "
        "FROM ACCOUNTS A JOIN CURRENCIES C ON C.ID = A.CURRENCY_ID"));
    while (s.next()) {
        const qint64 id = s.int64(0);
        AccountSums& a = accounts[id];
        a.currency = s.text(1);
        a.scale = s.real(2);
        // The figures ending in 1 are the operations before the year and those ending in 2 the
        // ones within it. Later operations belong to neither, which is why the end balance and the
        // current balance may differ.
        const char* before = "CDATE < '2024-01-01 00:00:00'";
        const char* within = "CDATE >= '2024-01-01 00:00:00' AND CDATE < '2025-01-01 00:00:00'";
        a.values[QStringLiteral("START_BALANCE")] = s.money(3);
        a.values[QStringLiteral("IN1")] = sumOf("INCOMINGS", before, id);
        a.values[QStringLiteral("OUT1")] = sumOf("OUTCOMINGS", before, id);
        a.values[QStringLiteral("IN2")] = sumOf("INCOMINGS", within, id);
        a.values[QStringLiteral("OUT2")] = sumOf("OUTCOMINGS", within, id);
        // The opening balance of the period carries forward what happened earlier. With 100 at the
        // start, 30 received and 10 spent before 2024 it is 120; with 50 received and 20 spent
        // during 2024 the end balance below becomes 150.
        a.values[QStringLiteral("START_PERIOD_BALANCE")] =
            s.money(3) + a.values[QStringLiteral("IN1")] - a.values[QStringLiteral("OUT1")];
        a.values[QStringLiteral("END_PERIOD_BALANCE")] = a.values[QStringLiteral("START_PERIOD_BALANCE")] +
                                                         a.values[QStringLiteral("IN2")] -
                                                         a.values[QStringLiteral("OUT2")];
        // Taken from the account's running totals and so not limited to the period.
        a.values[QStringLiteral("CUR_BALANCE")] = s.money(4);
    }
    return accounts;
}

// The accounts of each group of a grouped grid, by their keys.
std::vector<std::vector<qint64>> GroupMembers(TDataGrid* grid) {
    // The position in the outer vector is the number of the group in the grid, so the callers can
    // use one index for both. The keys inside are read through the source rows, as a row's place
    // in its group is not its place in the list.
    std::vector<std::vector<qint64>> groups;
    TGroupingModel* model = grid->GridModel();
    for (int g = 0; g < model->GroupCount(); ++g) {
        std::vector<qint64>& ids = groups.emplace_back();
        const QModelIndex group = model->index(g, 0);
        for (int r = 0; r < model->rowCount(group); ++r)
            ids.push_back(grid->Model()->IdAt(model->SourceRowOf(model->index(r, 0, group))));
    }
    return groups;
}

// The columns whose amounts are in the account's own currency. CUR_BALANCE_MAIN is left out
// because it is already converted and follows another rule in the test below.
const char* const kAccountMoneyColumns[] = {
    "START_BALANCE", "START_PERIOD_BALANCE", "END_PERIOD_BALANCE", "IN1", "IN2", "OUT1",
    "OUT2",          "CUR_BALANCE"};

}  // namespace

// Checks the rule for group sums of the accounts: a group in one currency is summed in that
// currency and says so by its format, and a group mixing currencies is summed in the main one.
// Grouping by currency gives the first case, grouping by user the second.
TEST_F(MainWindow, AccountsGroupedByCurrencyOrUserSumEachGroupInItsCurrencyOrTheMainOne) {
    TfrmMain& w = Show();
    // The work date of the fixture lies in 2024, so this kind selects the same year that
    // AccountsIn2024 has in its conditions.
    w.cbPeriod->setCurrentIndex(TPeriodRules::kYear);  // 2024
    const std::map<qint64, AccountSums> accounts = AccountsIn2024(dm->Connection());
    TDataGrid* grid = w.dbgAccounts;
    TQueryModel& list = dm->tbAccounts();
    TGroupingModel* model = grid->GridModel();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Warning);

    // By currency: one group per currency, each summed in its own currency.
    ASSERT_TRUE(grid->GroupBy(QStringLiteral("CURRENCY")));
    const int currencies =
        int(Scalar(QStringLiteral("SELECT COUNT(DISTINCT CURRENCY_ID) FROM ACCOUNTS")).toLongLong());
    ASSERT_GT(currencies, 1);
    ASSERT_EQ(model->GroupCount(), currencies);
    const std::vector<std::vector<qint64>> byCurrency = GroupMembers(grid);
    // Counts the accounts met in the groups, to be compared with the number of accounts at the
    // end.
    size_t listed = 0;
    int summed = 0;
    for (int g = 0; g < model->GroupCount(); ++g) {
        const std::vector<qint64>& ids = byCurrency[size_t(g)];
        ASSERT_FALSE(ids.empty());
        const QString currency = accounts.at(ids.front()).currency;
        // Counts the accounts of this currency by adding the result of the comparison, 0 or 1. If
        // a group held too few accounts, its sum might still match by accident, but not its size.
        int ofCurrency = 0;
        for (const auto& [id, a] : accounts)
            ofCurrency += a.currency == currency;
        EXPECT_EQ(int(ids.size()), ofCurrency) << currency.toStdString();
        listed += ids.size();
        for (const char* field : kAccountMoneyColumns) {
            // The expected sum needs no conversion, since the accounts of a group share one
            // currency; that is checked again for each of them as it is added.
            Money expected;
            for (qint64 id : ids) {
                EXPECT_EQ(accounts.at(id).currency, currency);
                expected += accounts.at(id).values.at(QString::fromLatin1(field));
            }
            const QModelIndex cell = model->index(g, list.FieldIndex(QString::fromLatin1(field)));
            const QVariant sum = cell.data(TGridRoles::FooterRole);
            if (!sum.isValid()) {  // no amounts at all (no operations in the period), as the footer
                EXPECT_EQ(expected, Money()) << field << ' ' << currency.toStdString();
                continue;
            }
            // Counts the sums really compared, because cells without a value skip the comparison
            // above. The total is checked after the loop.
            ++summed;
            EXPECT_EQ(sum.value<Money>(), expected) << field << ' ' << currency.toStdString();
            // The format role carries the group's own currency. For dollars the text would be
            // ",0.00 $;-,0.00 $", with the second part for negative amounts.
            EXPECT_EQ(cell.data(TGridRoles::FooterFormatRole).toString(),
                      QStringLiteral(",0.00 %1;-,0.00 %1").arg(currency))
                << field;
        }
        // The balances in the main currency stay in it: each account converted, then added.
        Money main;
        for (qint64 id : ids)
            main += accounts.at(id).values.at(QStringLiteral("CUR_BALANCE")).scaled(accounts.at(id).scale);
        const QModelIndex cell = model->index(g, list.FieldIndex(QStringLiteral("CUR_BALANCE_MAIN")));
        EXPECT_EQ(cell.data(TGridRoles::FooterRole).value<Money>(), main);
        // No format of its own means that the cell uses the footer's usual one, which names the
        // main currency.
        EXPECT_FALSE(cell.data(TGridRoles::FooterFormatRole).isValid());
    }
    // Together with the sizes checked inside the loop this shows that no account is missing from
    // the groups.
    EXPECT_EQ(listed, accounts.size());
    // Guards against a test that passes because most cells were empty. With three currencies there
    // are 24 cells in the eight columns, and at least 18 of them must have held a sum.
    EXPECT_GE(summed, currencies * 6);  // most columns have amounts in every currency

    // By user: the groups mixing currencies sum in the main currency, each rate's sum
    // converted once, and say so by the footers' own format.
    ASSERT_TRUE(grid->GroupBy(QStringLiteral("NAME")));
    int mixed = 0;
    const std::vector<std::vector<qint64>> byUser = GroupMembers(grid);
    for (int g = 0; g < model->GroupCount(); ++g) {
        const std::vector<qint64>& ids = byUser[size_t(g)];
        // Collects the currencies met in the group. Groups with fewer than two are skipped, as
        // they don't show the conversion this part is about.
        std::set<QString> kinds;
        for (qint64 id : ids) {
            kinds.insert(accounts.at(id).currency);
            // Members of one group must show the same user name, compared here with the first
            // member's.
            EXPECT_EQ(list.Value(list.RowOfId(id), QStringLiteral("NAME")),
                      list.Value(list.RowOfId(ids.front()), QStringLiteral("NAME")));
        }
        if (kinds.size() < 2)
            continue;
        ++mixed;
        for (const char* field : kAccountMoneyColumns) {
            // Amounts are gathered by rate before anything is converted, so each rate is applied
            // once for a column: 10 and 20 at the same rate become 30 and are then multiplied.
            // Multiplying 10 and 20 separately could differ through rounding.
            std::map<double, Money> perRate;
            for (qint64 id : ids)
                perRate[accounts.at(id).scale] += accounts.at(id).values.at(QString::fromLatin1(field));
            Money expected;
            for (const auto& [rate, sum] : perRate)
                expected += sum.scaled(rate);
            const QModelIndex cell = model->index(g, list.FieldIndex(QString::fromLatin1(field)));
            const QVariant sum = cell.data(TGridRoles::FooterRole);
            // A cell without a value is accepted as zero, since a group may have had no operations
            // in the period.
            EXPECT_EQ(sum.isValid() ? sum.value<Money>() : Money(), expected) << field;
            EXPECT_FALSE(cell.data(TGridRoles::FooterFormatRole).isValid()) << field;
        }
    }
    EXPECT_GT(mixed, 0) << "no user with accounts in two currencies";
    ASSERT_TRUE(grid->GroupBy(QString()));
}

// Starts with a sort stored for a computed column and checks that the list is ordered by it at
// once, that a new period orders it anew by the new balances, and that the current account stays
// current although its row may move.
TEST_F(MainWindow, AStoredSortByTheEndBalanceOrdersTheAccountsAndFollowsThePeriod) {
    // The stored sort has to be written before Show(), because it is the starting window that
    // reads it. The value 1 for SortOrder is Qt's descending order, as the header is asked to
    // confirm below.
    TRegistryKey key = vars().UserKey().subKey(QStringLiteral("TfrmMain/frmMain/dbgAccounts"));
    key.writeString(QStringLiteral("SortField"), QStringLiteral("END_PERIOD_BALANCE"));
    key.writeInt(QStringLiteral("SortOrder"), 1);
    TfrmMain& w = Show();
    TQueryModel& list = dm->tbAccounts();
    const int column = list.FieldIndex(QStringLiteral("END_PERIOD_BALANCE"));
    EXPECT_EQ(w.dbgAccounts->Header()->sortIndicatorSection(), column);
    EXPECT_EQ(w.dbgAccounts->Header()->sortIndicatorOrder(), Qt::DescendingOrder);
    // Checks the order from top to bottom, and the balances themselves when sums are given. An
    // assertion that fails in here leaves the lambda and not the test, so the statements after the
    // call still run.
    auto expectOrder = [&](const std::map<qint64, AccountSums>* sums) {
        ASSERT_EQ(list.RowCount(), int(Scalar(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTS")).toLongLong()));
        for (int r = 0; r < list.RowCount(); ++r) {
            const Money value = list.Value(r, column).value<Money>();
            if (sums) {  // the value is the account's, computed apart
                EXPECT_EQ(value, sums->at(list.IdAt(r)).values.at(QStringLiteral("END_PERIOD_BALANCE")));
            }
            if (r > 0) {
                const Money previous = list.Value(r - 1, column).value<Money>();
                // Balances fall from row to row. Accounts with equal balances are ordered by
                // falling key, so that the order is fully determined: two accounts at zero with
                // the keys 4 and 7 must appear as 7, then 4.
                EXPECT_GE(previous, value) << r;
                if (previous == value) {
                    EXPECT_GT(list.IdAt(r - 1), list.IdAt(r)) << r;
                }
            }
        }
        // Not merely the order of the keys.
        std::vector<qint64> ids;
        for (int r = 0; r < list.RowCount(); ++r)
            ids.push_back(list.IdAt(r));
        // If the sort had been ignored and the rows came in key order, this would fail; without
        // it, balances that happen to fall with rising keys could hide that.
        EXPECT_FALSE(std::is_sorted(ids.begin(), ids.end()));
    };
    // No sums are passed, because the figures computed apart are for 2024 and that period has not
    // been chosen yet.
    expectOrder(nullptr);
    // Another period: new balances, a new order, the same current account.
    list.SetCurrentRow(2);
    // The account is remembered by key, as the row number is expected to stop meaning the same
    // account once the order changes.
    const qint64 current = list.CurrentId();
    w.cbPeriod->setCurrentIndex(TPeriodRules::kYear);
    const std::map<qint64, AccountSums> accounts = AccountsIn2024(dm->Connection());
    expectOrder(&accounts);
    EXPECT_EQ(list.CurrentId(), current);
}

// Sets the limit for ordering in memory so low that computed columns can't be ordered. The column
// must then be refused in each way a user could ask for it: a click on the caption, the caption's
// menu, a drop on the group panel and a direct call. Columns that exist in SQL must still work.
TEST_F(MainWindow, AColumnTheAccountsCannotBeOrderedByIsNotOffered) {
    // Too many accounts to read them all for an order by a computed column.
    dm->tbAccounts().SetRowsOrderedInMemory(1);
    TfrmMain& w = Show();
    TDataGrid* grid = w.dbgAccounts;
    TQueryModel& list = dm->tbAccounts();
    QHeaderView* header = grid->View()->header();
    const int in2 = list.FieldIndex(QStringLiteral("IN2"));
    const int title = list.FieldIndex(QStringLiteral("TITLE"));
    // Clicks the middle of a caption, six pixels below its top. The assertion matters because a
    // caption scrolled out of sight would take no click, and a refused sort could not be told from
    // a missed one.
    auto clickCaption = [&](int logical) {
        const QPoint at(header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2, 6);
        ASSERT_TRUE(header->viewport()->rect().contains(at));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };
    auto menuOf = [&](int logical) {
        QStringList entries;
        // The menu runs its own event loop while it is open, so sendEvent below returns only after
        // it closes. The timer set beforehand fires inside that loop, notes the visible entries
        // and closes the menu, which lets the call come back.
        QTimer::singleShot(0, [&entries] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions())
                    if (action->isVisible() && !action->isSeparator())
                        entries << action->text();
                menu->close();
            }
        });
        const QPoint at(header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2, 6);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, header->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(header->viewport(), &event);
        return entries;
    };
    // Imitates dragging a caption onto the group panel without a real mouse drag. The answer is
    // whether the panel accepted the drag on entry. The drop is sent even after a refusal, so the
    // handler for the drop has to refuse the column too.
    auto dropOnPanel = [&](int logical) {
        grid->SetGroupPanelVisible(true);
        QMimeData data;
        // The payload is the address of the grid's header as a number, a colon and the logical
        // index of the column. It has to match what the header itself puts into a drag.
        data.setData(QString::fromLatin1(TGridHeader::kColumnMimeType),
                     QByteArray::number(quintptr(grid->Header())) + ':' + QByteArray::number(logical));
        QWidget* panel = grid->findChild<QWidget*>(QStringLiteral("pGroupPanel"));
        QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &enter);
        QDropEvent drop(QPointF(10, 10), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &drop);
        // Events queued by the drop are handled before the answer is returned, so the caller sees
        // the grid in its final state.
        QCoreApplication::processEvents();
        return enter.isAccepted();
    };
    const QString groupEntry = QStringLiteral("Группировать по этой колонке");

    // A column of the source is offered...
    clickCaption(title);
    EXPECT_EQ(header->sortIndicatorSection(), title);
    EXPECT_EQ(list.OrderField(), QStringLiteral("TITLE"));
    EXPECT_TRUE(menuOf(title).contains(groupEntry));
    // ... a period sum computed in the program is not: no sort, no grouping.
    EXPECT_FALSE(grid->CanSortBy(in2));
    EXPECT_FALSE(grid->CanGroupBy(in2));
    clickCaption(in2);
    // The refused click leaves the earlier sort by title as it was, in the header's arrow and in
    // the model alike.
    EXPECT_EQ(header->sortIndicatorSection(), title);
    EXPECT_EQ(list.OrderField(), QStringLiteral("TITLE"));
    EXPECT_FALSE(menuOf(in2).contains(groupEntry));
    EXPECT_FALSE(dropOnPanel(in2));
    EXPECT_TRUE(grid->GroupField().isEmpty());
    EXPECT_FALSE(grid->GroupBy(QStringLiteral("IN2")));
    EXPECT_TRUE(grid->GroupField().isEmpty());
    // The currency has its value in SQL: offered whatever the number of accounts.
    EXPECT_TRUE(dropOnPanel(list.FieldIndex(QStringLiteral("CURRENCY"))));
    EXPECT_EQ(grid->GroupField(), QStringLiteral("CURRENCY"));
    EXPECT_EQ(grid->GridModel()->GroupCount(),
              int(Scalar(QStringLiteral("SELECT COUNT(DISTINCT CURRENCY_ID) FROM ACCOUNTS")).toLongLong()));
}

// Runs the commands through a table of rights and checks which are enabled, then takes the
// selection away, and finally looks at the commands that need neither.
TEST_F(MainWindow, CommandsFollowTheRightsAndTheSelection) {
    TfrmMain& w = Show();
    TdmActionManager& am = w.Actions();
    const QList<QAction*> create = {w.aAddIncoming,
                                    w.aAddOutcoming,
                                    w.aAddCopyIncoming,
                                    w.aAddCopyOutcoming,
                                    w.aRepeatSelectedIncomings,
                                    w.aRepeatSelectedOutcomings,
                                    am.actAddIncomingFromReference,
                                    am.actAddOutcomingFromReference};
    const QList<QAction*> modify = {w.aEditIncoming,      w.aEditOutcoming,       w.aSetIncomingsDate,
                                    w.aSetOutcomingsDate, w.aSetIncomingsAccount, w.aSetOutcomingsAccount};
    const QList<QAction*> remove = {w.aDeleteIncoming, w.aDeleteOutcoming};
    // These are checked in one direction only: without the right to create they must be disabled.
    // With it, other conditions may still decide, so nothing is claimed about that case.
    const QList<QAction*> needCreate = {w.aTransfer,           w.aCurrencyExchange, w.aAddDebtIncoming,
                                        w.aAddRetDebtIncoming, w.aAddDebtOutcoming, w.aAddRetDebtOutcoming};
    struct Case {
        const char* name;
        bool admin, create, modify, remove;
    };
    const Case cases[] = {
        // clang-format off
        {"administrator without own rights", true, false, false, false},
        {"create only", false, true, false, false},
        {"modify only", false, false, true, false},
        {"delete only", false, false, false, true},
        {"nothing", false, false, false, false},
        // clang-format on
    };
    // Repeating, editing and deleting also need a selected row. Both lists get one here, so that
    // the rights are the only thing that differs between the cases.
    w.dbgIncomings->ShowCurrentRow();
    w.dbgOutcomings->ShowCurrentRow();
    // Held constant for the whole table. Without the right to delete others' records the delete
    // commands depend on the own right being varied, and the right to change reference books keeps
    // the import from being disabled for that reason.
    TestSupport::SetSessionRight(vars().Session(), &TUserRights::canDeleteOth, false);
    TestSupport::SetSessionRight(vars().Session(), &TUserRights::canModifyRef, true);
    for (const Case& c : cases) {
        TestSupport::SetSessionAdmin(vars().Session(), c.admin);
        TestSupport::SetSessionRight(vars().Session(), &TUserRights::canCreateOwn, c.create);
        TestSupport::SetSessionRight(vars().Session(), &TUserRights::canModifyOwn, c.modify);
        TestSupport::SetSessionRight(vars().Session(), &TUserRights::canDeleteOwn, c.remove);
        // Changing a right in the session does not by itself change the commands here, so the
        // states are worked out again before they are compared.
        w.UpdateActions();
        // An administrator has the command whatever the single rights say; the first case, with
        // the other rights off, is there to show it.
        for (QAction* a : create)
            EXPECT_EQ(a->isEnabled(), c.admin || c.create) << c.name << ' ' << a->objectName().toStdString();
        for (QAction* a : modify)
            EXPECT_EQ(a->isEnabled(), c.admin || c.modify) << c.name << ' ' << a->objectName().toStdString();
        for (QAction* a : remove)
            EXPECT_EQ(a->isEnabled(), c.admin || c.remove) << c.name << ' ' << a->objectName().toStdString();
        for (QAction* a : needCreate) {
            if (!(c.admin || c.create)) {
                EXPECT_FALSE(a->isEnabled()) << c.name << ' ' << a->objectName().toStdString();
            }
        }
        EXPECT_EQ(am.aUsers->isEnabled(), c.admin) << c.name;
        EXPECT_EQ(am.actClearDB->isEnabled(), c.admin || c.remove) << c.name;
        // The import also changes the reference books, which every case here may change.
        EXPECT_EQ(w.aFillDBFrom_VLN_1_0->isEnabled(), c.admin || c.create) << c.name;
    }

    // Without a selected row nothing can be repeated or removed.
    TestSupport::SetSessionAdmin(vars().Session(), true);
    w.dbgIncomings->View()->selectionModel()->clearSelection();
    w.UpdateActions();
    EXPECT_FALSE(w.aAddCopyIncoming->isEnabled() || w.aRepeatSelectedIncomings->isEnabled() ||
                 w.aDeleteIncoming->isEnabled());
    // The expenses still have their selected row. The commands of one list must not depend on the
    // selection in the other.
    EXPECT_TRUE(w.aDeleteOutcoming->isEnabled());

    // Reports, graphs, help and the about box are there for everyone.
    for (QAction* a : {am.actAccountsReport, am.aAccountsGraph, am.aIncomingsGraph, am.aOutcomingsGraph,
                       am.actContents, am.actCheckUpdate, am.actProductSite, am.actAbout})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
}

// Asks for help in two ways, by F1 in a focused grid and by the toolbar buttons, and compares the
// pages requested.
TEST_F(MainWindow, F1AndTheHelpButtonsOpenThePanelsTopics) {
    TfrmMain& w = Show();
    THelpRequests help;
    // clang-format off
    const struct { TDataGrid* grid; const char* page; } panels[] = {
        {w.dbgAccounts, "accounts.html"},
        {w.dbgIncomings, "incomings.html"},
        {w.dbgOutcomings, "outcomings.html"},
    };
    // clang-format on
    for (const auto& p : panels) {
        p.grid->View()->setFocus();
        QTest::keyClick(p.grid->View(), Qt::Key_F1);
        ASSERT_EQ(help.Pages().size(), 1) << p.page;
        EXPECT_EQ(help.Pages().back(), QString::fromLatin1(p.page));
        // The requests add up, so they are cleared after each panel; otherwise the check for
        // exactly one page would fail at the second.
        help.Clear();
    }
    // The panels' "Справка" buttons open the same topics.
    for (QToolBar* bar : {w.tbAccounts, w.tbIncomings, w.tbOutcomings})
        for (QAction* a : bar->actions())
            if (a->text() == QStringLiteral("Справка"))
                a->trigger();
    // The bars are visited in the order of this list, so it also shows that each bar has one help
    // button and that it leads to the bar's own topic.
    EXPECT_EQ(help.Pages(), (QStringList{QStringLiteral("accounts.html"), QStringLiteral("incomings.html"),
                                         QStringLiteral("outcomings.html")}));
}

TEST_F(MainWindow, CtrlFShowsAndHidesTheFilterRowOfTheFocusedGrid) {
    TfrmMain& w = Show();
    for (TDataGrid* grid : {w.dbgAccounts, w.dbgIncomings, w.dbgOutcomings}) {
        grid->View()->setFocus();
        // The row must be hidden to begin with, or the first press would hide it and the two
        // checks below would be reversed.
        ASSERT_FALSE(grid->FilterRowVisible());
        QTest::keyClick(grid->View(), Qt::Key_F, Qt::ControlModifier);
        EXPECT_TRUE(grid->FilterRowVisible()) << grid->objectName().toStdString();
        QTest::keyClick(grid->View(), Qt::Key_F, Qt::ControlModifier);
        EXPECT_FALSE(grid->FilterRowVisible()) << grid->objectName().toStdString();
    }
}

// Sends the keys and double clicks twice, once with the commands enabled and once with the rights
// taken away. The counts must rise the first time and stand still the second.
TEST_F(MainWindow, KeysAndDoubleClicksRunOnlyEnabledCommands) {
    TfrmMain& w = Show();
    // Only whether the commands run is watched here, not what they do.
    for (QAction* action : {w.aAddIncoming, w.aAddOutcoming, w.aEditIncoming})
        QObject::disconnect(action, &QAction::triggered, &w, nullptr);
    // Disconnecting the window above leaves the actions' signals working but without effect, so no
    // dialog opens and the spies just count.
    QSignalSpy added(w.aAddIncoming, &QAction::triggered);
    QSignalSpy removed(w.aAddOutcoming, &QAction::triggered);
    QSignalSpy edited(w.aEditIncoming, &QAction::triggered);
    // Sends a key press carrying both the key code and the text, directly to the grid. The text
    // "+" gives the plus key and anything else the minus key, so it is meant for these two.
    auto type = [](QWidget* target, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, text == QLatin1String("+") ? Qt::Key_Plus : Qt::Key_Minus,
                        Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
    };
    // The keys are pressed in grids they don't belong to: plus in the expenses adds an income,
    // minus in the accounts adds an expense. The sign decides which command runs, not the grid.
    type(w.dbgOutcomings->View(), QStringLiteral("+"));
    type(w.dbgAccounts->View(), QStringLiteral("-"));
    emit w.dbgIncomings->RowDoubleClicked();
    EXPECT_EQ(added.count(), 1);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(edited.count(), 1);

    TestSupport::SetSessionRight(vars().Session(), &TUserRights::canCreateOwn, false);
    TestSupport::SetSessionRight(vars().Session(), &TUserRights::canModifyOwn, false);
    // The administrator flag has to go as well, because it enables the commands regardless of the
    // two rights just withdrawn.
    TestSupport::SetSessionAdmin(vars().Session(), false);
    w.UpdateActions();
    type(w.dbgIncomings->View(), QStringLiteral("+"));
    emit w.dbgIncomings->RowDoubleClicked();
    // Still 1, the count from the first round, so neither the key nor the double click got past
    // the disabled command.
    EXPECT_EQ(added.count(), 1);
    EXPECT_EQ(edited.count(), 1);
}

// Presses Delete in the three grids in turn and checks after each press which of the three delete
// commands has run. Commands sharing one key could answer for the wrong grid, which the full
// comparison would reveal.
TEST_F(MainWindow, TheDeleteKeyRemovesInTheGridItWasPressedIn) {
    TfrmMain& w = Show();
    w.dbgIncomings->ShowCurrentRow();
    w.dbgOutcomings->ShowCurrentRow();
    w.UpdateActions();
    // The two arrays and the spies built from them go by the same index: the command at a position
    // belongs to the grid at that position.
    TDataGrid* grids[] = {w.dbgIncomings, w.dbgOutcomings, w.dbgAccounts};
    QAction* actions[] = {w.aDeleteIncoming, w.aDeleteOutcoming, w.aDeleteAccount};
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (QAction* action : actions) {
        ASSERT_TRUE(action->isEnabled()) << action->objectName().toStdString();
        QObject::disconnect(action, &QAction::triggered, &w, nullptr);  // only whether it runs
        spies.push_back(std::make_unique<QSignalSpy>(action, &QAction::triggered));
    }
    for (int g = 0; g < 3; ++g) {
        grids[g]->View()->setFocus();
        QTest::keyClick(grids[g]->View(), Qt::Key_Delete);
        // The counts are kept from press to press. After the press in grid 1 they must be 1, 1 and
        // 0: the commands up to this grid have run once and the rest have not.
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ(spies[size_t(a)]->count(), a <= g ? 1 : 0)
                << "Delete in grid " << g << ", command " << a;
    }
}

// Triggers the commands one after another and compares the class of the dialog that appears with
// the expected name. Each dialog is rejected at once, so that nothing is stored and the next
// command finds the window free.
TEST_F(MainWindow, EachMenuCommandOpensItsWindow) {
    TfrmMain& w = Show();
    TdmActionManager& am = w.Actions();
    w.dbgIncomings->ShowCurrentRow();
    w.dbgOutcomings->ShowCurrentRow();
    w.UpdateActions();
    const std::pair<QAction*, const char*> cases[] = {
        // clang-format off
        {w.aArticles, "TfrmArticlesRef"},
        {w.aContractors, "TfrmContractorsRef"},
        {w.aMeasures, "TfrmMeasuresRef"},
        {w.aItems, "TfrmItemsRef"},
        {am.actEditCurrencies, "TfrmCurrenciesRef"},
        {am.actIncomingsReference, "TfrmIncomingsRef"},
        {am.actOutcomingReference, "TfrmOutcomingsRef"},
        {am.aUsers, "TfrmUsers"},
        {am.actAddAccount, "TfrmAccountEdit"},
        {am.actEditAccount, "TfrmAccountEdit"},
        {am.actEditSettings, "TfrmSettings"},
        {w.aAddIncoming, "TfrmIncomingEdit"},
        {w.aAddOutcoming, "TfrmOutcomingEdit"},
        {w.aTransfer, "TfrmTransferEdit"},
        {w.aCurrencyExchange, "TfrmCurrencyExchangeEdit"},
        {w.aAddDebtIncoming, "TfrmDebtIncomingEdit"},
        {w.aAddRetDebtIncoming, "TfrmRetDebtIncomingEdit"},
        {w.aAddDebtOutcoming, "TfrmDebtOutcomingEdit"},
        {w.aAddRetDebtOutcoming, "TfrmRetDebtOutcomingEdit"},
        // clang-format on
    };
    for (const auto& [action, expected] : cases) {
        ASSERT_TRUE(action) << expected;
        EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
        QString shown;
        // Registered before the trigger, because the command blocks while its dialog is open. If
        // no dialog comes up, the name stays empty and the comparison below fails with the name of
        // the command.
        auto watch = GuiTest::WhenShown<QDialog>([&shown](QDialog* dialog) {
            shown = QString::fromLatin1(dialog->metaObject()->className());
            dialog->reject();
        });
        action->trigger();
        EXPECT_EQ(shown, QString::fromLatin1(expected)) << action->objectName().toStdString();
        // A modal dialog left open would block the main window and confuse the commands that
        // follow, so its absence is checked after each one.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << expected;
    }
}

// Changes the layout in many ways, restarts, and compares. It covers column visibility, width and
// position, sorting, grouping, the group panel and the sizes of the panels; at the end it switches
// the grouping off again.
TEST_F(MainWindow, GridLayoutsPanelSizesAndGroupingSurviveARestart) {
    // These two are stored before the first window exists, so the window has to take them up while
    // starting; a later change would not show that they are read.
    vars().UserKey().writeDouble(QStringLiteral("WidthRatio"), 2.0);
    vars().UserKey().writeInt(QStringLiteral("AccountPanelHeight"), 240);
    TfrmMain& w = Show();
    EXPECT_EQ(w.plAccounts->height(), 240);
    // The widths are whole pixels, so the ratio can only be close to 2 and a small tolerance is
    // needed.
    EXPECT_NEAR(double(w.plIncomings->width()) / w.plOutcomings->width(), 2.0, 0.01);

    TDataGrid* incomes = w.dbgIncomings;
    QHeaderView* header = incomes->View()->header();
    // Logical column numbers come from the model and don't change when columns are moved. That is
    // why they can be used again after the restart, unlike the pointers to the grid and its
    // header.
    const int article = incomes->Model()->FieldIndex(QStringLiteral("ARTICLE"));
    const int contractor = incomes->Model()->FieldIndex(QStringLiteral("CONTRACTOR"));
    const int account = incomes->Model()->FieldIndex(QStringLiteral("ACCOUNT"));
    incomes->SetColumnVisible(QStringLiteral("ITEM"), true);
    header->resizeSection(article, 222);
    // moveSection works with visual positions, so the column's present place is asked for first.
    header->moveSection(header->visualIndex(contractor), 2);
    // A user's clicks on the caption: ascending, then descending, with the arrow shown.
    auto clickCaption = [&](int logical) {
        const QPoint at(header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2, 6);
        ASSERT_TRUE(header->viewport()->rect().contains(at));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };
    clickCaption(account);
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), account);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // The first click sorts upwards. Comparing the first and last row is enough to tell the
    // direction, and the names may be equal if the list has one account.
    EXPECT_LE(
        dm->tbIncomings().Value(0, QStringLiteral("ACCOUNT")).toString(),
        dm->tbIncomings().Value(dm->tbIncomings().RowCount() - 1, QStringLiteral("ACCOUNT")).toString());
    clickCaption(account);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    w.miOutcomingsGrouping->setChecked(true);
    ASSERT_TRUE(w.dbgOutcomings->GroupBy(QStringLiteral("ACCOUNT")));
    w.dbgAccounts->SetColumnVisible(QStringLiteral("NAME"), false);
    w.Splitter->setSizes({300, 700});
    // Setting the sizes by program does not emit splitterMoved, which reports a handle moved by
    // the user. It is emitted by hand so that the window takes the new ratio as a user's choice.
    w.Splitter->splitterMoved(300, 1);
    // Measured before the restart, as the window the panels belong to is destroyed by it.
    const double ratio = double(w.plIncomings->width()) / w.plOutcomings->width();

    TfrmMain& again = Restart();
    // The old grid and header are gone with the old window, so both pointers are fetched again
    // before anything is compared.
    incomes = again.dbgIncomings;
    header = incomes->View()->header();
    EXPECT_TRUE(incomes->IsColumnVisible(QStringLiteral("ITEM")));
    // One column that was hidden and not touched must still be hidden. Otherwise a layout that
    // simply showed more columns would pass the check before it.
    EXPECT_FALSE(incomes->IsColumnVisible(QStringLiteral("PRICE")));
    EXPECT_EQ(header->sectionSize(article), 222);
    EXPECT_EQ(header->visualIndex(contractor), 2);
    EXPECT_EQ(header->visualIndex(incomes->Model()->FieldIndex(QStringLiteral("ARTICLE_TYPE"))), 0);
    TQueryModel& list = dm->tbIncomings();
    EXPECT_EQ(vars()
                  .UserKey()
                  .subKey(QStringLiteral("TfrmMain/frmMain/dbgIncomings"))
                  .readString(QStringLiteral("SortField")),
              QStringLiteral("ACCOUNT"));
    // The sort was left descending by the second click, so the first name must now not come before
    // the last one. This shows that the data is ordered so, not merely that the setting is stored.
    EXPECT_GE(list.Value(0, QStringLiteral("ACCOUNT")).toString(),
              list.Value(list.RowCount() - 1, QStringLiteral("ACCOUNT")).toString());
    EXPECT_EQ(again.dbgOutcomings->GroupField(), QStringLiteral("ACCOUNT"));
    EXPECT_TRUE(again.dbgOutcomings->GroupPanelVisible());
    EXPECT_TRUE(again.miOutcomingsGrouping->isChecked());
    EXPECT_FALSE(again.dbgAccounts->IsColumnVisible(QStringLiteral("NAME")));
    EXPECT_NEAR(double(again.plIncomings->width()) / again.plOutcomings->width(), ratio, 0.01);

    // Switching the grouping off ungroups the grid.
    again.miOutcomingsGrouping->setChecked(false);
    EXPECT_TRUE(again.dbgOutcomings->GroupField().isEmpty());
    EXPECT_FALSE(again.dbgOutcomings->GroupPanelVisible());
}

// The incomes get ratio / (1 + ratio) of the width: with 900 pixels and a ratio of 2.0 that is two
// thirds, 600. A half goes to the even neighbour, so 500.5 becomes 500 and 501.5 becomes 502. A
// ratio of 0.0 counts as 1.0 and halves the width.
TEST(MainWindowLayout, IncomesWidthFollowsTheRatioRoundedHalfToEven) {
    EXPECT_EQ(TfrmMain::IncomingsWidth(1008, 1.0), 504);
    EXPECT_EQ(TfrmMain::IncomingsWidth(1001, 1.0), 500);  // 500.5
    EXPECT_EQ(TfrmMain::IncomingsWidth(1003, 1.0), 502);  // 501.5
    EXPECT_EQ(TfrmMain::IncomingsWidth(900, 2.0), 600);
    EXPECT_EQ(TfrmMain::IncomingsWidth(900, 0.0), 450);  // unreadable: 1.0
}

// Checks the steps by which a footer gives way in a narrowing column: the full text first, then
// the number without its currency, and last a shortened number that is openly marked as such.
TEST(MainWindowLayout, FooterSumsAreNeverShownWithDigitsCutAway) {
    const QFontMetrics metrics(QApplication::font());
    const QString sum = QStringLiteral("9,698,049.54 руб.");
    const QString number = QStringLiteral("9,698,049.54");
    // The widths are measured with the same font metrics that are passed to the function, so the
    // cases sit exactly on the limits whatever font the machine has. One pixel less than the full
    // text must already drop the currency.
    const struct {
        int width;
        QString shown;
    } cases[] = {
        {metrics.horizontalAdvance(sum), sum},
        {metrics.horizontalAdvance(sum) - 1, number},
        {metrics.horizontalAdvance(number), number},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TDataGrid::FitFooterText(sum, metrics, c.width), c.shown) << c.width;
    // Narrower: the number's first digits and an ellipsis, within the width.
    for (int width : {metrics.horizontalAdvance(number) - 1, metrics.horizontalAdvance(number) / 2}) {
        const QString shown = TDataGrid::FitFooterText(sum, metrics, width);
        ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        // With the ellipsis taken off, the rest must be the beginning of the number, such as 9,698
        // from 9,698,049.54. The size check after it demands at least one character besides the
        // ellipsis.
        EXPECT_TRUE(number.startsWith(shown.chopped(1))) << shown.toStdString();
        EXPECT_GT(shown.size(), 1);
        EXPECT_LE(metrics.horizontalAdvance(shown), width);
    }
}

// Writes five small report definitions and checks the index built from them, the main menu and the
// panels' menus. The texts are chosen so that a more generous reader, one ignoring case or blanks,
// would sort some of them into the wrong menu.
TEST(MainWindowReports, ReportEntriesFollowTheirGroupExactly) {
    TestSupport::Sandbox sandbox;
    QDir(sandbox.path(QString())).mkpath(QStringLiteral("app/reports"));
    // The definitions are stored in Windows-1251, so the Russian titles also test that the index
    // decodes them.
    auto write = [&](const char* name, const QString& text) {
        TestSupport::WriteAll(sandbox.path(QStringLiteral("app/reports/") + QString::fromLatin1(name)),
                              Windows1251::Encode(text).value());
    };
    write("a.rep", QStringLiteral("TITLE=Счета\r\nGROUP=ACCOUNTS\r\n"));
    write("b.rep", QStringLiteral("GROUP=accounts\r\nTITLE=Остатки\r\n"));
    write("c.rep", QStringLiteral("TITLE=Сводка\r\n"));
    // Blanks belong to the name or the value: "TITLE = " names no title, "INCOMINGS " no group.
    write("d.rep", QStringLiteral("TITLE = Пусто\r\nTITLE=Доходы\r\nGROUP=INCOMINGS\r\n"));
    write("e.rep", QStringLiteral("TITLE=Прочее\r\nGROUP=INCOMINGS \r\n"));
    // The program folder is redirected to the sandbox, so the five files are the reports found. It
    // needs settings of its own, because the path is given when they are constructed.
    TVariablesPaths paths = sandbox.variablesPaths();
    paths.appPath = sandbox.path(QStringLiteral("app/"));
    TVariables vars(paths);
    // The window is built but not shown, and no data module is opened for it: the index and the
    // menus are ready after construction.
    TfrmMain w(vars);
    EXPECT_EQ(QDir(vars.AppPath() + QStringLiteral("reports")).entryList({QStringLiteral("*.rep")}).size(), 5)
        << vars.AppPath().toStdString();
    QStringList titles;
    // Title and file name are joined in one text, so a title attached to the wrong file is noticed
    // too.
    for (const TDefinitionIndex::Entry& e : w.ReportIndex())
        titles << e.title + QLatin1Char('=') + e.fileName;
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Счета=a.rep"), QStringLiteral("Остатки=b.rep"),
                                   QStringLiteral("Сводка=c.rep"), QStringLiteral("Доходы=d.rep"),
                                   QStringLiteral("Прочее=e.rep")}));
    auto captions = [](QMenu* menu) {
        QStringList list;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                list << a->text();
        return list;
    };
    // replaceInStrings changes the list in place, cutting each text at the equals sign, so the
    // titles are left for the comparison. The main menu must offer all five reports, whatever
    // their group.
    EXPECT_EQ(captions(w.menuReports),
              titles.replaceInStrings(QRegularExpression(QStringLiteral("=.*")), QString()));
    // Two reports are missing here on purpose: b.rep has its group in small letters and e.rep has
    // a blank after it. Both are exact mismatches, so they appear in the main menu only.
    EXPECT_EQ(captions(w.btnAccReport->menu()), QStringList{QStringLiteral("Счета")});
    EXPECT_EQ(captions(w.btnInReport->menu()), QStringList{QStringLiteral("Доходы")});
    EXPECT_TRUE(captions(w.btnOutReport->menu()).isEmpty());
}

// Opens the settings dialog three times: changed and cancelled, confirmed without a change, and
// changed and confirmed. The first two must leave the settings as they were, the third must reach
// the disk.
TEST(MainWindowSettings, OkStoresOnlyChangesAndCancelStoresNothing) {
    TestSupport::Sandbox sandbox;
    // The list of currency sources comes from the machine's settings file, which is written before
    // the sandbox's settings are first asked for.
    TestSupport::WriteAll(sandbox.path(QStringLiteral("machine.ini")),
                          "[General]\nCurrenciesSourcesCount=2\nCurrenciesSources_Title0=ЦБ РФ\n"
                          "CurrenciesSources_Title1=ЕЦБ\n");
    TVariables& vars = sandbox.variables();
    // Gives the setting a known value, so that the 4 entered later is certain to be a change.
    vars.SetMaxRecentDBFiles(10);
    // The bytes of the user's settings file are kept as a whole, so the comparison below notices
    // any write, even of a value equal to the old one.
    const QByteArray before = TestSupport::ReadAll(sandbox.path(QStringLiteral("user.ini")));
    {
        TfrmSettings dialog(vars);
        EXPECT_EQ(dialog.editLoadCurrenciesFrom()->count(), 2);
        EXPECT_EQ(dialog.editLoadCurrenciesFrom()->currentIndex(), 0);
        dialog.editMaxRecentDBFiles()->setValue(4);
        dialog.editLoadCurrenciesFrom()->setCurrentIndex(1);
        dialog.reject();
    }
    // The cancelled dialog held 4 and the second source; neither has reached the settings.
    EXPECT_EQ(vars.MaxRecentDBFiles(), 10);
    EXPECT_EQ(vars.CurrenciesSource(), 0);
    {
        TfrmSettings dialog(vars);
        dialog.accept();
    }
    EXPECT_EQ(TestSupport::ReadAll(sandbox.path(QStringLiteral("user.ini"))), before);
    {
        TfrmSettings dialog(vars);
        dialog.editMaxRecentDBFiles()->setValue(4);
        dialog.editLoadCurrenciesFrom()->setCurrentIndex(1);
        dialog.accept();
    }
    // A second settings object over the same paths has to get its values from the files, so these
    // checks show that the change was written and not just held in memory.
    TVariables reread(sandbox.variablesPaths());
    reread.DiscardRecentList();
    EXPECT_EQ(reread.MaxRecentDBFiles(), 4);
    EXPECT_EQ(reread.CurrenciesSource(), 1);
}

// An empty combo box has the current index -1, and confirming the dialog passes that on. Readers
// of the setting must therefore expect -1 as well as a valid position.
TEST(MainWindowSettings, WithoutSourcesTheListIsEmptyAndOkStoresMinusOne) {
    TestSupport::Sandbox sandbox;
    TVariables& vars = sandbox.variables();
    TfrmSettings dialog(vars);
    EXPECT_EQ(dialog.editLoadCurrenciesFrom()->count(), 0);
    dialog.accept();
    EXPECT_EQ(vars.CurrenciesSource(), -1);
}

// Pictures of the window for a person to look at: only with VELUNOR_SHOTS naming a folder.
// Rows with a comment are taller than the others. A click on a row must not make the grid
// read every row between the first one shown and the row that was current (to find where
// they are): across a long list that took seconds. Only the rows in sight are read.
TEST(MainWindowLongList, AClickReadsOnlyTheRowsInSightWhereverTheCurrentRowWas) {
    // The generated household replaces the fixture's small one, because the cost being measured
    // shows only when the current row is far from the place clicked.
    GuiTest::GeneratedHousehold household(5000);
    TVariables& vars = household.vars();
    {
        // The window lives in an inner block, so it is destroyed before the household it reads
        // from.
        TfrmMain w(vars);
        frmMain = &w;
        w.resize(1100, 800);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.cbPeriod->setCurrentIndex(TPeriodRules::kAllTime);
        QCoreApplication::processEvents();
        TDataGrid* grid = w.dbgOutcomings;
        QTreeView* view = grid->View();
        // Rows with a comment under them are taller, so positions can't be found by multiplying a
        // row height. Without a preview field the case this test is about would not arise.
        ASSERT_FALSE(grid->PreviewField().isEmpty());
        ASSERT_GT(grid->Model()->RowCount(), 3000);
        // The model reads its rows in blocks, called windows, and WindowsRead counts the blocks
        // read. This number is used below as the distance within which the clicked row must lie
        // from the end.
        const int rowsPerWindow = 128;
        const int column = view->header()->logicalIndexAt(10);
        // Returns how many blocks one click causes to be read. The view is painted first, so that
        // rows needed just to show the present position aren't charged to the click, and painted
        // again after it, so that reads put off until painting are.
        auto clickRowAt = [&](int y) {
            view->viewport()->repaint();
            const quint64 before = grid->Model()->WindowsRead();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              QPoint(view->columnViewportPosition(column) + 10, y));
            view->viewport()->repaint();
            return grid->Model()->WindowsRead() - before;
        };

        // The list opens at its last row: a click on a row far down the list.
        const int last = grid->Model()->RowCount() - 1;
        ASSERT_EQ(grid->GridModel()->SourceRowOf(view->currentIndex()), last);
        EXPECT_LE(clickRowAt(5), 1u);
        EXPECT_GT(grid->GridModel()->SourceRowOf(view->currentIndex()), last - rowsPerWindow);

        // Dragged to the top with the scroll bar, far from the current row: a click there.
        view->verticalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
        EXPECT_LE(clickRowAt(5), 1u);
        EXPECT_EQ(grid->GridModel()->SourceRowOf(view->currentIndex()), 0);

        // The keys still go to the far rows, brought into sight.
        auto inSight = [&] {
            const QRect rect = view->visualRect(view->currentIndex());
            return !rect.isEmpty() && rect.top() >= 0 &&
                   rect.bottom() < view->viewport()->height() + rect.height();
        };
        // clang-format off
        const struct { Qt::Key key; Qt::KeyboardModifiers modifiers; int row; } keys[] = {
            {Qt::Key_End, Qt::ControlModifier, last}, {Qt::Key_Home, Qt::ControlModifier, 0},
            {Qt::Key_End, Qt::ControlModifier, last}, {Qt::Key_Up, {}, last - 1},
        };
        // clang-format on
        for (const auto& k : keys) {
            // The keys build on each other: the last one, Up, starts from the last row reached by
            // the key before it and so must arrive at last - 1.
            QTest::keyClick(view, k.key, k.modifiers);
            QCoreApplication::processEvents();
            EXPECT_EQ(grid->GridModel()->SourceRowOf(view->currentIndex()), k.row);
            EXPECT_TRUE(inSight());
            EXPECT_TRUE(view->selectionModel()->isRowSelected(view->currentIndex().row(), QModelIndex()))
                << "the row reached is the one selected";
            // Exactly one selected row means that the former one was released; a jump that
            // extended the selection would leave more.
            EXPECT_EQ(view->selectionModel()->selectedRows().size(), 1);
        }
    }
}

// Saves pictures of the window, its menus and the settings dialog for viewing, and compares
// nothing. It runs when the environment variable names a folder; otherwise it is reported as
// skipped before the large household is generated.
TEST(MainWindowShots, GeneratedDatabaseGroupedAndUngrouped) {
    const QString folder = qEnvironmentVariable("VELUNOR_SHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "VELUNOR_SHOTS not set";
    GuiTest::GeneratedHousehold household(20000);
    TVariables& vars = household.vars();
    // Fixes the year that the period kind below selects, so the pictures don't depend on the day
    // they are taken.
    vars.Session().SetWorkDate(QDate(2025, 11, 14));
    {
        TfrmMain w(vars);
        frmMain = &w;
        w.resize(1280, 860);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.cbPeriod->setCurrentIndex(TPeriodRules::kYear);
        // The waits let layout and painting finish before the window is grabbed.
        QTest::qWait(200);
        w.grab().save(folder + QStringLiteral("/main-ungrouped.png"));
        w.dbgIncomings->GroupBy(QStringLiteral("ARTICLE"));
        w.dbgOutcomings->GroupBy(QStringLiteral("ACCOUNT"));
        w.dbgAccounts->GroupBy(QStringLiteral("CURRENCY"));
        w.cbMainCurrency->setCurrentIndex(w.cbMainCurrency->findData(QStringLiteral("USD")));
        QTest::qWait(200);
        w.grab().save(folder + QStringLiteral("/main-grouped.png"));
        // The accounts panel is too low to show its groups, so the grid is enlarged directly for
        // its own picture, without regard to the layout around it.
        w.dbgAccounts->resize(1280, 420);
        w.dbgAccounts->View()->scrollToTop();
        QTest::qWait(100);
        w.dbgAccounts->grab().save(folder + QStringLiteral("/accounts-grouped.png"));
        // popup() returns at once, unlike exec(), so the open menu can be grabbed and then hidden
        // from the same code.
        w.pmIncomings->popup(w.dbgIncomings->mapToGlobal(QPoint(80, 120)));
        QTest::qWait(200);
        w.pmIncomings->grab().save(folder + QStringLiteral("/popup-incomings.png"));
        w.pmIncomings->hide();
        w.menuService->popup(w.mapToGlobal(QPoint(10, 25)));
        QTest::qWait(200);
        w.menuService->grab().save(folder + QStringLiteral("/menu-service.png"));
        w.menuService->hide();
        TfrmSettings settings(vars, &w);
        settings.show();
        QTest::qWait(100);
        settings.grab().save(folder + QStringLiteral("/settings.png"));
    }
}

}  // namespace

// Opens the same database twice, first writable and then with the write permission removed. The
// second time the data must still be shown, the caption must say that it is read-only, and the
// file must be unchanged afterwards.
TEST_F(MainWindow, AReadOnlyFileShowsItsDataAndSaysSoInTheCaption) {
    EXPECT_FALSE(Show().windowTitle().contains(QStringLiteral("только чтение")));
    // Window and module are closed before the permissions change, so nothing of the first run
    // still holds the file open or writes to it after its bytes are taken.
    window.reset();
    dmDataManager = nullptr;
    dm.reset();
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = TestSupport::ReadAll(file);
    {
        OpenData();
        EXPECT_TRUE(dm->IsReadOnly());
        TfrmMain& w = Show();
        EXPECT_TRUE(w.windowTitle().contains(QStringLiteral("только чтение")))
            << w.windowTitle().toStdString();
        EXPECT_GT(w.dbgIncomings->Model()->RowCount(), 0);
        EXPECT_GT(w.dbgAccounts->Model()->RowCount(), 0);
        // Closed within the test instead of in TearDown, because closing could write too, and the
        // file is compared only after it.
        window.reset();
        dmDataManager = nullptr;
        dm.reset();
    }
    EXPECT_EQ(TestSupport::ReadAll(file), before);
    // SQLite keeps these two files beside a database used in write-ahead mode. Their absence shows
    // that reading did not have to create anything in the folder.
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-wal")));
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-shm")));
    // The write permission is given back before the sandbox is cleaned up, since some systems
    // refuse to delete a read-only file.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
}

// Compares the menu of each panel's graph button with the entries of the graph index that carry
// the panel's group, in the same order and with nothing added.
TEST_F(MainWindow, PanelGraphButtonsListTheirGroupsGraphs) {
    TfrmMain& w = Show();
    struct Case {
        const char* button;
        const char* group;
    };
    // clang-format off
    const Case cases[] = {{"btnAccGraph", "ACCOUNTS"}, {"btnInGraph", "INCOMINGS"}, {"btnOutGraph", "OUTCOMINGS"}};
    // clang-format on
    for (const Case& c : cases) {
        // The buttons are found by their object names, so renaming one in the window breaks this
        // test and not the compilation.
        auto* button = w.findChild<QToolButton*>(QString::fromLatin1(c.button));
        ASSERT_TRUE(button) << c.button;
        EXPECT_TRUE(button->isEnabled()) << c.button;  // shown, or in the bar's overflow when narrow
        QStringList expected;
        for (const TDefinitionIndex::Entry& entry : w.GraphIndex())
            if (entry.group == QLatin1String(c.group))
                expected.append(entry.title);
        // Two empty lists would be equal, so a group without graphs must not count as a success.
        ASSERT_FALSE(expected.isEmpty()) << c.group;
        ASSERT_TRUE(button->menu()) << c.button;
        QStringList listed;
        for (QAction* action : button->menu()->actions())
            listed.append(action->text());
        EXPECT_EQ(listed, expected) << c.button;
    }
}
