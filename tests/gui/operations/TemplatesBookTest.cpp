// The templates books: storing an operation as a template, the lists, starting a new
// operation from a template and deleting templates.
#include "FrameworkSamples.h"
#include "core/app/TVariables.h"
#include "core/data/InvariantCheck.h"
#include "gui/operations/TemplateBooks.h"
#include "gui/operations/TfrmIncomingsRef.h"
#include "gui/operations/TfrmOutcomingsRef.h"

#include <QItemSelectionModel>
#include <QPushButton>
#include <QTreeView>

namespace {

// Gives each test an account, a contractor and a fixed work date of 1 December 2026. The work date
// matters because templates carry no date, so it is the only source for the date of an operation
// started from one.
class TemplatesBook : public FrameworkFixture {
protected:
    TemplatesBook() : savedOpener(TfrmTemplatesRef::Opener()) {
        cash = account(QStringLiteral("Наличные"));
        shop = contractor(QStringLiteral("Булочная"));
        Variables->Session().SetWorkDate(QDate(2026, 12, 1));
    }
    // Opener() hands out a reference to one shared function, so assigning to it changes what every
    // book calls. Without this, a recorder installed by RecordOpenings would stay in place for
    // later tests, and the test that needs the real income dialog would not get it.
    ~TemplatesBook() override { TfrmTemplatesRef::Opener() = savedOpener; }

    // Picks the lowest id among the categories that are not built in. MIN makes the choice
    // repeatable, so a test can call this again later and compare the result with what an inserted
    // row was given. Kind 1 goes with INCOMINGS and 2 with OUTCOMINGS.
    qint64 Category(int opType) {
        return scalar(QStringLiteral("SELECT MIN(ID) FROM ARTICLES WHERE OP_TYPE = :T AND UID IS NULL"),
                      {{QStringLiteral("T"), opType}})
            .toLongLong();
    }
    // An operation written straight into its table.
    qint64 Operation(bool income, const char* value, const QString& comment, QVariant transfer = QVariant()) {
        // The value must be parsable, because the result of Money::parse is dereferenced
        // unchecked. Leaving out transfer binds an empty QVariant, which makes an ordinary
        // operation; passing an id makes the row one leg of that transfer. Callers use the result
        // as the id of the new row.
        return exec(
            QStringLiteral("INSERT INTO %1 (USER_ID, CDATE, CVALUE, ACCOUNT_ID, ARTICLE_ID, CONTRACTOR_ID, "
                           "COMMENTS, TRANSFER_ID) VALUES (1, '2008-03-05 00:00:00', :V, :A, :R, :C, :M, :T)")
                .arg(income ? QStringLiteral("INCOMINGS") : QStringLiteral("OUTCOMINGS")),
            {{QStringLiteral("V"), QVariant::fromValue(*Money::parse(QString::fromLatin1(value)))},
             {QStringLiteral("A"), cash},
             {QStringLiteral("R"), Category(income ? 1 : 2)},
             {QStringLiteral("C"), shop},
             {QStringLiteral("M"), comment},
             {QStringLiteral("T"), transfer}});
    }
    // Like Operation, but for the template tables, which are filled here without a date or a
    // contractor. The owner defaults to user 1; tests pass 2 to check how templates of other users
    // are treated.
    qint64 Template(bool income, const char* value, const QString& comment, qint64 owner = 1) {
        return exec(
            QStringLiteral("INSERT INTO %1 (USER_ID, CVALUE, ACCOUNT_ID, ARTICLE_ID, COMMENTS) "
                           "VALUES (:U, :V, :A, :R, :M)")
                .arg(income ? QStringLiteral("INCOMINGS_REFERENCE") : QStringLiteral("OUTCOMINGS_REFERENCE")),
            {{QStringLiteral("U"), owner},
             {QStringLiteral("V"), QVariant::fromValue(*Money::parse(QString::fromLatin1(value)))},
             {QStringLiteral("A"), cash},
             {QStringLiteral("R"), Category(income ? 1 : 2)},
             {QStringLiteral("M"), comment}});
    }

