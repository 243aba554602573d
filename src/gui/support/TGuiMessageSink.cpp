/*
 * Passes a message from the core library on to a message box with a single OK button, translating
 * the sink's icon into the box's and joining text and details into one string.
 */
#include "gui/support/TGuiMessageSink.h"

#include "gui/support/TErrorHandler.h"

void TGuiMessageSink::ShowMessage(const QString& text, const QString& caption, Icon icon,
                                  const QString& details) {
    // An icon value outside the four cases keeps Information.
    QMessageBox::Icon boxIcon = QMessageBox::Information;
    switch (icon) {
        case Icon::Information:
            boxIcon = QMessageBox::Information;
            break;
        case Icon::Warning:
            boxIcon = QMessageBox::Warning;
            break;
        case Icon::Error:
            boxIcon = QMessageBox::Critical;
            break;
        case Icon::Question:
            boxIcon = QMessageBox::Question;
            break;
    }
    const QString shown = details.isEmpty() ? text : text + QStringLiteral("\n\n") + details;
    ::ShowMessageBox(shown, caption, boxIcon, QMessageBox::Ok, QMessageBox::Ok);
}
