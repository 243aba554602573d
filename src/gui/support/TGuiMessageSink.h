#pragma once

#include "core/support/TMessageSink.h"

// Shows the messages of the core library in message boxes (TMessageBox), the details on a
// line of their own below the text.
class TGuiMessageSink : public TMessageSink {
public:
    void ShowMessage(const QString& text, const QString& caption, Icon icon, const QString& details) override;
};
