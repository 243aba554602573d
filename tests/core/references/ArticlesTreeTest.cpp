/*
 * Checks the category tree's rules against a scratch set of books. Two tests call the pure
 * functions that pick a new node's parent and its picture; the others insert, rename and move rows
 * in ARTICLES and read them back through SQL, so a wrong write cannot hide behind the code under
 * test. Starting categories are found by title or UID, and the usage test then plants references
 * to a category and takes them away to see what the lookup reports.
 */
#include "../BooksFixture.h"
#include "core/references/TArticlesTree.h"
#include "core/references/TReferenceUsage.h"

namespace {

class ArticlesTree : public BooksFixture {
protected:
    // The condition is pasted into the SQL as it stands, so a string in it needs its own quotes.
    // It should match exactly one row, since only one value is read.
    qint64 Id(const QString& where) {
        return scalar(QStringLiteral("SELECT ID FROM ARTICLES WHERE ") + where).toLongLong();
    }
};

}  // namespace

TEST(ArticlesTreeRules, ANewNodeGoesIntoAGroupOrBesideACategory) {
    // With node 7 under parent 3, a group takes the new node itself (7), while a plain category
    // passes on its own parent (3). At the top level that parent is null and must stay null rather
    // than turn into 0.
    struct Case {
        qint64 current;
        bool isGroup;
        QVariant parent;
        QVariant expected;
    } cases[] = {
        {7, true, qlonglong(3), qlonglong(7)},
        {7, false, qlonglong(3), qlonglong(3)},
        {7, false, QVariant(), QVariant()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TArticlesTree::NewNodeParent(c.current, c.isGroup, c.parent), c.expected);
}

TEST(ArticlesTreeRules, PicturesFollowKindAndExpansion) {
    using namespace TArticlesTree;
    struct Case {
        bool group, builtin, expanded;
        int picture;
    } cases[] = {
        {true, false, false, kGroup},       {true, false, true, kGroupOpen},
        {true, true, false, kBuiltinGroup}, {true, true, true, kBuiltinGroupOpen},
        {false, false, false, kArticle},    {false, false, true, kArticle},
    };
    // An article keeps its picture when expanded; only groups have an open form, and built-in
    // groups have their own pair.
    for (const Case& c : cases)
        EXPECT_EQ(PictureIndex(c.group, c.builtin, c.expanded), c.picture)
            << c.group << c.builtin << c.expanded;
    EXPECT_TRUE(IsBuiltin(QStringLiteral("{D0C64AC1-8890-4627-BD63-3EC81D31C873}")));
    // A null or blank UID marks a user's own category, so neither may count as built in.
    EXPECT_FALSE(IsBuiltin(QVariant()));
    EXPECT_FALSE(IsBuiltin(QStringLiteral("  ")));
}

TEST_F(ArticlesTree, NodesAreCreatedRetitledAndMovedWithinTheirKind) {
    const qint64 food = Id(QStringLiteral("TITLE = 'Продукты питания'"));
    const qint64 housing = Id(QStringLiteral("TITLE = 'Жильё и коммунальные услуги'"));
    const qint64 rent = Id(QStringLiteral("TITLE = 'Квартплата'"));
    const qint64 salary = Id(QStringLiteral("TITLE = 'Зарплата'"));
    const qint64 root = Id(QStringLiteral("UID = '%1'").arg(BuiltinArticles::kOutcomingsRoot));

    // The new category gets no UID, which is why it can be renamed below while the root, found by
    // its UID, cannot.
    const qint64 bread = TArticlesTree::Insert(db(), food, 2, TArticlesTree::kNewArticleTitle, false);
    EXPECT_EQ(scalar(QStringLiteral(
                         "SELECT PARENT_ID || '|' || TITLE || '|' || IS_GROUP || '|' || OP_TYPE || '|' || "
                         "IFNULL(UID, '-') FROM ARTICLES WHERE ID = %1")
                         .arg(bread))
                  .toString(),
              QStringLiteral("%1|Новая статья|0|2|-").arg(food));
    EXPECT_TRUE(TArticlesTree::Retitle(db(), bread, QStringLiteral("Хлеб")));
    EXPECT_FALSE(TArticlesTree::Retitle(db(), root, QStringLiteral("Расходы!")));  // built in

    struct Case {
        qint64 node, target;
        bool refused;
    } cases[] = {
        {bread, salary, true},  // an expense under an income group
        {housing, rent, true},  // below itself
        {housing, housing, true},
        {bread, housing, false},
    };
    // MoveRefusal only answers, so all the cases see the same tree and bread is still under food
    // afterwards.
    for (const Case& c : cases)
        EXPECT_EQ(TArticlesTree::MoveRefusal(db(), c.node, c.target).has_value(), c.refused)
            << c.node << "->" << c.target;
    // Move enforces the same rule itself: a caller that skips MoveRefusal gets an exception.
    EXPECT_THROW(TArticlesTree::Move(db(), bread, salary), DbError);
    TArticlesTree::Move(db(), bread, housing);
    EXPECT_EQ(scalar(QStringLiteral("SELECT PARENT_ID FROM ARTICLES WHERE ID = %1").arg(bread)).toLongLong(),
              housing);
}

TEST_F(ArticlesTree, UsageTestsStopAtTheFirstTableThatNamesTheCategory) {
    const qint64 cash = account(QStringLiteral("Наличные"));
    const qint64 free = TArticlesTree::Insert(db(), QVariant(), 2, QStringLiteral("Свободная"), false);
    const qint64 used = category(2);
    // The expense is booked under category(2), which makes OUTCOMINGS the table that names it.
    row(false, cash, M("10"), Day(2024, 3, 1));
    // No operation uses this category, so the search has to go past the operation tables to a
    // template.
    exec(QStringLiteral("INSERT INTO INCOMINGS_REFERENCE (ARTICLE_ID) VALUES (%1)").arg(free + 0));
    EXPECT_EQ(FindUsage(*dm, TArticlesTree::UsageTests(), used)->table, QStringLiteral("OUTCOMINGS"));
    EXPECT_EQ(FindUsage(*dm, TArticlesTree::UsageTests(), free)->table,
              QStringLiteral("INCOMINGS_REFERENCE"));
    // This removes the only reference, after which the search must come back empty.
    exec(QStringLiteral("DELETE FROM INCOMINGS_REFERENCE"));
    EXPECT_FALSE(FindUsage(*dm, TArticlesTree::UsageTests(), free).has_value());
}
