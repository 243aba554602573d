// How a data grid looks when it first opens: columns fit its width, cut captions end with an
// ellipsis and show whole as tooltips, a preview line takes room only where there is one.
#include "core/app/TRegistryKey.h"
#include "core/data/TQueryModel.h"
#include "core/db/DbConnection.h"
#include "gui/support/TDataGrid.h"
#include "gui/support/TGridHeader.h"

#include <QApplication>
#include <QHelpEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh encrypted-by-password database file with three rows, a model over it and
// a grid that is not yet shown. Members are destroyed in reverse order, so the grid goes before
// the model, the model before the connection, and the temporary folder is removed last.
class GridLook : public ::testing::Test {
protected:
    GridLook() {
        m_db.open(m_dir.filePath(QStringLiteral("look.vdb")), QStringLiteral("pw"),
                  DbConnection::OpenMode::Create);
        // The three rows cover the cases of the preview field: an empty string in row 1, a text in
        // row 2 and NULL in row 3. The long caption set below for CVALUE is there to be cut.
        m_db.execute(QStringLiteral(
            "CREATE TABLE OPS (ID INTEGER PRIMARY KEY, CDATE DATETIME, ARTICLE TEXT, ACCOUNT TEXT, CVALUE "
            "MONEY, "
            "CONTRACTOR TEXT, COMMENTS TEXT);"
            "INSERT INTO OPS VALUES (1, '2026-12-01 00:00:00', 'Продукты', 'Кошелек', 12345000, 'Гастроном', "
            "'');"
            "INSERT INTO OPS VALUES (2, '2026-12-02 00:00:00', 'Транспорт', 'Карта', 4500000, 'Вокзал', "
            "'Билеты на поезд');"
            "INSERT INTO OPS VALUES (3, '2026-12-03 00:00:00', 'Связь', 'Карта', 300000, NULL, NULL);"));
        m_model.SetTable(QStringLiteral("OPS"));
        m_model.SetCaption(QStringLiteral("CONTRACTOR"), QStringLiteral("Контрагент"));
        m_model.SetCaption(QStringLiteral("CVALUE"), QStringLiteral("Сумма операции в валюте счета"));
        m_model.Open();
    }

    // The grid as the main window declares it, shown at the given width.
    void Show(int width, const TRegistryKey* stored = nullptr) {
        m_grid.resize(width, 300);
        m_grid.SetModel(&m_model);
        m_grid.SetColumns(kColumns);
        m_grid.SetPreviewField(QStringLiteral("COMMENTS"));
        if (stored)
            m_grid.RestoreLayout(*stored);
        m_grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_grid));
    }

    // Header sections are addressed by the field's index in the model, so the declared order of
    // the columns, which differs from the table's, does not matter here.
    int Width(const char* field) const {
        return m_grid.Header()->sectionSize(m_model.FieldIndex(QString::fromLatin1(field)));
    }
    int ShownWidth() const {
        int sum = 0;
        for (int c = 0; c < m_grid.Header()->count(); ++c)
            sum += m_grid.Header()->isSectionHidden(c) ? 0 : m_grid.Header()->sectionSize(c);
        return sum;
    }
    // A scroll bar with a maximum of 0 has nowhere to go, so a value above 0 means the columns are
    // wider than the viewport.
    bool ScrollsSideways() const { return m_grid.View()->horizontalScrollBar()->maximum() > 0; }

    // The shown columns declare 112 + 150 + 110 + 100 + 120 = 592 pixels, and their last numbers,
    // the minimums, add up to 84 + 90 + 70 + 84 + 70 = 398. The tests choose grid widths around
    // these two sums. COMMENTS has no width of its own because it feeds the preview line.
    const QList<TGridColumn> kColumns = {
        {QStringLiteral("CDATE"), QString(), 112, true, false, false, 84},
        {QStringLiteral("COMMENTS"), QString(), 0, false, false, true, 100},
        {QStringLiteral("ARTICLE"), QString(), 150, true, false, true, 90},
        {QStringLiteral("ACCOUNT"), QString(), 110, true, false, false, 70},
        {QStringLiteral("CVALUE"), QString(), 100, true, false, false, 84},
        {QStringLiteral("CONTRACTOR"), QString(), 120, true, false, false, 70},
    };
    QTemporaryDir m_dir;
    DbConnection m_db;
    TQueryModel m_model{m_db};
    TDataGrid m_grid;
};

}  // namespace

// 460 lies between the minimums (398) and the declared sum (592), so the columns must shrink but
// still can fit, with 62 pixels left for whatever else the grid draws.
TEST_F(GridLook, DeclaredColumnsFitANarrowGridDownToTheirMinimums) {
    Show(460);  // 592 pixels declared
    QApplication::processEvents();
    EXPECT_FALSE(ScrollsSideways());
    EXPECT_LE(ShownWidth(), m_grid.View()->viewport()->width());
    EXPECT_GE(Width("CDATE"), 84);
    EXPECT_GE(Width("CONTRACTOR"), 70);
    EXPECT_LT(Width("ARTICLE"), 150);
}

