// The commands of the incomes and expenses lists driven as the main window calls them: the
// new-date and new-account dialogs, the progress window, the questions and the rights.
#include "FrameworkSamples.h"
#include "core/app/TVariables.h"
#include "core/data/BuiltinArticles.h"
#include "core/data/InvariantCheck.h"
#include "core/operations/TBatchService.h"
#include "gui/mainwindow/TBatchCommands.h"
#include "gui/mainwindow/TfrmSetAccount.h"
#include "gui/mainwindow/TfrmSetDate.h"
#include "gui/support/TfrmErrorrDialog.h"
#include "gui/support/TfrmProcessIndicator.h"
#include "gui/templates/TtplBasicEdit.h"
#include "gui/widgets/TDateEdit.h"
#include "gui/widgets/TLookupCombo.h"

#include <QLabel>
#include <QPushButton>

namespace {

// Finds the account by the id in the item data, not by its title. A missing account is recorded as
// a failure, but the caller goes on.
void ChooseAccount(TfrmSetAccount* dialog, qint64 id) {
    TLookupCombo* box = dialog->AccountBox();
    for (int i = 0; i < box->count(); ++i)
        if (box->itemData(i).toLongLong() == id) {
            box->setCurrentIndex(i);
            // QComboBox emits activated only for a choice made by the user, not for
            // setCurrentIndex, so the signal is sent by hand.
            emit box->activated(i);
            return;
        }
    ADD_FAILURE() << "account " << id << " is not offered";
}

// Records, at the moment an error dialog appears, whether the progress window is still up
// and whether the list redraws.
class ErrorMoment : public QObject {
public:
    // Filtering on the application object shows the events of the widgets without knowing the
    // error dialog in advance. Both pointers are borrowed and must outlive this object.
    ErrorMoment(TfrmProcessIndicator* indicator, QWidget* list) : m_indicator(indicator), m_list(list) {
        qApp->installEventFilter(this);
    }
    ~ErrorMoment() override { qApp->removeEventFilter(this); }
    // The two values below mean something only once this is true.
    bool seen = false;
    bool progressShown = false;
    bool listRedraws = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The first error dialog alone counts; a later one must not overwrite the recorded state.
        if (event->type() == QEvent::Show && qobject_cast<TfrmErrorrDialog*>(watched) && !seen) {
            seen = true;
            progressShown = m_indicator->isVisible();
            listRedraws = m_list->updatesEnabled();
        }
        // Watches only: the event goes on to its receiver, so the dialog still opens normally.
        return false;
    }

private:
    TfrmProcessIndicator* m_indicator;
    QWidget* m_list;
};

// Prepares a session, four accounts and a progress window for the commands. Rows are written
// directly by SQL and followed by recount(), so each test starts with totals that match its rows.
class BatchCommands : public FrameworkFixture {
protected:
    BatchCommands() {
        // Copies made by the repeat command get this date, which is how the tests tell them from
        // the rows of 2008 and June 2024.
        Variables->Session().SetWorkDate(QDate(2024, 7, 15));
        cash = account(QStringLiteral("Наличные"));
        card = account(QStringLiteral("Карта"));
        // The account in currency 2, needed for exchanges and for the transfer leg that cannot be
        // moved.
        dollars = exec(QStringLiteral("INSERT INTO ACCOUNTS (TITLE, CURRENCY_ID) VALUES ('Доллары', 2)"));
        // Belongs to user 2; it shows that the account dialog offers foreign accounts, and serves
        // the test of rights.
        others = exec(
            QStringLiteral("INSERT INTO ACCOUNTS (TITLE, CURRENCY_ID, USER_ID) VALUES ('Счет Пети', 1, 2)"));
        // The commands reach the progress window through this global, so the tests can read its
        // state from the member afterwards.
        frmProcessIndicator = &indicator;
    }
    // The global must not keep pointing at the member, which is destroyed right after this body.
    ~BatchCommands() override { frmProcessIndicator = nullptr; }

