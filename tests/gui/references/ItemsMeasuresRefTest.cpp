/*
 * Drives the items tree, its dialog and picker, and the measures grid by actions and keys, then
 * reads the tables back by SQL, so screen and storage are compared. Rows are seeded before a book
 * opens, and a hook for a dialog is set before the action that opens it. Message boxes land in the
 * shared boxes, which gathers texts until Clear() and takes answers queued in advance. Items go
 * through a dialog, while group titles and measures are typed into an in-place editor; a measure
 * row stays unsaved until it is left or another command runs.
 */
#include "FrameworkSamples.h"
#include "core/data/InvariantCheck.h"
#include "core/support/Money.h"
#include "gui/references/ReferenceBooks.h"
#include "gui/references/TfrmItemEdit.h"
#include "gui/references/TfrmItemsRef.h"
#include "gui/references/TfrmMeasuresRef.h"
#include "gui/support/TActionRules.h"
#include "gui/support/TGroupingModel.h"
#include "gui/widgets/TLookupCombo.h"
#include "gui/widgets/TMoneyEdit.h"
#include "gui/widgets/TfrmCalculator.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

namespace {

// Adds the seeding and reading of goods rows to the fixture, and the handling of the in-place
// editor that the items and measures books share.
class GoodsBooks : public FrameworkFixture {
protected:
    // Writes the row by SQL, past the dialog and its checks, and returns the new id. The fixed
    // values are relied on below: 150000 price units, measure 2 and the comment "свежий" are what
    // the edit and copy tests look for. Without a parent the node stands at the top; currency 1
    // and measure 2 must already exist.
    qint64 item(const QString& title, bool group, const QVariant& parent = QVariant(), qint64 currency = 1) {
        return exec(QStringLiteral("INSERT INTO ITEMS (TITLE, IS_GROUP, PARENT_ID, PRICE, CURRENCY_ID, "
                                   "MEASURE_ID, COMMENTS) VALUES (:T, :G, :P, 150000, :C, 2, 'свежий')"),
                    {{QStringLiteral("T"), title},
                     {QStringLiteral("G"), group},
                     {QStringLiteral("P"), parent},
                     {QStringLiteral("C"), currency}});
    }
    // Table and field names are pasted into the SQL text, so pass literals only. A NULL column is
    // expected back as an invalid QVariant, which is how the tests recognise a node at the top of
    // the tree.
    QVariant Field(const char* table, qint64 id, const char* field) {
        return scalar(QStringLiteral("SELECT %1 FROM %2 WHERE ID = %3")
                          .arg(QString::fromLatin1(field), QString::fromLatin1(table))
                          .arg(id));
    }
    qint64 MainCurrency() { return dm->GetMainCurrency().Id; }

