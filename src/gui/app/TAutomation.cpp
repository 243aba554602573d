/*
 * Drives the program from a script of text commands, one per timer tick, for automated runs.
 * FromEnvironment loads the script, and Tick hands the first remaining command to Run, which
 * returns true when it is done and false when the window or widget it needs is not ready. A false
 * result keeps the command for the next tick until the wait limit is reached. Because the driver
 * runs on a timer, it also works inside the event loops of modal dialogs. Errors that waiting
 * cannot cure end the process through Fail.
 */
#include "gui/app/TAutomation.h"

#include "gui/mainwindow/TdmActionManager.h"

#include "gui/mainwindow/TfrmMain.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kTickMs = 20;
// 60000 / 20 gives 3000 ticks, about a minute for one command.
constexpr int kMaxWaitTicks = 60000 / kTickMs;

// The widget of that name in the active modal dialog, else in any visible window.
QWidget* FindWidget(const QString& name) {
    QList<QWidget*> roots;
    if (QWidget* modal = QApplication::activeModalWidget())
        roots.append(modal);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && !roots.contains(top))
            roots.append(top);
    }
    for (QWidget* root : roots) {
        if (root->objectName() == name)
            return root;
        if (auto* child = root->findChild<QWidget*>(name); child && child->isVisible())
            return child;
    }
    return nullptr;
}

// Case and outer spaces do not matter. Any other text, an empty one included, means Ok.
TMessageBox::Button ParseAnswer(const QString& text) {
    const QString a = text.trimmed().toLower();
    if (a == QLatin1String("yes"))
        return QMessageBox::Yes;
    if (a == QLatin1String("no"))
        return QMessageBox::No;
    if (a == QLatin1String("cancel"))
        return QMessageBox::Cancel;
    return QMessageBox::Ok;
}

}  // namespace

TAutomation::TAutomation(const QStringList& commands, QObject* parent)
    : QObject(parent), m_commands(commands) {
    // Nothing runs before an event loop does, so the first command comes at the earliest one tick
    // after construction.
    connect(&m_timer, &QTimer::timeout, this, &TAutomation::Tick);
    m_timer.start(kTickMs);
}

TAutomation::~TAutomation() = default;

std::unique_ptr<TAutomation> TAutomation::FromEnvironment() {
    // Without the variable there is no driver, and the caller gets null.
    const QString script = qEnvironmentVariable("VELUNOR_AUTOMATION");
    if (script.isEmpty())
        return nullptr;
    QFile file(script);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "automation: cannot read %s\n", script.toUtf8().constData());
        std::_Exit(kFailureExitCode);
    }
    QStringList commands;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Blank lines and lines starting with # are skipped. Trimming also means that typed text
        // cannot end in spaces.
        if (!line.isEmpty() && !line.startsWith(u'#'))
            commands.append(line);
    }
    return std::make_unique<TAutomation>(commands);
}

// Does not return: _Exit ends the process at once without running destructors. Run relies on this,
// as it uses pointers right after the checks that call Fail.
void TAutomation::Fail(const QString& why) {
    std::fprintf(stderr, "automation: %s\n", why.toUtf8().constData());
    std::fflush(stderr);
    std::_Exit(kFailureExitCode);
}

void TAutomation::Tick() {
    if (m_commands.isEmpty()) {
        m_timer.stop();
        return;
    }
    // One command per tick, so that the program settles between them.
    const QString command = m_commands.constFirst();
    if (Run(command)) {
        m_commands.removeFirst();
        // The limit applies to each command separately, not to the whole script.
        m_waitedTicks = 0;
        return;
    }
    if (++m_waitedTicks > kMaxWaitTicks)
        Fail(QStringLiteral("timed out at \"%1\"").arg(command));
}