    // A plain row written with its running total.
    TOperationRowRef row(bool income, qint64 accountId, const char* amount, qint64 owner = 1) {
        const QString table = income ? QStringLiteral("INCOMINGS") : QStringLiteral("OUTCOMINGS");
        // Takes the lowest article of the right kind, 1 for income and 2 for expense. Articles
        // with a UID are left out, because those mark the built-in ones such as transfers.
        const qint64 id =
            exec(QStringLiteral(
                     "INSERT INTO %1 (USER_ID, CDATE, CVALUE, ACCOUNT_ID, ARTICLE_ID) VALUES (:U, "
                     "'2008-03-05 00:00:00', :V, :A, (SELECT MIN(ID) FROM ARTICLES WHERE OP_TYPE = :T AND "
                     "UID IS NULL))")
                     .arg(table),
                 {{QStringLiteral("U"), owner},
                  {QStringLiteral("V"), QVariant::fromValue(*Money::parse(QString::fromLatin1(amount)))},
                  {QStringLiteral("A"), accountId},
                  {QStringLiteral("T"), income ? 1 : 2}});
        // The INSERT leaves the totals of the account untouched, so they are brought up to date
        // here.
        recount();
        return {id, QVariant(), QString()};
    }
    // A transfer (or exchange) between two accounts with both legs; the leg of the list.
    TOperationRowRef transferLeg(bool income, qint64 from, qint64 to,
                                 const QString& uid = BuiltinArticles::kTransfer) {
        // Amounts in raw SQL are ten-thousandths, so 1000000 is 100. Source and destination get
        // the same value at a ratio of 1, also for an exchange.
        const qint64 t = exec(
            QStringLiteral("INSERT INTO TRANSFERS (USER_ID, TR_DATETIME, SRC_ACCNT_ID, DST_ACCNT_ID, "
                           "SRC_VALUE, DST_VALUE, "
                           "SRC_DST_RATIO) VALUES (1, '2024-06-02 00:00:00', :S, :D, 1000000, 1000000, 1)"),
            {{QStringLiteral("S"), from}, {QStringLiteral("D"), to}});
        qint64 legs[2] = {};
        // The flag doubles as the index: false writes the expense leg on the source account, true
        // the income leg on the destination. Both carry the id of the transfer.
        for (bool in : {false, true})
            legs[in] = exec(
                QStringLiteral("INSERT INTO %1 (USER_ID, CDATE, CVALUE, ACCOUNT_ID, ARTICLE_ID, TRANSFER_ID) "
                               "VALUES (1, '2024-06-02 00:00:00', 1000000, :A, (SELECT ID FROM ARTICLES "
                               "WHERE UID = :UID), :T)")
                    .arg(in ? QStringLiteral("INCOMINGS") : QStringLiteral("OUTCOMINGS")),
                {{QStringLiteral("A"), in ? to : from},
                 {QStringLiteral("UID"), uid},
                 {QStringLiteral("T"), t}});
        recount();
        // The caller gets the leg that belongs to its list; the other leg is reached through the
        // transfer id.
        return {legs[income], QVariant(t), uid};
    }
    // Corrects the stored totals, then rereads both lists, which otherwise would not know the rows
    // written by SQL.
    void recount() {
        dm->RecalcAccountBalances();
        dm->tbIncomings().Requery();
        dm->tbOutcomings().Requery();
    }
    // Table and column are put into the text because SQL cannot bind names; pass literals only.
    QVariant field(const char* table, qint64 id, const char* column) {
        return scalar(QStringLiteral("SELECT %1 FROM %2 WHERE ID = %3")
                          .arg(QString::fromLatin1(column), QString::fromLatin1(table))
                          .arg(id));
    }
    // Turns four tables into one text, so that comparing two dumps shows any change in them.
    // Sorting by the first column keeps the order of rows stable, and the sign for NULL tells it
    // from an empty text.
    QString dump() {
        QString text;
        for (const char* table : {"ACCOUNTS", "INCOMINGS", "OUTCOMINGS", "TRANSFERS"}) {
            DbStatement s =
                db().prepare(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(QString::fromLatin1(table)));
            while (s.next())
                for (int c = 0; c < s.columnCount(); ++c)
                    text += (s.isNull(c) ? QStringLiteral("∅") : s.text(c)) + QLatin1Char('|');
            text += QLatin1Char('\n');
        }
        return text;
    }
    // An empty list of findings is expected; a failure prints the findings themselves.
    void expectConsistent() { EXPECT_EQ(InvariantCheck::Run(db()), QStringList()); }

