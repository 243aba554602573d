/*
 * Tests the tree of income and expense categories: which nodes it shows, where new ones land, what
 * may be retitled, deleted or moved, and how a category is picked. The tests drive the book
 * through its actions, the in-place editor and the tree model, then read the ARTICLES table
 * directly to see what was really stored. Whether an action is enabled depends on the current
 * node, so the rules are updated after moving to a node and before its actions are used. Books
 * opened by other code are handled by a callback registered beforehand, while message boxes take
 * queued answers and are recorded for checking.
 */
#include "FrameworkSamples.h"
#include "core/data/BuiltinArticles.h"
#include "core/db/DbTypes.h"
#include "gui/mainwindow/TfrmMain.h"
#include "gui/references/TfrmArticlesRef.h"
#include "gui/support/TActionRules.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

namespace {

// Looks up the stock nodes once, before a test changes anything. Tests then work with ids, which
// stay good when a node is retitled, as when housing becomes "Dom".
class ArticlesRef : public FrameworkFixture {
protected:
    ArticlesRef() {
        // The two roots are found by their built-in UID, the other nodes by title.
        incomes = Id(QStringLiteral("UID = '%1'").arg(BuiltinArticles::kIncomingsRoot));
        expenses = Id(QStringLiteral("UID = '%1'").arg(BuiltinArticles::kOutcomingsRoot));
        food = Id(QStringLiteral("TITLE = 'Продукты питания'"));
        housing = Id(QStringLiteral("TITLE = 'Жильё и коммунальные услуги'"));
        rent = Id(QStringLiteral("TITLE = 'Квартплата'"));
        salary = Id(QStringLiteral("TITLE = 'Зарплата'"));
    }

    // The condition goes into the SQL as it stands, so text values must bring their own quotes.
    // Just one value is read, so the condition should match a single row.
    qint64 Id(const QString& where) {
        return scalar(QStringLiteral("SELECT ID FROM ARTICLES WHERE ") + where).toLongLong();
    }
    // Reads the table rather than the tree, so a change that reached only the screen does not
    // pass.
    QVariant Field(qint64 id, const char* field) {
        return scalar(
            QStringLiteral("SELECT %1 FROM ARTICLES WHERE ID = %2").arg(QString::fromLatin1(field)).arg(id));
    }

    // Opens the book outside any caller, as a plain window. Tests type into it, and key input
    // needs the window to be active, hence the wait. The rules are updated last so that actions
    // match the starting node.
    std::unique_ptr<TfrmArticlesRef> Open(qint64 recordId = 0, const QString& filter = QString()) {
        TReferenceArgs args;
        args.recordId = recordId;
        args.rowFilter = filter;
        auto book = std::make_unique<TfrmArticlesRef>(args);
        book->show();
        book->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(book.get()));
        book->Rules().Update();
        return book;
    }

    // The open in-place editor (closed ones wait hidden for their deletion).
    static QLineEdit* Editor(TfrmArticlesRef& book) {
        for (QLineEdit* editor : book.findChildren<QLineEdit*>(QStringLiteral("editInPlace")))
            if (editor->isVisible())
                return editor;
        // Null means that no title is being edited; tests also use this to check that an action
        // left the tree browsing.
        return nullptr;
    }

    // Types the title into the open in-place editor and presses Enter.
    static void TypeTitle(TfrmArticlesRef& book, const QString& title) {
        QLineEdit* editor = Editor(book);
        // A failed ASSERT leaves only this helper; the calling test carries on and fails at its
        // own checks.
        ASSERT_TRUE(editor);
        // Typing replaces the selected text, so the old title does not end up mixed with the new
        // one.
        editor->selectAll();
        QTest::keyClicks(editor, title);
        QTest::keyClick(editor, Qt::Key_Return);
        // Lets work queued by closing the editor finish before the rules are recomputed.
        QCoreApplication::processEvents();
        book.Rules().Update();
    }

    qint64 incomes = -1, expenses = -1, food = -1, housing = -1, rent = -1, salary = -1;
};

}  // namespace

