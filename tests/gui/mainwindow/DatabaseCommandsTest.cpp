// The file commands of the "Сервис" menu run through their actions: the dialogs they ask,
// the messages they show, the rights they need, and the database open again afterwards.
#include "FrameworkSamples.h"
#include "core/app/TVariables.h"
#include "core/data/InvariantCheck.h"
#include "core/data/TAutoBackup.h"
#include "core/data/TDatabaseMaintenance.h"
#include "core/support/TClock.h"
#include "gui/mainwindow/TAutoBackupRunner.h"
#include "gui/mainwindow/TdmActionManager.h"
#include "gui/mainwindow/TfrmChangeDBPassword.h"
#include "gui/mainwindow/TfrmRestoreDB.h"
#include "gui/mainwindow/TfrmSettings.h"
#include "gui/support/TActionRules.h"
#include "gui/support/TFileDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

namespace {

class DatabaseCommandsGui : public FrameworkFixture {
protected:
    DatabaseCommandsGui() : actions(sandbox.variables()) {}

    // The box the command showed last: its text, and whether it was the error kind.
    TMessageBox::Shown lastBox() const {
        return boxes.Boxes().isEmpty() ? TMessageBox::Shown{} : boxes.Boxes().last();
    }

    TdmActionManager actions;
    TFileDialog::TestHook files;
};

}  // namespace

TEST_F(DatabaseCommandsGui, BackupAsksForTheFileAndSaysWhereTheCopyIs) {
    const qint64 before = count(QStringLiteral("CONTRACTORS"));
    const QString copy = sandbox.path(QStringLiteral("копия"));
    files.QueueFileName(copy);
    ASSERT_TRUE(actions.actBackupDB->isEnabled());
    actions.actBackupDB->trigger();
    ASSERT_EQ(files.Dialogs().size(), 1);
    EXPECT_TRUE(files.Dialogs().first().save);
    EXPECT_EQ(files.Dialogs().first().options.caption, QStringLiteral("Резервное копирование данных"));
    EXPECT_EQ(files.Dialogs().first().options.filter, QStringLiteral("База данных Velunor (*.vdb)"));
    const TMessageBox::Shown box = lastBox();
    EXPECT_EQ(box.caption, QStringLiteral("Резервное копирование данных"));
    EXPECT_EQ(box.icon, QMessageBox::Information);
    EXPECT_TRUE(box.text.contains(QStringLiteral("сохранена"))) << box.text.toStdString();
    EXPECT_TRUE(QFileInfo::exists(copy + QStringLiteral(".vdb")));
    // The data module is open again on the same file.
    ASSERT_TRUE(dm->IsOpen());
    EXPECT_EQ(count(QStringLiteral("CONTRACTORS")), before);

    // Cancelled: nothing is asked further, nothing shown.
    boxes.Clear();
    files.QueueCancel();
    actions.actBackupDB->trigger();
    EXPECT_TRUE(boxes.Boxes().isEmpty());
    EXPECT_TRUE(dm->IsOpen());
}

TEST_F(DatabaseCommandsGui, RestoreIsForAdministratorsAndBringsTheCopyBack) {
    const QString copy = sandbox.path(QStringLiteral("copy.vdb"));
    files.QueueFileName(copy);
    actions.actBackupDB->trigger();
    ASSERT_TRUE(QFileInfo::exists(copy));
    const qint64 before = count(QStringLiteral("CONTRACTORS"));
    contractor(QStringLiteral("Появился после копии"));
    ASSERT_EQ(count(QStringLiteral("CONTRACTORS")), before + 1);

    Login(2, false);
    actions.Rules().Update();
    EXPECT_FALSE(actions.actRecoveryDB->isEnabled());
    Login(1, true);
    actions.Rules().Update();
    ASSERT_TRUE(actions.actRecoveryDB->isEnabled());

    boxes.Clear();
    files.QueueFileName(copy);
    actions.actRecoveryDB->trigger();
    ASSERT_EQ(files.Dialogs().size(), 2);
    EXPECT_FALSE(files.Dialogs().last().save);
    EXPECT_EQ(files.Dialogs().last().options.caption, QStringLiteral("Восстановление данных"));
    const TMessageBox::Shown box = lastBox();
    EXPECT_EQ(box.caption, QStringLiteral("Восстановление данных"));
    EXPECT_TRUE(box.text.contains(QStringLiteral("восстановлена"))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QStringLiteral("Прежний файл сохранён"))) << box.text.toStdString();
    ASSERT_TRUE(dm->IsOpen());
    EXPECT_EQ(count(QStringLiteral("CONTRACTORS")), before);
    EXPECT_EQ(InvariantCheck::Run(db()), QStringList());
}