    QWidget list;  // stands for the list the commands are called from
    TfrmProcessIndicator indicator;
    qint64 cash = 0, card = 0, dollars = 0, others = 0;
};

}  // namespace

TEST_F(BatchCommands, SetDateDialogEnablesOkOnlyWithADate) {
    {
        // The inner scope destroys this dialog before Drive waits for another of the same class.
        TfrmSetDate dialog;
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Изменение даты записей"));
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("lbDate"))->text(), QStringLiteral("Новая дата:"));
        EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        EXPECT_FALSE(dialog.Date().isValid());
        EXPECT_FALSE(dialog.OkButton()->isEnabled());
        dialog.DateEditor()->setDate(QDate(2025, 1, 31));
        EXPECT_TRUE(dialog.OkButton()->isEnabled());
        EXPECT_EQ(dialog.Date(), QDate(2025, 1, 31));
        // Emptied again by the user: no date, no OK.
        dialog.DateEditor()->setFocus();
        dialog.DateEditor()->selectAll();
        // A real key press takes the path of a user's edit, which setDate would bypass.
        QTest::keyClick(dialog.DateEditor(), Qt::Key_Delete);
        EXPECT_FALSE(dialog.Date().isValid());
        EXPECT_FALSE(dialog.OkButton()->isEnabled());
        dialog.done(QDialog::Rejected);
    }
    // Ask blocks until its dialog closes, so the answer is armed before the call. February 29 also
    // checks a leap day.
    auto chosen = Drive<TfrmSetDate>([](TfrmSetDate* d) {
        d->DateEditor()->setDate(QDate(2024, 2, 29));
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(TfrmSetDate::Ask(&list), std::optional<QDate>(QDate(2024, 2, 29)));
    EXPECT_TRUE(*chosen);
    // A valid date is entered before Cancel, so the empty result comes from the button and not
    // from a missing date.
    auto cancelled = Drive<TfrmSetDate>([](TfrmSetDate* d) {
        d->DateEditor()->setDate(QDate(2024, 2, 29));
        QTest::mouseClick(d->CancelButton(), Qt::LeftButton);
    });
    EXPECT_EQ(TfrmSetDate::Ask(&list), std::nullopt);
    EXPECT_TRUE(*cancelled);
}

TEST_F(BatchCommands, SetAccountDialogOffersEveryAccountAndEnablesOkOnlyWithOne) {
    auto chosen = Drive<TfrmSetAccount>([&](TfrmSetAccount* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Изменение счета"));
        // The label is looked up by its object name, so renaming it makes this pointer null.
        EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("lbAccount"))->text(), QStringLiteral("Новый счет:"));
        QStringList titles;
        for (int i = 0; i < d->AccountBox()->count(); ++i)
            titles << d->AccountBox()->itemText(i);
        // Every account, also another user's, by title.
        EXPECT_EQ(titles, (QStringList{QStringLiteral("Доллары"), QStringLiteral("Карта"),
                                       QStringLiteral("Наличные"), QStringLiteral("Счет Пети")}));
        EXPECT_FALSE(d->AccountId().isValid());
        EXPECT_FALSE(d->OkButton()->isEnabled());
        ChooseAccount(d, others);
        EXPECT_TRUE(d->OkButton()->isEnabled());
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    });
    // Ask returns both id and title, so a caller can name the account without another query.
    const auto choice = TfrmSetAccount::Ask(db(), &list);
    ASSERT_TRUE(*chosen);
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->id, others);
    EXPECT_EQ(choice->title, QStringLiteral("Счет Пети"));

    // An account is picked before Cancel, so the empty result can only come from the button.
    auto cancelled = Drive<TfrmSetAccount>([&](TfrmSetAccount* d) {
        ChooseAccount(d, card);
        QTest::mouseClick(d->CancelButton(), Qt::LeftButton);
    });
    EXPECT_FALSE(TfrmSetAccount::Ask(db(), &list).has_value());
    EXPECT_TRUE(*cancelled);
}

