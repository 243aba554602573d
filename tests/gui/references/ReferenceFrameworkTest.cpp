/*
 * Drives reference book windows over a small contractors table with simulated keys, clicks and
 * actions, then checks the grid, the message boxes and the stored rows. A test usually opens a
 * book with Open(), which shows it without a modal loop, and reads it back through List(),
 * Titles() and CurrentKey(). Where a command opens a dialog, a Drive() callback is registered
 * first, because the call that opens the dialog returns only after it has closed. Message boxes
 * and reported errors are collected by the fixture, so an answer has to be queued before the
 * command that asks for it.
 */
#include "FrameworkSamples.h"
#include "core/support/PlaceTags.h"
#include "gui/operations/TfrmIncomingsRef.h"
#include "gui/references/TfrmContractorsRef.h"
#include "gui/references/TfrmCurrenciesRef.h"
#include "gui/support/TActionRules.h"
#include "gui/support/TDataGrid.h"
#include "gui/support/TFileDialog.h"
#include "gui/support/TGridHeader.h"
#include "gui/support/TGroupingModel.h"
#include "gui/support/TfrmColumnChooser.h"
#include "gui/templates/ShowReference.h"

#include <QAbstractItemModelTester>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QWidgetAction>

#include <algorithm>
#include <tuple>

namespace {

// The titles are inserted in alphabetical order, so insertion order and title order agree and row
// n of a fresh list is expected to hold ids[n]. The tests lean on this when they turn a key into a
// row number with ids.indexOf().
class ReferenceFramework : public FrameworkFixture {
protected:
    ReferenceFramework() {
        // The row counts expected further down (4, 3 after a delete, 6 after two inserts) follow
        // from these four titles, so adding or removing one means changing them too.
        for (const char* title : {"Аптека", "Булочная", "Вокзал", "Гастроном"})
            ids << contractor(QString::fromUtf8(title));
    }

    // A book shown as the program shows it, without waiting in a modal loop.
    std::unique_ptr<TtplBasicReference> Open(const TReferenceClass& bookClass, qint64 recordId,
                                             bool selectMode = false) {
        TReferenceArgs args;
        args.recordId = recordId;
        args.selectMode = selectMode;
        // The book class is called like a function and returns a raw pointer; the unique_ptr takes
        // ownership, so the window is destroyed when the test drops it.
        std::unique_ptr<TtplBasicReference> book(bookClass(args));
        book->show();
        // Simulated keys reach shortcuts only in the active window, so activation is requested and
        // waited for. The check is an EXPECT because ASSERT cannot be used in a function that
        // returns a value.
        book->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(book.get()));
        // Brings the enabled state of the actions up to date at once; otherwise it would follow
        // only when the program is idle, and a test could read stale states.
        book->Rules().Update();
        return book;
    }

    // Reads the model behind the view, so the result is what filtering has left and in the order
    // shown. Only top-level rows are walked: in a grouped grid these would be the group captions.
    static QStringList Titles(TtplBasicList& book) {
        QStringList titles;
        QAbstractItemModel* model = book.grdDocsList()->View()->model();
        // The field index of the query serves directly as the column number of the model.
        const int column = book.qDocsList().FieldIndex(QStringLiteral("TITLE"));
        for (int r = 0; r < model->rowCount(); ++r)
            titles << model->index(r, column).data().toString();
        return titles;
    }

    QList<qint64> ids;
};

// The cast is unchecked, so it may be used only for books that really derive from TtplBasicList.
// The reference is valid only as long as the unique_ptr keeps the book.
TtplBasicList& List(const std::unique_ptr<TtplBasicReference>& book) {
    return *static_cast<TtplBasicList*>(book.get());
}

}  // namespace