    // The open in-place editor (closed ones wait hidden for their deletion).
    template <typename Book>
    static QLineEdit* Editor(Book& book) {
        for (QLineEdit* editor : book.template findChildren<QLineEdit*>(QStringLiteral("editInPlace")))
            if (editor->isVisible())
                return editor;
        // Null means that no cell is being typed in; some tests use exactly that to show that a
        // command opened no editor.
        return nullptr;
    }
    // Replaces the open editor's text (any alphabet) and ends it with the key.
    template <typename Book>
    static void Type(Book& book, const QString& text, Qt::Key key) {
        QLineEdit* editor = Editor(book);
        // Leaves only Type() when it fails, so the calling test carries on with its next line.
        ASSERT_TRUE(editor);
        editor->setText(text);
        QTest::keyClick(editor, key);
        // Ending an editor leaves work in the event queue, such as opening the next cell after
        // Tab. It has to run before the rules are updated and before Editor() is asked again.
        QCoreApplication::processEvents();
        book.Rules().Update();
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Items

TEST_F(GoodsBooks, AnEmptyItemsTreeStartsAtTheTopAndNewNodesFollowTheCurrentNode) {
    auto book = ShowBook<TfrmItemsRef>();
    EXPECT_EQ(book->windowTitle(), QStringLiteral("Товары / виды работ - просмотр"));
    // The first node of an empty tree can be made; nothing else applies.
    EXPECT_TRUE(book->aInsertGroup->isEnabled());
    // Neither insert command needs a current node, unlike edit, delete and copy below, which have
    // nothing to act on.
    EXPECT_TRUE(book->aInsert->isEnabled());
    for (QAction* a : {book->aEdit, book->aDelete, book->aInsertCopy})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();

    book->aInsertGroup->trigger();
    // The new group is already stored under its default title and is the current node, so its key
    // can be read at once.
    const qint64 group = book->CurrentKey();
    EXPECT_EQ(Field("ITEMS", group, "TITLE").toString(), QStringLiteral("Новая группа"));
    EXPECT_FALSE(Field("ITEMS", group, "PARENT_ID").isValid());
    book->Rules().Update();
    EXPECT_FALSE(book->aInsertCopy->isEnabled());  // no copy of a group

    // An item created on the group goes into it, at price 0 in the main currency.
    auto shown = Drive<TfrmItemEdit>([](TfrmItemEdit* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Товар / вид работ - добавление"));
        // The calculator beside the price looks as in the operation dialogs.
        auto* calculator = Child<QToolButton>(d, "btnCalculator");
        EXPECT_EQ(calculator->text(), QStringLiteral("="));
        // QIcon has no comparison, so both icons are drawn at 16 by 16 and their images compared.
        EXPECT_EQ(calculator->icon().pixmap(16, 16).toImage(),
                  QIcon(QStringLiteral(":/icons/calculator.svg")).pixmap(16, 16).toImage());
        Child<QLineEdit>(d, "editTitle")->setText(QStringLiteral("Кефир"));
        // setText() emits textChanged but not textEdited, so the signal that real typing gives is
        // sent by hand.
        emit Child<QLineEdit>(d, "editTitle")->textEdited(Child<QLineEdit>(d, "editTitle")->text());
        Child<TLookupCombo>(d, "editMeasure")->setCurrentIndex(1);
        // Likewise, activated comes only from a user's choice and not from setCurrentIndex().
        emit Child<TLookupCombo>(d, "editMeasure")->activated(1);
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    });
    book->aInsert->trigger();
    ASSERT_TRUE(*shown);
    const qint64 kefir = scalar(QStringLiteral("SELECT ID FROM ITEMS WHERE TITLE = 'Кефир'")).toLongLong();
    // A title that is not found turns into 0 through toLongLong(), so this stops the test before
    // it reads fields of a row that does not exist.
    ASSERT_GT(kefir, 0);
    EXPECT_EQ(Field("ITEMS", kefir, "PARENT_ID").toLongLong(), group);
    EXPECT_EQ(Field("ITEMS", kefir, "PRICE").value<Money>(), Money());
    EXPECT_EQ(Field("ITEMS", kefir, "CURRENCY_ID").toLongLong(), MainCurrency());
    EXPECT_FALSE(Field("ITEMS", kefir, "IS_GROUP").toBool());
    EXPECT_TRUE(book->Tree().Contains(kefir));

    // Standing on the item, a new item goes beside it, into the same group.
    book->LocateNode(kefir);
    book->Rules().Update();
    EXPECT_TRUE(book->aInsertCopy->isEnabled());
    QVariant parentOfNew;
    // The parent is taken from the dialog's buffer because this second item is not confirmed with
    // OK, so there is no stored row to look at.
    shown = Drive<TfrmItemEdit>([&](TfrmItemEdit* d) { parentOfNew = d->qDocEdit().value("PARENT_ID"); });
    book->aInsert->trigger();
    ASSERT_TRUE(*shown);
    // The parent is the group and not kefir: an item cannot hold nodes, so its own parent is used.
    EXPECT_EQ(parentOfNew.toLongLong(), group);
}

TEST_F(GoodsBooks, AGroupIsRetitledInPlaceButNeverToNothing) {
    const qint64 group = item(QStringLiteral("Новая группа"), true);
    const qint64 milk = item(QStringLiteral("Молоко"), false, group);
    auto book = ShowBook<TfrmItemsRef>(group);
    book->aEdit->trigger();
    EXPECT_EQ(book->windowTitle(), QStringLiteral("Товары / виды работ - редактирование"));
    // For a group the edit command opens the in-place editor; for an item, further down, the same
    // command opens a dialog.
    ASSERT_TRUE(Editor(*book));
    EXPECT_EQ(Editor(*book)->maxLength(), 100);
    Type(*book, QStringLiteral("Молочное"), Qt::Key_Return);
    EXPECT_EQ(Field("ITEMS", group, "TITLE").toString(), QStringLiteral("Молочное"));
    // No box so far, which lets the next check compare the whole list of texts without a Clear().
    EXPECT_EQ(boxes.Boxes().size(), 0);

    QCoreApplication::processEvents();
    book->aEdit->trigger();
    Type(*book, QString(), Qt::Key_Return);
    // Return on an empty title raises one box, leaves the earlier title in the table and puts the
    // book back into viewing.
    ASSERT_EQ(boxes.Texts(), QStringList{QStringLiteral("Необходимо заполнить поле Название.")});
    EXPECT_EQ(Field("ITEMS", group, "TITLE").toString(), QStringLiteral("Молочное"));
    EXPECT_EQ(book->windowTitle(), QStringLiteral("Товары / виды работ - просмотр"));

    // An item is not typed in place: "Редактировать" opens its dialog.
    book->LocateNode(milk);
    book->Rules().Update();
    auto shown = Drive<TfrmItemEdit>([](TfrmItemEdit* d) {
        EXPECT_EQ(Child<QLineEdit>(d, "editTitle")->text(), QStringLiteral("Молоко"));
        EXPECT_EQ(Child<TMoneyEdit>(d, "editPrice")->value(), Money::fromUnits(150000));
    });
    // The hook for the dialog is already set; after it has closed, the missing editor shows that
    // the item was not opened for typing in the tree too.
    book->aEdit->trigger();
    EXPECT_TRUE(*shown);
    EXPECT_FALSE(Editor(*book));
}

TEST_F(GoodsBooks, ItemDialogChecksItsFieldsCopiesAndRoundsTheCalculatorResult) {
    const qint64 group = item(QStringLiteral("Продукты"), true);
    // Any currency except the main one will do; the point is that the copy must not keep it. The
    // database needs at least two currencies for this.
    const qint64 usd =
        scalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE ID <> %1").arg(MainCurrency())).toLongLong();
    const qint64 cheese = item(QStringLiteral("Сыр"), false, group, usd);
    auto book = ShowBook<TfrmItemsRef>(cheese);

    // A copy of an item priced in a foreign currency: price 0 in the main currency, the
    // title, unit and comments of the source, the source's group.
    auto shown = Drive<TfrmItemEdit>([&](TfrmItemEdit* d) {
        EXPECT_EQ(Child<QLineEdit>(d, "editTitle")->text(), QStringLiteral("Сыр"));
        EXPECT_EQ(Child<QPlainTextEdit>(d, "editComments")->toPlainText(), QStringLiteral("свежий"));
        // The source holds 150000 units in the other currency. The number is not carried over, as
        // it would mean a different price in the main currency.
        EXPECT_EQ(d->qDocEdit().value("PRICE").value<Money>(), Money());
        EXPECT_EQ(d->qDocEdit().value("CURRENCY_ID").toLongLong(), MainCurrency());
        EXPECT_EQ(d->qDocEdit().value("PARENT_ID").toLongLong(), group);
        EXPECT_EQ(d->qDocEdit().value("MEASURE_ID").toLongLong(), 2);

        // The calculator's result is stored to four decimals.
        auto calc = GuiTest::WhenShown<TfrmCalculator>([](TfrmCalculator* c) {
            // The fifth decimal is a 7, so 12.34567 must become 12.3457; plain cutting would give
            // 12.3456.
            c->findChild<QLineEdit*>(QStringLiteral("editExpression"))->setText(QStringLiteral("12.34567"));
            c->accept();
        });
        // The calculator opens from inside the item dialog, so its hook is nested in the outer one
        // and must be set before this call.
        d->CalculatePrice();
        EXPECT_TRUE(*calc);
        EXPECT_EQ(d->qDocEdit().value("PRICE").value<Money>(), *Money::parse(QStringLiteral("12.3457")));

        // Without a title the row is not stored and the dialog stays.
        Child<QLineEdit>(d, "editTitle")->clear();
        // clear() does not emit textEdited either, so the empty text is announced by hand.
        emit Child<QLineEdit>(d, "editTitle")->textEdited(QString());
        // The first OK is refused with two boxes, in this order: the missing field, then the row
        // not stored. The dialog stays open, so the title can be put right and OK clicked again in
        // the same session.
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(boxes.Texts(), (QStringList{QStringLiteral("Необходимо заполнить поле Название."),
                                              QStringLiteral("Запись не сохранена!")}));
        // A title other than the source's lets the copy be found by title alone afterwards.
        Child<QLineEdit>(d, "editTitle")->setText(QStringLiteral("Сыр твёрдый"));
        emit Child<QLineEdit>(d, "editTitle")->textEdited(Child<QLineEdit>(d, "editTitle")->text());
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    });
    book->aInsertCopy->trigger();
    ASSERT_TRUE(*shown);
    const qint64 copy =
        scalar(QStringLiteral("SELECT ID FROM ITEMS WHERE TITLE = 'Сыр твёрдый'")).toLongLong();
    ASSERT_GT(copy, 0);
    EXPECT_EQ(Field("ITEMS", copy, "PRICE").value<Money>(), *Money::parse(QStringLiteral("12.3457")));
    EXPECT_EQ(Field("ITEMS", copy, "CURRENCY_ID").toLongLong(), MainCurrency());
    EXPECT_EQ(Field("ITEMS", copy, "COMMENTS").toString(), QStringLiteral("свежий"));
    EXPECT_EQ(Field("ITEMS", cheese, "CURRENCY_ID").toLongLong(), usd);  // the source as it was
    // After a copy the tree still stands on the source, whereas a new group becomes the current
    // node.
    EXPECT_EQ(book->CurrentKey(), cheese);
}

TEST_F(GoodsBooks, ItemsMoveOnlyIntoGroups) {
    const qint64 food = item(QStringLiteral("Продукты"), true);
    const qint64 dairy = item(QStringLiteral("Молочное"), true, food);
    const qint64 milk = item(QStringLiteral("Молоко"), false, dairy);
    const qint64 bread = item(QStringLiteral("Хлеб"), false, food);
    // The tree is food with dairy and bread in it, and milk inside dairy.
    auto book = ShowBook<TfrmItemsRef>(bread);
    TTreeModel& tree = book->Tree();
    // Plays the part of the view during a drag: asks the model first and drops only if it agrees.
    // Row and column -1 mean onto the target node itself, not between its children.
    auto drop = [&](qint64 node, qint64 target) {
        // mimeData() hands over a new object that the caller must delete, hence the unique_ptr.
        std::unique_ptr<QMimeData> data(tree.mimeData({tree.IndexOfId(node)}));
        const QModelIndex on = tree.IndexOfId(target);
        // A refusal by the model ends the drop silently, so the tests judge the outcome by the
        // stored parent.
        if (!tree.canDropMimeData(data.get(), Qt::MoveAction, -1, -1, on))
            return;
        tree.dropMimeData(data.get(), Qt::MoveAction, -1, -1, on);
        QCoreApplication::processEvents();  // the move runs once the drop has ended
    };
    drop(bread, milk);  // onto an item
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("Перенести запись можно только в группу.")});
    EXPECT_EQ(Field("ITEMS", bread, "PARENT_ID").toLongLong(), food);
    boxes.Clear();
    drop(food, dairy);  // below itself
    // Dairy lies inside food, so this move would close a loop cut off from the top of the tree.
    // Food must keep its empty parent.
    EXPECT_EQ(Field("ITEMS", food, "PARENT_ID"), QVariant());
    drop(bread, dairy);
    EXPECT_EQ(Field("ITEMS", bread, "PARENT_ID").toLongLong(), dairy);
    // The moved node is still the current one in its new place.
    EXPECT_EQ(book->CurrentKey(), bread);
}

TEST_F(GoodsBooks, PickingAnItemHandsItsKeyBack) {
    const qint64 group = item(QStringLiteral("Продукты"), true);
    const qint64 milk = item(QStringLiteral("Молоко"), false, group);
    const qint64 bread = item(QStringLiteral("Хлеб"), false, group);
    // Works both ways: it tells the picker which row to start from and receives the chosen key.
    qint64 id = milk;
    auto shown = Drive<TfrmItemsRef>([&](TfrmItemsRef* book) {
        EXPECT_TRUE(book->ButtonStrip()->isVisible());
        book->Rules().Update();
        EXPECT_FALSE(book->aOk->isEnabled());  // still on the row the picker started from
        // Moving to another node is what makes OK available, but only once the rules have been
        // updated; a click on a disabled button would do nothing.
        book->LocateNode(bread);
        book->Rules().Update();
        ASSERT_TRUE(book->aOk->isEnabled());
        QTest::mouseClick(book->OkButton(), Qt::LeftButton);
    });
    // Returns after the hook has clicked OK, so id and *shown can be checked straight away.
    EXPECT_TRUE(PickItem(nullptr, id));
    EXPECT_TRUE(*shown);
    EXPECT_EQ(id, bread);
    // Cancel leaves the caller's key alone.
    shown = Drive<TfrmItemsRef>([](TfrmItemsRef* book) { book->reject(); });
    // id holds bread from the first round, so an unchanged bread here shows that a rejected pick
    // wrote nothing back.
    EXPECT_FALSE(PickItem(nullptr, id));
    EXPECT_EQ(id, bread);
}

// ---------------------------------------------------------------------------------------
// Deleting from the goods books

TEST_F(GoodsBooks, RowsStillNamedElsewhereAreNotDeleted) {
    const qint64 cash = account(QStringLiteral("Наличные"));
    const qint64 group = item(QStringLiteral("Продукты"), true);
    const qint64 sold = item(QStringLiteral("Молоко"), false, group);
    const qint64 free = item(QStringLiteral("Хлеб"), false, group);
    const qint64 emptyGroup = item(QStringLiteral("Пусто"), true);
    exec(QStringLiteral(
             "INSERT INTO OUTCOMINGS (CDATE, CVALUE, ACCOUNT_ID, ARTICLE_ID, ITEM_ID) VALUES "
             "('2024-01-01 00:00:00', 10000, :A, (SELECT MIN(ID) FROM ARTICLES WHERE OP_TYPE = 2), :I)"),
         {{QStringLiteral("A"), cash}, {QStringLiteral("I"), sold}});
    // The operation was inserted straight into its table, so the balances are recalculated by
    // hand; the InvariantCheck at the end expects an empty list.
    dm->RecalcAccountBalances();
    // A unit that only an item names.
    const qint64 box =
        exec(QStringLiteral("INSERT INTO MEASURES (TITLE, SHORT_TITLE) VALUES ('Коробка', 'кор')"));
    // The item is moved from measure 2 to the new unit, which makes it the one row that keeps the
    // unit from being deleted.
    exec(QStringLiteral("UPDATE ITEMS SET MEASURE_ID = %1 WHERE ID = %2").arg(box).arg(free));
    const QString refused = QStringLiteral("Есть ссылки на удаляемую запись. Удалить запись невозможно.");

    auto items = ShowBook<TfrmItemsRef>(group);
    // A group with nodes is stopped earlier than a row in use: the command itself is off, so no
    // box is ever reached.
    EXPECT_FALSE(items->aDelete->isEnabled());  // a group that holds nodes
    // Two outcomes of one enabled command: the sold item is named by an operation and refused, the
    // empty group is named nowhere and goes after a question.
    struct Case {
        qint64 node;
        QString box;
        bool deleted;
    } cases[] = {{sold, refused, false}, {emptyGroup, QStringLiteral("Удалить выбранную запись?"), true}};
    for (const Case& c : cases) {
        boxes.Clear();
        // Queued before the trigger, because the box opens and is answered while the command is
        // still running.
        boxes.QueueAnswer(QMessageBox::Yes);
        items->LocateNode(c.node);
        items->Rules().Update();
        ASSERT_TRUE(items->aDelete->isEnabled());
        items->aDelete->trigger();
        // Exactly one box: for the sold item the refusal comes at once, with no question about
        // deleting before it.
        ASSERT_EQ(boxes.Boxes().size(), 1);
        EXPECT_EQ(boxes.Boxes()[0].text, c.box);
        EXPECT_EQ(count(QStringLiteral("ITEMS"), QStringLiteral("ID = %1").arg(c.node)), c.deleted ? 0 : 1);
        // The tree has to agree with the table in both cases: a deleted node is gone from it, a
        // refused one is still there.
        EXPECT_EQ(items->Tree().Contains(c.node), !c.deleted);
    }
    boxes.Clear();

    auto measures = ShowBook<TfrmMeasuresRef>(box);
    ASSERT_EQ(measures->CurrentKey(), box);
    measures->aDelete->trigger();
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_EQ(boxes.Boxes()[0].text, refused);
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("Удаление записи"));
    EXPECT_EQ(count(QStringLiteral("MEASURES"), QStringLiteral("ID = %1").arg(box)), 1);
    // Neither the refusals nor the one real deletion may leave the database inconsistent.
    EXPECT_EQ(InvariantCheck::Run(db()), QStringList());
}

