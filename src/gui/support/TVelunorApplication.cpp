#include "gui/support/TVelunorApplication.h"

#include "gui/support/TErrorHandler.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>

#include <malloc.h>

#ifndef VELUNOR_VERSION
#define VELUNOR_VERSION "1.3.0"
#endif

TVelunorApplication::TVelunorApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Listing a large grid takes tens of megabytes for a moment, each time it is ordered or
    // grouped. Kept by the process for the next listing (instead of handed back to the system
    // and faulted in again page by page), they make the second and later listings as fast as
    // the work itself.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
}

bool TVelunorApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (TErrorHandler* handler = TErrorHandler::Instance()) {
            handler->HandleException(std::current_exception());
        } else {
            std::fprintf(stderr, "%s\n",
                         TErrorHandler::ErrorMessage(std::current_exception()).toUtf8().constData());
        }
        return false;
    }
}

void TVelunorApplication::SetUpApplication(QApplication& app) {
    Q_INIT_RESOURCE(gui);
    QApplication::setApplicationName(QStringLiteral("Velunor Lite 1.3"));
    QApplication::setApplicationDisplayName(QString());
    QApplication::setOrganizationName(QStringLiteral("Ostrel"));
    QApplication::setApplicationVersion(QStringLiteral(VELUNOR_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/velunor.svg")));
    app.setQuitOnLastWindowClosed(false);
    LocaliseBarTexts(QStringLiteral("ru"));
}

// Qt has no toolbar customisation dialog of its own; the texts it shows around toolbars
// (their context menu, the standard dialogs and buttons, the text boxes' menus) come from
// its translations, installed here.
void TVelunorApplication::LocaliseBarTexts(const QString& language) {
    static QTranslator* installed = nullptr;
    if (installed)
        return;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral("qtbase_") + language,
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        installed = translator;
    } else {
        delete translator;
    }
}
