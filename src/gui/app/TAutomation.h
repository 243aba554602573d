#pragma once

#include "gui/support/TFileDialog.h"
#include "gui/support/TMessageBox.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <memory>

// A small driver for the end-to-end tests of the executable, switched on only by the
// environment variable VELUNOR_AUTOMATION naming a script file. It acts on the program's
// real windows as a user would, one command per line (blank lines and '#' ignored):
//
//   wait <objectName>             until a visible window or widget of that name exists
//   type <objectName> <text>      sets the text of a text box, a comment box or an editable list
//   select <objectName> <text>    selects the line of a list or a drop-down list with that text
//   click <objectName>            clicks a button
//   trigger <objectName>          runs an action of the main window
//   file <path>                   answers the next file dialog with the path
//   answer ok|yes|no|cancel       answers the next message box
//   report <path>                 writes the caption, the recent-file submenu and the
//                                 messages shown so far
//   shot <path>                   saves a picture of the open dialog or the main window
//   close                         closes the main window
//
// Message boxes and file dialogs are answered through their test hooks (unanswered boxes
// take their default button). A command that finds nothing to act on within the time
// limit ends the process with exit code 99.
class TAutomation : public QObject {
    Q_OBJECT
public:
    static constexpr int kFailureExitCode = 99;

    explicit TAutomation(const QStringList& commands, QObject* parent = nullptr);
    ~TAutomation() override;

    // The driver named by VELUNOR_AUTOMATION, or null.
    static std::unique_ptr<TAutomation> FromEnvironment();

private:
    void Tick();
    // True when the command was carried out; false to try again on the next tick.
    bool Run(const QString& command);
    void Fail(const QString& why);

    QStringList m_commands;
    QTimer m_timer;
    int m_waitedTicks = 0;
    TMessageBox::TestHook m_messageHook;
    TFileDialog::TestHook m_fileHook;
};
