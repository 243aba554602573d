/*
 * Carries out backup, restore, password change and compaction of the database file. Each command
 * checks its conditions, collects what it needs from the user, and hands a piece of work to
 * RunClosed, which closes the database, runs the work on a second thread and opens the database
 * again whatever the outcome. The commands block until that is over, so their lambdas may capture
 * locals by reference. The result then goes to a message box, or to a notice for a finished
 * backup.
 */
#include "gui/mainwindow/TDatabaseCommands.h"

#include "core/app/TSession.h"
#include "core/app/TVariables.h"
#include "core/data/TAutoBackup.h"
#include "core/data/TDatabaseMaintenance.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbError.h"
#include "gui/mainwindow/TAutoBackupRunner.h"
#include "gui/mainwindow/TfrmChangeDBPassword.h"
#include "gui/mainwindow/TfrmRestoreDB.h"
#include "gui/support/TFileDialog.h"
#include "gui/support/TMessageBox.h"
#include "gui/support/TfrmMsgDlg.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>

namespace DatabaseCommands {

namespace {

const QString kFilter = QStringLiteral("База данных Velunor (*.vdb)");
const QString kBackupTitle = QStringLiteral("Резервное копирование данных");
const QString kRestoreTitle = QStringLiteral("Восстановление данных");
const QString kCompactTitle = QStringLiteral("Сжатие базы данных");

using Work = std::function<TMaintenanceResult(TDatabaseMaintenance&)>;

// Closes the data module, runs the work on a thread of its own while a progress window
// with a cancel button stands in front, reopens the database and returns what the work did.
// beforeReopen runs after a successful work, before the database is opened again.
TMaintenanceResult RunClosed(QWidget* owner, const QString& title, const QString& label, const Work& work,
                             const std::function<void()>& beforeReopen = {}) {
    TdmDataManager& data = *dmDataManager;
    // Read on the calling thread before the worker starts; a password change still opens the file
    // with this old one.
    const QString password = data.Settings().DBPassword();
    // No other connection of this program may stay on the file while it is replaced.
    if (TAutoBackupRunner* runner = TAutoBackupRunner::Instance())
        runner->Wait();
    data.CloseDatabase();

    // The range of 1000 matches the scaling of the reported part below.
    QProgressDialog progress(label, QStringLiteral("Отмена"), 0, 1000, owner);
    progress.setObjectName(QStringLiteral("frmMaintenanceProgress"));
    progress.setWindowTitle(title);
    progress.setWindowModality(Qt::ApplicationModal);
    // Work that ends within 400 ms normally shows no progress window.
    progress.setMinimumDuration(400);
    // Without these two settings the dialog would hide and reset itself on reaching 1000, although
    // the work may still be finishing.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);

    // These three flags are the only data both threads touch while the work runs. The result is
    // not atomic: the worker writes it, and this thread reads it only after the join.
    std::atomic<int> done{0};
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
    TMaintenanceResult result;
    std::thread worker([&] {
        TDatabaseMaintenance maintenance(password);
        maintenance.SetProgress([&](double part) {
            // The part is a fraction of one: 0.25 becomes 250 of 1000. The value is only stored
            // here, because widgets may be touched on the GUI thread alone.
            done = int(part * 1000);
            // Turns false once the user has cancelled, so a cancel is noticed only when the work
            // next reports progress.
            return !cancelled.load();
        });
        // An exception leaving a thread function would end the process, so it is turned into a
        // failed result.
        try {
            result = work(maintenance);
        } catch (const std::exception& e) {
            result.ok = false;
            result.message = QString::fromUtf8(e.what());
        }
        // Set last, after the result is complete, on the success and the failure path alike.
        finished = true;
    });
    QEventLoop loop;
    QTimer poll;
    // Runs on the GUI thread every 30 ms. It checks for the end first, then shows the latest
    // progress and passes a cancel on to the worker. A cancel does not leave the loop: the
    // database must not be reopened while the worker may still use the file.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (finished) {
            loop.quit();
            return;
        }
        progress.setValue(done.load());
        if (progress.wasCanceled())
            cancelled = true;
    });
    // If the worker ends between the check of the flag and the start of the loop, the next tick
    // still quits the loop, so no wake-up is lost.
    poll.start(30);
    if (!finished)
        loop.exec();
    // From here on the result can be read without a lock, and the references captured by the
    // worker are no longer in use.
    worker.join();
    progress.close();
    // Skipped after a failed work, so the settings then stay as they were.
    if (result.ok && beforeReopen)
        beforeReopen();

    // Reached after success, failure and cancel alike. If opening fails, the text is added to the
    // work's own message and the whole result counts as failed, so a backup that was written is
    // then shown as an error instead of a notice.
    try {
        data.OpenDatabase();
    } catch (const DbError& e) {
        result.message += QStringLiteral("\n\nБаза данных не открылась: ") + e.userMessage();
        result.ok = false;
    }
    return result;
}

void Tell(const TMaintenanceResult& result, const QString& title, QWidget* owner) {
    if (result.ok)
        TMessageBox::Information(result.message, title, owner);
    else
        TMessageBox::Show(result.message, title, QMessageBox::Critical, QMessageBox::Ok,
                          QMessageBox::NoButton, owner);
}