// ---------------------------------------------------------------------------------------
// Measures: typed into the grid

TEST_F(GoodsBooks, ANewMeasureIsTypedIntoTheGridAndStoredWhenTheRowIsLeft) {
    auto book = ShowBook<TfrmMeasuresRef>();
    QTreeView* view = book->grdDocsList()->View();
    // Watches the model for the rest of the test and aborts on an inconsistency, such as a row
    // that appears without the proper insert signals. That matters here because the unsaved row is
    // added to the model and later replaced.
    QAbstractItemModelTester tester(view->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Rows in the grid and rows in the table are counted apart, since they differ while the new
    // row is being typed.
    const int before = view->model()->rowCount();
    const qint64 stored = count(QStringLiteral("MEASURES"));
    EXPECT_EQ(
        view->model()->headerData(book->qDocsList().FieldIndex("SHORT_TITLE"), Qt::Horizontal).toString(),
        QStringLiteral("Наименование"));

    book->aInsert->trigger();
    // From here on the row lives only in the grid, one more than before, and the table gets it
    // when the row is left.
    ASSERT_TRUE(book->HasPendingRow());
    EXPECT_EQ(view->model()->rowCount(), before + 1);
    EXPECT_EQ(book->windowTitle(), QStringLiteral("Единицы измерений - добавление"));
    ASSERT_TRUE(Editor(*book));
    // The length limit tells which cell is open: 3 is the code, and 5 after Tab is the short
    // title, where "м3" ends up.
    EXPECT_EQ(Editor(*book)->maxLength(), 3);
    // Tab goes from cell to cell of the new row.
    QTest::keyClicks(Editor(*book), QStringLiteral("113"));
    QTest::keyClick(Editor(*book), Qt::Key_Tab);
    QCoreApplication::processEvents();
    ASSERT_TRUE(Editor(*book));
    EXPECT_EQ(Editor(*book)->maxLength(), 5);
    // Tab commits the cell and opens the next editor, which the following Type() needs; Return on
    // the last cell ends the typing but not the row.
    Type(*book, QStringLiteral("м3"), Qt::Key_Tab);
    Type(*book, QStringLiteral("Кубометр"), Qt::Key_Return);
    // Still being typed: nothing stored, the grid shows what was typed.
    EXPECT_EQ(count(QStringLiteral("MEASURES")), stored);
    // The unsaved row has no id to be located by, so its cell is asked for through
    // PendingRowIndex.
    const QModelIndex pending =
        book->grdDocsList()->GridModel()->PendingRowIndex(book->qDocsList().FieldIndex("TITLE"));
    EXPECT_EQ(pending.data().toString(), QStringLiteral("Кубометр"));
    EXPECT_EQ(book->windowTitle(), QStringLiteral("Единицы измерений - добавление"));

    // Leaving the row stores it.
    view->setCurrentIndex(view->model()->index(0, 1));
    // The storing is finished from the event queue after the current row has changed, so the table
    // is counted only after this.
    QCoreApplication::processEvents();
    EXPECT_EQ(count(QStringLiteral("MEASURES")), stored + 1);
    EXPECT_EQ(count(QStringLiteral("MEASURES"),
                    QStringLiteral("CODE = '113' AND SHORT_TITLE = 'м3' AND TITLE = 'Кубометр'")),
              1);
    EXPECT_FALSE(book->HasPendingRow());
    // Still before + 1: the stored row has taken the place of the typed one and is not shown
    // beside it.
    EXPECT_EQ(view->model()->rowCount(), before + 1);
    EXPECT_EQ(book->windowTitle(), QStringLiteral("Единицы измерений - просмотр"));
    EXPECT_EQ(book->CurrentKey(), book->qDocsList().IdAt(0));  // where the user went
}

TEST_F(GoodsBooks, AMeasureRowLeftEmptyOrCancelledIsNotStoredAndChangesWaitForTheRowToBeLeft) {
    auto book = ShowBook<TfrmMeasuresRef>(1);
    QTreeView* view = book->grdDocsList()->View();
    const qint64 stored = count(QStringLiteral("MEASURES"));
    const int rows = view->model()->rowCount();

    // A new row nobody typed into goes away when the row is left.
    book->aInsert->trigger();
    // Return with nothing typed closes the editor but leaves the empty row in the grid; moving to
    // another row is what removes it.
    QTest::keyClick(Editor(*book), Qt::Key_Return);
    view->setCurrentIndex(view->model()->index(0, 1));
    QCoreApplication::processEvents();
    EXPECT_FALSE(book->HasPendingRow());
    EXPECT_EQ(view->model()->rowCount(), rows);

    // Esc drops what was typed.
    book->aInsert->trigger();
    QTest::keyClicks(Editor(*book), QStringLiteral("777"));
    // One Esc ends both the editor and the new row, so no move to another row is needed here.
    QTest::keyClick(Editor(*book), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(book->HasPendingRow());
    EXPECT_TRUE(book->isVisible());  // Esc ended the typing, not the book
    EXPECT_EQ(count(QStringLiteral("MEASURES")), stored);

    // Changing an existing unit: stored by the next command, not before.
    book->qDocsList().LocateById(1);
    // LocateById moves only the data to the unit; the grid has to follow before the edit command
    // opens a cell.
    book->grdDocsList()->ShowCurrentRow();
    book->aEdit->trigger();
    EXPECT_EQ(book->windowTitle(), QStringLiteral("Единицы измерений - редактирование"));
    Type(*book, QStringLiteral("797"), Qt::Key_Return);
    // Return has ended the typing, yet the table still says 796: the 797 waits in the row being
    // edited.
    EXPECT_EQ(Field("MEASURES", 1, "CODE").toString(), QStringLiteral("796"));
    // The refresh has to store the waiting row before it reads the table again, or 796 would come
    // back and the typed code would be lost.
    book->aRefresh->trigger();
    EXPECT_EQ(Field("MEASURES", 1, "CODE").toString(), QStringLiteral("797"));
    EXPECT_EQ(book->CurrentKey(), 1);
    EXPECT_EQ(book->windowTitle(), QStringLiteral("Единицы измерений - просмотр"));

    // A row being typed when the book is closed without OK is dropped after the question.
    book->aInsert->trigger();
    QTest::keyClicks(Editor(*book), QStringLiteral("555"));
    QTest::keyClick(Editor(*book), Qt::Key_Return);
    // The question comes up inside the trigger below, so its answer must be waiting by then.
    boxes.QueueAnswer(QMessageBox::Yes);
    book->aCancel->trigger();
    // The list covers the whole test, so a single entry also shows that leaving the empty row, Esc
    // and the refresh asked nothing.
    EXPECT_EQ(boxes.Texts(),
              QStringList{QStringLiteral("Форма в режиме редактирования. Закрыть без сохранения?")});
    // The code 555 was dropped with the row; the change from 796 to 797 altered a row and not
    // their number.
    EXPECT_EQ(count(QStringLiteral("MEASURES")), stored);
}