TEST_F(ArticlesRef, ShowsTheCategoriesOfTheKindsAskedFor) {
    // A category whose parent is an expense group. The third case filters groups out, which leaves
    // this node without a visible parent.
    const qint64 orphan = exec(QStringLiteral("INSERT INTO ARTICLES (TITLE, PARENT_ID, OP_TYPE, IS_GROUP) "
                                              "VALUES ('Orphan', %1, 2, 0)")
                                   .arg(food));
    // The ids in topLevel must be listed in ascending order, because the ids gathered from the
    // tree are sorted before the comparison and these are not.
    struct Case {
        QString filter;
        QList<qint64> topLevel;
        bool hasIncomes;
    } cases[] = {
        {QString(), {incomes, expenses}, true},
        {QStringLiteral("OP_TYPE = 2"), {expenses}, false},
        // A node whose parent is filtered out stands at the top.
        {QStringLiteral("OP_TYPE = 2 AND IS_GROUP = 0"), {orphan}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        auto book = Open(0, c.filter);
        // Watches the model for broken index and parent relations and aborts on the first one. It
        // is declared after the book, so it is destroyed before the model it watches.
        QAbstractItemModelTester tester(&book->Tree(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        EXPECT_EQ(book->windowTitle(), QStringLiteral("Статьи - просмотр"));
        EXPECT_EQ(book->tlDocsList()->model()->headerData(0, Qt::Horizontal).toString(),
                  QStringLiteral("Название"));
        QList<qint64> top;
        for (int r = 0; r < book->Tree().rowCount(); ++r)
            top << book->Tree().IdOf(book->Tree().index(r, 0));
        std::sort(top.begin(), top.end());
        EXPECT_EQ(top, c.topLevel);
        EXPECT_EQ(book->Tree().Contains(salary), c.hasIncomes);
        // The built-in transfer category stays out of the tree even when no filter is given.
        EXPECT_FALSE(book->Tree().Contains(Id(QStringLiteral("UID = '%1'").arg(BuiltinArticles::kTransfer))));
        EXPECT_EQ(book->tlDocsList()->model()->columnCount(), 1);
    }
    // Typing in the tree finds a title.
    auto book = Open(0, QStringLiteral("OP_TYPE = 2"));
    book->tlDocsList()->setFocus();
    // The lower-case start "прод" must find "Продукты питания", so the search ignores case.
    GuiTest::TypeText(book->tlDocsList(), QStringLiteral("прод"));
    EXPECT_EQ(book->CurrentKey(), food);
}

TEST_F(ArticlesRef, NewNodesGoIntoTheCurrentGroupOrBesideTheCurrentCategory) {
    auto book = Open(food, QStringLiteral("OP_TYPE = 2"));
    // Inside the group "Продукты питания": a category whose title is typed at once.
    book->aInsert->trigger();
    const qint64 first = book->CurrentKey();
    EXPECT_EQ(Field(first, "PARENT_ID").toLongLong(), food);
    EXPECT_EQ(Field(first, "TITLE").toString(), QStringLiteral("Новая статья"));  // stored at once
    EXPECT_EQ(Field(first, "IS_GROUP").toBool(), false);
    EXPECT_EQ(Field(first, "OP_TYPE").toInt(), 2);
    // The UID of a new category is NULL, which reads back as an invalid value. That keeps it apart
    // from built-in nodes, whose UID is set.
    EXPECT_FALSE(Field(first, "UID").isValid());
    EXPECT_EQ(book->windowTitle(), QStringLiteral("Статьи - редактирование"));
    ASSERT_TRUE(Editor(*book));
    EXPECT_EQ(Editor(*book)->maxLength(), 100);
    // The placeholder is fully selected, so the first key typed replaces it.
    EXPECT_EQ(Editor(*book)->selectedText(), QStringLiteral("Новая статья"));
    TypeTitle(*book, QStringLiteral("Bread"));
    EXPECT_EQ(Field(first, "TITLE").toString(), QStringLiteral("Bread"));
    EXPECT_EQ(book->windowTitle(), QStringLiteral("Статьи - просмотр"));

    // Beside the category "Bread", under the same group.
    book->aInsert->trigger();
    // "Bread" is still current after its title was entered. It is not a group, so the new node
    // becomes its sibling, with food as the parent, and not its child.
    const qint64 second = book->CurrentKey();
    EXPECT_NE(second, first);
    EXPECT_EQ(Field(second, "PARENT_ID").toLongLong(), food);
    // Escape gives up the typing, not the node: the row was inserted before the editor opened, so
    // it remains with the placeholder title.
    QTest::keyClick(Editor(*book), Qt::Key_Escape);  // the title stays as stored
    EXPECT_EQ(Field(second, "TITLE").toString(), QStringLiteral("Новая статья"));
    EXPECT_EQ(book->windowTitle(), QStringLiteral("Статьи - просмотр"));

    // A group beside the category: stored and left browsing.
    book->LocateNode(first);
    book->Rules().Update();
    book->aInsertGroup->trigger();
    const qint64 group = book->CurrentKey();
    EXPECT_EQ(Field(group, "PARENT_ID").toLongLong(), food);
    EXPECT_EQ(Field(group, "TITLE").toString(), QStringLiteral("Новая группа"));
    EXPECT_EQ(Field(group, "IS_GROUP").toBool(), true);
    // Unlike a new category, a new group does not open the editor.
    EXPECT_FALSE(Editor(*book));
    EXPECT_EQ(book->windowTitle(), QStringLiteral("Статьи - просмотр"));
    EXPECT_EQ(book->aInsertGroup->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_Insert));
}

TEST_F(ArticlesRef, AnEmptyTreeOffersNothingToCreate) {
    // No node matches this kind, so there is no current node from which a new one could take its
    // parent and kind.
    auto book = Open(0, QStringLiteral("OP_TYPE = 3"));
    EXPECT_TRUE(book->IsListEmpty());
    EXPECT_FALSE(book->aInsert->isEnabled());
    EXPECT_FALSE(book->aInsertGroup->isEnabled());
    EXPECT_FALSE(book->aEdit->isEnabled());
    EXPECT_FALSE(book->aDelete->isEnabled());
}

TEST_F(ArticlesRef, BuiltInNodesAndParentsAreProtected) {
    // Each case lists what is allowed on one node. Built-in nodes keep their title, and a group
    // that has children cannot be deleted, but both still accept new nodes.
    struct Case {
        const char* name;
        qint64 node;
        bool create, retitle, remove;
    } cases[] = {
        {"built-in root", expenses, true, false, false},
        {"group with children", housing, true, true, false},
        {"group without children", food, true, true, true},
    };
    auto book = Open(0, QStringLiteral("OP_TYPE = 2"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        book->LocateNode(c.node);
        book->Rules().Update();
        EXPECT_EQ(book->aInsert->isEnabled(), c.create);
        EXPECT_EQ(book->aInsertGroup->isEnabled(), c.create);
        EXPECT_EQ(book->aEdit->isEnabled(), c.retitle);
        EXPECT_EQ(book->aDelete->isEnabled(), c.remove);
        // The model must agree with the action: the view consults this flag when it starts editing
        // a cell by itself, without going through aEdit.
        const QModelIndex cell = book->Tree().IndexOfId(c.node);
        EXPECT_EQ(bool(book->Tree().flags(cell) & Qt::ItemIsEditable), c.retitle);
    }
    // A group with children is retitled in place.
    book->LocateNode(housing);
    book->Rules().Update();
    book->aEdit->trigger();
    TypeTitle(*book, QStringLiteral("Dom"));
    EXPECT_EQ(Field(housing, "TITLE").toString(), QStringLiteral("Dom"));
}

TEST_F(ArticlesRef, DeletionIsRefusedForUsedAndBuiltInCategories) {
    const qint64 cash = account(QStringLiteral("Наличные"));
    // No operation uses this category; its one reference is the template inserted next. This shows
    // that templates count as use too.
    const qint64 templated = exec(QStringLiteral("INSERT INTO ARTICLES (TITLE, PARENT_ID, OP_TYPE, IS_GROUP) "
                                                 "VALUES ('Templated', %1, 2, 0)")
                                      .arg(food));
    exec(QStringLiteral("INSERT INTO OUTCOMINGS_REFERENCE (ACCOUNT_ID, ARTICLE_ID) VALUES (%1, %2)")
             .arg(cash)
             .arg(templated));
    // Nothing refers to this one, so the UID alone has to cause the refusal.
    const qint64 builtin =
        exec(QStringLiteral("INSERT INTO ARTICLES (TITLE, PARENT_ID, OP_TYPE, IS_GROUP, UID) "
                            "VALUES ('Builtin', %1, 2, 0, '{11111111-2222-3333-4444-555555555555}')")
                 .arg(food));
    const qint64 spare = exec(QStringLiteral("INSERT INTO ARTICLES (TITLE, PARENT_ID, OP_TYPE, IS_GROUP) "
                                             "VALUES ('Spare', %1, 2, 1)")
                                  .arg(expenses));
    const QString refusal = QStringLiteral("Есть ссылки на удаляемую запись. Удалить запись невозможно.");
    struct Case {
        const char* name;
        qint64 node;
        QString box;
        bool deleted;
    } cases[] = {
        {"used only by an expense template", templated, refusal, false},
        {"built in", builtin, refusal, false},
        {"empty group without references", spare, QStringLiteral("Удалить выбранную запись?"), true},
    };
    auto book = Open(0, QStringLiteral("OP_TYPE = 2"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        // Yes is queued in every case. For the two protected nodes the first box must already be
        // the refusal, so the user is not asked to confirm a deletion that cannot happen.
        boxes.QueueAnswer(QMessageBox::Yes);
        book->LocateNode(c.node);
        book->Rules().Update();
        // Delete is enabled for all three nodes, so the refusal comes from running the action and
        // not from the rules.
        ASSERT_TRUE(book->aDelete->isEnabled());
        book->aDelete->trigger();
        ASSERT_FALSE(boxes.Boxes().isEmpty());
        EXPECT_EQ(boxes.Boxes()[0].text, c.box);
        EXPECT_EQ(count(QStringLiteral("ARTICLES"), QStringLiteral("ID = %1").arg(c.node)),
                  c.deleted ? 0 : 1);
        EXPECT_EQ(book->Tree().Contains(c.node), !c.deleted);
    }
}

TEST_F(ArticlesRef, NodesMoveByDragAndDropOnlyWithinTheirOperationKind) {
    const qint64 bread = exec(QStringLiteral("INSERT INTO ARTICLES (TITLE, PARENT_ID, OP_TYPE, IS_GROUP) "
                                             "VALUES ('Bread', %1, 2, 0)")
                                  .arg(food));
    auto book = Open(bread);
    TTreeModel& tree = book->Tree();
    // Returns whether the tree accepted the drop, not whether the node moved: dropping bread on
    // salary gives true, yet the move is then refused with a message. Row and column −1 mean a
    // drop on the target item itself, not between its children.
    auto drop = [&](qint64 node, qint64 target) {
        std::unique_ptr<QMimeData> data(tree.mimeData({tree.IndexOfId(node)}));
        const QModelIndex on = tree.IndexOfId(target);
        if (!tree.canDropMimeData(data.get(), Qt::MoveAction, -1, -1, on))
            return false;
        tree.dropMimeData(data.get(), Qt::MoveAction, -1, -1, on);
        QCoreApplication::processEvents();  // the move runs once the drop has ended
        return true;
    };
    // Under an income group: refused with a message, nothing moves.
    EXPECT_TRUE(drop(bread, salary));
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_TRUE(boxes.Boxes()[0].text.startsWith(
        QStringLiteral("Статью можно перенести только в группу того же вида")));
    EXPECT_EQ(Field(bread, "PARENT_ID").toLongLong(), food);
    // Under another expense group: moved, and still the current node.
    EXPECT_TRUE(drop(bread, housing));
    EXPECT_EQ(Field(bread, "PARENT_ID").toLongLong(), housing);
    EXPECT_EQ(book->CurrentKey(), bread);
    EXPECT_TRUE(tree.IsWithin(bread, housing));
    // Never below itself; never from another tree.
    EXPECT_FALSE(drop(housing, rent));
    EXPECT_FALSE(drop(housing, housing));
    auto other = Open();
    // The second tree shows the same records with the same ids, so the data has to be refused for
    // its origin and not for an unknown id.
    std::unique_ptr<QMimeData> foreign(other->Tree().mimeData({other->Tree().IndexOfId(rent)}));
    EXPECT_FALSE(tree.canDropMimeData(foreign.get(), Qt::MoveAction, -1, -1, tree.IndexOfId(food)));
    EXPECT_EQ(Field(housing, "PARENT_ID").toLongLong(), expenses);
}

TEST_F(ArticlesRef, ARetitledCategoryShowsAtOnceInTheOperationLists) {
    const qint64 cash = account(QStringLiteral("Наличные"));
    const qint64 row =
        exec(QStringLiteral("INSERT INTO OUTCOMINGS (USER_ID, CDATE, CVALUE, ACCOUNT_ID, ARTICLE_ID) "
                            "VALUES (1, :D, 10000, :A, :R)"),
             {{QStringLiteral("D"), DbTypes::wallClock(QDate::currentDate())},
              {QStringLiteral("A"), cash},
              {QStringLiteral("R"), food}});
    dm->SetPeriod(QDate(), QDate());
    TQueryModel& expensesList = dm->tbOutcomings();
    // Makes sure the list holds the row before the retitle; otherwise the last check would read
    // from a row that is not there.
    ASSERT_GE(expensesList.RowOfId(row), 0);
    auto book = Open(food);
    book->aEdit->trigger();
    TypeTitle(*book, QStringLiteral("Eda"));
    // The test does not reload the list, so the new title must have reached it through the
    // retitling itself.
    EXPECT_EQ(expensesList.Value(expensesList.RowOfId(row), QStringLiteral("ARTICLE")).toString(),
              QStringLiteral("Eda"));
}

TEST_F(ArticlesRef, PickingAnExpenseCategoryStoresAPendingTitleFirst) {
    auto shown = Drive<TfrmArticlesRef>([&](TfrmArticlesRef* book) {
        book->Rules().Update();
        // The book opens on food, the id passed in below, and OK stays off until another category
        // is chosen.
        EXPECT_FALSE(book->aOk->isEnabled());  // still on the starting category
        EXPECT_TRUE(book->ButtonStrip()->isVisible());
        book->LocateNode(housing);
        book->Rules().Update();
        ASSERT_TRUE(book->aEdit->isEnabled());
        book->aEdit->trigger();
        ASSERT_TRUE(Editor(*book));
        Editor(*book)->selectAll();
        QTest::keyClicks(Editor(*book), QStringLiteral("Zhilyo"));
        book->Rules().Update();
        // Enter was not pressed, so the typed title exists only in the editor. OK has to store it
        // before the book closes, or "Zhilyo" would be lost.
        book->aOk->trigger();  // with the editor still open
    });
    // Serves as both input and result: it starts as food, where the book opens, and comes back as
    // housing, the node picked.
    qint64 id = food;
    EXPECT_TRUE(ShowReference<TfrmArticlesRef>(id, QStringLiteral("OP_TYPE = 2"), true));
    ASSERT_TRUE(*shown);
    EXPECT_EQ(id, housing);
    EXPECT_EQ(Field(housing, "TITLE").toString(), QStringLiteral("Zhilyo"));
}

TEST_F(ArticlesRef, TheMainMenuOpensTheTree) {
    TfrmMain window(sandbox.variables());
    ASSERT_TRUE(window.aArticles);
    EXPECT_EQ(window.aArticles->text(), QStringLiteral("Статьи..."));
    EXPECT_TRUE(window.menuReferences->actions().contains(window.aArticles));
    // From the menu the book is for browsing: no filter, no select mode and no button strip. The
    // callback closes it, as there is no choice to confirm.
    auto shown = Drive<TfrmArticlesRef>([](TfrmArticlesRef* book) {
        EXPECT_FALSE(book->SelectMode());
        EXPECT_FALSE(book->ButtonStrip()->isVisible());
        EXPECT_TRUE(book->RowFilter().isEmpty());
        book->close();
    });
    window.aArticles->trigger();
    EXPECT_TRUE(*shown);
}
