// velunor-help: the help window of the program, in a process of its own (the help engine
// reads its collection through Qt's SQL driver, which must not meet the program's own
// database library in one process).
//
//   velunor-help COLLECTION [ADDRESS]   shows the window (at ADDRESS, a qthelp:// link); every
//                                       further line on the standard input is an address to show
//   velunor-help --pages COLLECTION     prints the pages of the collection, one a line
#include "helpviewer/TfrmHelp.h"

#include <QApplication>
#include <QHelpEngine>
#include <QIcon>
#include <QLibraryInfo>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTranslator>

#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

int PrintPages(const QString& collection) {
    QHelpEngineCore engine(collection);
    if (!engine.setupData())
        return 2;
    QTextStream out(stdout);
    for (const QString& ns : engine.registeredDocumentations())
        for (const QUrl& url : engine.files(ns, QString()))
            out << url.toString() << '\n';
    return 0;
}

void SetNames() {
    QCoreApplication::setApplicationName(QStringLiteral("Velunor Lite 1.3"));
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));
}

}  // namespace

int main(int argc, char** argv) {
    // Listing the pages needs no display.
    if (argc == 3 && std::strcmp(argv[1], "--pages") == 0) {
        QCoreApplication core(argc, argv);
        SetNames();
        const QString copy = HelpWorkingCopy(QString::fromLocal8Bit(argv[2]));
        return copy.isEmpty() ? 2 : PrintPages(copy);
    }
    QApplication app(argc, argv);
    SetNames();
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("velunor")));
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.size() > 2) {
        std::fputs("usage: velunor-help COLLECTION [ADDRESS] | --pages COLLECTION\n", stderr);
        return 2;
    }
    for (const char* part : {"qtbase_ru", "qt_help_ru"}) {
        auto* translator = new QTranslator(&app);
        if (translator->load(QString::fromLatin1(part), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(translator);
    }

    const QString copy = HelpWorkingCopy(args[0]);
    if (copy.isEmpty()) {
        std::fprintf(stderr, "velunor-help: cannot read the collection %s\n", qPrintable(args[0]));
        return 2;
    }
    auto* engine = new QHelpEngine(copy);
    engine->setReadOnly(false);
    if (!engine->setupData() || engine->registeredDocumentations().isEmpty()) {
        std::fprintf(stderr, "velunor-help: %s\n", qPrintable(engine->error()));
        delete engine;
        return 2;
    }
    TfrmHelp window(engine);
    const QString ns = engine->registeredDocumentations().constFirst();
    const QUrl start =
        args.size() > 1 ? QUrl(args[1]) : QUrl(QStringLiteral("qthelp://%1/doc/index.html").arg(ns));
    window.OpenAddress(start);

    // Further requests of the program arrive line by line.
    QSocketNotifier requests(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&requests, &QSocketNotifier::activated, &window, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            // The program has gone: the window stays until the user closes it.
            requests.setEnabled(false);
            return;
        }
        static QByteArray pending;
        pending.append(buffer, n);
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            if (!line.isEmpty())
                window.OpenAddress(QUrl(line));
        }
    });
    return app.exec();
}
