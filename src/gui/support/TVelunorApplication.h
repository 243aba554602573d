#pragma once

#include <QApplication>

// The program's application object: every exception that escapes an event handler is
// handed to the error handler (TErrorHandler::HandleException) instead of ending the
// program.
class TVelunorApplication : public QApplication {
    Q_OBJECT
public:
    TVelunorApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Names, version, icon and the Russian texts of Qt's own dialogs (the standard buttons,
    // the file dialog, the context menus of text boxes and toolbars).
    static void SetUpApplication(QApplication& app);
    static void LocaliseBarTexts(const QString& language);
};
