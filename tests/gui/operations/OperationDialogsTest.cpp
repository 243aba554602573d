/*
 * Plays a user in the income, expense, transfer, currency exchange and debt dialogs, then checks
 * the row being edited, the stored tables and the account totals. A test first hands Drive a
 * lambda that acts on the dialog, then calls OpenOperationDialog, which returns true once OK has
 * stored the row and false if the lambda ended without storing. The flag Drive returned is checked
 * last, so a dialog that never appeared cannot pass unnoticed. Amounts are compared as Money in
 * the row buffer but as whole ten-thousandths in SQL text, so 50 is written there as 500000.
 */
#include "FrameworkSamples.h"
#include "core/app/TVariables.h"
#include "core/data/BuiltinArticles.h"
#include "core/data/InvariantCheck.h"
#include "core/operations/TPostingService.h"
#include "gui/operations/OperationDialogs.h"
#include "gui/operations/TfrmCurrencyExchangeEdit.h"
#include "gui/operations/TfrmDebtIncomingEdit.h"
#include "gui/operations/TfrmDebtOutcomingEdit.h"
#include "gui/operations/TfrmIncomingEdit.h"
#include "gui/operations/TfrmOutcomingEdit.h"
#include "gui/operations/TfrmRetDebtIncomingEdit.h"
#include "gui/operations/TfrmRetDebtOutcomingEdit.h"
#include "gui/operations/TfrmTransferEdit.h"
#include "gui/references/TfrmArticlesRef.h"
#include "gui/references/TfrmContractorsRef.h"
#include "gui/support/TActionRules.h"
#include "gui/widgets/TDateEdit.h"
#include "gui/widgets/TLookupCombo.h"
#include "gui/widgets/TMoneyEdit.h"
#include "gui/widgets/TTreePopupEdit.h"
#include "gui/widgets/TfrmCalculator.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Looks a child up by object name and type, so renaming a widget in a dialog breaks the tests that
// name it. The check is an EXPECT because Google Test allows ASSERT only in functions that return
// void; the failure message carries the missing name.
template <typename T>
T* Find(QWidget* dialog, const char* name) {
    T* widget = dialog->findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(widget) << name;
    return widget;
}

// A simulated click on a hidden or disabled button does nothing, and the test would fail much
// later for an unclear reason, so both states are checked first. The ASSERT leaves only this
// helper, not the test that called it.
void Click(QAbstractButton* button) {
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

// Types into an amount editor as a user does: focus in, type, leave.
void Type(TMoneyEdit* editor, const QString& text) {
    // After a picker or the calculator closed, its dialog is the active window again.
    editor->window()->activateWindow();
    // Qt gives a widget real keyboard focus only while its window is active, so without this wait
    // the focus check below could fail just after a nested dialog has closed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor->window()));
    editor->setFocus();
    ASSERT_TRUE(editor->hasFocus()) << editor->objectName().toStdString();
    // With everything selected, the first typed character replaces the old amount. Otherwise the
    // digits would be inserted into the text already there.
    editor->selectAll();
    QTest::keyClicks(editor, text);
    editor->clearFocus();
}

// Chooses a row of a drop-down as a user does.
void Choose(TLookupCombo* combo, qint64 key) {
    // Rows are found by the key in their item data, not by their text. A key that the list doesn't
    // offer gives -1 and fails here, so a test can't choose an account that the dialog has
    // filtered out.
    const int index = combo->findData(key);
    ASSERT_GE(index, 0) << "no such key in " << combo->objectName().toStdString();
    combo->setCurrentIndex(index);
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex. It is
    // emitted by hand so that code listening for a user's choice runs as well.
    emit combo->activated(index);
}

// Returns the keys in the order the list shows them, so a comparison checks the sorting too.
// Entries without item data are skipped.
QList<qint64> Keys(const TLookupCombo* combo) {
    QList<qint64> keys;
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i).isValid())
            keys << combo->itemData(i).toLongLong();
    return keys;
}

// The result of the parse is dereferenced without a check, so the text must be a well-formed
// amount with a point as decimal sign, such as "101.6667".
Money M(const char* text) {
    return *Money::parse(QString::fromLatin1(text));
}

// Reads the row buffer behind the dialog rather than the text of an editor. An empty field comes
// back as zero money, so an expected "0" covers both an empty field and a stored zero.
Money FieldMoney(TtplBasicEdit* d, const char* field) {
    const QVariant v = d->qDocEdit().value(QString::fromLatin1(field));
    return v.isValid() && !v.isNull() ? v.value<Money>() : Money();
}

// Gives the tests two currencies, three rouble accounts, one dollar account and one contractor.
// Totals of these accounts start at zero, which is why a test can compare a total with exactly the
// amount it posted.
class OperationDialogs : public FrameworkFixture {
protected:
    OperationDialogs() {
        // A fixed work date makes the date a new operation starts with predictable; the first test
        // expects this very day in the date editor.
        Variables->Session().SetWorkDate(QDate(2024, 5, 10));
        // SCALE is the rate the dialogs convert with: 1 for the rouble and 30 for the dollar, so a
        // price of 10 dollars becomes 300 roubles. The currencies must be inserted before the
        // accounts, which refer to them by key.
        rub =
            exec(QStringLiteral("INSERT INTO CURRENCIES (TITLE, SHORT_TITLE, CODE, MAIN, SCALE) "
                                "VALUES ('Рубль', 'руб.', 'RBT', 0, 1)"));
        usd =
            exec(QStringLiteral("INSERT INTO CURRENCIES (TITLE, SHORT_TITLE, CODE, MAIN, SCALE) "
                                "VALUES ('Доллар', 'USD', 'UST', 0, 30)"));
        cash = Account(QStringLiteral("Наличные"), rub);
        card = Account(QStringLiteral("Карта"), rub);
        safe = Account(QStringLiteral("Сейф"), rub);
        dollars = Account(QStringLiteral("Доллары"), usd);
        shop = contractor(QStringLiteral("Магазин"));
        // With -1 no default account is set, so a new income or expense doesn't start on an
        // account left from elsewhere. Storing an operation changes these defaults, and some tests
        // below rely on that.
        Variables->SetDefIncomingAccountId(-1);
        Variables->SetDefOutcomingAccountId(-1);
    }

    qint64 Account(const QString& title, qint64 currency) {
        return exec(QStringLiteral("INSERT INTO ACCOUNTS (TITLE, CURRENCY_ID) VALUES (:T, :C)"),
                    {{QStringLiteral("T"), title}, {QStringLiteral("C"), currency}});
    }
    // Reads a running total kept on the account row: I_BALANCE grows with incomes, O_BALANCE with
    // expenses. The column name is put into the SQL text because a name can't be a bound
    // parameter, so pass only a literal column name.
    Money Total(const char* column, qint64 account) {
        return scalar(QStringLiteral("SELECT %1 FROM ACCOUNTS WHERE ID = %2")
                          .arg(QLatin1String(column))
                          .arg(account))
            .value<Money>();
    }
    qint64 ArticleByUid(const QString& uid) {
        return scalar(QStringLiteral("SELECT ID FROM ARTICLES WHERE UID = :U"), {{QStringLiteral("U"), uid}})
            .toLongLong();
    }
    QString ArticleTitle(qint64 id) {
        return scalar(QStringLiteral("SELECT TITLE FROM ARTICLES WHERE ID = %1").arg(id)).toString();
    }
    // The check returns its findings as a list of strings. Comparing with an empty list makes a
    // failure print the findings themselves instead of just a false.
    void ExpectConsistent() { EXPECT_EQ(InvariantCheck::Run(db()), QStringList()); }

    // Keys of the rows the constructor inserts. They hold -1 until then, so the order of the
    // inserts matters: an account needs the key of its currency.
    qint64 rub = -1, usd = -1, cash = -1, card = -1, safe = -1, dollars = -1, shop = -1;
};

}  // namespace