// "type edName New text" splits into the verb "type", the target "edName" and the argument "New
// text". Commands that take a path use rest, so the path may contain spaces. Exactly one space
// must separate verb and target, as a second one would leave the target empty.
bool TAutomation::Run(const QString& command) {
    const QString verb = command.section(u' ', 0, 0);
    const QString rest = command.section(u' ', 1);
    const QString target = rest.section(u' ', 0, 0);
    const QString argument = rest.section(u' ', 1);

    if (verb == QLatin1String("file")) {
        m_fileHook.QueueFileName(rest);
        return true;
    }
    if (verb == QLatin1String("answer")) {
        m_messageHook.QueueAnswer(ParseAnswer(rest));
        return true;
    }
    if (verb == QLatin1String("report")) {
        if (!frmMain)
            return false;
        QFile file(rest);
        // Truncate makes each report replace an earlier one in the same file.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            Fail(QStringLiteral("cannot write %1").arg(rest));
        QTextStream out(&file);
        out << "caption=" << frmMain->windowTitle() << '\n';
        for (const QString& path : frmMain->RecentMenuPaths())
            out << "recent=" << path << '\n';
        for (const TMessageBox::Shown& box : m_messageHook.Boxes())
            out << "message=" << QString(box.text).replace(u'\n', u' ') << '\n';
        return true;
    }
    if (verb == QLatin1String("shot")) {
        // The front window: an open dialog, else the main window.
        QWidget* window = QApplication::activeModalWidget();
        if (!window)
            window = frmMain;
        if (!window || !window->isVisible())
            return false;
        // The image format follows from the file name's suffix.
        if (!window->grab().save(rest))
            Fail(QStringLiteral("cannot write %1").arg(rest));
        return true;
    }
    if (verb == QLatin1String("close")) {
        if (!frmMain || !frmMain->isVisible())
            return false;
        frmMain->close();
        return true;
    }
    if (verb == QLatin1String("trigger")) {
        // Waits until no modal dialog is open, as a user could not reach the main window's actions
        // before that.
        if (!frmMain || !frmMain->isVisible() || QApplication::activeModalWidget())
            return false;
        auto* action = frmMain->findChild<QAction*>(target);
        // Actions may belong to the main window or to the actions module. A name found in neither
        // fails at once instead of waiting.
        if (!action && dmActionManager)
            action = dmActionManager->findChild<QAction*>(target);
        if (!action)
            Fail(QStringLiteral("no action %1").arg(target));
        // Queued, so that a modal dialog it opens does not block the driver.
        QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
        return true;
    }

    // The remaining commands act on a named widget and wait until it is visible and enabled. For
    // "wait" that is the whole job.
    QWidget* widget = FindWidget(target);
    if (!widget || !widget->isEnabled())
        return false;
    if (verb == QLatin1String("wait"))
        return true;
    if (verb == QLatin1String("type")) {
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            // As a user does it: into the box, the text, out of the box (which is when
            // the amount boxes take what was typed).
            QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
            QCoreApplication::sendEvent(edit, &in);
            // Without an argument this clears the box.
            edit->setText(argument);
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QCoreApplication::sendEvent(edit, &out);
        } else if (auto* box = qobject_cast<QComboBox*>(widget))
            box->setEditText(argument);
        else if (auto* text = qobject_cast<QPlainTextEdit*>(widget))
            text->setPlainText(argument);
        else
            Fail(QStringLiteral("%1 takes no text").arg(target));
        return true;
    }
    if (verb == QLatin1String("select")) {
        if (auto* box = qobject_cast<QComboBox*>(widget)) {
            const int index = box->findText(argument, Qt::MatchExactly);
            // The entry may be filled in later, so a missing text is retried rather than reported.
            if (index < 0)
                return false;
            // Setting the index from code does not emit activated, so slots connected to that
            // signal would not run without the explicit emit.
            box->setCurrentIndex(index);
            emit box->activated(index);  // as a choice of the user
            return true;
        }
        auto* list = qobject_cast<QListWidget*>(widget);
        if (!list)
            Fail(QStringLiteral("%1 is no list").arg(target));
        const QList<QListWidgetItem*> found = list->findItems(argument, Qt::MatchExactly);
        if (found.isEmpty())
            return false;
        list->setCurrentItem(found.constFirst(), QItemSelectionModel::ClearAndSelect);
        return true;
    }
    if (verb == QLatin1String("click")) {
        auto* button = qobject_cast<QAbstractButton*>(widget);
        if (!button)
            Fail(QStringLiteral("%1 is no button").arg(target));
        // Queued: the click may open a modal dialog or close this one.
        QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
        return true;
    }
    Fail(QStringLiteral("unknown command \"%1\"").arg(command));
    return false;
}