    // Rows are positions in the view, not ids. The old selection is dropped first because each
    // select call only adds to it.
    static void Select(TfrmTemplatesRef& book, const QList<int>& rows) {
        QTreeView* view = book.grdDocsList()->View();
        view->selectionModel()->clearSelection();
        for (int r : rows)
            view->selectionModel()->select(view->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // The starting kind is Transfer, which no test here expects, so a kind check cannot pass
    // unless the opener really ran.
    struct Opened {
        int calls = 0;
        TOperationDialogKind kind = TOperationDialogKind::Transfer;
        QVariantMap preset;
    };
    // Records what the book hands to the operation dialog instead of opening it.
    std::shared_ptr<Opened> RecordOpenings() {
        // The lambda holds its own shared pointer, so the record stays valid for as long as the
        // opener is installed, even if the test has already let go of it.
        auto opened = std::make_shared<Opened>();
        TfrmTemplatesRef::Opener() = [opened](TOperationDialogKind kind, QWidget*,
                                              const QVariantMap& preset) {
            ++opened->calls;
            opened->kind = kind;
            opened->preset = preset;
            return true;
        };
        return opened;
    }

    TfrmTemplatesRef::OperationOpener savedOpener;
    qint64 cash = 0, shop = 0;
};

}  // namespace

TEST_F(TemplatesBook, AddingToTheBookStoresTheOperationAndSkipsTransferLegs) {
    const qint64 income = Operation(true, "1200", QStringLiteral("зарплата"));
    EXPECT_TRUE(AddOperationToTemplates(nullptr, true, income));
    // Adding the same operation again is allowed and makes a second template; the count of 2 below
    // shows that duplicates are not merged.
    EXPECT_TRUE(AddOperationToTemplates(nullptr, true, income));
    // Money is stored as an integer with four decimal places: 1200 becomes 1200 × 10000 =
    // 12000000.
    EXPECT_EQ(count(QStringLiteral("INCOMINGS_REFERENCE"),
                    QStringLiteral("USER_ID = 1 AND CVALUE = 12000000 AND COMMENTS = 'зарплата' AND "
                                   "CONTRACTOR_ID = %1")
                        .arg(shop)),
              2);

    // The leg below needs an existing transfer to point at. Its accounts and amounts play no part
    // in the check, so one account serves as both source and destination.
    const qint64 transfer = exec(
        QStringLiteral("INSERT INTO TRANSFERS (USER_ID, TR_DATETIME, SRC_ACCNT_ID, DST_ACCNT_ID, SRC_VALUE, "
                       "DST_VALUE, SRC_DST_RATIO) VALUES (1, '2008-03-05 00:00:00', :A, :A, 0, 0, 1)"),
        {{QStringLiteral("A"), cash}});
    const qint64 leg = Operation(false, "10", QStringLiteral("перенос"), transfer);
    // A transfer leg is turned down without an error text: after the next call, which does report
    // one, the list holds exactly one entry.
    EXPECT_FALSE(AddOperationToTemplates(nullptr, false, leg));
    EXPECT_EQ(count(QStringLiteral("OUTCOMINGS_REFERENCE")), 0);

    // An operation another copy of the program deleted meanwhile: said, nothing stored.
    EXPECT_FALSE(AddOperationToTemplates(nullptr, false, 987654));
    ASSERT_EQ(errors.Texts().size(), 1);
    EXPECT_TRUE(errors.Texts()[0].contains(QStringLiteral("Операция не найдена")));
    errors.Clear();
}

TEST_F(TemplatesBook, EveryUserSeesAllTemplatesWhichAreNotEditedInTheBook) {
    Template(true, "100", QStringLiteral("от админа"), 1);
    Template(true, "200", QStringLiteral("от Пети"), 2);
    Template(false, "300", QStringLiteral("расход"), 2);
    // User 2 owns just one of the two income templates, so a count of 2 shows that the list is not
    // narrowed to the owner.
    Login(2, false);
    auto incomes = ShowBook<TfrmIncomingsRef>();
    auto expenses = ShowBook<TfrmOutcomingsRef>();
    EXPECT_EQ(incomes->qDocsList().RowCount(), 2);
    EXPECT_EQ(expenses->qDocsList().RowCount(), 1);
    EXPECT_TRUE(incomes->windowTitle().startsWith(QStringLiteral("Справочник доходов")));
    EXPECT_TRUE(expenses->windowTitle().startsWith(QStringLiteral("Справочник расходов")));
    EXPECT_EQ(incomes->aInsertToOperations->text(), QStringLiteral("Добавить в доходы"));
    EXPECT_EQ(expenses->aInsertToOperations->text(), QStringLiteral("Добавить в расходы"));
    EXPECT_EQ(expenses->aInsertToOperations->objectName(), QStringLiteral("aInsertToOutcomings"));
    for (QAction* a : {incomes->aInsert, incomes->aEdit, incomes->aInsertCopy})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(incomes->aInsertToOperations->isEnabled());
    EXPECT_TRUE(incomes->aDelete->isEnabled());

    // Without the right to create records nothing is started from a template.
    TestSupport::SetSessionRight(sandbox.variables().Session(), &TUserRights::canCreateOwn, false);
    // The right was changed directly in the session, so the rules are recomputed by hand before
    // the action is read.
    incomes->Rules().Update();
    EXPECT_FALSE(incomes->aInsertToOperations->isEnabled());
}

TEST_F(TemplatesBook, ANewOperationStartsFromTheTemplateOnTheWorkDate) {
    Template(false, "50", QStringLiteral("хлеб"));
    const qint64 milk = Template(false, "80", QStringLiteral("молоко"));
    auto opened = RecordOpenings();
    // Opening on the second template shows that the preset comes from the current row; falling
    // back to the first would give "хлеб" and 50.
    auto book = ShowBook<TfrmOutcomingsRef>(milk);
    book->aInsertToOperations->trigger();
    ASSERT_EQ(opened->calls, 1);
    EXPECT_EQ(opened->kind, TOperationDialogKind::Outcoming);
    EXPECT_EQ(opened->preset.value(QStringLiteral("COMMENTS")).toString(), QStringLiteral("молоко"));
    EXPECT_EQ(opened->preset.value(QStringLiteral("CVALUE")).value<Money>(),
              *Money::parse(QStringLiteral("80")));
    EXPECT_EQ(opened->preset.value(QStringLiteral("ACCOUNT_ID")).toLongLong(), cash);
    EXPECT_EQ(opened->preset.value(QStringLiteral("ARTICLE_ID")).toLongLong(), Category(2));
    // The template row has no date, so this one comes from the session's work date set in the
    // fixture.
    EXPECT_EQ(opened->preset.value(QStringLiteral("CDATE")).toDateTime().date(), QDate(2026, 12, 1));

    // "Из справочника...": the template picked in the book.
    const qint64 salary = Template(true, "1000", QStringLiteral("зарплата"));
    Template(true, "10", QStringLiteral("проценты"));
    // The callback has to be registered before AddOperationFromTemplate runs, since it acts on the
    // book which that call opens. It picks one of two income templates, so the comment checked at
    // the end tells them apart.
    auto picked = Drive<TfrmIncomingsRef>([&](TfrmIncomingsRef* b) {
        b->qDocsList().LocateById(salary);
        b->grdDocsList()->ShowCurrentRow();
        b->Rules().Update();
        ASSERT_TRUE(b->aOk->isEnabled());
        QTest::mouseClick(b->OkButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(AddOperationFromTemplate(nullptr, true));
    // Without this check, a book that did not appear would silently skip the assertions inside the
    // callback.
    ASSERT_TRUE(*picked);
    // The recorder from the first half is still installed, so its count goes from 1 to 2.
    ASSERT_EQ(opened->calls, 2);
    EXPECT_EQ(opened->kind, TOperationDialogKind::Incoming);
    EXPECT_EQ(opened->preset.value(QStringLiteral("COMMENTS")).toString(), QStringLiteral("зарплата"));
}

TEST_F(TemplatesBook, DeletingAsksThenRemovesEverySelectedTemplate) {
    // The third template belongs to user 2, so the deletion by user 1 further down also covers
    // another user's record.
    const QList<qint64> ids = {Template(false, "1", QStringLiteral("a")),
                               Template(false, "2", QStringLiteral("b")),
                               Template(false, "3", QStringLiteral("c"), 2)};
    auto book = ShowBook<TfrmOutcomingsRef>();
    Select(*book, {0, 2});
    EXPECT_EQ(book->SelectedIds(), (QList<qint64>{ids[0], ids[2]}));

    // Answers are queued before the action is triggered, because the question is asked during the
    // trigger. After No, all three rows must remain.
    boxes.QueueAnswer(QMessageBox::No);
    book->aDelete->trigger();
    EXPECT_EQ(count(QStringLiteral("OUTCOMINGS_REFERENCE")), 3);
    boxes.QueueAnswer(QMessageBox::Yes);
    // The selection is made again so that the second attempt does not depend on what the refused
    // one left selected.
    Select(*book, {0, 2});
    book->aDelete->trigger();
    EXPECT_EQ(boxes.Texts(), (QStringList{"Удалить выбранные записи (2)?", "Удалить выбранные записи (2)?"}));
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("Требуется подтверждение"));
    // Rows 0 and 2 are gone, which leaves 3 − 2 = 1, the template "b".
    EXPECT_EQ(count(QStringLiteral("OUTCOMINGS_REFERENCE")), 1);
    EXPECT_EQ(book->qDocsList().RowCount(), 1);

    // A user without the right to delete other users' records keeps their templates.
    exec(QStringLiteral("UPDATE OUTCOMINGS_REFERENCE SET USER_ID = 1"));
    book.reset();
    Login(2, false);
    TestSupport::SetSessionRight(sandbox.variables().Session(), &TUserRights::canDeleteOth, false);
    auto other = ShowBook<TfrmOutcomingsRef>();
    // Drops the two earlier questions, so box 0 below is the one shown for this attempt.
    boxes.Clear();
    other->aDelete->trigger();
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("Операция недоступна"));
    EXPECT_EQ(count(QStringLiteral("OUTCOMINGS_REFERENCE")), 1);
}

// The whole way: the template fills a real income dialog, which stores the income.
TEST_F(TemplatesBook, TheIncomeDialogOpensFilledFromTheTemplate) {
    const qint64 salary = Template(true, "1000", QStringLiteral("зарплата"));
    auto book = ShowBook<TfrmIncomingsRef>(salary);
    QVariantMap shown;
    // No recorder is installed here, so the real opener runs. The callback copies the fields out
    // while the dialog is open, then presses OK; the comparisons follow after the trigger.
    auto dialog = GuiTest::WhenShown<TtplBasicEdit>([&](TtplBasicEdit* d) {
        for (const char* field : {"ACCOUNT_ID", "ARTICLE_ID", "CVALUE", "COMMENTS", "CDATE"})
            shown.insert(QString::fromLatin1(field), d->qDocEdit().value(QString::fromLatin1(field)));
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    });
    book->aInsertToOperations->trigger();
    ASSERT_TRUE(*dialog) << "the income dialog was not shown";
    EXPECT_EQ(shown.value(QStringLiteral("ACCOUNT_ID")).toLongLong(), cash);
    EXPECT_EQ(shown.value(QStringLiteral("ARTICLE_ID")).toLongLong(), Category(1));
    EXPECT_EQ(shown.value(QStringLiteral("CVALUE")).value<Money>(), *Money::parse(QStringLiteral("1000")));
    EXPECT_EQ(shown.value(QStringLiteral("COMMENTS")).toString(), QStringLiteral("зарплата"));
    EXPECT_EQ(shown.value(QStringLiteral("CDATE")).toDateTime().date(), QDate(2026, 12, 1));
    // The template itself lies in INCOMINGS_REFERENCE, so the single match here is the income that
    // OK stored.
    EXPECT_EQ(count(QStringLiteral("INCOMINGS"), QStringLiteral("COMMENTS = 'зарплата'")), 1);
    EXPECT_EQ(InvariantCheck::Run(db()), QStringList());
}