// Opens a new income with only a default account set, presses OK without typing an amount and
// expects a stored row of 0 that leaves the account total alone. A second dialog then shows which
// category is taken when the built-in one can't be found.
TEST_F(OperationDialogs, ANewIncomeStartsFromItsDefaultsAndAZeroIncomeMovesNoTotal) {
    Variables->SetDefIncomingAccountId(int(cash));
    const qint64 root = ArticleByUid(BuiltinArticles::kIncomingsRoot);
    auto shown = Drive<TfrmIncomingEdit>([&](TfrmIncomingEdit* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Доход - добавление"));
        EXPECT_EQ(Find<TLookupCombo>(d, "editAccount")->currentText(), QStringLiteral("Наличные"));
        EXPECT_EQ(Find<TTreePopupEdit>(d, "editArticle")->text(), ArticleTitle(root));
        EXPECT_EQ(Find<TTreePopupEdit>(d, "editArticle")->toolTip(), ArticleTitle(root));
        EXPECT_EQ(Find<TDateEdit>(d, "editDate")->nullableDate(), QDate(2024, 5, 10));
        auto* value = Find<TMoneyEdit>(d, "editValue");
        EXPECT_TRUE(value->hasFocus());
        // The row holds 0 here, yet the focused editor shows no text, so the user can type at once
        // without deleting a digit first.
        EXPECT_EQ(value->text(), QString());  // the zero is emptied for typing
        // "Сделать рабочей датой" takes the dialog's date.
        d->qDocEdit().setValue(QStringLiteral("CDATE"), QDate(2024, 6, 1));
        Click(Find<QAbstractButton>(d, "btnWorkDate"));
        // The button works on the date in the dialog's row, changed to 1 June just before, and
        // writes it to the session. The session is changed at once, before OK is pressed.
        EXPECT_EQ(Variables->Session().WorkDate(), QDate(2024, 6, 1));
        Click(d->OkButton());
    });
    // Receives the key of the stored row, so the queries below find exactly this operation.
    qint64 id = -1;
    ASSERT_TRUE(OpenOperationDialog(TOperationDialogKind::Incoming, nullptr, -1, -1, false, {}, &id));
    ASSERT_TRUE(*shown);
    EXPECT_EQ(count(QStringLiteral("INCOMINGS"),
                    QStringLiteral("ID = %1 AND CVALUE = 0 AND ACCOUNT_ID = %2 AND ARTICLE_ID = %3")
                        .arg(id)
                        .arg(cash)
                        .arg(root)),
              1);
    EXPECT_EQ(Total("I_BALANCE", cash), Money());
    // No transaction may stay open after the dialog has closed; a depth above 0 would mean that
    // later changes run inside a transaction nobody ends.
    EXPECT_EQ(db().transactionDepth(), 0);
    ExpectConsistent();

    // Without the default category a new income takes the first income category by title.
    exec(QStringLiteral("UPDATE ARTICLES SET UID = NULL WHERE ID = %1").arg(root));
    // Clearing the UID above hides the category from the lookup by UID but keeps the row, so the
    // fallback has to choose among income categories. The query sorts by title and then by key,
    // which settles equal titles.
    const QString first =
        scalar(QStringLiteral("SELECT TITLE FROM ARTICLES WHERE OP_TYPE = 1 ORDER BY TITLE, ID LIMIT 1"))
            .toString();
    auto again = Drive<TfrmIncomingEdit>(
        [&](TfrmIncomingEdit* d) { EXPECT_EQ(Find<TTreePopupEdit>(d, "editArticle")->text(), first); });
    // The lambda presses no button that stores, so the call has to report false. That is the
    // expected end of a test that only looks at a dialog.
    EXPECT_FALSE(OpenOperationDialog(TOperationDialogKind::Incoming, nullptr));
    ASSERT_TRUE(*again);
}

