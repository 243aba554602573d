#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// What the program asks of the desktop and the process: opening a link with the user's
// program for it, and ending the process at once. Tests replace both.
class TShell {
public:
    // Opens a web address, a file or a mail link; false when the desktop refused.
    static bool OpenUrl(const QString& url);
    // Ends the process at once with the exit code, without closing anything. Returns only
    // under the test hook.
    static void TerminateProcess(int exitCode);

    // ---- Test hooks -------------------------------------------------------------------
    // Collects the links instead of opening them.
    class UrlHook {
    public:
        UrlHook();
        ~UrlHook();
        UrlHook(const UrlHook&) = delete;
        UrlHook& operator=(const UrlHook&) = delete;
        const QStringList& Urls() const { return m_urls; }

    private:
        friend class TShell;
        QStringList m_urls;
        UrlHook* m_previous = nullptr;
    };

    // Instead of ending the process, records the exit code and returns; the caller then
    // goes on as if the user had closed its window.
    class TerminateHook {
    public:
        TerminateHook();
        ~TerminateHook();
        TerminateHook(const TerminateHook&) = delete;
        TerminateHook& operator=(const TerminateHook&) = delete;
        // -1 while nobody asked to end the process.
        int ExitCode() const { return m_exitCode; }

    private:
        friend class TShell;
        int m_exitCode = -1;
        TerminateHook* m_previous = nullptr;
    };

private:
    static UrlHook* s_urlHook;
    static TerminateHook* s_terminateHook;
};