TEST_F(DatabaseCommandsGui, ARefusedRestoreSaysWhyAndKeepsTheDatabase) {
    const QString junk = sandbox.path(QStringLiteral("junk.vdb"));
    TestSupport::WriteAll(junk, QByteArray(9000, 'z'));
    const qint64 id = contractor(QStringLiteral("Остаётся"));
    files.QueueFileName(junk);
    actions.actRecoveryDB->trigger();
    const TMessageBox::Shown box = lastBox();
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_TRUE(box.text.contains(QStringLiteral("не восстановлена"))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QStringLiteral("не открывается"))) << box.text.toStdString();
    ASSERT_TRUE(dm->IsOpen());
    EXPECT_EQ(scalar(QStringLiteral("SELECT TITLE FROM CONTRACTORS WHERE ID = :ID"), {{"ID", id}}).toString(),
              QStringLiteral("Остаётся"));
}

TEST_F(DatabaseCommandsGui, CompactionKeepsTheDatedFileAndTellsOfASecondRunThatDay) {
    const qint64 before = count(QStringLiteral("CONTRACTORS"));
    actions.actCompactDB->trigger();
    TMessageBox::Shown box = lastBox();
    EXPECT_EQ(box.icon, QMessageBox::Information);
    EXPECT_TRUE(box.text.contains(QStringLiteral("сжата"))) << box.text.toStdString();
    EXPECT_TRUE(QFileInfo::exists(TDatabaseMaintenance::CompactionBackupName(file, TClock::today())));
    ASSERT_TRUE(dm->IsOpen());
    EXPECT_EQ(count(QStringLiteral("CONTRACTORS")), before);

    actions.actCompactDB->trigger();
    box = lastBox();
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_TRUE(box.text.contains(QStringLiteral("за сегодня"))) << box.text.toStdString();
    EXPECT_TRUE(dm->IsOpen());
}