TEST_F(BatchCommands, SetDateChangesTheSelectedRowsAndWholeTransfersOrNothingOnCancel) {
    const TOperationRowRef plain = row(false, cash, "7");
    const TOperationRowRef leg = transferLeg(false, cash, card);
    // Taken after both rows exist; the cancelled command must leave exactly this text.
    const QString before = dump();
    auto cancelled =
        Drive<TfrmSetDate>([](TfrmSetDate* d) { QTest::mouseClick(d->CancelButton(), Qt::LeftButton); });
    EXPECT_FALSE(TBatchCommands::SetDate(&list, false, {plain, leg}));
    EXPECT_TRUE(*cancelled);
    EXPECT_EQ(dump(), before);

    auto chosen = Drive<TfrmSetDate>([](TfrmSetDate* d) {
        d->DateEditor()->setDate(QDate(2025, 1, 31));
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    });
    // The plain row is passed twice and the transfer only by its expense leg. The duplicate must
    // do no harm, and the transfer must still change as a whole.
    EXPECT_TRUE(TBatchCommands::SetDate(&list, false, {plain, leg, plain}));
    EXPECT_TRUE(*chosen);
    const QString date = QStringLiteral("2025-01-31 00:00:00");
    EXPECT_EQ(field("OUTCOMINGS", plain.id, "CDATE").toDateTime(), DbTypes::dateTimeFromSql(date));
    EXPECT_EQ(count(QStringLiteral("INCOMINGS"), QStringLiteral("CDATE = '%1'").arg(date)),
              1);  // the other leg
    // The transfer record carries the date a third time and must move together with its two legs.
    EXPECT_EQ(count(QStringLiteral("TRANSFERS"), QStringLiteral("TR_DATETIME = '%1'").arg(date)), 1);
    // The list must redraw again after the command, also after those that pause it.
    EXPECT_TRUE(list.updatesEnabled());
    EXPECT_TRUE(boxes.Boxes().isEmpty());
    expectConsistent();
}

TEST_F(BatchCommands, SetAccountMovesRowsAndSaysWhichTransferLegsStayed) {
    const TOperationRowRef plain = row(false, cash, "7.0001");
    const TOperationRowRef leg = transferLeg(false, cash, card);
    auto chosen = Drive<TfrmSetAccount>([&](TfrmSetAccount* d) {
        ChooseAccount(d, dollars);
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    });
    // The leg comes first on purpose: its refusal must not stop the plain row behind it. The
    // result is true because one row did move.
    EXPECT_TRUE(TBatchCommands::SetAccount(&list, false, {leg, plain}));
    EXPECT_TRUE(*chosen);
    EXPECT_EQ(field("OUTCOMINGS", plain.id, "ACCOUNT_ID").toLongLong(), dollars);
    // The target had no expenses before, so its total is the moved amount with all four decimals.
    EXPECT_EQ(field("ACCOUNTS", dollars, "O_BALANCE").value<Money>(),
              *Money::parse(QStringLiteral("7.0001")));
    EXPECT_EQ(field("OUTCOMINGS", leg.id, "ACCOUNT_ID").toLongLong(), cash);
    // The message counts the legs left behind, here one, and names the account chosen.
    EXPECT_EQ(boxes.Texts(),
              QStringList{TBatchService::TransferCurrencyMessage(1, QStringLiteral("Доллары"))});
    EXPECT_TRUE(list.updatesEnabled());
    expectConsistent();
}