// Amount, price and quantity are linked by amount = price × quantity, and the field the user types
// decides which of the others is recalculated. The steps of a case build on one another in a
// single dialog, so their order matters, while a new case starts with a fresh dialog.
TEST_F(OperationDialogs, PriceQuantityAndAmountFollowEachOtherAsTheUserTypes) {
    struct Step {
        const char* editor;
        const char* typed;
        const char* quantity;
        const char* price;
        const char* value;
    };
    // Each step names the editor and the typed text, then the quantity, price and amount expected
    // afterwards. In the first case 2.5 × 4 gives 10, and typing 12 then gives 12 / 2.5 = 4.8 as
    // quantity. In the second, 10 / 3 is rounded to a price of 3.3333, and the amount stays 10
    // rather than falling to 9.9999.
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"the amount follows price and quantity; a typed amount gives the quantity",
         {{"editPrice", "2.5", "0", "2.5", "0"},
          {"editQuantity", "4", "4", "2.5", "10"},
          {"editValue", "12", "4.8", "2.5", "12"}}},
        {"without a price the amount gives the price",
         {{"editQuantity", "3", "3", "0", "0"}, {"editValue", "10", "3", "3.3333", "10"}}},
        {"a price typed after the amount gives the quantity",
         {{"editValue", "10", "0", "0", "10"},  // nothing known to divide by yet
          {"editPrice", "4", "2.5", "4", "10"}}},
        {"a change to 0 assigns nothing",
         {{"editPrice", "2.5", "0", "2.5", "0"},
          {"editQuantity", "4", "4", "2.5", "10"},
          {"editQuantity", "0", "0", "2.5", "10"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto shown = Drive<TfrmOutcomingEdit>([&](TfrmOutcomingEdit* d) {
            for (const Step& s : c.steps) {
                SCOPED_TRACE(s.editor);
                Type(Find<TMoneyEdit>(d, s.editor), QString::fromLatin1(s.typed));
                // All three fields are checked after every step, the untouched ones too, so a
                // recalculation that runs on and changes the typed field again is noticed.
                EXPECT_EQ(FieldMoney(d, "QUANTITY"), M(s.quantity));
                EXPECT_EQ(FieldMoney(d, "PRICE"), M(s.price));
                EXPECT_EQ(FieldMoney(d, "CVALUE"), M(s.value));
            }
        });
        EXPECT_FALSE(OpenOperationDialog(TOperationDialogKind::Outcoming, nullptr));
        ASSERT_TRUE(*shown);
    }
    // None of the dialogs was confirmed, so the recalculations must not have left an expense in
    // the table.
    EXPECT_EQ(count(QStringLiteral("OUTCOMINGS")), 0);
}

// Values that come from the calculator or from a chosen item must trigger the same recalculation
// as typed ones. The item costs 10 dollars, stored as 100000, and the expense is in roubles, so
// the currency conversion is tested on the way.
TEST_F(OperationDialogs, CalculatorAndItemSetPriceAndQuantityThroughTheRules) {
    const qint64 kg =
        exec(QStringLiteral("INSERT INTO MEASURES (TITLE, SHORT_TITLE) VALUES ('килограмм', 'кг')"));
    const qint64 coffee =
        exec(QStringLiteral("INSERT INTO ITEMS (TITLE, IS_GROUP, PRICE, CURRENCY_ID, MEASURE_ID) "
                            "VALUES ('Кофе', 0, 100000, :C, :M)"),
             {{QStringLiteral("C"), usd}, {QStringLiteral("M"), kg}});
    auto shown = Drive<TfrmOutcomingEdit>([&](TfrmOutcomingEdit* d) {
        // The account is chosen before the item because the item's price is converted into the
        // currency of the account.
        Choose(Find<TLookupCombo>(d, "editAccount"), cash);
        // The calculator's result goes into the quantity as if typed.
        auto calculator = Drive<TfrmCalculator>([&](TfrmCalculator* calc) {
            Find<QLineEdit>(calc, "editExpression")->setText(QStringLiteral("6/2"));
            Click(Find<QPushButton>(calc, "btnOk"));
        });
        Click(Find<QAbstractButton>(d, "btnQuantityCalc"));
        ASSERT_TRUE(*calculator);
        EXPECT_EQ(FieldMoney(d, "QUANTITY"), M("3"));
        // An item of 10 USD at rate 30 for an account in roubles (rate 1): 300 each.
        Choose(Find<TLookupCombo>(d, "editItem"), coffee);
        EXPECT_EQ(FieldMoney(d, "PRICE"), M("300"));
        // The quantity of 3 from the calculator is already in the row when the item brings its
        // price, so the amount follows as 3 × 300 = 900.
        EXPECT_EQ(FieldMoney(d, "CVALUE"), M("900"));
        EXPECT_EQ(Find<TLookupCombo>(d, "editMeasure")->currentText(), QStringLiteral("кг"));
        EXPECT_EQ(Find<TMoneyEdit>(d, "editPrice")->text(),
                  M("300").format(QLocale()) + QStringLiteral(" руб."));
        // Clearing the item keeps what it brought.
        Click(Find<QAbstractButton>(d, "btnItemClear"));
        EXPECT_TRUE(d->qDocEdit().isNull(QStringLiteral("ITEM_ID")));
        EXPECT_EQ(FieldMoney(d, "PRICE"), M("300"));
        Choose(Find<TLookupCombo>(d, "editItem"), coffee);
        Click(d->OkButton());
    });
    qint64 id = -1;
    ASSERT_TRUE(OpenOperationDialog(TOperationDialogKind::Outcoming, nullptr, -1, -1, false, {}, &id));
    ASSERT_TRUE(*shown);
    // The numbers in the condition are ten-thousandths: 30000 is the quantity 3, 3000000 the price
    // 300 and 9000000 the amount 900.
    EXPECT_EQ(count(QStringLiteral("OUTCOMINGS"),
                    QStringLiteral("ID = %1 AND ITEM_ID = %2 AND MEASURE_ID = %3 AND "
                                   "QUANTITY = 30000 AND PRICE = 3000000 AND CVALUE = "
                                   "9000000")
                        .arg(id)
                        .arg(coffee)
                        .arg(kg)),
              1);
    EXPECT_EQ(Total("O_BALANCE", cash), M("900"));
    ExpectConsistent();
}

// Follows one expense through its life: stored, used as the source of the next default account,
// moved to another account and given another date. After each stored change the totals must match
// exactly, since a total is adjusted by differences and an error would stay in it.
TEST_F(OperationDialogs, StoringAnExpenseMovesTheTotalsExactlyAndPresetsTheAccount) {
    auto added = Drive<TfrmOutcomingEdit>([&](TfrmOutcomingEdit* d) {
        Choose(Find<TLookupCombo>(d, "editAccount"), cash);
        Type(Find<TMoneyEdit>(d, "editValue"), QStringLiteral("100.25"));
        // The currency's title ends in a full stop: shown after the amount as it is.
        EXPECT_EQ(Find<TMoneyEdit>(d, "editValue")->text(),
                  M("100.25").format(QLocale()) + QStringLiteral(" руб."));
        Click(d->OkButton());
    });
    qint64 id = -1;
    ASSERT_TRUE(OpenOperationDialog(TOperationDialogKind::Outcoming, nullptr, -1, -1, false, {}, &id));
    ASSERT_TRUE(*added);
    EXPECT_EQ(Total("O_BALANCE", cash), M("100.25"));
    // Storing an expense makes its account the default for the next one. The dialog opened next
    // depends on this and finds the account already chosen.
    EXPECT_EQ(Variables->DefOutcomingAccountId(), cash);
    EXPECT_EQ(dm->tbOutcomings().CurrentId(), id);
    ExpectConsistent();

    // The next new expense starts on that account; a template's values come on top.
    auto next = Drive<TfrmOutcomingEdit>([&](TfrmOutcomingEdit* d) {
        EXPECT_EQ(Find<TLookupCombo>(d, "editAccount")->currentData().toLongLong(), cash);
        EXPECT_EQ(Find<TLookupCombo>(d, "editContractor")->currentText(), QStringLiteral("Магазин"));
        EXPECT_EQ(Find<QPlainTextEdit>(d, "editComment")->toPlainText(), QStringLiteral("по шаблону"));
    });
    // The last argument maps field names to starting values for the new row. It names no account,
    // so the account expected above can come only from the remembered default.
    EXPECT_FALSE(OpenOperationDialog(TOperationDialogKind::Outcoming, nullptr, -1, -1, false,
                                     {{QStringLiteral("CONTRACTOR_ID"), shop},
                                      {QStringLiteral("COMMENTS"), QStringLiteral("по шаблону")}}));
    ASSERT_TRUE(*next);

    // Moving the stored expense to another account.
    auto moved = Drive<TfrmOutcomingEdit>([&](TfrmOutcomingEdit* d) {
        // A stored operation opens for viewing, with OK hidden. The first change, here the choice
        // of an account, switches the title to editing and brings up the OK button that is clicked
        // below.
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Расход - просмотр"));
        EXPECT_FALSE(d->OkButton()->isVisible());
        Choose(Find<TLookupCombo>(d, "editAccount"), card);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Расход - редактирование"));
        Click(d->OkButton());
    });
    ASSERT_TRUE(OpenOperationDialog(TOperationDialogKind::Outcoming, nullptr, id));
    ASSERT_TRUE(*moved);
    // Moving the expense has to take 100.25 off the old account and add it to the new one.
    // Checking both sides catches a total that was only added to or only reduced.
    EXPECT_EQ(Total("O_BALANCE", cash), Money());
    EXPECT_EQ(Total("O_BALANCE", card), M("100.25"));
    ExpectConsistent();

    // Changing only the date leaves the totals as they are.
    auto redated = Drive<TfrmOutcomingEdit>([&](TfrmOutcomingEdit* d) {
        // Sets the field in the row directly, without the date editor. This change is enough to
        // make OK visible, or the click on the next line would fail.
        d->qDocEdit().setValue(QStringLiteral("CDATE"), QDate(2024, 1, 2));
        Click(d->OkButton());
    });
    ASSERT_TRUE(OpenOperationDialog(TOperationDialogKind::Outcoming, nullptr, id));
    ASSERT_TRUE(*redated);
    EXPECT_EQ(Total("O_BALANCE", card), M("100.25"));
    // The stored value may carry a time after the date, so only the first ten characters, the date
    // itself, are compared.
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT CDATE FROM OUTCOMINGS WHERE ID = %1").arg(id)).toString().left(10),
        QStringLiteral("2024-01-02"));
    ExpectConsistent();
}

// The category field opens a tree that is searched by typing. The two categories added here share
// the first letter and sit one inside the other, so one key finds the group and a second key finds
// the entry in the closed branch below it.
TEST_F(OperationDialogs, TheCategoryTreeDropsDownSearchesAsTheUserTypesAndChooses) {
    const qint64 root = ArticleByUid(BuiltinArticles::kOutcomingsRoot);
    const qint64 group =
        exec(QStringLiteral(
                 "INSERT INTO ARTICLES (TITLE, PARENT_ID, OP_TYPE, IS_GROUP) VALUES ('Qgroup', :P, 2, 1)"),
             {{QStringLiteral("P"), root}});
    const qint64 leaf =
        exec(QStringLiteral(
                 "INSERT INTO ARTICLES (TITLE, PARENT_ID, OP_TYPE, IS_GROUP) VALUES ('Qwerty', :P, 2, 0)"),
             {{QStringLiteral("P"), group}});
    auto shown = Drive<TfrmOutcomingEdit>([&](TfrmOutcomingEdit* d) {
        auto* article = Find<TTreePopupEdit>(d, "editArticle");
        // Typing opens the tree and searches; the match's branch opens.
        QTest::keyClick(article, Qt::Key_Q);
        ASSERT_TRUE(article->isPopupVisible());
        QTreeWidget* tree = article->tree();
        EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("Qgroup"));
        // The second key is sent to the tree, not to the editor, because the open tree now takes
        // the typing. The search goes on from the first letter: Q matched Qgroup, and QW fits only
        // Qwerty.
        QTest::keyClick(tree, Qt::Key_W);
        ASSERT_TRUE(tree->currentItem());
        EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("Qwerty"));
        EXPECT_TRUE(tree->currentItem()->parent()->isExpanded());
        QTest::keyClick(tree, Qt::Key_Return);
        EXPECT_FALSE(article->isPopupVisible());
        EXPECT_EQ(d->qDocEdit().value(QStringLiteral("ARTICLE_ID")).toLongLong(), leaf);
        EXPECT_EQ(article->text(), QStringLiteral("Qwerty"));
        EXPECT_EQ(article->toolTip(), QStringLiteral("Qwerty"));
        // It opens on the row's category; Esc, F4 and Alt+Down close it without choosing.
        const std::pair<Qt::Key, Qt::KeyboardModifiers> closers[] = {
            {Qt::Key_Escape, Qt::NoModifier}, {Qt::Key_F4, Qt::NoModifier}, {Qt::Key_Down, Qt::AltModifier}};
        // In each round the selection is first moved up to the group, so closing the tree has
        // something to discard. If one of these keys took the selection over, the category checked
        // after the loop would no longer be the leaf.
        for (const auto& [key, modifiers] : closers) {
            article->showPopup();
            EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("Qwerty"));
            QTest::keyClick(tree, Qt::Key_Up);
            QTest::keyClick(tree, key, modifiers);
            EXPECT_FALSE(article->isPopupVisible());
        }
        EXPECT_EQ(d->qDocEdit().value(QStringLiteral("ARTICLE_ID")).toLongLong(), leaf);
        // A group is chosen like any other category, by a double click too.
        article->showPopup();
        // Qwerty is the only child of its group, so one step up lands on Qgroup. The ASSERT
        // confirms that before the double click is simulated.
        QTest::keyClick(tree, Qt::Key_Up);
        QTreeWidgetItem* item = tree->currentItem();
        ASSERT_EQ(item->text(0), QStringLiteral("Qgroup"));
        emit tree->itemDoubleClicked(item, 0);
        EXPECT_EQ(d->qDocEdit().value(QStringLiteral("ARTICLE_ID")).toLongLong(), group);
    });
    EXPECT_FALSE(OpenOperationDialog(TOperationDialogKind::Outcoming, nullptr));
    ASSERT_TRUE(*shown);
}

