#pragma once

#include <QString>

#include <sys/types.h>

// An X server of the tests' own (Xvfb) with a real window manager (openbox) on it, for
// tests that need window frames and title bars as users have them. Started before the
// application object, so that Qt connects to it; stopped when the object goes.
class TestDisplay {
public:
    TestDisplay() = default;
    ~TestDisplay();
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;

    // Starts both and points DISPLAY at the server; false (and Problem() says why) when a
    // program is missing or does not come up.
    bool Start(const QString& screen = QStringLiteral("1280x800x24"));
    bool Running() const { return m_running; }
    QString Problem() const { return m_problem; }
    QString Display() const { return m_display; }

    // The display the tests of this program run on (null before main() started one).
    static TestDisplay* Current();
    static void SetCurrent(TestDisplay* display);

private:
    void Stop();

    pid_t m_server = -1;
    pid_t m_manager = -1;
    bool m_running = false;
    QString m_problem;
    QString m_display;
    QString m_readyFile;
};