TEST_F(BatchCommands, RepeatSelectedShowsProgressAndCopiesEachRowOnce) {
    const TOperationRowRef a = row(true, cash, "1.5");
    const TOperationRowRef b = row(true, card, "2.25");
    const TOperationRowRef leg = transferLeg(true, cash, card);
    // Four references with three distinct rows, since a is given twice. The transfer leg is
    // counted in the progress but not copied.
    EXPECT_TRUE(TBatchCommands::RepeatSelected(&list, true, {a, leg, b, a}));
    // Lets queued events run before the state of the window and the lists is read.
    QCoreApplication::processEvents();
    // Only the copies of a and b carry the work date.
    EXPECT_EQ(
        count(QStringLiteral("INCOMINGS"), QStringLiteral("CDATE = '2024-07-15 00:00:00' AND USER_ID = 1")),
        2);
    EXPECT_EQ(count(QStringLiteral("TRANSFERS")), 1);
    // The row of 1.5 and its single copy make 3; a second copy would give 4.5. The transfer's
    // income went to the other account.
    EXPECT_EQ(field("ACCOUNTS", cash, "I_BALANCE").value<Money>(), *Money::parse(QStringLiteral("3")));
    // Three distinct rows: the bar runs from 0 to 3 and ends full; the window is gone.
    EXPECT_EQ(indicator.Maximum(), 3);
    EXPECT_EQ(indicator.Position(), 3);
    EXPECT_FALSE(indicator.isVisible());
    EXPECT_TRUE(list.updatesEnabled());
    EXPECT_EQ(indicator.Message(), QStringLiteral("Копирование записей доходов..."));
    EXPECT_EQ(dm->tbIncomings().CurrentRow(), dm->tbIncomings().RowCount() - 1);
    expectConsistent();
}

TEST_F(BatchCommands, AFailureInsideABatchEndsProgressAndPauseThenReportsAndRecounts) {
    const TOperationRowRef a = row(false, cash, "1");
    const TOperationRowRef b = row(false, cash, "2");
    const TOperationRowRef c = row(false, cash, "3");
    // Fails on the second of the three rows: the amount 2 is stored as 20000.
    exec(
        QStringLiteral("CREATE TRIGGER FAIL_ROW BEFORE INSERT ON OUTCOMINGS WHEN NEW.CVALUE = 20000 "
                       "BEGIN SELECT RAISE(ABORT, 'диск переполнен'); END"));
    // Plants a wrong total, so the consistency check at the end passes only if the command
    // recounts in spite of the failure.
    exec(QStringLiteral("UPDATE ACCOUNTS SET O_BALANCE = 999"));
    ErrorMoment moment(&indicator, &list);
    // True although the batch was cut short, because the first copy has been stored and the list
    // has changed.
    EXPECT_TRUE(TBatchCommands::RepeatSelected(&list, false, {a, b, c}));
    ASSERT_EQ(errors.Texts().size(), 1);
    EXPECT_TRUE(errors.Texts()[0].contains(QStringLiteral("«Повторить выделенное...» прервана")));
    EXPECT_TRUE(errors.Texts()[0].contains(QStringLiteral("диск переполнен")));
    errors.Clear();
    EXPECT_TRUE(moment.seen);
    // The progress window has to be gone and the list redrawing before the modal error dialog
    // opens, not merely at the end of the command.
    EXPECT_FALSE(moment.progressShown);
    EXPECT_TRUE(moment.listRedraws);
    EXPECT_FALSE(indicator.isVisible());
    // The copy of the first row stays; the totals are right again.
    EXPECT_EQ(count(QStringLiteral("OUTCOMINGS"), QStringLiteral("CDATE = '2024-07-15 00:00:00'")), 1);
    // No transaction may stay open after the failure.
    EXPECT_EQ(db().transactionDepth(), 0);
    exec(QStringLiteral("DROP TRIGGER FAIL_ROW"));
    expectConsistent();
}

