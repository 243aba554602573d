/*
 * Runs the daily backup on a worker thread and brings its outcome back to the thread of this
 * object. Start checks the conditions and launches the worker, which posts Done through the event
 * queue; Done joins the thread, warns about a failure and emits Finished. The database path,
 * password, copy count and date are copied into the worker, so it never reads the settings or the
 * data module.
 */
#include "gui/mainwindow/TAutoBackupRunner.h"

#include "core/app/TVariables.h"
#include "core/data/TAutoBackup.h"
#include "core/data/TdmDataManager.h"
#include "core/support/TClock.h"
#include "gui/support/TMessageBox.h"

#include <QWidget>

TAutoBackupRunner* TAutoBackupRunner::s_instance = nullptr;

TAutoBackupRunner::TAutoBackupRunner(TVariables& variables, TdmDataManager& data, QWidget* window,
                                     QObject* parent)
    : QObject(parent), m_variables(variables), m_data(data), m_window(window) {
    s_instance = this;
    connect(&m_data, &TdmDataManager::DatabaseOpened, this, &TAutoBackupRunner::Start);
}

TAutoBackupRunner::~TAutoBackupRunner() {
    // The worker uses this object, so it has to end before the members go.
    Wait();
    // A runner created later may have taken the pointer over; it is then left alone.
    if (s_instance == this)
        s_instance = nullptr;
}

void TAutoBackupRunner::Start() {
    // A file that can only be read changes in no one's hands here: nothing to keep.
    if (m_running || !m_variables.AutoBackup() || !m_data.IsOpen() || m_data.IsReadOnly())
        return;
    const QString database = m_data.GetDataSource();
    const QDate today = TClock::today();
    if (database.isEmpty() || !TAutoBackup::IsDue(database, today))
        return;
    // A finished thread stays joinable until joined, and assigning to a joinable std::thread ends
    // the process.
    Wait();
    m_running = true;
    const QString password = m_variables.DBPassword();
    const int keep = m_variables.AutoBackupCount();
    m_thread = std::thread([this, database, password, keep, today] {
        TMaintenanceResult result;
        try {
            result = TAutoBackup::Run(database, password, keep, today);
        } catch (const std::exception& e) {
            result.message = QString::fromUtf8(e.what());
        }
        // Queued, so that the message box in Done opens on this object's thread and not on the
        // worker.
        QMetaObject::invokeMethod(
            this, [this, result] { Done(result.ok, result.message); }, Qt::QueuedConnection);
        // Done joins the thread before it reports, so this store has happened by then.
        m_running = false;
    });
}

void TAutoBackupRunner::Wait() {
    if (m_thread.joinable())
        m_thread.join();
}

void TAutoBackupRunner::Done(bool ok, const QString& message) {
    Wait();
    if (!ok)
        TMessageBox::Warning(QStringLiteral("Автоматическая резервная копия не создана. ") + message +
                                 QStringLiteral(" Копирование можно выключить в настройках."),
                             QStringLiteral("Резервное копирование данных"), m_window);
    emit Finished(ok, message);
}
