#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <thread>

class QWidget;
class TVariables;
class TdmDataManager;

// Makes the day's automatic copy of the database when it has been opened, on a thread of its
// own so that the window opens without waiting (once a day at most; the settings may switch
// it off). A copy that fails is reported to the user.
class TAutoBackupRunner : public QObject {
    Q_OBJECT
public:
    TAutoBackupRunner(TVariables& variables, TdmDataManager& data, QWidget* window,
                      QObject* parent = nullptr);
    ~TAutoBackupRunner() override;

    // Starts the copy when it is due and none is running.
    void Start();
    bool IsRunning() const { return m_running; }
    // Waits for a running copy to end (before the file is closed for replacing).
    void Wait();

    // The runner of the program, or null.
    static TAutoBackupRunner* Instance() { return s_instance; }

signals:
    void Finished(bool ok, const QString& message);

private:
    void Done(bool ok, const QString& message);

    TVariables& m_variables;
    TdmDataManager& m_data;
    QPointer<QWidget> m_window;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    static TAutoBackupRunner* s_instance;
};