TEST_F(BatchCommands, DeleteAsksTheExactQuestionAndRemovesOnlyOnYes) {
    const TOperationRowRef plain = row(true, cash, "15.5");
    const TOperationRowRef leg = transferLeg(true, cash, card);
    // Built from the row's own date, amount, currency and account, so the question is tied to the
    // record it is about.
    const QString question = DeleteQuestion(
        TOperationKind::Incoming, DbTypes::dateTimeFromSql(QStringLiteral("2008-03-05 00:00:00")),
        *Money::parse(QStringLiteral("15.5")), field("CURRENCIES", 1, "SHORT_TITLE").toString(),
        QStringLiteral("Наличные"));
    boxes.QueueAnswer(QMessageBox::No);
    EXPECT_FALSE(TBatchCommands::Delete(&list, true, {plain}));
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_EQ(boxes.Boxes()[0].text, question);
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("Подтверждение"));
    EXPECT_EQ(boxes.Boxes()[0].icon, QMessageBox::Question);
    EXPECT_EQ(boxes.Boxes()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(count(QStringLiteral("INCOMINGS"), QStringLiteral("ID = %1").arg(plain.id)), 1);

    // Drops the boxes recorded so far, so that the counts and indexes below start again from zero.
    boxes.Clear();
    boxes.QueueAnswer(QMessageBox::Yes);
    // One leg is enough to delete the transfer with both its legs, which is why the expenses end
    // up empty as well.
    EXPECT_TRUE(TBatchCommands::Delete(&list, true, {leg}));
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("Удалить операцию?")});
    EXPECT_EQ(count(QStringLiteral("TRANSFERS")), 0);
    EXPECT_EQ(count(QStringLiteral("OUTCOMINGS")), 0);

    // Several rows: "Да для всех" answers the rest.
    const TOperationRowRef second = row(true, card, "1");
    boxes.Clear();
    boxes.QueueAnswer(QMessageBox::YesToAll);
    EXPECT_TRUE(TBatchCommands::Delete(&list, true, {plain, second}));
    // One question for two rows: the second is deleted under the first answer.
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_TRUE(boxes.Boxes()[0].buttons.testFlag(QMessageBox::YesToAll));
    EXPECT_EQ(count(QStringLiteral("INCOMINGS")), 0);
    expectConsistent();
}