// A row can be closed to changes for two reasons: the caller asked for it, or the user lacks the
// right. The two cases switch on one reason at a time, so either must be enough by itself to keep
// the row as it is.
TEST_F(OperationDialogs, ADialogWithoutTheRightToChangeShowsTheRowAndTakesNoInput) {
    TOperation op;
    // The operation belongs to user 2, who logs in below. It is therefore the user's own row, and
    // the right to modify one's own operations is the one that decides.
    op.UserId = 2;
    op.Date = QDateTime(QDate(2024, 5, 1), QTime(0, 0));
    op.AccountId = cash;
    op.ArticleId = ArticleByUid(BuiltinArticles::kIncomingsRoot);
    op.Value = M("75");
    const qint64 id = TPostingService(*dm).StoreOperation(TOperationKind::Incoming, op);
    struct Case {
        const char* name;
        bool askedReadOnly;
        bool canModify;
    } cases[] = {{"opened read-only", true, true}, {"user without the right to change", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Login(2, false);
        TestSupport::SetSessionRight(Variables->Session(), &TUserRights::canModifyOwn, c.canModify);
        auto shown = Drive<TfrmIncomingEdit>([&](TfrmIncomingEdit* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Доход - просмотр"));
            EXPECT_EQ(Find<TMoneyEdit>(d, "editValue")->text(),
                      M("75").format(QLocale()) + QStringLiteral(" руб."));
            EXPECT_FALSE(d->OkButton()->isVisible());
            auto* value = Find<TMoneyEdit>(d, "editValue");
            value->setFocus();
            // The amount editor can still take the focus, so a key is really typed into it. The
            // row must stay in Browse state, and the stored amount is compared with 75 again at
            // the end.
            QTest::keyClicks(value, QStringLiteral("5"));
            value->clearFocus();
            auto* article = Find<TTreePopupEdit>(d, "editArticle");
            QTest::keyClick(article, Qt::Key_A);
            EXPECT_FALSE(article->isPopupVisible());
            EXPECT_FALSE(Find<TLookupCombo>(d, "editAccount")->isEnabled());
            // These buttons change the row through a picker, the calculator or a clear action
            // instead of through typing, so each has to be disabled as well. The button's name is
            // added to the message to tell which one failed.
            for (const char* button : {"btnArticle", "btnContractor", "btnContractorClear", "btnItem",
                                       "btnItemClear", "btnValueCalc", "btnPriceCalc", "btnQuantityCalc"})
                EXPECT_FALSE(Find<QAbstractButton>(d, button)->isEnabled()) << button;
            EXPECT_EQ(d->qDocEdit().state(), TRowBuffer::State::Browse);
            EXPECT_FALSE(d->OkButton()->isVisible());
        });
        EXPECT_FALSE(OpenOperationDialog(TOperationDialogKind::Incoming, nullptr, id, -1, c.askedReadOnly));
        ASSERT_TRUE(*shown);
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT CVALUE FROM INCOMINGS WHERE ID = %1").arg(id)).value<Money>(),
              M("75"));
    ExpectConsistent();
}

// A category added from inside the expense dialog must vanish when the expense is cancelled,
// although the picker itself was confirmed with OK. The row is therefore checked for in the
// database after the outer dialog has closed.
TEST_F(OperationDialogs, ACategoryAddedInThePickedBookGoesWithTheCancelledExpense) {
    boxes.QueueAnswer(QMessageBox::Yes);  // the cancel question at the end
    // Set inside the picker's lambda and read after both dialogs are gone. The check that it is
    // above 0 proves the category really was inserted, so the count of 0 that follows means it was
    // undone, not that it never existed.
    qint64 created = -1;
    auto outer = Drive<TfrmOutcomingEdit>([&](TfrmOutcomingEdit* d) {
        auto picker = Drive<TfrmArticlesRef>([&](TfrmArticlesRef* book) {
            EXPECT_TRUE(book->SelectMode());
            created = AddCategoryInPlace(book, QStringLiteral("Kofe"));
            Click(book->OkButton());
        });
        Click(Find<QAbstractButton>(d, "btnArticle"));
        ASSERT_TRUE(*picker);
        // The picker's choice has to reach both the row and the text shown, including for a
        // category that didn't exist when the dialog was opened.
        EXPECT_EQ(d->qDocEdit().value(QStringLiteral("ARTICLE_ID")).toLongLong(), created);
        EXPECT_EQ(Find<TTreePopupEdit>(d, "editArticle")->text(), QStringLiteral("Kofe"));
        Choose(Find<TLookupCombo>(d, "editAccount"), cash);
        Type(Find<TMoneyEdit>(d, "editValue"), QStringLiteral("5"));
        Click(d->CancelButton());
    });
    EXPECT_FALSE(OpenOperationDialog(TOperationDialogKind::Outcoming, nullptr));
    ASSERT_TRUE(*outer);
    EXPECT_GT(created, 0);
    EXPECT_EQ(count(QStringLiteral("ARTICLES"), QStringLiteral("TITLE = 'Kofe'")), 0);
    EXPECT_EQ(count(QStringLiteral("OUTCOMINGS")), 0);
    EXPECT_EQ(Total("O_BALANCE", cash), Money());
    EXPECT_EQ(db().transactionDepth(), 0);
    ExpectConsistent();
}

TEST_F(OperationDialogs, TheContractorIsPickedFromItsBookAndCleared) {
    auto shown = Drive<TfrmIncomingEdit>([&](TfrmIncomingEdit* d) {
        auto* contractor = Find<TLookupCombo>(d, "editContractor");
        // Opens the contractor book, makes sure it stands on the expected contractor and accepts
        // it. It is used twice, before and after clearing, because the stored row should hold a
        // contractor that was picked again into an emptied field.
        const auto pick = [&] {
            auto book = Drive<TfrmContractorsRef>([&](TfrmContractorsRef* b) {
                EXPECT_TRUE(b->SelectMode());
                EXPECT_EQ(b->CurrentKey(), shop);
                Click(b->OkButton());
            });
            Click(Find<QAbstractButton>(d, "btnContractor"));
            ASSERT_TRUE(*book);
        };
        pick();
        EXPECT_EQ(d->qDocEdit().value(QStringLiteral("CONTRACTOR_ID")).toLongLong(), shop);
        EXPECT_EQ(contractor->currentText(), QStringLiteral("Магазин"));
        Click(Find<QAbstractButton>(d, "btnContractorClear"));
        EXPECT_TRUE(d->qDocEdit().isNull(QStringLiteral("CONTRACTOR_ID")));
        EXPECT_EQ(contractor->currentText(), QString());
        pick();
        Choose(Find<TLookupCombo>(d, "editAccount"), cash);
        Type(Find<TMoneyEdit>(d, "editValue"), QStringLiteral("40"));
        Click(d->OkButton());
    });
    qint64 id = -1;
    ASSERT_TRUE(OpenOperationDialog(TOperationDialogKind::Incoming, nullptr, -1, -1, false, {}, &id));
    ASSERT_TRUE(*shown);
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT CONTRACTOR_ID FROM INCOMINGS WHERE ID = %1").arg(id)).toLongLong(),
        shop);
    EXPECT_EQ(Total("I_BALANCE", cash), M("40"));
    ExpectConsistent();
}

