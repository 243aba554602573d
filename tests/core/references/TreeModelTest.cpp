/*
 * Checks that a flat list of rows with parent keys is shown as a tree that loses no row and
 * follows its source. Each test starts from a fresh database in a sandbox: a query model reads the
 * table, the tree model stands on that list, and Qt's model tester watches the tree. Changed rows
 * reach the tree when the list is queried again, while edits and moves leave it through handlers.
 */
#include "TestSupport.h"
#include "core/data/TQueryModel.h"
#include "core/db/DbConnection.h"
#include "core/references/TTreeModel.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>

namespace {

class TreeModel : public ::testing::Test {
protected:
    TreeModel() {
        db.open(sandbox.path(QStringLiteral("tree.vdb")), QStringLiteral("pw"),
                DbConnection::OpenMode::Create);
        db.execute(QStringLiteral(
            "CREATE TABLE NODES (ID INTEGER PRIMARY KEY, PARENT_ID INTEGER, TITLE TEXT, KIND INTEGER)"));
        // 1 Ёлки          4 яблоки (under 1)   7 loops with 8
        // 2 банк          5 Апельсины (under 1)
        // 3 Юла (under 9, which does not exist)   6 under 5
        db.execute(QStringLiteral(
            "INSERT INTO NODES VALUES (1, NULL, 'Ёлки', 1), (2, NULL, 'банк', 2), (3, 9, 'Юла', 1), "
            "(4, 1, 'яблоки', 1), (5, 1, 'Апельсины', 1), (6, 5, 'сок', 1), (7, 8, 'петля', 1), (8, 7, "
            "'кольцо', 1)"));
        list = std::make_unique<TQueryModel>(db);
        list->SetTable(QStringLiteral("NODES"));
        tree = std::make_unique<TTreeModel>(*list);
        tree->SetColumns({QStringLiteral("TITLE"), QStringLiteral("KIND")});
        tree->SetSortField(QStringLiteral("TITLE"));
        // Attached before the list opens, so the first filling is watched as well; in Fatal mode a
        // broken model rule ends the program.
        tester = std::make_unique<QAbstractItemModelTester>(
            tree.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        list->Open();
    }

    QStringList Children(const QModelIndex& parent) {
        QStringList titles;
        for (int r = 0; r < tree->rowCount(parent); ++r)
            titles << tree->index(r, 0, parent).data().toString();
        return titles;
    }

    // Members are destroyed from the last to the first, so the tester goes before the tree, the
    // tree before the list and the list before its connection.
    TestSupport::Sandbox sandbox;
    DbConnection db;
    std::unique_ptr<TQueryModel> list;
    std::unique_ptr<TTreeModel> tree;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

}  // namespace

TEST_F(TreeModel, HangsEachRowUnderItsParentAndLosesNone) {
    // Orphans and the first node of a loop stand at the top; siblings by title, letter case
    // ignored, Ё among the Е.
    QStringList top = Children(QModelIndex());
    // The four are 1, 2, 3 and one node of the loop of 7 and 8; which of the two it is stays open.
    EXPECT_EQ(top.size(), 4);
    // By character code Ё comes before б and Ёлки would lead; the expected order needs an
    // alphabetical comparison.
    EXPECT_EQ(top.mid(0, 2), (QStringList{QStringLiteral("банк"), QStringLiteral("Ёлки")}));
    EXPECT_TRUE(top.contains(QStringLiteral("Юла")));
    EXPECT_EQ(Children(tree->IndexOfId(1)),
              (QStringList{QStringLiteral("Апельсины"), QStringLiteral("яблоки")}));
    EXPECT_EQ(Children(tree->IndexOfId(5)), QStringList{QStringLiteral("сок")});
    EXPECT_TRUE(tree->Contains(7) && tree->Contains(8));
    // 6 lies under 5 and 5 under 1, so the answer takes two steps up.
    EXPECT_TRUE(tree->IsWithin(6, 1));
    EXPECT_FALSE(tree->IsWithin(1, 6));
    EXPECT_TRUE(tree->HasChildren(5));
    EXPECT_FALSE(tree->HasChildren(6));
    EXPECT_EQ(tree->IdOf(tree->IndexOfId(6)), 6);
    EXPECT_EQ(tree->Value(6, QStringLiteral("TITLE")).toString(), QStringLiteral("сок"));

    tree->sort(0, Qt::DescendingOrder);
    EXPECT_EQ(Children(tree->IndexOfId(1)),
              (QStringList{QStringLiteral("яблоки"), QStringLiteral("Апельсины")}));
}

TEST_F(TreeModel, FollowsTheRowsOfItsSource) {
    db.execute(QStringLiteral("UPDATE NODES SET PARENT_ID = 2 WHERE ID = 5"));
    // The tree gets no call of its own; requerying the list is what brings it up to date. 6 moves
    // along because it hangs under 5.
    list->Requery();
    EXPECT_EQ(Children(tree->IndexOfId(2)), QStringList{QStringLiteral("Апельсины")});
    EXPECT_EQ(Children(tree->IndexOfId(5)), QStringList{QStringLiteral("сок")});
    // Drops only row 2, under which 5 was just put, so 5 becomes an orphan and rises to the top.
    list->SetFilter(QStringLiteral("KIND = 1"));
    list->Requery();
    EXPECT_FALSE(tree->Contains(2));
    EXPECT_EQ(tree->parent(tree->IndexOfId(5)), QModelIndex());  // its parent is filtered out
    list->Close();
    EXPECT_EQ(tree->rowCount(), 0);
}

TEST_F(TreeModel, EditsAndMovesGoThroughTheHandlers) {
    // Without handlers the tree is read-only and takes no drops.
    EXPECT_FALSE(tree->flags(tree->IndexOfId(4)) & Qt::ItemIsEditable);
    EXPECT_FALSE(tree->setData(tree->IndexOfId(4), QStringLiteral("x")));

    QList<std::tuple<qint64, QString, QVariant>> stored;
    // The first handler decides which field of which node may be edited, here TITLE of any node
    // but 1. The second stores the value and reports success, which setData passes on.
    tree->SetEditing(
        [](qint64 id, const QString& field) { return id != 1 && field == QStringLiteral("TITLE"); },
        [&](qint64 id, const QString& field, const QVariant& value) {
            stored << std::make_tuple(id, field, value);
            return true;
        });
    EXPECT_FALSE(tree->flags(tree->IndexOfId(1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(tree->flags(tree->IndexOfId(4, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(tree->setData(tree->IndexOfId(4), QStringLiteral("груши")));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0],
              std::make_tuple(qint64(4), QStringLiteral("TITLE"), QVariant(QStringLiteral("груши"))));

    QList<std::pair<qint64, qint64>> moves;
    tree->SetMoveHandler([&](qint64 id, qint64 parent) { moves << std::make_pair(id, parent); });
    struct Case {
        qint64 node, target;
        // -1 means dropped on the target itself, 0 a place before its first child.
        int row;
        bool accepted;
    } cases[] = {
        {4, 2, -1, true},   // onto another node
        {1, 6, -1, false},  // below itself
        {5, 5, -1, false},  // onto itself
        {4, 2, 0, false},   // between nodes, not onto one
    };
    for (const Case& c : cases) {
        std::unique_ptr<QMimeData> data(tree->mimeData({tree->IndexOfId(c.node)}));
        const QModelIndex target = tree->IndexOfId(c.target);
        EXPECT_EQ(tree->canDropMimeData(data.get(), Qt::MoveAction, c.row, -1, target), c.accepted)
            << c.node << "->" << c.target;
        // Called for the refused cases too, so it has to check the target itself: only the move of
        // 4 to 2 may arrive below.
        tree->dropMimeData(data.get(), Qt::MoveAction, c.row, -1, target);
    }
    EXPECT_TRUE(moves.isEmpty());  // moved only after the drop has ended
    QCoreApplication::processEvents();
    EXPECT_EQ(moves, (QList<std::pair<qint64, qint64>>{{4, 2}}));

    // A node of another tree is not taken.
    TQueryModel otherList(db);
    otherList.SetTable(QStringLiteral("NODES"));
    TTreeModel other(otherList);
    otherList.Open();
    // The same node and target were accepted above, so only the origin of the data can cause the
    // refusal.
    std::unique_ptr<QMimeData> foreign(other.mimeData({other.IndexOfId(4)}));
    EXPECT_FALSE(tree->canDropMimeData(foreign.get(), Qt::MoveAction, -1, -1, tree->IndexOfId(2)));
}