TEST_F(DatabaseCommandsGui, RestoreOffersTheAutomaticCopiesOneDoubleClickAway) {
    const QDate today = TClock::today();
    ASSERT_TRUE(TAutoBackup::Run(file, sandbox.variables().DBPassword(), 10, today.addDays(-1)).ok);
    const qint64 before = count(QStringLiteral("CONTRACTORS"));
    contractor(QStringLiteral("После копии"));
    auto shown = GuiTest::WhenShown<TfrmRestoreDB>([](TfrmRestoreDB* dialog) {
        QListWidget* list = dialog->lbBackups();
        ASSERT_EQ(list->count(), 1);
        EXPECT_TRUE(list->item(0)->text().startsWith(
            TClock::today().addDays(-1).toString(QStringLiteral("dd.MM.yyyy"))))
            << list->item(0)->text().toStdString();
        const QRect rect = list->visualItemRect(list->item(0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    });
    actions.actRecoveryDB->trigger();
    EXPECT_TRUE(*shown);
    EXPECT_TRUE(files.Dialogs().isEmpty()) << "the file picker was not needed";
    EXPECT_TRUE(lastBox().text.contains(QStringLiteral("восстановлена"))) << lastBox().text.toStdString();
    ASSERT_TRUE(dm->IsOpen());
    EXPECT_EQ(count(QStringLiteral("CONTRACTORS")), before);

    // "Другой файл..." goes on to the file picker; cancelling it changes nothing.
    files.QueueCancel();
    boxes.Clear();
    auto other = GuiTest::WhenShown<TfrmRestoreDB>(
        [](TfrmRestoreDB* dialog) { QTest::mouseClick(dialog->btnOtherFile(), Qt::LeftButton); });
    actions.actRecoveryDB->trigger();
    EXPECT_TRUE(*other);
    ASSERT_EQ(files.Dialogs().size(), 1);
    EXPECT_EQ(files.Dialogs().first().options.caption, QStringLiteral("Восстановление данных"));
    EXPECT_TRUE(boxes.Boxes().isEmpty());
}

TEST_F(DatabaseCommandsGui, TheDailyCopyIsMadeInTheBackgroundUnlessSwitchedOff) {
    TVariables& vars = sandbox.variables();
    const QString today = TAutoBackup::FileName(file, TClock::today());
    vars.SetAutoBackup(false);
    {
        TAutoBackupRunner runner(vars, *dm, nullptr);
        runner.Start();
        EXPECT_FALSE(runner.IsRunning());
    }
    EXPECT_FALSE(QFileInfo::exists(today));

    vars.SetAutoBackup(true);
    TAutoBackupRunner runner(vars, *dm, nullptr);
    QSignalSpy finished(&runner, &TAutoBackupRunner::Finished);
    dm->ReopenDatabase();  // opening starts it
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_TRUE(finished.first().at(0).toBool()) << finished.first().at(1).toString().toStdString();
    EXPECT_TRUE(QFileInfo::exists(today));
    // Once a day: opening again makes no second copy.
    dm->ReopenDatabase();
    EXPECT_FALSE(runner.IsRunning());
    EXPECT_EQ(TAutoBackup::List(file).size(), 1);
}

TEST_F(DatabaseCommandsGui, TheSettingsDialogSwitchesTheDailyCopy) {
    TVariables& vars = sandbox.variables();
    ASSERT_TRUE(vars.AutoBackup());
    ASSERT_EQ(vars.AutoBackupCount(), 10);
    TfrmSettings dialog(vars);
    dialog.show();
    EXPECT_TRUE(dialog.cbAutoBackup()->isChecked());
    EXPECT_TRUE(dialog.editAutoBackupCount()->isEnabled());
    QTest::mouseClick(dialog.cbAutoBackup(), Qt::LeftButton, {},
                      QPoint(5, dialog.cbAutoBackup()->height() / 2));
    EXPECT_FALSE(dialog.cbAutoBackup()->isChecked());
    EXPECT_FALSE(dialog.editAutoBackupCount()->isEnabled());
    QTest::mouseClick(dialog.cbAutoBackup(), Qt::LeftButton, {},
                      QPoint(5, dialog.cbAutoBackup()->height() / 2));
    dialog.editAutoBackupCount()->setValue(4);
    QTest::mouseClick(dialog.cbAutoBackup(), Qt::LeftButton, {},
                      QPoint(5, dialog.cbAutoBackup()->height() / 2));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_FALSE(vars.AutoBackup());
    EXPECT_EQ(vars.AutoBackupCount(), 4);
}

TEST_F(DatabaseCommandsGui, ChangingThePasswordAsksTwiceAndReEncryptsTheFile) {
    TVariables& vars = sandbox.variables();
    const QString old = vars.DBPassword();
    const QString fresh = QStringLiteral("Семья-2026");
    Login(2, false);
    actions.Rules().Update();
    EXPECT_FALSE(actions.actChangeDBPassword->isEnabled());
    Login(1, true);
    actions.Rules().Update();
    ASSERT_TRUE(actions.actChangeDBPassword->isEnabled());
    const qint64 before = count(QStringLiteral("CONTRACTORS"));

    // clang-format off
    const struct { QString current, first, second; QString says; } refused[] = {
        {QStringLiteral("не тот"), fresh, fresh,                 QStringLiteral("Текущий пароль")},
        {old,                      fresh, fresh + "x",           QStringLiteral("не совпадают")},
        {old,                      QString(), QString(),         QStringLiteral("Введите новый пароль")},
        {old,                      old, old,                     QStringLiteral("совпадает с текущим")},
    };
    // clang-format on
    auto fill = [](TfrmChangeDBPassword* dialog, const QString& current, const QString& first,
                   const QString& second) {
        for (QLineEdit* edit :
             {dialog->editOldPassword(), dialog->editNewPassword(), dialog->editNewPassword2()})
            edit->clear();
        GuiTest::TypeText(dialog->editOldPassword(), current);
        GuiTest::TypeText(dialog->editNewPassword(), first);
        GuiTest::TypeText(dialog->editNewPassword2(), second);
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    };
    QStringList stayed;
    auto shown = GuiTest::WhenShown<TfrmChangeDBPassword>([&](TfrmChangeDBPassword* dialog) {
        for (const auto& k : refused) {
            fill(dialog, k.current, k.first, k.second);
            stayed << (dialog->isVisible() ? lastBox().text : QStringLiteral("closed"));
        }
        fill(dialog, old, fresh, fresh);
    });
    actions.actChangeDBPassword->trigger();
    ASSERT_TRUE(*shown);
    ASSERT_EQ(stayed.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(stayed[i].contains(refused[i].says)) << stayed[i].toStdString();
    EXPECT_TRUE(lastBox().text.contains(QStringLiteral("изменён"))) << lastBox().text.toStdString();
    EXPECT_FALSE(lastBox().text.contains(fresh));
    // The session works on with the new password; the file opens with it and not with the old.
    ASSERT_TRUE(dm->IsOpen());
    EXPECT_EQ(vars.DBPassword(), fresh);
    EXPECT_EQ(count(QStringLiteral("CONTRACTORS")), before);
    EXPECT_TRUE(TDatabaseMaintenance::OpensWithPassword(file, fresh));
    EXPECT_FALSE(TDatabaseMaintenance::OpensWithPassword(file, old));
}
