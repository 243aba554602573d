/*
 * Brings up Xvfb, then openbox on it, as child processes and blocks until each has reported itself
 * ready: the server through a pipe, the window manager through a marker file. Both process ids are
 * -1 while there is nothing to end, so a failed Start and the destructor can share Stop. DISPLAY
 * is changed for the whole process, so Start has to run before anything connects to an X server.
 */
#include "TestDisplay.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <vector>

extern char** environ;

namespace {

TestDisplay* g_current = nullptr;

// Waits for a program to come up; only a guard against one that hangs at start.
constexpr int kStartLimitMs = 30000;

pid_t Spawn(const QString& program, const QStringList& arguments) {
    std::vector<QByteArray> storage{program.toLocal8Bit()};
    for (const QString& argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    // These pointers borrow the bytes held in storage, which must stay alive until posix_spawn
    // returns.
    std::vector<char*> argv;
    for (QByteArray& item : storage)
        argv.push_back(item.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, storage.front().constData(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

void End(pid_t& pid) {
    // kill with -1 or 0 would signal a whole set of processes instead of one child.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// WNOHANG makes waitpid return 0 while the child runs. A true result also reaps it, so the caller
// must forget the pid.
bool Exited(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

TestDisplay::~TestDisplay() {
    Stop();
    if (g_current == this)
        g_current = nullptr;
}

TestDisplay* TestDisplay::Current() {
    return g_current;
}

void TestDisplay::SetCurrent(TestDisplay* display) {
    g_current = display;
}

bool TestDisplay::Start(const QString& screen) {
    const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString manager = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (server.isEmpty() || manager.isEmpty()) {
        m_problem =
            QStringLiteral("Xvfb or openbox is not installed (scripts/setup-debian.sh installs both)");
        return false;
    }

    // The server writes its display number into the pipe once it accepts connections.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        m_problem = QStringLiteral("no pipe for Xvfb");
        return false;
    }
    // Only the read end closes on exec; Xvfb must inherit the write end, whose number it gets as
    // an argument.
    fcntl(pipeFds[0], F_SETFD, FD_CLOEXEC);
    m_server =
        Spawn(server, {QStringLiteral("-displayfd"), QString::number(pipeFds[1]), QStringLiteral("-screen"),
                       QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    // With the parent's copy closed, read returns 0 if Xvfb dies, and the loop ends without
    // waiting out the limit.
    close(pipeFds[1]);
    QByteArray number;
    pollfd wait{pipeFds[0], POLLIN, 0};
    // The number may arrive in pieces, so the newline marks its end: "99\n" becomes 99 and then
    // ":99".
    while (m_server > 0 && !number.endsWith('\n') && poll(&wait, 1, kStartLimitMs) > 0) {
        char buffer[16];
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        number.append(buffer, got);
    }
    close(pipeFds[0]);
    bool ok = false;
    const int display = number.trimmed().toInt(&ok);
    if (m_server <= 0 || !ok) {
        m_problem = QStringLiteral("Xvfb did not start");
        Stop();
        return false;
    }
    m_display = QStringLiteral(":%1").arg(display);
    // Set before openbox is spawned, because Spawn hands it the current environment.
    qputenv("DISPLAY", m_display.toLocal8Bit());

    // openbox runs its start-up command once it manages the screen.
    m_readyFile = QDir::temp().filePath(QStringLiteral("velunor-wm-ready-%1").arg(getpid()));
    // A leftover file of the same name would end the wait below at once.
    QFile::remove(m_readyFile);
    m_manager = Spawn(manager, {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                                QStringLiteral("touch ") + m_readyFile});
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartLimitMs);
    while (m_manager > 0 && !QFile::exists(m_readyFile) && std::chrono::steady_clock::now() < limit) {
        if (Exited(m_manager)) {
            // Already reaped, so Stop must not signal this pid.
            m_manager = -1;
            break;
        }
        QThread::msleep(20);
    }
    if (m_manager <= 0 || !QFile::exists(m_readyFile)) {
        m_problem = QStringLiteral("openbox did not start");
        Stop();
        return false;
    }
    m_running = true;
    return true;
}

void TestDisplay::Stop() {
    m_running = false;
    // The manager is a client of the server, so it goes first.
    End(m_manager);
    End(m_server);
    if (!m_readyFile.isEmpty())
        QFile::remove(m_readyFile);
}