bool DataOpen() {
    return dmDataManager && dmDataManager->IsOpen();
}

}  // namespace

void BackupDatabase(QWidget* owner) {
    if (!DataOpen())
        return;
    TFileDialog::Options options;
    options.caption = kBackupTitle;
    options.filter = kFilter;
    options.defaultSuffix = QStringLiteral("vdb");
    // A dated name, so that copies made on different days never meet.
    options.fileName = QStringLiteral("%1-копия-%2.vdb")
                           .arg(QFileInfo(dmDataManager->GetDataSource()).completeBaseName(),
                                QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    // The proposed name keeps everything before the last dot: ledger.old.vdb gives a name starting
    // with ledger.old. An empty answer means that the picker was cancelled.
    const QString destination = TFileDialog::GetSaveFileName(options, owner);
    if (destination.isEmpty())
        return;
    // Taken before RunClosed closes the data module.
    const QString database = dmDataManager->GetDataSource();
    const TMaintenanceResult result =
        RunClosed(owner, kBackupTitle, QStringLiteral("Создание резервной копии базы данных..."),
                  [&](TDatabaseMaintenance& m) { return m.Backup(database, destination); });
    // A finished copy needs no answer: a notice that closes itself.
    if (result.ok)
        TfrmMsgDlg::ShowNotice(result.message, kBackupTitle, 10, owner);
    else
        Tell(result, kBackupTitle, owner);
}

// Needs an administrator but not an open database, unlike the other commands here.
void RestoreDatabase(QWidget* owner) {
    if (!dmDataManager || !dmDataManager->Session().IsAdmin())
        return;
    // With automatic copies at hand, one of them is chosen in a list; otherwise, or when the
    // user asks for another file, in the file picker.
    const QStringList copies = TAutoBackup::List(dmDataManager->Settings().DBName());
    QString source;
    if (!copies.isEmpty()) {
        // There are three outcomes: no value means the user cancelled, an empty string asks for
        // the file picker below, and a path is used as it is.
        const std::optional<QString> chosen = TfrmRestoreDB::Ask(copies, owner);
        if (!chosen)
            return;
        source = *chosen;
    }
    if (source.isEmpty()) {
        TFileDialog::Options options;
        options.caption = kRestoreTitle;
        options.filter = kFilter;
        options.defaultSuffix = QStringLiteral("vdb");
        source = TFileDialog::GetOpenFileName(options, owner);
    }
    if (!source.isEmpty())
        RestoreDatabaseFrom(owner, source);
}

// Repeats the administrator check, since it can be called directly with a path and not only
// through RestoreDatabase.
void RestoreDatabaseFrom(QWidget* owner, const QString& source) {
    if (!dmDataManager || !dmDataManager->Session().IsAdmin())
        return;
    // The path comes from the settings because no database has to be open at this point.
    const QString database = dmDataManager->Settings().DBName();
    if (database.isEmpty())
        return;
    // Every record entered since the copy was made goes away with the current file: ask.
    if (!TMessageBox::Confirm(
            QStringLiteral("Заменить открытую базу данных «%1» копией «%2»? Записи, внесенные "
                           "после создания копии, останутся только в прежнем файле, который "
                           "будет сохранен в папке backup рядом с базой.")
                .arg(QDir::toNativeSeparators(database), QDir::toNativeSeparators(source)),
            kRestoreTitle, owner))
        return;
    const TMaintenanceResult result =
        RunClosed(owner, kRestoreTitle, QStringLiteral("Восстановление базы данных из резервной копии..."),
                  [&](TDatabaseMaintenance& m) { return m.Restore(database, source); });
    Tell(result, kRestoreTitle, owner);
}

void ChangeDatabasePassword(QWidget* owner) {
    if (!DataOpen() || !dmDataManager->Session().IsAdmin())
        return;
    const QString title = QStringLiteral("Смена пароля базы данных");
    TVariables& variables = dmDataManager->Settings();
    TfrmChangeDBPassword dialog(variables.DBPassword(), owner);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Both strings are locals that outlive the worker, which reads them by reference.
    const QString fresh = dialog.NewPassword();
    const QString database = dmDataManager->GetDataSource();
    // The second lambda stores the new password only after the file was changed successfully and
    // before it is reopened. After a failure or a cancel reported as one, the settings keep the
    // old password.
    const TMaintenanceResult result = RunClosed(
        owner, title, QStringLiteral("Шифрование базы данных новым паролем..."),
        [&](TDatabaseMaintenance& m) { return m.ChangePassword(database, fresh); },
        [&] { variables.SetDBPassword(fresh); });
    Tell(result, title, owner);
}

// Asks no question first and needs no administrator, only an open database; the progress window
// still offers a cancel.
void CompactDatabase(QWidget* owner) {
    if (!DataOpen())
        return;
    const QString database = dmDataManager->GetDataSource();
    const TMaintenanceResult result = RunClosed(owner, kCompactTitle, QStringLiteral("Сжатие базы данных..."),
                                                [&](TDatabaseMaintenance& m) { return m.Compact(database); });
    Tell(result, kCompactTitle, owner);
}

}  // namespace DatabaseCommands
