/*
 * Requests for links and process exit go to the innermost hook when one is alive, else to the
 * system. Each hook saves the pointer it replaces, so hooks must be destroyed in reverse order of
 * creation.
 */
#include "gui/support/TShell.h"

#include <QDesktopServices>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

TShell::UrlHook* TShell::s_urlHook = nullptr;
TShell::TerminateHook* TShell::s_terminateHook = nullptr;

TShell::UrlHook::UrlHook() : m_previous(s_urlHook) {
    s_urlHook = this;
}

TShell::UrlHook::~UrlHook() {
    s_urlHook = m_previous;
}

TShell::TerminateHook::TerminateHook() : m_previous(s_terminateHook) {
    s_terminateHook = this;
}

TShell::TerminateHook::~TerminateHook() {
    s_terminateHook = m_previous;
}

bool TShell::OpenUrl(const QString& url) {
    if (s_urlHook) {
        s_urlHook->m_urls.append(url);
        return true;
    }
    return QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
}

void TShell::TerminateProcess(int exitCode) {
    if (s_terminateHook) {
        s_terminateHook->m_exitCode = exitCode;
        return;
    }
    // _Exit runs no destructors or exit handlers and need not write out buffered output.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}
