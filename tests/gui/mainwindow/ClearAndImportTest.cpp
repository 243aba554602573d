// The clearing dialog driven as the user drives it, and the import of a first-generation file
// from the main window's command.
#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "core/app/TSession.h"
#include "core/app/TVariables.h"
#include "core/data/InvariantCheck.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"
#include "gui/mainwindow/TFirstGenerationImportCommand.h"
#include "gui/mainwindow/TfrmClearDB.h"
#include "gui/support/TFileDialog.h"
#include "gui/support/TMessageBox.h"

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Each test works on the database that the base fixture holds open through dm. Rows are read back
// on that same connection, and the shared lists are checked separately, because a command can
// change the tables and still leave a list stale.
class ClearAndImport : public GuiTest::OpenHousehold {
protected:
    // Takes the connection from dm at each call. A value that does not convert to a number comes
    // back as 0.
    qint64 Count(const QString& sql) { return dm->Connection().scalar(sql).toLongLong(); }

    // Returns the first-column texts in list order, so a comparison with the result checks the
    // sorting as well as the contents. Only top-level lines are read.
    static QStringList Titles(QTreeWidget* list) {
        QStringList titles;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            titles << list->topLevelItem(i)->text(0);
        return titles;
    }

    // Ticks a line by a click on its check box.
    static void Tick(QTreeWidget* list, const QString& title) {
        // A failed ASSERT in this helper leaves only the helper; the calling test goes on with the
        // line unticked and fails later at its own checks.
        const QList<QTreeWidgetItem*> found = list->findItems(title, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << title.toStdString();
        // visualItemRect gives no usable rectangle for a line scrolled out of view, so the line
        // has to be brought into view first.
        list->scrollToItem(found.first());
        const QRect row = list->visualItemRect(found.first());
        // The click lands half a row height in from the left edge, where the check box is drawn:
        // in a row 20 pixels high that is 10 pixels in. The rectangle is in viewport coordinates,
        // so the viewport gets the click, not the tree itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          QPoint(row.left() + row.height() / 2, row.center().y()));
        // Shows that the click hit the box. A line that was already ticked would be unticked by it
        // and fail here too.
        ASSERT_EQ(found.first()->checkState(0), Qt::Checked) << title.toStdString();
    }
};

}  // namespace

TEST_F(ClearAndImport, AdministratorClearsTheExpensesWithWholeTransfers) {
    // Without a transfer at the start, the check for zero transfers at the end would prove
    // nothing.
    ASSERT_GT(Count(QStringLiteral("SELECT COUNT(*) FROM TRANSFERS")), 0);
    // Counts only incomes outside transfers. The receiving halves of transfers are expected to go
    // together with the expenses, so they must stay out of this figure.
    const qint64 incomes = Count(QStringLiteral("SELECT COUNT(*) FROM INCOMINGS WHERE TRANSFER_ID IS NULL"));
    TMessageBox::TestHook boxes;
    // One answer is queued for two expected boxes: the first asks, the second only reports.
    boxes.QueueAnswer(QMessageBox::Yes);
    QStringList offered;
    bool clearAtLeft = false;
    // The steps are set up before Show because they have to run while the dialog is up; the click
    // on OK at their end closes it. What they collect is captured by reference and checked
    // afterwards.
    auto shown = GuiTest::WhenShown<TfrmClearDB>([&](TfrmClearDB* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Очистка базы данных"));
        EXPECT_EQ(dialog->lvObjects()->headerItem()->text(0), QStringLiteral("Объект"));
        offered = Titles(dialog->lvObjects());
        // A button's own position is relative to its parent widget, so both are mapped to the
        // dialog before they are compared.
        clearAtLeft =
            dialog->btnClear()->mapTo(dialog, QPoint()).x() < dialog->OkButton()->mapTo(dialog, QPoint()).x();
        Tick(dialog->lvObjects(), QStringLiteral("Расходы"));
        QTest::mouseClick(dialog->btnClear(), Qt::LeftButton);
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    TfrmClearDB::Show(nullptr);
    // If the steps never ran, the captured values would still be the initial ones and the checks
    // below would mean nothing.
    ASSERT_TRUE(*shown);
    EXPECT_TRUE(clearAtLeft);
    // The administrator's list, sorted by caption; no views.
    EXPECT_EQ(offered, (QStringList{"Доходы", "Единицы измерения", "Категории", "Контрагенты",
                                    "Переводы и обмены валют", "Расходы", "Счета", "Товары и услуги",
                                    "Шаблоны доходов", "Шаблоны расходов"}));
    // An ASSERT, since the lines below index both boxes and must not run with fewer.
    ASSERT_EQ(boxes.Boxes().size(), 2) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes.Texts().at(0).contains(QStringLiteral("«Расходы»")));
    EXPECT_EQ(boxes.Boxes().at(0).caption, QStringLiteral("Очистка базы данных"));
    EXPECT_TRUE(boxes.Texts().at(1).startsWith(QStringLiteral("Удалено записей:")))
        << boxes.Texts().at(1).toStdString();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM OUTCOMINGS")), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM TRANSFERS")), 0);
    // The total now equals the earlier count of incomes without a transfer: ordinary incomes
    // stayed, transfer halves went.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM INCOMINGS")), incomes);
    EXPECT_EQ(dm->tbOutcomings().RowCount(), 0) << "the shared list was re-read";
    // The check returns a list of violations, so an empty list means the stored data still agrees
    // with itself.
    EXPECT_EQ(InvariantCheck::Run(dm->Connection()), QStringList());
}