TEST_F(BatchCommands, DeleteSaysWhichRowStayedAndStopsOnCancel) {
    const TOperationRowRef kept = row(false, cash, "1");
    const TOperationRowRef refused = row(false, card, "2");
    const TOperationRowRef removed = row(false, cash, "3");
    const TOperationRowRef untouched = row(false, card, "4");
    // Makes the database refuse exactly one row, so the command meets a failure in the middle of
    // the selection.
    exec(QStringLiteral("CREATE TEMP TRIGGER REFUSE_ONE BEFORE DELETE ON OUTCOMINGS WHEN OLD.ID = %1 "
                        "BEGIN SELECT RAISE(ABORT, 'занято'); END")
             .arg(refused.id));
    // No; yes (refused: the error box); yes; cancel before the last row.
    for (QMessageBox::StandardButton answer :
         {QMessageBox::No, QMessageBox::Yes, QMessageBox::Ok, QMessageBox::Yes, QMessageBox::Cancel})
        boxes.QueueAnswer(answer);
    // True because one row was deleted, although another was refused and the last was cancelled.
    EXPECT_TRUE(TBatchCommands::Delete(&list, false, {kept, refused, removed, untouched}));
    // Four questions and one error box. The error follows the second question, hence index 2, and
    // the question that is cancelled has index 4.
    ASSERT_EQ(boxes.Boxes().size(), 5);
    EXPECT_EQ(boxes.Boxes()[2].icon, QMessageBox::Critical);
    EXPECT_TRUE(boxes.Boxes()[2].text.startsWith(QStringLiteral("Запись не удалена")));
    EXPECT_EQ(boxes.Boxes()[4].icon, QMessageBox::Question);
    // Of the four rows only the third is gone: the first was declined, the second refused, the
    // last cancelled.
    EXPECT_EQ(count(QStringLiteral("OUTCOMINGS")), 3);
    // RowOfId gives -1 for an id that is not in the list, so the list has been reread after the
    // deletion.
    EXPECT_EQ(dm->tbOutcomings().RowOfId(removed.id), -1);
    EXPECT_GE(dm->tbOutcomings().RowOfId(untouched.id), 0);
    // The expenses of 1 and 3 lose the 3, which leaves 1; the other account keeps 2 and 4, which
    // make 6.
    EXPECT_EQ(field("ACCOUNTS", cash, "O_BALANCE").value<Money>(), *Money::parse(QStringLiteral("1")));
    EXPECT_EQ(field("ACCOUNTS", card, "O_BALANCE").value<Money>(), *Money::parse(QStringLiteral("6")));
    exec(QStringLiteral("DROP TRIGGER REFUSE_ONE"));
    expectConsistent();
}

TEST_F(BatchCommands, CommandsWithoutTheirRightDoNothing) {
    // Continues as user 2 without administrator rights, and the row below belongs to that user, so
    // the rights over one's own records decide.
    Login(2, false);
    const TOperationRowRef own = row(false, others, "5", 2);
    TVariables& vars = sandbox.variables();
    // Pairs a command with the right it depends on, so that one loop can withdraw the right and
    // try the command.
    struct Case {
        const char* name;
        std::function<void(bool)> right;
        std::function<bool()> command;
    } cases[] = {
        {"set date",
         [&](bool on) { TestSupport::SetSessionRight(vars.Session(), &TUserRights::canModifyOwn, on); },
         [&] { return TBatchCommands::SetDate(&list, false, {own}); }},
        {"set account",
         [&](bool on) { TestSupport::SetSessionRight(vars.Session(), &TUserRights::canModifyOwn, on); },
         [&] { return TBatchCommands::SetAccount(&list, false, {own}); }},
        {"edit",
         [&](bool on) { TestSupport::SetSessionRight(vars.Session(), &TUserRights::canModifyOwn, on); },
         [&] { return TBatchCommands::Edit(&list, false, &own); }},
        {"repeat selected",
         [&](bool on) { TestSupport::SetSessionRight(vars.Session(), &TUserRights::canCreateOwn, on); },
         [&] { return TBatchCommands::RepeatSelected(&list, false, {own}); }},
        {"repeat",
         [&](bool on) { TestSupport::SetSessionRight(vars.Session(), &TUserRights::canCreateOwn, on); },
         [&] { return TBatchCommands::Repeat(&list, false, &own); }},
        {"new",
         [&](bool on) { TestSupport::SetSessionRight(vars.Session(), &TUserRights::canCreateOwn, on); },
         [&] { return TBatchCommands::New(&list, false); }},
        {"delete",
         [&](bool on) { TestSupport::SetSessionRight(vars.Session(), &TUserRights::canDeleteOwn, on); },
         [&] { return TBatchCommands::Delete(&list, false, {own}); }},
    };
    const QString before = dump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All three rights are granted again in each round, so exactly one is missing and nothing
        // lingers from the case before.
        TestSupport::SetSessionRight(vars.Session(), &TUserRights::canCreateOwn, true);
        TestSupport::SetSessionRight(vars.Session(), &TUserRights::canModifyOwn, true);
        TestSupport::SetSessionRight(vars.Session(), &TUserRights::canDeleteOwn, true);
        c.right(false);
        // Matches any dialog. None should appear, but if one did, it would be rejected instead of
        // blocking the test, and the flag would show it.
        auto dialog = GuiTest::WhenShown<QDialog>([](QDialog* d) { d->reject(); });
        EXPECT_FALSE(c.command());
        // Gives a dialog that was merely queued the chance to appear before the flag is read.
        QCoreApplication::processEvents();
        EXPECT_FALSE(*dialog);
        EXPECT_TRUE(boxes.Boxes().isEmpty());
        EXPECT_EQ(dump(), before);
    }
    expectConsistent();
}

