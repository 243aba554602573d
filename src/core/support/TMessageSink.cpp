/*
 * Hands each message to the installed sink, or to a built-in one that prints to stderr while none
 * is installed. The pointer to the installed sink is shared by the whole program.
 */
#include "core/support/TMessageSink.h"

#include <cstdio>

namespace {

class StderrSink : public TMessageSink {
public:
    void ShowMessage(const QString& text, const QString& caption, Icon, const QString& details) override {
        // The caption "Ошибка", text "A" and details "B" print as "Ошибка: A (B)".
        QString line = caption.isEmpty() ? text : caption + QStringLiteral(": ") + text;
        if (!details.isEmpty())
            line += QStringLiteral(" (") + details + QStringLiteral(")");
        std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    }
};

StderrSink g_stderrSink;
TMessageSink* g_sink = nullptr;

}  // namespace

TMessageSink& TMessageSink::Instance() {
    // The pointer is read anew on each call, so an installed sink must outlive its installation.
    return g_sink ? *g_sink : g_stderrSink;
}

void TMessageSink::SetInstance(TMessageSink* sink) {
    g_sink = sink;
}

void ShowErrorMessage(const QString& text, const QString& details) {
    TMessageSink::Instance().ShowMessage(text, QStringLiteral("Ошибка"), TMessageSink::Icon::Error, details);
}