TEST_F(ClearAndImport, RefusedConfirmationOrNothingTickedRemovesNothing) {
    // The rights are set before the dialog opens, as the list it offers depends on them.
    TestSupport::SetSessionAdmin(vars().Session(), false);
    TestSupport::SetSessionRight(vars().Session(), &TUserRights::canDeleteOwn, true);
    // Puts the stored balances out of step with the operations on purpose. The assertion after it
    // proves that the check notices, so the clean result at the end can only come from a recount.
    dm->Connection().execute(QStringLiteral("UPDATE ACCOUNTS SET I_BALANCE = I_BALANCE + 10000"));
    ASSERT_FALSE(InvariantCheck::Run(dm->Connection()).isEmpty());
    const qint64 incomes = Count(QStringLiteral("SELECT COUNT(*) FROM INCOMINGS"));
    TMessageBox::TestHook boxes;
    boxes.QueueAnswer(QMessageBox::No);
    QStringList offered;
    auto shown = GuiTest::WhenShown<TfrmClearDB>([&](TfrmClearDB* dialog) {
        offered = Titles(dialog->lvObjects());
        Tick(dialog->lvObjects(), QStringLiteral("Доходы"));
        QTest::mouseClick(dialog->btnClear(), Qt::LeftButton);  // asked, and refused
        // Unticks each line, not just the one ticked above, so the next click on the button starts
        // with an empty choice whatever the dialog had ticked.
        for (int i = 0; i < dialog->lvObjects()->topLevelItemCount(); ++i)
            dialog->lvObjects()->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
        QTest::mouseClick(dialog->btnClear(), Qt::LeftButton);  // nothing ticked: no question
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    });
    TfrmClearDB::Show(nullptr);
    ASSERT_TRUE(*shown);
    // A user's list: the tables with an owner, no reference books and no views.
    EXPECT_EQ(offered, (QStringList{"Доходы", "Переводы и обмены валют", "Расходы", "Счета",
                                    "Шаблоны доходов", "Шаблоны расходов"}));
    // Two clicks but one box: the refusal is not followed by a report, and the empty choice raises
    // no question.
    ASSERT_EQ(boxes.Boxes().size(), 1) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM INCOMINGS")), incomes);
    // The empty clearing still recounted the balances.
    EXPECT_EQ(InvariantCheck::Run(dm->Connection()), QStringList());
}

TEST_F(ClearAndImport, ImportAddsTheOldFileAfterAsking) {
    const QString old = sandbox.path(QStringLiteral("old.mdb"));
    {
        // The block ends the life of this connection before the import is given the same file.
        DbConnection c;
        c.open(old, vars().DBPassword(), DbConnection::OpenMode::Create);
        c.execute(QString::fromUtf8(
            TestSupport::ReadAll(TestSupport::TestDataDir() + QStringLiteral("/first-generation.sql"))));
    }
    const qint64 accounts = Count(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTS"));
    TMessageBox::TestHook boxes;
    TFileDialog::TestHook files;

    // Refused at the question: nothing happens.
    files.QueueFileName(old);
    // The file name and the answer are queued before Run, which asks for both before it returns.
    boxes.QueueAnswer(QMessageBox::No);
    FirstGenerationImportCommand::Run(nullptr);
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_TRUE(boxes.Texts().at(0).contains(QStringLiteral("будут добавлены в открытую базу данных")));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTS")), accounts);

    // Empties the record of boxes, so that index 0 is again the question of the next run.
    boxes.Clear();
    files.QueueFileName(old);
    boxes.QueueAnswer(QMessageBox::Yes);
    FirstGenerationImportCommand::Run(nullptr);
    ASSERT_EQ(boxes.Boxes().size(), 2) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes.Texts().at(1).contains(QStringLiteral("счетов — 2")))
        << boxes.Texts().at(1).toStdString();
    // Two more than at the start, the same number the report names. The refused run before this
    // one added nothing.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTS")), accounts + 2);
    EXPECT_EQ(vars().MainCurrencyCode(), QStringLiteral("USD"));
    EXPECT_GE(dm->tbAccounts().RowCount(), int(accounts + 2)) << "the accounts were re-read";
    EXPECT_EQ(InvariantCheck::Run(dm->Connection()), QStringList());

    // A file without the old tables: the stage is named, nothing changes.
    boxes.Clear();
    files.QueueFileName(TestSupport::TestDataDir() + QStringLiteral("/access/fruit.mdb"));
    // Answered with Yes so that the import really starts and the failure comes from its first
    // copying step, not from a refusal.
    boxes.QueueAnswer(QMessageBox::Yes);
    FirstGenerationImportCommand::Run(nullptr);
    ASSERT_EQ(boxes.Boxes().size(), 2);
    EXPECT_EQ(boxes.Boxes().at(1).icon, QMessageBox::Critical);
    EXPECT_TRUE(boxes.Texts().at(1).contains(QStringLiteral("Этап «Копирование валют»")));
    // The base for comparison is the state after the successful import, hence still two more than
    // at the start.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTS")), accounts + 2);
}
