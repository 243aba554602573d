/*
 * Drives the contractor and account windows as a user would, with typed text and clicks, and then
 * checks with SQL what reached the database. The windows block their caller, so a test first hands
 * Drive an action for the window class and only then makes the call that opens it. The flag Drive
 * gave back is checked afterwards, since the expectations inside an action count for nothing if
 * the window never appeared. Message boxes are collected in boxes, which is cleared between steps
 * so that a later comparison does not meet earlier texts.
 */
#include "FrameworkSamples.h"
#include "GuiTestSupport.h"
#include "core/data/BuiltinArticles.h"
#include "core/data/InvariantCheck.h"
#include "gui/references/ReferenceBooks.h"
#include "gui/references/TfrmAccountEdit.h"
#include "gui/references/TfrmContractorEdit.h"
#include "gui/references/TfrmContractorsRef.h"
#include "gui/support/TActionRules.h"
#include "gui/widgets/TLookupCombo.h"
#include "gui/widgets/TMoneyEdit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

namespace {

// Adds to the shared fixture what both groups of tests need: reading one stored field, typing into
// a line edit, and running the account dialog from opening to its result.
class ContractorsAccounts : public FrameworkFixture {
protected:
    // The table and field names are pasted into the SQL as text, so pass plain identifiers only.
    // The first arg call fills %1 and %2 together and the second puts the id into %3. The tests
    // read a NULL column as an invalid QVariant, which is how they recognise an account without an
    // owner.
    QVariant Field(const char* table, qint64 id, const char* field) {
        return scalar(QStringLiteral("SELECT %1 FROM %2 WHERE ID = %3")
                          .arg(QString::fromLatin1(field), QString::fromLatin1(table))
                          .arg(id));
    }
    // In Qt setText does not emit textEdited, which is reserved for input by the user. It is
    // emitted by hand here so that code listening for user edits notices the change.
    static void SetText(QLineEdit* editor, const QString& text) {
        editor->setText(text);
        emit editor->textEdited(text);
    }
    // Opens the account dialog on the account (-1: a new one), runs the action on it.
    bool Account(qint64 id, const std::function<void(TfrmAccountEdit*)>& action, qint64* stored = nullptr) {
        // Has to come before EditAccount, which returns only when the dialog is closed; an action
        // set up later would find no dialog to work on.
        auto shown = Drive<TfrmAccountEdit>(action);
        const bool accepted = EditAccount(nullptr, id, stored);
        EXPECT_TRUE(*shown);
        return accepted;
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Contractors

TEST_F(ContractorsAccounts, ContractorsAreKeptInTheirDialogAndPicked) {
    // The shop row has a phone and comments, while the bank row is the one expected to draw no
    // second line. Both ids are used until the end of the test.
    const qint64 shop =
        exec(QStringLiteral("INSERT INTO CONTRACTORS (TITLE, PHONE, COMMENTS) "
                            "VALUES ('Гастроном', '123', 'до 22:00')"));
    const qint64 bank = contractor(QStringLiteral("Банк"));
    TReferenceArgs args;
    auto book = std::make_unique<TfrmContractorsRef>(args);
    book->show();
    // The pixel check below needs a window that is really laid out and painted, so the test stops
    // here if it is not exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(book.get()));
    QAbstractItemModel* model = book->grdDocsList()->View()->model();
    QStringList captions;
    // Columns are looked up by field name, so this checks the captions and does not depend on the
    // order of the columns.
    for (const char* field : {"TITLE", "PHONE", "FAX", "E_MAIL", "ADDRESS"})
        captions << model->headerData(book->qDocsList().FieldIndex(field), Qt::Horizontal).toString();
    EXPECT_EQ(captions, (QStringList{"Название", "Телефон", "Факс", "E-Mail", "Адрес"}));
    EXPECT_EQ(book->grdDocsList()->PreviewField(), QStringLiteral("COMMENTS"));
    // The comments are drawn in the row's second line, under the name: something is drawn
    // there for the row with comments, nothing for the one without.
    {
        QTreeView* view = book->grdDocsList()->View();
        const int title = book->qDocsList().FieldIndex("TITLE");
        view->selectionModel()->clear();  // rows in their plain colours
        const QImage picture = view->viewport()->grab().toImage();
        // Counts the pixels below the name that differ from the background. A name that is not in
        // the grid gives -1, which fails both the "greater than 0" and the "equal to 0"
        // expectation, so a missing row cannot pass as one without comments.
        auto inked = [&](const QString& name) {
            const QModelIndexList found =
                model->match(model->index(0, title), Qt::DisplayRole, name, 1, Qt::MatchExactly);
            if (found.isEmpty())
                return -1;
            const QRect row = view->visualRect(found.first());
            // visualRect works in logical pixels and the picture in device pixels. With a ratio of
            // 2 the point (10, 20) is read at (20, 40), so one device pixel is sampled for each
            // logical one.
            const int dpr = int(picture.devicePixelRatio());
            // The band under the first text line, kept off the row's borders. For a row at 0 that
            // is 40 high and a font height of 16, it starts at 22, is 39 - 16 - 7 = 16 high and so
            // ends at 37, two pixels above the row's last line.
            const QRect under(row.left() + 10, row.top() + view->fontMetrics().height() + 6, row.width() - 20,
                              row.bottom() - row.top() - view->fontMetrics().height() - 7);
            int count = 0;
            // The band's top left corner stands for the background, so the inset above must keep
            // that corner free of text.
            const QRgb ground = picture.pixel(under.topLeft() * dpr);
            // The loops include bottom() and right() because QRect counts those as the last pixels
            // inside the rectangle.
            for (int y = under.top(); y <= under.bottom(); ++y)
                for (int x = under.left(); x <= under.right(); ++x)
                    count += picture.pixel(QPoint(x, y) * dpr) != ground;
            return count;
        };
        EXPECT_GT(inked(QStringLiteral("Гастроном")), 0);
        EXPECT_EQ(inked(QStringLiteral("Банк")), 0);
    }

    // A copy keeps the comments the dialog does not show; a name is required.
    book->qDocsList().LocateById(shop);
    // The copy opens under the "adding" title but with the values of the source row. The first OK,
    // with an empty title, must leave the dialog open with a message; the second, with a new
    // title, stores the copy.
    auto shown = Drive<TfrmContractorEdit>([&](TfrmContractorEdit* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Контрагент - добавление"));
        EXPECT_EQ(Child<QLineEdit>(d, "editPhone")->text(), QStringLiteral("123"));
        SetText(Child<QLineEdit>(d, "editTitle"), QString());
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(boxes.Texts().value(0), QStringLiteral("Необходимо заполнить поле Имя / название."));
        SetText(Child<QLineEdit>(d, "editTitle"), QStringLiteral("Гастроном №2"));
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    });
    // QAction::trigger does nothing on a disabled action, so the rules are brought up to date for
    // the row just located.
    book->Rules().Update();
    book->aInsertCopy->trigger();
    ASSERT_TRUE(*shown);
    // Drops the message about the required name, because the deletion below compares the whole
    // list of texts.
    boxes.Clear();
    const qint64 copy =
        scalar(QStringLiteral("SELECT ID FROM CONTRACTORS WHERE TITLE = 'Гастроном №2'")).toLongLong();
    EXPECT_EQ(Field("CONTRACTORS", copy, "COMMENTS").toString(), QStringLiteral("до 22:00"));
    // In the book the current row stays on the source after copying; in a picker the new row is
    // the one that OK returns, as the next test shows.
    EXPECT_EQ(book->CurrentKey(), shop);

    // Used only by an income template: not deleted.
    exec(QStringLiteral("INSERT INTO INCOMINGS_REFERENCE (CONTRACTOR_ID) VALUES (%1)").arg(bank));
    book->qDocsList().LocateById(bank);
    book->aDelete->trigger();
    EXPECT_EQ(boxes.Texts(),
              QStringList{QStringLiteral("Есть ссылки на удаляемую запись. Удалить запись невозможно.")});
    EXPECT_EQ(count(QStringLiteral("CONTRACTORS"), QStringLiteral("ID = %1").arg(bank)), 1);
    // Closes the book, so that the window handled by the next action is the one PickContractor
    // opens.
    book.reset();

    // The picker hands back the chosen row.
    qint64 id = 0;
    // Moving to the bank makes the result differ from the starting row, so an id that merely came
    // from the first row would fail. The rules are updated before the click because a disabled
    // button ignores it.
    shown = Drive<TfrmContractorsRef>([&](TfrmContractorsRef* picker) {
        EXPECT_EQ(picker->CurrentKey(), shop);  // 0: the first row
        picker->qDocsList().LocateById(bank);
        picker->grdDocsList()->ShowCurrentRow();
        picker->Rules().Update();
        QTest::mouseClick(picker->OkButton(), Qt::LeftButton);
    });
    // id works both ways: it goes in as the row to start on and comes back as the row chosen.
    EXPECT_TRUE(PickContractor(nullptr, id));
    EXPECT_TRUE(*shown);
    EXPECT_EQ(id, bank);
}

// A contractor created in the picker is what OK picks, with "Создать" or "Создать копию".
TEST_F(ContractorsAccounts, APickerPicksTheContractorJustCreatedInIt) {
    // The shop is both the row the picker starts on and the source of the copy, so returning it by
    // mistake would differ from the contractor just created.
    const qint64 shop = contractor(QStringLiteral("Гастроном"));
    contractor(QStringLiteral("Банк"));
    struct Case {
        const char* name;
        bool copy;
        const char* title;
    } cases[] = {{"Создать", false, "Аптека"}, {"Создать копию", true, "Гастроном №3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again on each pass, because PickContractor overwrites it with the contractor created
        // in the pass before.
        qint64 id = shop;
        auto shown = Drive<TfrmContractorsRef>([&](TfrmContractorsRef* picker) {
            EXPECT_EQ(picker->CurrentKey(), shop);
            // The second dialog opens while the picker is still running, so its action is
            // registered from inside the picker's action, ahead of the trigger that opens it.
            auto created = Drive<TfrmContractorEdit>([&](TfrmContractorEdit* d) {
                auto* title = Child<QLineEdit>(d, "editTitle");
                // The focus comes through the event loop once the dialog is shown.
                EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == title; }, 2000));
                // Selecting everything makes the typed title replace whatever the field holds,
                // which matters when a copy arrives with its title filled in.
                title->selectAll();
                GuiTest::TypeText(title, QString::fromUtf8(c.title));
                QTest::mouseClick(d->OkButton(), Qt::LeftButton);
            });
            picker->Rules().Update();
            (c.copy ? picker->aInsertCopy : picker->aInsert)->trigger();
            EXPECT_TRUE(*created);
            // The list has changed since the last update, so the rules are evaluated once more
            // before OK is clicked.
            picker->Rules().Update();
            QTest::mouseClick(picker->OkButton(), Qt::LeftButton);
        });
        EXPECT_TRUE(PickContractor(nullptr, id));
        EXPECT_TRUE(*shown);
        const qint64 created = scalar(QStringLiteral("SELECT ID FROM CONTRACTORS WHERE TITLE = :T"),
                                      {{QStringLiteral("T"), QString::fromUtf8(c.title)}})
                                   .toLongLong();
        // A title that was not stored reads as 0 here. Stopping keeps that from being compared
        // with the picked id.
        ASSERT_GT(created, 0);
        EXPECT_EQ(id, created);
    }
}

// ---------------------------------------------------------------------------------------
// Accounts

TEST_F(ContractorsAccounts, ANewAccountStartsAtZeroInTheMainCurrencyAndMayBeShared) {
    // Follows one account through its owners: created as shared, given to the current user 1 by
    // unticking, then set to user 2 and taken over by user 1. Each step reopens the same row, so
    // the order matters.
    qint64 id = -1;
    EXPECT_TRUE(Account(
        -1,
        [](TfrmAccountEdit* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Счет - добавление"));
            EXPECT_FALSE(d->cbShared()->isChecked());
            EXPECT_EQ(d->editUser()->currentKey().toLongLong(), 1);
            EXPECT_TRUE(d->editUser()->isEnabled());  // an administrator
            EXPECT_EQ(Child<TMoneyEdit>(d, "editStartBalance")->value(), Money());
            EXPECT_EQ(Child<TLookupCombo>(d, "editCurrency")->currentKey().toLongLong(),
                      dmDataManager->GetMainCurrency().Id);
            EXPECT_TRUE(Child<QLineEdit>(d, "editTitle")->hasFocus());
            SetText(Child<QLineEdit>(d, "editTitle"), QStringLiteral("Копилка"));
            d->pcPages()->setCurrentIndex(1);
            // Ticking the box clears the owner in the edited record as well as the text of the
            // user list; both are checked before OK so that a difference between them shows up in
            // the dialog.
            d->cbShared()->click();
            EXPECT_FALSE(d->qDocEdit().value("USER_ID").isValid());
            EXPECT_EQ(d->editUser()->currentText(), QString());
            QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        },
        &id));
    ASSERT_GT(id, 0);
    EXPECT_FALSE(Field("ACCOUNTS", id, "USER_ID").isValid());
    EXPECT_EQ(Field("ACCOUNTS", id, "I_BALANCE").value<Money>(), Money());
    EXPECT_EQ(Field("ACCOUNTS", id, "O_BALANCE").value<Money>(), Money());
    EXPECT_GE(dm->tbAccounts().RowOfId(id), 0);  // the accounts list was re-read

    // The box shows that the account is shared; unticking gives it to the current user,
    // also when it belonged to somebody else.
    exec(QStringLiteral("UPDATE ACCOUNTS SET USER_ID = NULL WHERE ID = %1").arg(id));
    // An existing account opens under the "view" title, and the first change turns it into the
    // "editing" one.
    EXPECT_TRUE(Account(id, [](TfrmAccountEdit* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Счет - просмотр"));
        EXPECT_TRUE(d->cbShared()->isChecked());
        d->pcPages()->setCurrentIndex(1);
        d->cbShared()->click();
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Счет - редактирование"));
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    }));
    EXPECT_EQ(Field("ACCOUNTS", id, "USER_ID").toLongLong(), 1);
    exec(QStringLiteral("UPDATE ACCOUNTS SET USER_ID = 2 WHERE ID = %1").arg(id));
    EXPECT_TRUE(Account(id, [](TfrmAccountEdit* d) {
        EXPECT_FALSE(d->cbShared()->isChecked());
        d->pcPages()->setCurrentIndex(1);
        // The first click shares the account and drops owner 2. The second fills in the current
        // user, so 1 is stored and the former owner does not come back.
        d->cbShared()->click();
        d->cbShared()->click();
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    }));
    EXPECT_EQ(Field("ACCOUNTS", id, "USER_ID").toLongLong(), 1);
}

// The owner list is locked for such a user, while the sharing box still works and, once ticked,
// stores NULL as the owner.
TEST_F(ContractorsAccounts, AUserWhoIsNotAnAdministratorMayOnlyShareOrTakeBack) {
    const qint64 own =
        exec(QStringLiteral("INSERT INTO ACCOUNTS (TITLE, CURRENCY_ID, USER_ID) VALUES ('Моя карта', 1, 2)"));
    // The account already belongs to user 2, who now logs in; false makes this login one without
    // administrator rights.
    Login(2, false);
    EXPECT_TRUE(Account(own, [](TfrmAccountEdit* d) {
        EXPECT_FALSE(d->editUser()->isEnabled());
        EXPECT_TRUE(d->cbShared()->isEnabled());
        d->pcPages()->setCurrentIndex(1);
        d->cbShared()->click();
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    }));
    EXPECT_FALSE(Field("ACCOUNTS", own, "USER_ID").isValid());
}

TEST_F(ContractorsAccounts, WithoutAMainCurrencyTheUserChoosesOne) {
    // With no currency marked as main, a new account has nothing to start from, so the field must
    // be empty and the first OK refused.
    exec(QStringLiteral("UPDATE CURRENCIES SET MAIN = 0"));
    const qint64 accounts = count(QStringLiteral("ACCOUNTS"));
    EXPECT_TRUE(Account(-1, [&](TfrmAccountEdit* d) {
        EXPECT_FALSE(d->qDocEdit().value("CURRENCY_ID").isValid());
        EXPECT_EQ(Child<TLookupCombo>(d, "editCurrency")->currentIndex(), -1);
        SetText(Child<QLineEdit>(d, "editTitle"), QStringLiteral("Вклад"));
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(boxes.Texts().value(0), QStringLiteral("Необходимо заполнить поле Валюта."));
        // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user,
        // so the signal is sent by hand after the index is set.
        Child<TLookupCombo>(d, "editCurrency")->setCurrentIndex(0);
        emit Child<TLookupCombo>(d, "editCurrency")->activated(0);
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    }));
    EXPECT_EQ(count(QStringLiteral("ACCOUNTS")), accounts + 1);
    boxes.Clear();
}

// Sets up one account per way of being used: by an expense, by a transfer, by a template only, and
// not at all. The last can be deleted, and the balance of the first must come through all the
// attempts unchanged.
TEST_F(ContractorsAccounts, AnAccountInUseIsNotDeletedAndAFreeOneOnlyAfterTheQuestion) {
    const qint64 cash = account(QStringLiteral("Наличные"));
    const qint64 card = account(QStringLiteral("Карта"));
    const qint64 templ = account(QStringLiteral("Шаблонный"));
    const qint64 spare = account(QStringLiteral("Запасной"));
    exec(QStringLiteral("INSERT INTO OUTCOMINGS_REFERENCE (ACCOUNT_ID) VALUES (%1)").arg(templ));
    // The expense takes the lowest article id of OP_TYPE 2, so the test does not rely on a fixed
    // id.
    exec(
        QStringLiteral("INSERT INTO OUTCOMINGS (CDATE, CVALUE, ACCOUNT_ID, ARTICLE_ID) VALUES "
                       "('2024-01-01 00:00:00', 50000, %1, (SELECT MIN(ID) FROM ARTICLES WHERE OP_TYPE = 2))")
            .arg(cash));
    // A transfer from cash to the card, with both legs.
    const QVariantMap legs = {
        {QStringLiteral("R"),
         scalar(QStringLiteral("SELECT ID FROM ARTICLES WHERE UID = '%1'").arg(BuiltinArticles::kTransfer))}};
    const qint64 transfer =
        exec(QStringLiteral("INSERT INTO TRANSFERS (TR_DATETIME, SRC_ACCNT_ID, DST_ACCNT_ID, "
                            "SRC_VALUE, DST_VALUE, SRC_DST_RATIO) VALUES "
                            "('2024-01-02 00:00:00', %1, %2, 20000, 20000, 1)")
                 .arg(cash)
                 .arg(card));
    // Both legs carry the same date, value, article and TRANSFER_ID: an OUTCOMINGS row on cash and
    // an INCOMINGS row on the card. Leaving one out would make the data inconsistent for the
    // invariant check at the end.
    for (const auto& [table, leg] : {std::pair{"OUTCOMINGS", cash}, std::pair{"INCOMINGS", card}})
        exec(QStringLiteral("INSERT INTO %1 (CDATE, CVALUE, ACCOUNT_ID, ARTICLE_ID, TRANSFER_ID) VALUES "
                            "('2024-01-02 00:00:00', 20000, %2, :R, %3)")
                 .arg(QLatin1String(table))
                 .arg(leg)
                 .arg(transfer),
             {{QStringLiteral("R"), legs.value(QStringLiteral("R"))}});
    // The rows were inserted directly with SQL, so the balances are calculated first and the
    // shared accounts list is read after that, which lets it pick up the new figures.
    dm->RecalcAccountBalances();
    dm->tbAccounts().Requery();
    const QVariant cashSpent = Field("ACCOUNTS", cash, "O_BALANCE");

    // One attempt at deletion. answers stays empty where only a refusal is shown. The spare
    // account comes twice, and No has to come before Yes because Yes removes the row.
    struct Case {
        qint64 account;
        QList<QMessageBox::StandardButton> answers;
        QString text, caption;
        QMessageBox::Icon icon;
        bool deleted;
    } cases[] = {
        {templ,
         {},
         QStringLiteral("Счет [Шаблонный] не может быть удален, так как используется другой таблицей"),
         QStringLiteral("Блокировка"),
         QMessageBox::Critical,
         false},
        {card,
         {},
         QStringLiteral("Счет [Карта] не может быть удален, так как используется другой таблицей"),
         QStringLiteral("Блокировка"),
         QMessageBox::Critical,
         false},
        {spare,
         {QMessageBox::No},
         QStringLiteral("Вы уверены, что хотите удалить счет [Запасной]?"),
         QStringLiteral("Подтверждение"),
         QMessageBox::Question,
         false},
        {spare,
         {QMessageBox::Yes},
         QStringLiteral("Вы уверены, что хотите удалить счет [Запасной]?"),
         QStringLiteral("Подтверждение"),
         QMessageBox::Question,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        boxes.Clear();
        for (auto answer : c.answers)
            boxes.QueueAnswer(answer);
        EXPECT_EQ(DeleteAccount(nullptr, c.account), c.deleted);
        // Exactly one box per attempt: a refusal is not followed by a question. It is an assertion
        // because the lines below index the first box.
        ASSERT_EQ(boxes.Boxes().size(), 1);
        EXPECT_EQ(boxes.Boxes()[0].text, c.text);
        EXPECT_EQ(boxes.Boxes()[0].caption, c.caption);
        EXPECT_EQ(boxes.Boxes()[0].icon, c.icon);
        EXPECT_EQ(count(QStringLiteral("ACCOUNTS"), QStringLiteral("ID = %1").arg(c.account)),
                  c.deleted ? 0 : 1);
        // The shared list has to agree with the table without the test reading it again.
        EXPECT_EQ(dm->tbAccounts().RowOfId(c.account) >= 0, !c.deleted);
    }
    boxes.Clear();
    EXPECT_FALSE(DeleteAccount(nullptr, -1));  // an empty accounts list: nothing happens
    EXPECT_TRUE(boxes.Boxes().isEmpty());
    EXPECT_EQ(Field("ACCOUNTS", cash, "O_BALANCE"), cashSpent);
    // An empty list means that no invariant was found broken after the refusals and the one
    // deletion.
    EXPECT_EQ(InvariantCheck::Run(db()), QStringList());
}