TEST_F(GridLook, TheTextColumnTakesTheRoomOfAWideGridAndFollowsItsWidth) {
    Show(900);
    QApplication::processEvents();
    EXPECT_EQ(Width("CDATE"), 112);
    EXPECT_EQ(Width("ACCOUNT"), 110);
    const int wide = Width("ARTICLE");
    // 900 - 592 leaves 308 pixels over. Asking for only 200 of them allows for frames and scroll
    // bars without fixing their size.
    EXPECT_GT(wide, 150 + 200);
    m_grid.resize(700, 300);
    QApplication::processEvents();
    // The grid lost 200 pixels and the other columns stay at their declared widths, so the text
    // column alone must give up exactly that much.
    EXPECT_EQ(Width("ARTICLE"), wide - 200);
    EXPECT_FALSE(ScrollsSideways());
}

TEST_F(GridLook, AStoredLayoutKeepsTheUsersWidths) {
    const TRegistryKey key(m_dir.filePath(QStringLiteral("settings.ini")), QStringLiteral("Grid"));
    TRegistryKey writable = key;
    // The layout is written through a copy and read through the const key; both name the same file
    // and group. The widths add up to 130 + 260 + 140 + 120 + 150 = 800, more than either grid
    // width used here, so keeping them has to bring up the scroll bar.
    writable.writeString(
        QStringLiteral("Columns"),
        QStringLiteral("CDATE:130:1;ARTICLE:260:1;ACCOUNT:140:1;CVALUE:120:1;CONTRACTOR:150:1"));
    Show(460, &key);
    QApplication::processEvents();
    EXPECT_EQ(Width("CDATE"), 130);
    EXPECT_EQ(Width("ARTICLE"), 260);
    m_grid.resize(520, 300);
    QApplication::processEvents();
    EXPECT_EQ(Width("ARTICLE"), 260);
    EXPECT_TRUE(ScrollsSideways());
}

TEST_F(GridLook, AColumnTheUserSizesStaysAsSized) {
    Show(700);
    QApplication::processEvents();
    TGridHeader* header = m_grid.Header();
    const int account = m_model.FieldIndex(QStringLiteral("ACCOUNT"));
    // Drag the right edge of the account column 40 pixels to the right.
    const int edge = header->sectionViewportPosition(account) + header->sectionSize(account) - 1;
    const int y = header->height() / 2;
    const int before = header->sectionSize(account);
    QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(edge, y));
    // The move is built by hand so that it reports the left button as held, which a drag needs.
    QMouseEvent move(QEvent::MouseMove, QPointF(edge + 40, y),
                     header->viewport()->mapToGlobal(QPointF(edge + 40, y)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &move);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(edge + 40, y));
    // If the drag did not work, the checks below would say nothing about a user's width, so the
    // test stops here.
    ASSERT_EQ(header->sectionSize(account), before + 40);
    const int article = Width("ARTICLE");
    m_grid.resize(900, 300);
    QApplication::processEvents();
    EXPECT_EQ(header->sectionSize(account), before + 40);
    // After a drag the text column no longer takes up new room either: 200 more pixels leave it as
    // it was.
    EXPECT_EQ(Width("ARTICLE"), article);
}

TEST_F(GridLook, ACutCaptionShowsWholeAsATooltip) {
    Show(460);
    QApplication::processEvents();
    TGridHeader* header = m_grid.Header();
    EXPECT_EQ(header->textElideMode(), Qt::ElideRight);
    const int value = m_model.FieldIndex(QStringLiteral("CVALUE"));
    const int date = m_model.FieldIndex(QStringLiteral("CDATE"));
    // The tooltip check makes sense only for a cut caption, so this one is asserted first.
    ASSERT_TRUE(header->CaptionCut(value));
    EXPECT_FALSE(header->CaptionCut(date));
    const QPoint at(header->sectionViewportPosition(value) + 10, header->height() / 2);
    QHelpEvent help(QEvent::ToolTip, at, header->viewport()->mapToGlobal(at));
    QApplication::sendEvent(header->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Сумма операции в валюте счета"));
    // The tooltip belongs to the whole application and would otherwise outlive this test.
    QToolTip::hideText();
}

TEST_F(GridLook, OnlyARowWithACommentHasRoomForItsPreviewLine) {
    Show(700);
    QApplication::processEvents();
    // visualRect needs indexes of the view's own model, so they are made from that one and not
    // from m_model.
    QAbstractItemModel* rows = m_grid.View()->model();
    const int article = m_model.FieldIndex(QStringLiteral("ARTICLE"));
    const int plain = m_grid.View()->visualRect(rows->index(0, article)).height();
    const int commented = m_grid.View()->visualRect(rows->index(1, article)).height();
    const int none = m_grid.View()->visualRect(rows->index(2, article)).height();
    // An empty string and NULL both count as no comment and must give the same row height.
    EXPECT_EQ(plain, none);
    // Half a line of text is enough to prove the extra room without depending on exact padding.
    EXPECT_GT(commented, plain + m_grid.fontMetrics().height() / 2);
}
