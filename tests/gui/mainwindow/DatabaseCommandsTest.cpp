// The file commands of the "Сервис" menu as the user runs them: a backup to a chosen file,
// then a restore from it, refused once and confirmed once.
#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "core/app/TVariables.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"
#include "gui/mainwindow/TDatabaseCommands.h"
#include "gui/support/TFileDialog.h"
#include "gui/support/TMessageBox.h"
#include "gui/support/TfrmMsgDlg.h"

#include <QDate>
#include <QFile>

#include <gtest/gtest.h>

class ServiceFileCommands : public GuiTest::OpenHousehold {
protected:
    // Counts transfer halves too. The connection is fetched from dm at each call, because the
    // backup and the restore reopen the database in between.
    qint64 Expenses() {
        return dm->Connection().scalar(QStringLiteral("SELECT COUNT(*) FROM OUTCOMINGS")).toLongLong();
    }
};

TEST_F(ServiceFileCommands, BackupThenRestoreAskedFirst) {
    // The three hooks record boxes, self-closing notices and file dialogs separately, so the test
    // can tell which kind a command used.
    TMessageBox::TestHook boxes;
    TfrmMsgDlg::TestHook notices;
    TFileDialog::TestHook files;
    const QString copy = sandbox.path(QStringLiteral("copy.vdb"));
    files.QueueFileName(copy);
    DatabaseCommands::BackupDatabase(nullptr);
    ASSERT_TRUE(QFile::exists(copy));
    ASSERT_EQ(files.Dialogs().size(), 1);
    // The proposed name joins the database's base name and today's date: on 5 March 2024 it would
    // be home-копия-2024-03-05.vdb.
    EXPECT_EQ(
        files.Dialogs().front().options.fileName,
        QStringLiteral("home-копия-%1.vdb").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    // The finished copy is told by a notice that closes itself, not by a box to click away.
    EXPECT_TRUE(boxes.Texts().isEmpty());
    ASSERT_EQ(notices.Texts().size(), 1);
    EXPECT_TRUE(notices.Texts().front().contains(QStringLiteral("copy.vdb")))
        << notices.Texts().front().toStdString();
    // The mask keeps only the read bits of group and others; comparing with an empty set requires
    // both to be off.
    EXPECT_EQ(QFile::permissions(copy) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    ASSERT_TRUE(dm->IsOpen()) << "the database is open again after the backup";

    const qint64 before = Expenses();
    // Makes the open database differ from the copy. Only expenses outside transfers are removed,
    // so no transfer loses one of its halves.
    dm->Connection().execute(
        QStringLiteral("DELETE FROM OUTCOMINGS WHERE TRANSFER_ID IS NULL AND ID IN "
                       "(SELECT ID FROM OUTCOMINGS WHERE TRANSFER_ID IS NULL LIMIT 3)"));
    // Also proves that there were at least three such expenses to delete.
    ASSERT_EQ(Expenses(), before - 3);

    boxes.Clear();
    boxes.QueueAnswer(QMessageBox::No);
    // The path is passed in directly, so no file name is queued for this call or the next.
    DatabaseCommands::RestoreDatabaseFrom(nullptr, copy);
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts().front().startsWith(QStringLiteral("Заменить открытую базу данных")));
    EXPECT_EQ(Expenses(), before - 3) << "refused: nothing replaced";

    boxes.Clear();
    boxes.QueueAnswer(QMessageBox::Yes);
    DatabaseCommands::RestoreDatabaseFrom(nullptr, copy);
    // The question comes first, then the report of success.
    ASSERT_EQ(boxes.Texts().size(), 2) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes.Texts().at(1).startsWith(QStringLiteral("База данных восстановлена")))
        << boxes.Texts().at(1).toStdString();
    ASSERT_TRUE(dm->IsOpen());
    // The three deleted expenses are back, which shows that the data came from the copy.
    EXPECT_EQ(Expenses(), before);
}