// A transfer is stored as one TRANSFERS row plus an expense on the source account and an income on
// the destination, both carrying its TRANSFER_ID. The test covers adding and changing one, and a
// refused posting that must leave the stored transfer untouched.
TEST_F(OperationDialogs, ATransferOffersAccountsOfTheSourceCurrencyAndPostsBothLegs) {
    auto added = Drive<TfrmTransferEdit>([&](TfrmTransferEdit* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Перенос средств - добавление"));
        auto* source = Find<TLookupCombo>(d, "editSrcAccount");
        auto* destination = Find<TLookupCombo>(d, "editDstAccount");
        EXPECT_TRUE(source->hasFocus());
        EXPECT_FALSE(Find<TMoneyEdit>(d, "editRate")->isVisible());
        EXPECT_TRUE(Keys(destination).isEmpty());  // no source, no currency
        Choose(source, dollars);
        // The list holds the accounts of the source's currency, the source itself included. With a
        // single dollar account the source is therefore the only entry.
        EXPECT_EQ(Keys(destination), QList<qint64>{dollars});
        Choose(source, cash);
        EXPECT_EQ(Keys(destination), (QList<qint64>{card, cash, safe}));  // by title
        Choose(destination, card);
        // A destination of the old currency is let go when the source changes currency.
        Choose(source, dollars);
        EXPECT_TRUE(d->qDocEdit().isNull(QStringLiteral("DST_ACCNT_ID")));
        // The row and the list have to agree: an index of -1 means nothing is selected, so the
        // user can't see an account that the row no longer holds.
        EXPECT_EQ(destination->currentIndex(), -1);
        Choose(source, cash);
        Choose(destination, card);
        Type(Find<TMoneyEdit>(d, "editSrcValue"), QStringLiteral("50"));
        EXPECT_EQ(Find<TMoneyEdit>(d, "editSrcValue")->text(),
                  M("50").format(QLocale()) + QStringLiteral(" руб."));
        Click(d->OkButton());
    });
    qint64 id = -1;
    ASSERT_TRUE(OpenOperationDialog(TOperationDialogKind::Transfer, nullptr, -1, -1, false, {}, &id));
    ASSERT_TRUE(*added);
    const qint64 transferArticle = ArticleByUid(BuiltinArticles::kTransfer);
    // Within one currency the rate is 1 and both amounts are equal; 500000 stands for 50.
    EXPECT_EQ(count(QStringLiteral("TRANSFERS"),
                    QStringLiteral("ID = %1 AND SRC_VALUE = 500000 AND DST_VALUE = 500000 "
                                   "AND SRC_DST_RATIO = 1")
                        .arg(id)),
              1);
    EXPECT_EQ(count(QStringLiteral("OUTCOMINGS"),
                    QStringLiteral("TRANSFER_ID = %1 AND ACCOUNT_ID = %2 AND CVALUE = "
                                   "500000 AND ARTICLE_ID = %3")
                        .arg(id)
                        .arg(cash)
                        .arg(transferArticle)),
              1);
    EXPECT_EQ(Total("O_BALANCE", cash), M("50"));
    EXPECT_EQ(Total("I_BALANCE", card), M("50"));
    ExpectConsistent();

    // Changed: 70.55 to another account.
    auto changed = Drive<TfrmTransferEdit>([&](TfrmTransferEdit* d) {
        EXPECT_EQ(Find<TLookupCombo>(d, "editDstAccount")->currentData().toLongLong(), card);
        Type(Find<TMoneyEdit>(d, "editSrcValue"), QStringLiteral("70.55"));
        Choose(Find<TLookupCombo>(d, "editDstAccount"), safe);
        Click(d->OkButton());
    });
    ASSERT_TRUE(OpenOperationDialog(TOperationDialogKind::Transfer, nullptr, id));
    ASSERT_TRUE(*changed);
    // A change replaces the old posting: the source total is 70.55, not 50 + 70.55 = 120.55, and
    // the former destination goes back to zero.
    EXPECT_EQ(Total("O_BALANCE", cash), M("70.55"));
    EXPECT_EQ(Total("I_BALANCE", card), Money());
    EXPECT_EQ(Total("I_BALANCE", safe), M("70.55"));
    EXPECT_EQ(
        count(QStringLiteral("INCOMINGS"),
              QStringLiteral("TRANSFER_ID = %1 AND ACCOUNT_ID = %2 AND CVALUE = 705500").arg(id).arg(safe)),
        1);
    ExpectConsistent();

    // A refusal of the posting is told to the user; the dialog stays with what was typed.
    auto refused = Drive<TfrmTransferEdit>([&](TfrmTransferEdit* d) {
        // The dollar account isn't offered for a rouble source, so it can't be chosen in the list.
        // Writing it into the row goes past the filter and lets the posting itself refuse the
        // transfer.
        d->qDocEdit().setValue(QStringLiteral("DST_ACCNT_ID"), dollars);
        Click(d->OkButton());
        EXPECT_EQ(boxes.Boxes().size(), 1);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->qDocEdit().value(QStringLiteral("DST_ACCNT_ID")).toLongLong(), dollars);
    });
    EXPECT_FALSE(OpenOperationDialog(TOperationDialogKind::Transfer, nullptr, id));
    ASSERT_TRUE(*refused);
    boxes.Clear();
    // The account still shows the earlier 70.55, so the refused attempt has neither removed the
    // old posting nor written part of a new one.
    EXPECT_EQ(Total("I_BALANCE", safe), M("70.55"));
    ExpectConsistent();
}