TEST_F(BatchCommands, EditAndRepeatOpenTheDialogOfTheRowKind) {
    const TOperationRowRef plain = row(true, cash, "5");
    const TOperationRowRef transfer = transferLeg(true, cash, card);
    const TOperationRowRef exchange = transferLeg(true, cash, dollars, BuiltinArticles::kExchange);
    // A leg whose article is neither transfer nor exchange; no dialog fits it, so neither command
    // may open one.
    TOperationRowRef other = transfer;
    other.articleUid = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
    // One call with the dialog it should open. For a leg the ids are those of the transfer, not of
    // the row, and -1 means none. An empty list still lets Edit open an empty dialog, while Repeat
    // has nothing to copy.
    struct Case {
        const char* name;
        bool repeat;
        const TOperationRowRef* row;
        const char* dialog;  // nullptr: nothing opens
        qint64 recordId, copyId;
    } cases[] = {
        {"edit plain", false, &plain, "TfrmIncomingEdit", plain.id, -1},
        {"edit transfer leg", false, &transfer, "TfrmTransferEdit", transfer.transferId.toLongLong(), -1},
        {"edit exchange leg", false, &exchange, "TfrmCurrencyExchangeEdit", exchange.transferId.toLongLong(),
         -1},
        {"edit other leg", false, &other, nullptr, 0, 0},
        {"edit on an empty list", false, nullptr, "TfrmIncomingEdit", -1, -1},
        {"repeat plain", true, &plain, "TfrmIncomingEdit", -1, plain.id},
        {"repeat exchange leg", true, &exchange, "TfrmCurrencyExchangeEdit", -1,
         exchange.transferId.toLongLong()},
        {"repeat other leg", true, &other, nullptr, 0, 0},
        {"repeat on an empty list", true, nullptr, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString opened;
        // The start value -2 differs from each expected id, so a dialog whose ids were not read
        // cannot pass by chance.
        qint64 recordId = -2, copyId = -2;
        bool readOnly = true;
        // Waits for the common base class; the class name from the meta-object then tells which
        // dialog really opened.
        auto shown = GuiTest::WhenShown<TtplBasicEdit>([&](TtplBasicEdit* d) {
            opened = QString::fromLatin1(d->metaObject()->className());
            recordId = d->RecordId();
            copyId = d->CopySourceId();
            readOnly = d->ReadOnlyMode();
            // Rejecting keeps the data unchanged for the next case and makes both commands return
            // false.
            d->done(QDialog::Rejected);
        });
        const bool stored =
            c.repeat ? TBatchCommands::Repeat(&list, true, c.row) : TBatchCommands::Edit(&list, true, c.row);
        QCoreApplication::processEvents();
        EXPECT_FALSE(stored);  // cancelled
        // Also proves the opposite case: where no dialog is named, none may have appeared.
        EXPECT_EQ(*shown, c.dialog != nullptr);
        if (c.dialog) {
            EXPECT_EQ(opened, QString::fromLatin1(c.dialog));
            EXPECT_EQ(recordId, c.recordId);
            EXPECT_EQ(copyId, c.copyId);
            EXPECT_FALSE(readOnly);
        }
    }
    expectConsistent();
}
