#pragma once

#include <QObject>
#include <QPointer>

class TfrmMain;

// Lets dialogs reach the main window without depending on it.
class TUIManager : public QObject {
    Q_OBJECT
public:
    explicit TUIManager(QObject* parent = nullptr);

    // Called at the end of the main window's creation.
    void SetMainForm(TfrmMain* form) { m_mainForm = form; }
    TfrmMain* MainForm() const { return m_mainForm; }

private:
    QPointer<TfrmMain> m_mainForm;
};

extern TUIManager* UIManager;