// The rate is the source amount per unit received, so received = source / rate. Typing the source
// or the rate recalculates the amount received, while typing the amount received recalculates the
// rate. Input that would break this relation is refused with one message and the three values stay
// as they were.
TEST_F(OperationDialogs, AnExchangeKeepsAmountsAndRateTogetherAndRefusesZeroes) {
    auto shown = Drive<TfrmCurrencyExchangeEdit>([&](TfrmCurrencyExchangeEdit* d) {
        auto* source = Find<TMoneyEdit>(d, "editSrcValue");
        auto* rate = Find<TMoneyEdit>(d, "editRate");
        auto* destination = Find<TMoneyEdit>(d, "editDstValue");
        // Checks the three linked fields together, in the order source, rate, received. The rate
        // is a double with no four-decimal limit, hence the separate comparison.
        const auto expect = [&](const char* s, double r, const char* t) {
            EXPECT_EQ(FieldMoney(d, "SRC_VALUE"), M(s));
            EXPECT_DOUBLE_EQ(d->qDocEdit().value(QStringLiteral("SRC_DST_RATIO")).toDouble(), r);
            EXPECT_EQ(FieldMoney(d, "DST_VALUE"), M(t));
        };
        // A question mark stands in for the currency of an account that hasn't been chosen yet. It
        // is replaced side by side as the accounts are chosen.
        EXPECT_EQ(rate->text(), M("1").format(QLocale(), 4) + QStringLiteral(" ?/?"));
        Choose(Find<TLookupCombo>(d, "editSrcAccount"), cash);
        EXPECT_EQ(rate->text(), M("1").format(QLocale(), 4) + QStringLiteral(" руб./?"));
        Choose(Find<TLookupCombo>(d, "editDstAccount"), dollars);
        expect("0", 30, "0");  // the known rate of the two currencies
        // 3050 / 30 is rounded to 101.6667. Typing 100 as the amount received then gives the rate
        // 3050 / 100 = 30.5, which is kept for the next source amount: 6100 / 30.5 = 200.
        Type(source, QStringLiteral("3050"));
        expect("3050", 30, "101.6667");
        Type(destination, QStringLiteral("100"));
        expect("3050", 30.5, "100");
        EXPECT_EQ(rate->text(), M("30.5").format(QLocale(), 4) + QStringLiteral(" руб./USD"));
        Type(source, QStringLiteral("6100"));
        expect("6100", 30.5, "200");
        Type(rate, QStringLiteral("40"));
        expect("6100", 40, "152.5");
        // Zeroes that the rules cannot divide by: refused with a message, nothing changes,
        // and the rules go on working.
        struct Zero {
            TMoneyEdit* editor;
            const char* message;
        } zeroes[] = {{rate, "Курс обмена не может быть равен нулю"},
                      {destination, "Сумма получения не может быть равна"}};
        for (const Zero& z : zeroes) {
            // Cleared before each entry, so the count of one below belongs to this entry alone and
            // an additional message would be noticed.
            boxes.Clear();
            Type(z.editor, QStringLiteral("0"));
            ASSERT_EQ(boxes.Boxes().size(), 1);
            EXPECT_TRUE(boxes.Texts()[0].startsWith(QString::fromUtf8(z.message)))
                << boxes.Texts()[0].toStdString();
            EXPECT_EQ(boxes.Boxes()[0].icon, QMessageBox::Warning);
            expect("6100", 40, "152.5");
        }
        // The editor has to show the old rate again after the refusal; otherwise the user would
        // see 0 while the row still holds 40.
        EXPECT_EQ(rate->text(), M("40").format(QLocale(), 4) + QStringLiteral(" руб./USD"));
        // Amounts no field can hold, and rates that would make the amount received vanish
        // or overflow: refused, saying which field and why.
        struct Refusal {
            TMoneyEdit* editor;
            const char* text;
            const char* message;
        } refusals[] = {
            {source, "950000000000000", "Значение поля «Сумма» слишком велико"},
            {destination, "99999999999999999", "Значение поля «Сумма» слишком велико"},
            {rate, "922337203685477", "Курс обмена слишком велик: сумма получения округляется до нуля"},
        };
        // A 64-bit count of ten-thousandths ends near 922337203685477.58, so the first two amounts
        // don't fit. The third text fits as a number, but 6100 divided by such a rate is far below
        // 0.0001 and would round to an amount of zero.
        for (const Refusal& r : refusals) {
            boxes.Clear();
            Type(r.editor, QString::fromLatin1(r.text));
            QCoreApplication::processEvents();
            ASSERT_EQ(boxes.Boxes().size(), 1) << r.text;
            EXPECT_TRUE(boxes.Texts()[0].startsWith(QString::fromUtf8(r.message)))
                << boxes.Texts()[0].toStdString();
            expect("6100", 40, "152.5");
        }
        boxes.Clear();
        Type(source, QStringLiteral("900000000000000"));
        // 900000000000000 / 0.0001 would be 9000000000000000000, far more than an amount can hold,
        // so the rate is refused and 40 stays. The same source amount was accepted at rate 40,
        // where it gives 22500000000000.
        Type(rate, QStringLiteral("0,0001"));
        QCoreApplication::processEvents();
        ASSERT_EQ(boxes.Boxes().size(), 1);
        EXPECT_TRUE(boxes.Texts()[0].startsWith(QStringLiteral("Курс обмена слишком мал")))
            << boxes.Texts()[0].toStdString();
        expect("900000000000000", 40, "22500000000000");
        Type(source, QStringLiteral("6100"));
        expect("6100", 40, "152.5");
        boxes.Clear();
        Type(destination, QStringLiteral("200"));
        expect("6100", 30.5, "200");
        // A source amount of 0 empties the destination and keeps the rate.
        Type(source, QStringLiteral("0"));
        expect("0", 30.5, "0");
        // The rate of 30.5 outlived the zero, so the next source amount gives 200 again without
        // the rate being typed anew.
        Type(source, QStringLiteral("6100"));
        expect("6100", 30.5, "200");
        Click(d->OkButton());
    });
    qint64 id = -1;
    ASSERT_TRUE(OpenOperationDialog(TOperationDialogKind::CurrencyExchange, nullptr, -1, -1, false, {}, &id));
    ASSERT_TRUE(*shown);
    const qint64 exchangeArticle = ArticleByUid(BuiltinArticles::kExchange);
    EXPECT_EQ(Total("O_BALANCE", cash), M("6100"));
    EXPECT_EQ(Total("I_BALANCE", dollars), M("200"));
    // The income carries the amount received in dollars, 2000000 for 200, while the expense below
    // carries the amount paid in roubles, 61000000 for 6100. Both legs use the exchange category
    // and point to the same transfer row.
    EXPECT_EQ(
        count(QStringLiteral("INCOMINGS"), QStringLiteral("TRANSFER_ID = %1 AND ACCOUNT_ID = %2 AND CVALUE = "
                                                          "2000000 AND ARTICLE_ID = %3")
                                               .arg(id)
                                               .arg(dollars)
                                               .arg(exchangeArticle)),
        1);
    EXPECT_EQ(count(QStringLiteral("OUTCOMINGS"),
                    QStringLiteral("TRANSFER_ID = %1 AND ACCOUNT_ID = %2 AND CVALUE = "
                                   "61000000 AND ARTICLE_ID = %3")
                        .arg(id)
                        .arg(cash)
                        .arg(exchangeArticle)),
              1);
    ExpectConsistent();

    // From an account to itself is an exchange too.
    auto self = Drive<TfrmCurrencyExchangeEdit>([&](TfrmCurrencyExchangeEdit* d) {
        Choose(Find<TLookupCombo>(d, "editSrcAccount"), card);
        Choose(Find<TLookupCombo>(d, "editDstAccount"), card);
        Type(Find<TMoneyEdit>(d, "editSrcValue"), QStringLiteral("10"));
        Click(d->OkButton());
    });
    ASSERT_TRUE(OpenOperationDialog(TOperationDialogKind::CurrencyExchange, nullptr));
    ASSERT_TRUE(*self);
    EXPECT_EQ(Total("I_BALANCE", card), M("10"));
    EXPECT_EQ(Total("O_BALANCE", card), M("10"));
    ExpectConsistent();
}

// Until the user types a rate, it is derived from the two currencies as scale of the destination /
// scale of the source, and it is derived again when an account changes. A typed rate is kept from
// then on and is stored with the exchange.
TEST_F(OperationDialogs, AnExchangeStartsFromTheKnownRateUntilTheUserTypesOne) {
    const qint64 euro =
        exec(QStringLiteral("INSERT INTO CURRENCIES (TITLE, SHORT_TITLE, CODE, MAIN, SCALE) "
                            "VALUES ('Евро', 'EUR', 'EUT', 0, 92.5)"));
    const qint64 euros = Account(QStringLiteral("Евро"), euro);
    auto shown = Drive<TfrmCurrencyExchangeEdit>([&](TfrmCurrencyExchangeEdit* d) {
        auto* sourceAccount = Find<TLookupCombo>(d, "editSrcAccount");
        auto* destinationAccount = Find<TLookupCombo>(d, "editDstAccount");
        auto* rate = Find<TMoneyEdit>(d, "editRate");
        const auto rateNow = [&] { return d->qDocEdit().value(QStringLiteral("SRC_DST_RATIO")).toDouble(); };
        EXPECT_TRUE(sourceAccount->hasFocus());
        Choose(sourceAccount, cash);
        Type(Find<TMoneyEdit>(d, "editSrcValue"), QStringLiteral("925"));
        EXPECT_DOUBLE_EQ(rateNow(), 1.0);  // one account: nothing known yet
        // The steps run in one dialog with the source amount fixed at 925, so each shows the
        // effect of changing accounts alone. From dollars to euros the rate is 92.5 / 30, about
        // 3.0833, and 925 divided by the unrounded rate gives exactly 300; with the rounded rate
        // it would not.
        struct Step {
            qint64 source, destination;
            double rate;           // roubles per euro, dollars per rouble...
            const char* received;  // the destination amount that follows
            const char* shown;     // the rate as shown, four decimals
        } steps[] = {
            {cash, euros, 92.5, "10", "92.5000 руб./EUR"},
            {cash, dollars, 30, "30.8333", "30.0000 руб./USD"},
            {dollars, euros, 92.5 / 30, "300", "3.0833 USD/EUR"},
            {euros, cash, 1 / 92.5, "85562.5", "0.0108 EUR/руб."},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.shown);
            Choose(sourceAccount, step.source);
            Choose(destinationAccount, step.destination);
            EXPECT_DOUBLE_EQ(rateNow(), step.rate);
            EXPECT_EQ(FieldMoney(d, "DST_VALUE"), M(step.received));
            EXPECT_EQ(rate->text(), QString::fromUtf8(step.shown));
        }
        // A rate the user typed stays when the accounts change.
        Type(rate, QStringLiteral("0,011"));
        // The new destination is another rouble account, for which the known rate would be 1 /
        // 92.5, about 0.0108. The typed 0.011 must win, giving 925 / 0.011 = 84090.9091.
        Choose(destinationAccount, card);
        EXPECT_DOUBLE_EQ(rateNow(), 0.011);
        EXPECT_EQ(FieldMoney(d, "DST_VALUE"), M("84090.9091"));
        Click(d->OkButton());
    });
    qint64 id = -1;
    ASSERT_TRUE(OpenOperationDialog(TOperationDialogKind::CurrencyExchange, nullptr, -1, -1, false, {}, &id));
    ASSERT_TRUE(*shown);
    EXPECT_DOUBLE_EQ(
        scalar(QStringLiteral("SELECT SRC_DST_RATIO FROM TRANSFERS WHERE ID = %1").arg(id)).toDouble(),
        0.011);

    // A stored exchange keeps its rate when opened again.
    auto again = Drive<TfrmCurrencyExchangeEdit>([&](TfrmCurrencyExchangeEdit* d) {
        EXPECT_DOUBLE_EQ(d->qDocEdit().value(QStringLiteral("SRC_DST_RATIO")).toDouble(), 0.011);
    });
    OpenOperationDialog(TOperationDialogKind::CurrencyExchange, nullptr, id);
    EXPECT_TRUE(*again);
    ExpectConsistent();
}

