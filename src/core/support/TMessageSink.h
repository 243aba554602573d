#pragma once

#include <QString>

// Where core code sends a message meant for the user. The windowed program shows a
// message box; the command line prints to stderr; tests collect the messages.
class TMessageSink {
public:
    enum class Icon { Information, Warning, Error, Question };

    virtual ~TMessageSink() = default;
    // text and caption are shown as they stand; details (the engine's message, a file name)
    // help the user or support and may be shown folded away.
    virtual void ShowMessage(const QString& text, const QString& caption, Icon icon,
                             const QString& details = QString()) = 0;

    static TMessageSink& Instance();
    // Installs a sink (not owned); nullptr returns to the default that writes to stderr.
    static void SetInstance(TMessageSink* sink);
};

// Shortcut for the common error form: caption "Ошибка", error icon.
void ShowErrorMessage(const QString& text, const QString& details = QString());
