// The right "Может редактировать справочники": without it the shared books can be looked
// up and picked from, never changed.
#include "FrameworkSamples.h"
#include "GuiTestSupport.h"
#include "core/users/TUserRules.h"
#include "gui/references/TfrmArticlesRef.h"
#include "gui/references/TfrmContractorEdit.h"
#include "gui/references/TfrmContractorsRef.h"
#include "gui/references/TfrmCurrenciesRef.h"
#include "gui/references/TfrmItemsRef.h"
#include "gui/references/TfrmMeasuresRef.h"
#include "gui/references/TfrmUsers.h"
#include "gui/support/TActionRules.h"
#include "gui/support/TDataGrid.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// Adds users with chosen rights and opens books by their concrete type, so that a test can reach
// actions only some books have, such as aInsertGroup.
class ReferenceRight : public FrameworkFixture {
protected:
    // Returns the key of the new user, ready for Login(). The name is converted from Latin-1, so
    // it has to be written in Latin letters.
    qint64 user(const char* name, bool admin, bool mayEditBooks) {
        return exec(QStringLiteral("INSERT INTO USERS (NAME, IS_ADMIN, CAN_MODIFY_REF) VALUES (:N, :A, :R)"),
                    {{QStringLiteral("N"), QString::fromLatin1(name)},
                     {QStringLiteral("A"), admin},
                     {QStringLiteral("R"), mayEditBooks}});
    }

    // The enabled states are computed here, for whoever is logged in at that moment, so Login()
    // must come before. Waiting for exposure is enough, as the test triggers actions and sends no
    // keys.
    template <typename Book>
    std::unique_ptr<Book> Open() {
        TReferenceArgs args;
        auto book = std::make_unique<Book>(args);
        book->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(book.get()));
        book->Rules().Update();
        return book;
    }
};

TEST_F(ReferenceRight, SharedBooksChangeOnlyForAdministratorsAndUsersWithTheRight) {
    const qint64 shop = contractor(QStringLiteral("Гастроном"));
    // The units book needs at least one row: the cell at row 0 is examined below, and in an empty
    // grid that index would be invalid and have no flags.
    exec(QStringLiteral("INSERT INTO MEASURES (TITLE, SHORT_TITLE) VALUES ('килограмм', 'кг')"));
    exec(QStringLiteral("INSERT INTO ITEMS (TITLE, IS_GROUP) VALUES ('Продукты', 1)"));
    // The users are inserted while this table is being built. The third one lacks the right in the
    // database but is an administrator, and that alone must be enough: may is true.
    const struct {
        const char* who;
        qint64 id;
        bool admin;
        bool may;
    } cases[] = {
        {"without the right", user("masha", false, false), false, false},
        {"with the right", user("petya", false, true), false, true},
        {"administrator without the mark", user("boss", true, false), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        Login(c.id, c.admin);
        EXPECT_EQ(UserRules::MayEditReferenceBooks(sandbox.variables().Session()), c.may);

        auto contractors = Open<TfrmContractorsRef>();
        // Moves to a known row and updates the rules once more, since the states set on opening
        // belong to the row that was current then.
        contractors->qDocsList().LocateById(shop);
        contractors->Rules().Update();
        EXPECT_EQ(contractors->aInsert->isEnabled(), c.may);
        EXPECT_EQ(contractors->aInsertCopy->isEnabled(), c.may);
        EXPECT_EQ(contractors->aDelete->isEnabled(), c.may);
        // Looking at a contractor stays possible; the dialog then only shows it.
        ASSERT_TRUE(contractors->aEdit->isEnabled());
        // Rejecting the dialog closes it without saving, so each pass finds the same contractor.
        auto shown = Drive<TfrmContractorEdit>([&](TfrmContractorEdit* d) {
            EXPECT_EQ(d->ReadOnlyMode(), !c.may);
            d->reject();
        });
        contractors->aEdit->trigger();
        EXPECT_TRUE(*shown);
        // Each book is closed before the next one opens, and none outlives its pass, so no window
        // opened for one user is left when another logs in.
        contractors.reset();

        // Units are typed into the grid: its cells open for typing only with the right.
        auto measures = Open<TfrmMeasuresRef>();
        EXPECT_EQ(measures->aInsert->isEnabled(), c.may);
        EXPECT_EQ(measures->aEdit->isEnabled(), c.may);
        QAbstractItemModel* units = measures->grdDocsList()->View()->model();
        const QModelIndex title = units->index(0, measures->qDocsList().FieldIndex(QStringLiteral("TITLE")));
        // The flags are read from the view's model, so this checks the cell itself and not just
        // the commands around it.
        EXPECT_EQ(bool(units->flags(title) & Qt::ItemIsEditable), c.may);
        measures.reset();

        auto currencies = Open<TfrmCurrenciesRef>();
        EXPECT_EQ(currencies->aInsert->isEnabled(), c.may);
        EXPECT_EQ(currencies->aDelete->isEnabled(), c.may);
        currencies.reset();

        auto items = Open<TfrmItemsRef>();
        EXPECT_EQ(items->aInsert->isEnabled(), c.may);
        EXPECT_EQ(items->aInsertGroup->isEnabled(), c.may);
        items.reset();

        auto articles = Open<TfrmArticlesRef>();
        EXPECT_EQ(articles->aInsert->isEnabled(), c.may);
        EXPECT_EQ(articles->aInsertGroup->isEnabled(), c.may);
        articles.reset();
    }
}

}  // namespace