// The four debt dialogs fix the category themselves and hide its field, but insist on a
// contractor. A debt received and the return of a debt given are incomes; the other two are
// expenses, so the table, the total and the remembered default account differ by case.
TEST_F(OperationDialogs, DebtDialogsStoreTheirCategoryAndRequireAContractor) {
    struct Case {
        TOperationDialogKind kind;
        const char* caption;
        QString uid;
        const char* table;
        const char* total;
        bool incoming;
    } cases[] = {
        {TOperationDialogKind::DebtIncoming, "Полученный займ", BuiltinArticles::kDebtIncoming, "INCOMINGS",
         "I_BALANCE", true},
        {TOperationDialogKind::RetDebtIncoming, "Возврат полученного займа",
         BuiltinArticles::kRetDebtIncoming, "OUTCOMINGS", "O_BALANCE", false},
        {TOperationDialogKind::DebtOutcoming, "Выданный займ", BuiltinArticles::kDebtOutcoming, "OUTCOMINGS",
         "O_BALANCE", false},
        {TOperationDialogKind::RetDebtOutcoming, "Возврат выданного займа",
         BuiltinArticles::kRetDebtOutcoming, "INCOMINGS", "I_BALANCE", true},
    };
    // One account per case, taken in order, so each total starts at zero and must be exactly 1000
    // afterwards. A case added to the list needs a further account here.
    const qint64 accounts[] = {cash, card, safe, dollars};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        const qint64 account = accounts[n++];
        boxes.Clear();
        auto shown = Drive<TtplBasicEdit>([&](TtplBasicEdit* d) {
            EXPECT_EQ(d->windowTitle(), QString::fromUtf8(c.caption) + QStringLiteral(" - добавление"));
            EXPECT_FALSE(Find<QWidget>(d, "editArticle")->isVisible());
            EXPECT_FALSE(Find<QWidget>(d, "editItem")->isVisible());
            EXPECT_FALSE(Find<QWidget>(d, "btnContractorClear")->isVisible());
            // The account while it is empty, else the amount.
            const bool noAccount = d->qDocEdit().isMissingRequired(QStringLiteral("ACCOUNT_ID"));
            EXPECT_TRUE(Find<QWidget>(d, noAccount ? "editAccount" : "editValue")->hasFocus()) << noAccount;
            Choose(Find<TLookupCombo>(d, "editAccount"), account);
            Type(Find<TMoneyEdit>(d, "editValue"), QStringLiteral("1000"));
            Click(d->OkButton());
            // The first attempt is made without a contractor and has to produce exactly these two
            // messages, in this order. The dialog stays open with its input, so choosing the
            // contractor is enough for the second OK to succeed.
            EXPECT_EQ(boxes.Texts(), (QStringList{QStringLiteral("Необходимо заполнить поле Контрагент."),
                                                  QStringLiteral("Запись не сохранена!")}));
            EXPECT_TRUE(d->isVisible());
            Choose(Find<TLookupCombo>(d, "editContractor"), shop);
            Click(d->OkButton());
        });
        qint64 id = -1;
        ASSERT_TRUE(OpenOperationDialog(c.kind, nullptr, -1, -1, false, {}, &id));
        ASSERT_TRUE(*shown);
        // 10000000 stands for 1000. The empty ITEM_ID and TRANSFER_ID show a plain operation, told
        // apart from an ordinary income or expense only by its category.
        EXPECT_EQ(
            count(QString::fromLatin1(c.table),
                  QStringLiteral("ID = %1 AND ARTICLE_ID = %2 AND CONTRACTOR_ID = %3 AND CVALUE = 10000000 "
                                 "AND ACCOUNT_ID = %4 AND ITEM_ID IS NULL AND TRANSFER_ID IS NULL")
                      .arg(id)
                      .arg(ArticleByUid(c.uid))
                      .arg(shop)
                      .arg(account)),
            1);
        EXPECT_EQ(Total(c.total, account), M("1000"));
        EXPECT_EQ(c.incoming ? Variables->DefIncomingAccountId() : Variables->DefOutcomingAccountId(),
                  account);
        ExpectConsistent();
    }
}

TEST_F(OperationDialogs, DebtCommandsNeedTheirCategoryAndTheRightToCreate) {
    // Removing one built-in category must switch off only the command that stores it. The return
    // of the same kind of debt has its own category and stays available in the first case below.
    exec(QStringLiteral("DELETE FROM ARTICLES WHERE UID = :U"),
         {{QStringLiteral("U"), BuiltinArticles::kDebtOutcoming}});
    Login(2, false);
    struct Case {
        bool canCreate;
        std::vector<std::pair<TOperationDialogKind, bool>> available;
    } cases[] = {
        {true,
         {{TOperationDialogKind::Incoming, true},
          {TOperationDialogKind::Transfer, true},
          {TOperationDialogKind::DebtIncoming, true},
          {TOperationDialogKind::RetDebtIncoming, true},
          {TOperationDialogKind::DebtOutcoming, false},
          {TOperationDialogKind::RetDebtOutcoming, true}}},
        {false,
         {{TOperationDialogKind::Incoming, false},
          {TOperationDialogKind::CurrencyExchange, false},
          {TOperationDialogKind::DebtIncoming, false},
          {TOperationDialogKind::RetDebtOutcoming, false}}},
    };
    // The same session is used for both cases with only the right to create switched. Without that
    // right even commands whose category exists are unavailable.
    for (const Case& c : cases) {
        TestSupport::SetSessionRight(Variables->Session(), &TUserRights::canCreateOwn, c.canCreate);
        for (const auto& [kind, available] : c.available)
            EXPECT_EQ(OperationDialogAvailable(kind), available) << int(kind) << " canCreate " << c.canCreate;
    }
}