TEST_F(ReferenceFramework, OpensOnTheGivenRowOrTheFirstOne) {
    // An existing key is found as such, while 0 and a key that no row has both fall back to the
    // first row: {987654, ids[0]} expects key ids[0] at row 0.
    struct Case {
        qint64 recordId;
        qint64 current;
    } cases[] = {{ids[2], ids[2]}, {0, ids[0]}, {987654, ids[0]}};
    for (const Case& c : cases) {
        auto book = Open(ReferenceClass<TfrmSampleContractorsRef>(), c.recordId);
        EXPECT_EQ(book->CurrentKey(), c.current);
        EXPECT_EQ(List(book).grdDocsList()->View()->currentIndex().row(), ids.indexOf(c.current));
        EXPECT_EQ(book->windowTitle(), QStringLiteral("Контрагенты - просмотр"));
        EXPECT_FALSE(book->ButtonStrip()->isVisible());  // the strip belongs to selection mode
        // The tester exercises the model as soon as it is constructed, and in Fatal mode an
        // inconsistency ends the program instead of merely failing the test.
        QAbstractItemModelTester tester(List(book).grdDocsList()->View()->model(),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
}

TEST_F(ReferenceFramework, CommandsAreEnabledByTheirRules) {
    auto book = Open(ReferenceClass<TfrmSampleContractorsRef>(), 0);
    for (QAction* a : {book->aInsert, book->aEdit, book->aDelete, book->aInsertCopy, book->aRefresh})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_FALSE(book->aOk->isEnabled());  // not picking
    EXPECT_EQ(book->aInsert->text(), QStringLiteral("Создать"));
    EXPECT_EQ(book->aInsert->shortcut(), QKeySequence(Qt::Key_Insert));
    EXPECT_EQ(book->aDelete->shortcut(), QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(book->aRefresh->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(book->aSaveAs->text(), QStringLiteral("Сохранить как..."));

    // An empty grid offers nothing to edit or delete.
    exec(QStringLiteral("DELETE FROM CONTRACTORS"));
    // The rows were deleted by SQL behind the book's back, so it has to re-read them before the
    // rules can see an empty list; the order Refresh, then Update matters.
    book->Refresh();
    book->Rules().Update();
    EXPECT_FALSE(book->aEdit->isEnabled());
    EXPECT_FALSE(book->aDelete->isEnabled());
    EXPECT_TRUE(book->aInsert->isEnabled());
}

TEST_F(ReferenceFramework, ANewRowAppearsAndTheCurrentRowStays) {
    auto book = Open(ReferenceClass<TfrmSampleContractorsRef>(), ids[1]);
    auto shown = Drive<TfrmSampleContractorEdit>([](TfrmSampleContractorEdit* d) {
        // QTest::keyClicks turns each character into Latin-1, so the typed title is in Latin
        // letters; Cyrillic ones would not arrive.
        QTest::keyClicks(d->editTitle, QStringLiteral("Zavod"));
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    });
    book->aInsert->trigger();
    ASSERT_TRUE(*shown);
    // The new row must not become current: the book stays on the row it was opened on.
    EXPECT_EQ(book->CurrentKey(), ids[1]);
    EXPECT_TRUE(Titles(List(book)).contains(QStringLiteral("Zavod")));
    EXPECT_EQ(List(book).grdDocsList()->View()->currentIndex().data().toString(), QStringLiteral("Булочная"));

    // Another copy of the program adds a row: F5 shows it and stays on the row.
    contractor(QStringLiteral("Аэропорт"));
    // The edit dialog took the activation away. F5 works as a shortcut of the book, so its window
    // must be active again before the key is sent.
    book->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(book.get()));
    QTest::keyClick(List(book).grdDocsList()->View(), Qt::Key_F5);
    // Four rows from the constructor, "Zavod" from the dialog and "Аэропорт" from SQL make 6.
    EXPECT_EQ(Titles(List(book)).size(), 6);
    EXPECT_EQ(book->CurrentKey(), ids[1]);
}

TEST_F(ReferenceFramework, DeletingAsksFirstAndIsRefusedWhileTheRowIsUsed) {
    const qint64 cash = account(QStringLiteral("Наличные"));
    // This row refers to ids[0], which makes that contractor a used one; ids[1] stays free of
    // references and can be deleted.
    exec(QStringLiteral("INSERT INTO OUTCOMINGS_REFERENCE (ACCOUNT_ID, CONTRACTOR_ID) VALUES (:A, :C)"),
         {{QStringLiteral("A"), cash}, {QStringLiteral("C"), ids[0]}});
    // An empty list of answers means that no question is expected: the refusal comes as a warning
    // with its own caption. A queued answer means the confirmation question, so the expected
    // caption and icon below are derived from this field.
    struct Case {
        const char* name;
        qint64 row;
        QList<QMessageBox::StandardButton> answers;
        QString box;
        bool deleted;
    } cases[] = {
        {"used by a template",
         ids[0],
         {},
         QStringLiteral("Есть ссылки на удаляемую запись. Удалить запись невозможно."),
         false},
        {"answered No", ids[1], {QMessageBox::No}, QStringLiteral("Удалить выбранную запись?"), false},
        {"answered Yes", ids[1], {QMessageBox::Yes}, QStringLiteral("Удалить выбранную запись?"), true},
    };
    // The cases share one database, so their order counts. "answered No" must leave ids[1] in
    // place for the last case, which alone deletes it and takes the list from 4 titles to 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        for (auto answer : c.answers)
            boxes.QueueAnswer(answer);
        auto book = Open(ReferenceClass<TfrmSampleContractorsRef>(), c.row);
        QTest::keyClick(List(book).grdDocsList()->View(), Qt::Key_Delete);
        // Exactly one box: for a used row the refusal replaces the question and does not follow
        // it.
        ASSERT_EQ(boxes.Boxes().size(), 1);
        EXPECT_EQ(boxes.Boxes()[0].text, c.box);
        EXPECT_EQ(boxes.Boxes()[0].caption, c.answers.isEmpty() ? QStringLiteral("Удаление записи")
                                                                : QStringLiteral("Требуется подтверждение"));
        EXPECT_EQ(boxes.Boxes()[0].icon, c.answers.isEmpty() ? QMessageBox::Warning : QMessageBox::Question);
        EXPECT_EQ(count(QStringLiteral("CONTRACTORS"), QStringLiteral("ID = %1").arg(c.row)),
                  c.deleted ? 0 : 1);
        EXPECT_EQ(Titles(List(book)).size(), c.deleted ? 3 : 4);
    }
}

TEST_F(ReferenceFramework, ADeleteTheDatabaseRefusesIsReportedWithItsPlace) {
    const qint64 cash = account(QStringLiteral("Наличные"));
    exec(QStringLiteral("INSERT INTO OUTCOMINGS_REFERENCE (ACCOUNT_ID, CONTRACTOR_ID) VALUES (:A, :C)"),
         {{QStringLiteral("A"), cash}, {QStringLiteral("C"), ids[0]}});
    // ids[0] is in use, yet this book is expected to get as far as the DELETE itself. The queued
    // Yes answers the confirmation, and the failure then comes from the database.
    boxes.QueueAnswer(QMessageBox::Yes);
    auto book = Open(ReferenceClass<TfrmUncheckedContractorsRef>(), ids[0]);
    book->aDelete->trigger();
    // Lets pending events run before the errors are counted, so that a report delivered through
    // the event loop is included.
    QCoreApplication::processEvents();
    ASSERT_EQ(errors.Texts().size(), 1);
    EXPECT_TRUE(errors.Texts()[0].contains(QStringLiteral("\r\nОшибка при удалении записи!\r\n") +
                                           PlaceTags::kReferenceDelete));
    // A failed delete leaves all four rows stored and the same row current.
    EXPECT_EQ(count(QStringLiteral("CONTRACTORS")), 4);
    EXPECT_EQ(book->CurrentKey(), ids[0]);
    errors.Clear();
}

TEST_F(ReferenceFramework, SelectionModeHandsBackThePickedRow) {
    // Each case starts on ids[1]. Moving down 2 rows leads to ids[3] and 1 row to ids[2]; with
    // Cancel the 2 moves are discarded and the key remains ids[1].
    struct Case {
        const char* name;
        int moveBy;        // rows to move down before closing
        bool ok;           // close with OK (else Cancel)
        bool doubleClick;  // pick by double click
        bool expected;
        qint64 picked;
    } cases[] = {
        {"another row, OK", 2, true, false, true, ids[3]},
        {"another row, double click", 1, true, true, true, ids[2]},
        {"another row, Cancel", 2, false, false, false, ids[1]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as true, the value the test does not want, so that the check after the dialog
        // fails if the callback never set it.
        bool okAtStart = true;
        // The callback runs inside the ShowReference call below, while the locals it captures by
        // reference are still alive.
        auto shown = Drive<TfrmSampleContractorsRef>([&](TfrmSampleContractorsRef* book) {
            EXPECT_TRUE(book->ButtonStrip()->isVisible());
            book->Rules().Update();
            okAtStart = book->aOk->isEnabled();
            QTreeView* view = book->grdDocsList()->View();
            for (int i = 0; i < c.moveBy; ++i)
                QTest::keyClick(view, Qt::Key_Down);
            RunUntilIdle();  // the rules follow the new row once the program is idle
            EXPECT_TRUE(book->aOk->isEnabled());
            if (!c.ok) {
                QTest::mouseClick(book->CancelButton(), Qt::LeftButton);
            } else if (c.doubleClick) {
                const QPoint at = view->visualRect(view->currentIndex()).center();
                // A plain click precedes the double click, as it would with a real mouse. Both go
                // to the viewport, since that is the widget where an item view gets its mouse
                // events and visualRect() uses its coordinates.
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
                QMouseEvent twice(QEvent::MouseButtonDblClick, at, view->viewport()->mapToGlobal(at),
                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(view->viewport(), &twice);
            } else {
                QTest::mouseClick(book->OkButton(), Qt::LeftButton);
            }
        });
        // The key goes in as the starting row and comes out as the picked one. The return value
        // tells whether anything was picked, so a cancelled call gives false and leaves the key
        // alone.
        qint64 id = ids[1];
        EXPECT_EQ(ShowReference<TfrmSampleContractorsRef>(id, QString(), true), c.expected);
        ASSERT_TRUE(*shown);
        EXPECT_FALSE(okAtStart);  // the row the picker started from is picked by Cancel
        EXPECT_EQ(id, c.picked);
    }
}

// "Вид" stands on the bar where the book puts it (at the end unless placed), also in books
// that lay out their own bar after the framework did, and drops its menu down.
TEST_F(ReferenceFramework, TheViewButtonStandsOnEveryBarAndOpensItsMenu) {
    const QStringList all{QStringLiteral("Фильтрация"), QStringLiteral("Группировка"),
                          QStringLiteral("Настроить колонки")};
    // For a book without grouping: the same menu minus its middle entry.
    const QStringList ungrouped{all[0], all[2]};
    // The book, the command that follows "Вид" on its bar (none: it ends the bar), its menu.
    const std::tuple<TReferenceClass, QString, QStringList> books[] = {
        // clang-format off
        {ReferenceClass<TfrmSampleContractorsRef>(), QString(), all},
        {ReferenceClass<TfrmContractorsRef>(), QStringLiteral("aSaveAs"), all},
        {ReferenceClass<TfrmCurrenciesRef>(), QString(), ungrouped},
        // clang-format on
        {ReferenceClass<TfrmIncomingsRef>(), QStringLiteral("aDelete"), all}};
    for (const auto& [bookClass, before, expected] : books) {
        auto book = Open(bookClass, -1);
        SCOPED_TRACE(book->metaObject()->className());
        auto* button = book->findChild<QToolButton*>(QStringLiteral("btnView"));
        ASSERT_TRUE(button);
        EXPECT_TRUE(button->isVisible());
        EXPECT_GT(button->width(), 0);
        EXPECT_EQ(button->text(), QStringLiteral("Вид"));
        const QList<QAction*> bar = book->findChild<QToolBar*>()->actions();
        // A toolbar holds a widget through a QWidgetAction, so the button's place is found by
        // looking for the action that has it as default widget.
        const auto place = std::find_if(bar.begin(), bar.end(), [button](QAction* action) {
            auto* holder = qobject_cast<QWidgetAction*>(action);
            return holder && holder->defaultWidget() == button;
        });
        // Has to stop the test: the search below starts at place + 1, which must not be formed
        // from end().
        ASSERT_NE(place, bar.end());
        EXPECT_TRUE((*place)->isVisible());
        // Separators do not count as the following command. If only separators or nothing follow,
        // the name compared is the empty string, which is how the table marks a button that ends
        // the bar.
        const auto next =
            std::find_if(place + 1, bar.end(), [](QAction* action) { return !action->isSeparator(); });
        EXPECT_EQ(next == bar.end() ? QString() : (*next)->objectName(), before);

        QStringList entries;
        // Has to be set up before the click, because the click returns only when the menu is
        // closed. The timer fires inside the menu's own event loop, collects the visible entries
        // and closes it. If no menu came up, the list stays empty and the comparison fails.
        QTimer::singleShot(0, [&entries] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions())
                    if (action->isVisible())
                        entries << action->text();
                menu->close();
            }
        });
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(entries, expected);
    }
}

TEST_F(ReferenceFramework, TheFilterRowNarrowsTheRowsWhileItIsShown) {
    // Opened on "Гастроном", the one row that will pass the filter, so the current key can be
    // expected to survive both filtering and its removal.
    auto book = Open(ReferenceClass<TfrmSampleContractorsRef>(), ids[3]);
    TtplBasicList& list = List(book);
    list.aFilterRow->trigger();
    ASSERT_TRUE(list.grdDocsList()->FilterRowVisible());
    QLineEdit* filter =
        list.grdDocsList()->Header()->FilterEditor(book->qDocsList().FieldIndex(QStringLiteral("TITLE")));
    ASSERT_TRUE(filter && filter->isVisible());
    filter->setFocus();
    // Typed with the helper because the text is Cyrillic. Only "Гастроном" of the four titles
    // contains these letters, so one title is expected.
    GuiTest::TypeText(filter, QStringLiteral("ГАСТ"));  // letter case ignored in any alphabet
    QTest::keyClick(filter, Qt::Key_Return);
    EXPECT_EQ(Titles(list), QStringList{QStringLiteral("Гастроном")});
    EXPECT_EQ(book->CurrentKey(), ids[3]);

    // Hiding the row drops its filter.
    list.aFilterRow->trigger();
    EXPECT_EQ(Titles(list).size(), 4);
    EXPECT_EQ(book->CurrentKey(), ids[3]);
}

TEST_F(ReferenceFramework, CtrlFShowsAndHidesTheFilterRow) {
    auto book = Open(ReferenceClass<TfrmSampleContractorsRef>(), ids[3]);
    TtplBasicList& list = List(book);
    QWidget* view = list.grdDocsList()->View();
    list.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(list.grdDocsList()->FilterRowVisible());
    EXPECT_TRUE(list.aFilterRow->isChecked());
    // Gives the focus back to the grid, so that the second Ctrl+F starts from the same place even
    // if the filter row has taken the focus.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(list.grdDocsList()->FilterRowVisible());
}

TEST_F(ReferenceFramework, RowsGroupByADroppedColumnAndColumnsCanBeHidden) {
    // Rows 0 and 2 get the phone "1" and the other two have none, which makes two groups of two
    // rows. The book is opened on ids[2], so the current row belongs to the group "1".
    exec(QStringLiteral("UPDATE CONTRACTORS SET PHONE = '1' WHERE ID IN (%1, %2)").arg(ids[0]).arg(ids[2]));
    auto book = Open(ReferenceClass<TfrmSampleContractorsRef>(), ids[2]);
    TtplBasicList& list = List(book);
    TDataGrid* grid = list.grdDocsList();
    QAbstractItemModelTester tester(grid->GridModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    list.aGroupPanel->trigger();
    ASSERT_TRUE(grid->GroupPanelVisible());
    // Dragging the caption "Телефон" onto the group panel.
    const int phone = book->qDocsList().FieldIndex(QStringLiteral("PHONE"));
    auto* data = new QMimeData;
    // The payload is the address of the header as a decimal number, a colon and the field index.
    // The address ties the drag to this very grid, so the header must be the one the panel belongs
    // to.
    data->setData(QString::fromLatin1(TGridHeader::kColumnMimeType),
                  QByteArray::number(quintptr(grid->Header())) + ':' + QByteArray::number(phone));
    QWidget* panel = grid->findChild<QWidget*>(QStringLiteral("pGroupPanel"));
    // The events are sent by hand because a real QDrag would run a loop of its own. The enter
    // event must come first: Qt passes a drop to the widget that accepted the drag.
    QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &drop);
    QCoreApplication::processEvents();
    // The events only point to the data and do not own it, so it is freed here, after both have
    // been handled and pending events have run.
    delete data;
    ASSERT_EQ(grid->GroupField(), QStringLiteral("PHONE")) << boxes.Texts().join("|").toStdString();

    TGroupingModel* model = grid->GridModel();
    ASSERT_EQ(model->rowCount(), 2);                                          // no phone, phone "1"
    const int title = book->qDocsList().FieldIndex(QStringLiteral("TITLE"));  // the first column shown
    // A group caption is made of the column caption, the value and the number of rows: phone "1"
    // with two rows gives "Телефон: 1 (2)". The group without a value comes first.
    EXPECT_EQ(model->index(0, title).data().toString(), QStringLiteral("Телефон: (пусто) (2)"));
    EXPECT_EQ(model->index(1, title).data().toString(), QStringLiteral("Телефон: 1 (2)"));
    EXPECT_EQ(grid->View()->treePosition(), title);
    // Children hang on column 0 of the parent, as is usual in Qt models, although the caption is
    // shown in the title column.
    EXPECT_EQ(model->rowCount(model->index(1, 0)), 2);
    EXPECT_EQ(book->CurrentKey(), ids[2]);  // still on the same row, now inside its group
    EXPECT_EQ(grid->View()->currentIndex().parent().row(), 1);

    // A refresh keeps the grouping and the row.
    book->Refresh();
    // The model pointer was taken before the refresh, so this also relies on the grid keeping the
    // same model object.
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(book->CurrentKey(), ids[2]);

    // "Сохранить как..." writes the grid as it is shown.
    TFileDialog::TestHook files;
    // The queued name takes the place of the user's choice, so no dialog waits for input and the
    // file lands in the test's sandbox.
    files.QueueFileName(sandbox.path(QStringLiteral("contractors.xlsx")));
    book->aSaveAs->trigger();
    ASSERT_EQ(files.Dialogs().size(), 1);
    EXPECT_EQ(files.Dialogs()[0].options.caption, QStringLiteral("Сохранить таблицу как..."));
    EXPECT_GT(QFileInfo(sandbox.path(QStringLiteral("contractors.xlsx"))).size(), 0);
    EXPECT_TRUE(errors.Texts().isEmpty());

    // Hiding the panel ends the grouping.
    list.aGroupPanel->trigger();
    EXPECT_TRUE(grid->GroupField().isEmpty());
    // The four contractors are top-level rows again, where two groups stood before.
    EXPECT_EQ(model->rowCount(), 4);

    // The column chooser lists the declared columns and hides one at once.
    list.aColumns->trigger();
    TfrmColumnChooser* chooser = grid->ColumnChooser();
    ASSERT_TRUE(chooser && chooser->isVisible());
    auto* items = chooser->findChild<QListWidget*>(QStringLiteral("lstColumns"));
    ASSERT_EQ(items->count(), 3);
    EXPECT_EQ(items->item(1)->text(), QStringLiteral("Телефон"));
    EXPECT_EQ(items->item(2)->checkState(), Qt::Unchecked);  // "Эл. почта" hidden at first
    // Changing the check state is all it takes; no button is pressed before the grid is asked.
    items->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(grid->IsColumnVisible(QStringLiteral("PHONE")));
    items->item(2)->setCheckState(Qt::Checked);
    EXPECT_TRUE(grid->IsColumnVisible(QStringLiteral("E_MAIL")));
    // The layout the user made survives re-reading the rows.
    book->Refresh();
    EXPECT_FALSE(grid->IsColumnVisible(QStringLiteral("PHONE")));
    EXPECT_TRUE(grid->IsColumnVisible(QStringLiteral("E_MAIL")));
}

namespace {

// A book whose rows cannot be read because its table does not exist. The query is replaced in the
// constructor, after the base class has been set up and before Open() shows the window.
class TfrmBrokenRef : public TfrmSampleContractorsRef {
public:
    explicit TfrmBrokenRef(const TReferenceArgs& args) : TfrmSampleContractorsRef(args) {
        SetListQuery(QStringLiteral("SELECT * FROM NO_SUCH_TABLE"));
    }
};

}  // namespace

TEST_F(ReferenceFramework, AListThatCannotBeReadIsReportedWithItsPlace) {
    auto book = Open(ReferenceClass<TfrmBrokenRef>(), 0);
    // One failure gives one report, even though Open() also updates the rules after showing the
    // book.
    ASSERT_EQ(errors.Texts().size(), 1);
    EXPECT_TRUE(
        errors.Texts()[0].startsWith(QStringLiteral("Фатальная ошибка ") + PlaceTags::kReferenceOpen));
    EXPECT_TRUE(book->IsListEmpty());
    // A list that failed to open differs from one that is merely empty: there, creating a row
    // stays enabled, while here it is off. The window title also lacks the " - просмотр" ending of
    // a normally opened book.
    EXPECT_FALSE(book->aInsert->isEnabled());
    EXPECT_EQ(book->windowTitle(), QStringLiteral("Контрагенты"));
    errors.Clear();
}