// Each dialog filled in as a user would, as it looks: every caption and button fits. With
// VELUNOR_SHOTS_DIR set the dialogs are also saved there as pictures, to look at.
TEST_F(OperationDialogs, EveryDialogFilledInShowsAllItHolds) {
    const qint64 kg =
        exec(QStringLiteral("INSERT INTO MEASURES (TITLE, SHORT_TITLE) VALUES ('килограмм', 'кг')"));
    const qint64 coffee =
        exec(QStringLiteral("INSERT INTO ITEMS (TITLE, IS_GROUP, PRICE, CURRENCY_ID, MEASURE_ID) "
                            "VALUES ('Кофе в зёрнах', 0, 100000, :C, :M)"),
             {{QStringLiteral("C"), usd}, {QStringLiteral("M"), kg}});
    // The account comes first because the item chosen later in an income or expense is priced in
    // the account's currency.
    const auto common = [&](TtplBasicEdit* d, qint64 account) {
        Choose(Find<TLookupCombo>(d, "editAccount"), account);
        Choose(Find<TLookupCombo>(d, "editContractor"), shop);
        Find<QPlainTextEdit>(d, "editComment")
            ->setPlainText(QStringLiteral("Покупка к празднику, оплата картой"));
    };
    const auto operation = [&](qint64 articleType) {
        // The returned lambda runs long after this function has ended, so the parameter is
        // captured by value. The other names live in the test itself and may be captured by
        // reference.
        return [&, articleType](TtplBasicEdit* d) {
            common(d, cash);
            // A category without a UID is one of the ordinary, not built-in, ones. It is written
            // straight into the row, and the editor has to follow, as its text is used for the
            // tree search below.
            d->qDocEdit().setValue(
                QStringLiteral("ARTICLE_ID"),
                scalar(QStringLiteral(
                           "SELECT ID FROM ARTICLES WHERE OP_TYPE = %1 AND UID IS NULL ORDER BY TITLE "
                           "LIMIT 1")
                           .arg(articleType)));
            Choose(Find<TLookupCombo>(d, "editItem"), coffee);
            Type(Find<TMoneyEdit>(d, "editQuantity"), QStringLiteral("2.5"));
        };
    };
    const auto debt = [&](TtplBasicEdit* d) {
        common(d, card);
        Type(Find<TMoneyEdit>(d, "editValue"), QStringLiteral("15000"));
    };
    const auto transfer = [&](TtplBasicEdit* d) {
        Choose(Find<TLookupCombo>(d, "editSrcAccount"), cash);
        Choose(Find<TLookupCombo>(d, "editDstAccount"), card);
        Type(Find<TMoneyEdit>(d, "editSrcValue"), QStringLiteral("12500"));
        Find<QPlainTextEdit>(d, "editComment")->setPlainText(QStringLiteral("Пополнение карты"));
    };
    const auto exchange = [&](TtplBasicEdit* d) {
        Choose(Find<TLookupCombo>(d, "editSrcAccount"), cash);
        Choose(Find<TLookupCombo>(d, "editDstAccount"), dollars);
        Type(Find<TMoneyEdit>(d, "editSrcValue"), QStringLiteral("6100"));
        // The amount received is typed last and so sets the rate to 6100 / 200 = 30.5, which makes
        // the rate field show a value with decimals.
        Type(Find<TMoneyEdit>(d, "editDstValue"), QStringLiteral("200"));
        Find<QPlainTextEdit>(d, "editComment")->setPlainText(QStringLiteral("Обменный пункт на вокзале"));
    };
    const std::pair<TOperationDialogKind, std::function<void(TtplBasicEdit*)>> looks[] = {
        // clang-format off
        {TOperationDialogKind::Incoming, operation(1)}, {TOperationDialogKind::Outcoming, operation(2)},
        {TOperationDialogKind::Transfer, transfer},     {TOperationDialogKind::CurrencyExchange, exchange},
        {TOperationDialogKind::DebtIncoming, debt},     {TOperationDialogKind::RetDebtIncoming, debt},
        {TOperationDialogKind::DebtOutcoming, debt},    {TOperationDialogKind::RetDebtOutcoming, debt},
        // clang-format on
    };
    // Empty when the variable isn't set; the pictures are then skipped while the measurements
    // still run.
    const QString dir = qEnvironmentVariable("VELUNOR_SHOTS_DIR");
    const QImage calculator = QIcon(QStringLiteral(":/icons/calculator.svg")).pixmap(16, 16).toImage();
    // The image is the pattern for the comparison with the buttons. If the icon couldn't be
    // loaded, that comparison would prove nothing, so the test stops here.
    ASSERT_FALSE(calculator.isNull());
    int calculators = 0;
    for (const auto& [kind, fill] : looks) {
        // The name from the structured binding is copied into the lambda under its own name,
        // because C++17 doesn't let a lambda capture a structured binding directly.
        auto shown = Drive<TtplBasicEdit>([&, fill = fill](TtplBasicEdit* d) {
            SCOPED_TRACE(d->objectName().toStdString());
            fill(d);
            // Every calculator button beside an amount looks the same.
            for (QAbstractButton* button : d->findChildren<QAbstractButton*>()) {
                if (!button->objectName().endsWith(QLatin1String("Calc")))
                    continue;
                // Counts the buttons compared across the dialogs. The lower limit checked after
                // the loop keeps the test from passing if a renamed button no longer matches the
                // ending and the comparison is silently skipped.
                ++calculators;
                EXPECT_EQ(button->icon().pixmap(16, 16).toImage(), calculator)
                    << button->objectName().toStdString();
                EXPECT_EQ(button->text(), QStringLiteral("="));
                EXPECT_EQ(button->toolTip(), QStringLiteral("Калькулятор"));
            }
            // The button that makes the date the work date says so, with the date icon.
            if (auto* workDate = d->findChild<QToolButton*>(QStringLiteral("btnWorkDate"))) {
                EXPECT_FALSE(workDate->icon().pixmap(16, 16).isNull());
                EXPECT_EQ(workDate->text(), QStringLiteral("Сделать рабочей"));
                EXPECT_EQ(workDate->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
                EXPECT_FALSE(workDate->toolTip().isEmpty());
            }
            // Moves the focus to the date, so no amount editor is being edited while its text is
            // measured, and lets pending layout events run first. Widths read before that could be
            // out of date.
            Find<QWidget>(d, "editDate")->setFocus();
            QCoreApplication::processEvents();
            for (QLabel* label : d->findChildren<QLabel*>()) {
                if (label->isVisible() && !label->text().isEmpty()) {
                    // A label narrower than its size hint would cut its caption off. Hidden and
                    // empty labels are left out, since they have nothing to show.
                    EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
                }
            }
            for (QAbstractButton* button : d->findChildren<QAbstractButton*>()) {
                if (button->isVisible() && !button->text().isEmpty()) {
                    EXPECT_GE(button->width(), button->minimumSizeHint().width())
                        << button->text().toStdString();
                }
            }
            for (TMoneyEdit* amount : d->findChildren<TMoneyEdit*>()) {
                if (amount->isVisible()) {
                    // The 8 pixels are room beyond the bare width of the text, so an amount that
                    // would just touch the edges of its field fails too.
                    EXPECT_GE(amount->width(), amount->fontMetrics().horizontalAdvance(amount->text()) + 8)
                        << amount->text().toStdString();
                }
            }
            if (!dir.isEmpty()) {
                EXPECT_TRUE(d->grab().save(dir + u'/' + d->objectName() + QStringLiteral(".png")));
            }
            // The category tree as it drops down, searched for what was typed.
            auto* article = d->findChild<TTreePopupEdit*>(QStringLiteral("editArticle"));
            // Looked up with findChild and not Find, because a missing or hidden category field is
            // normal here: the debt dialogs hide theirs.
            if (article && article->isVisible()) {
                article->showPopup(article->text().left(3));
                ASSERT_TRUE(article->isPopupVisible());
                // Searching for the first three letters has to land on the very category shown in
                // the field, and the tree must be at least as wide as the field it drops from.
                EXPECT_EQ(article->tree()->currentItem()->text(0), article->text());
                EXPECT_GE(article->tree()->window()->width(), article->width());
                if (!dir.isEmpty()) {
                    EXPECT_TRUE(article->tree()->window()->grab().save(dir + u'/' + d->objectName() +
                                                                       QStringLiteral("-categories.png")));
                }
                // The tree is a window of its own, so it is closed before the lambda ends and the
                // dialog is left.
                article->hidePopup();
            }
        });
        EXPECT_FALSE(OpenOperationDialog(kind, nullptr));
        // EXPECT rather than ASSERT lets the loop go on, so one run reports the faults of every
        // dialog.
        EXPECT_TRUE(*shown);
    }
    EXPECT_GE(calculators, 8);  // amount, price, quantity; source, rate, destination
    // Filling in a dialog changes only its own row buffer. Any row found here would mean that
    // something was written without OK.
    EXPECT_EQ(count(QStringLiteral("INCOMINGS")) + count(QStringLiteral("OUTCOMINGS")), 0);
}
