/*
 * Requests by topic number or for the contents become a page name and end in OpenHelpPage. It
 * gives the page to an installed THelpRequests if there is one, otherwise to the viewer that is
 * already running, and only then checks the collection file and starts a new viewer. The collector
 * and the viewer process are file-level pointers shared by all callers.
 */
#include "gui/support/THelp.h"

#include "core/app/TVariables.h"
#include "core/support/THelpTopics.h"
#include "gui/support/TMessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QVariant>
#include <QWidget>

namespace {

THelpRequests* s_requests = nullptr;
// Becomes null by itself once the finished process has been deleted, so the next request starts a
// new viewer.
QPointer<QProcess> s_viewer;

void ReportMissingHelp(const QString& what, QWidget* parent) {
    TMessageBox::Error(
        QStringLiteral("Справка не открылась: %1. Установите программу заново вместе со справкой.").arg(what),
        parent);
}

}  // namespace

void OpenHelpPage(const QString& page, QWidget* parent) {
    if (s_requests) {
        s_requests->m_pages.append(page);
        return;
    }
    const QString address = HelpTopics::Address(page);
    // The window of this run is still open: it shows the page.
    if (s_viewer && s_viewer->state() == QProcess::Running) {
        s_viewer->write(address.toUtf8() + '\n');
        return;
    }
    const QString collection = HelpCollectionPath();
    if (!QFileInfo(collection).isFile()) {
        ReportMissingHelp(QStringLiteral("нет файла «%1»").arg(QDir::toNativeSeparators(collection)), parent);
        return;
    }
    const QString viewer = HelpViewerPath();
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // Keeps the viewer's standard input a pipe from this program; later pages are written to it.
    process->setInputChannelMode(QProcess::ManagedInputChannel);
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->start(viewer, {collection, address});
    if (!process->waitForStarted(5000)) {
        ReportMissingHelp(QStringLiteral("не запускается «%1» (%2)")
                              .arg(QDir::toNativeSeparators(viewer), process->errorString()),
                          parent);
        // A process that never started does not emit finished(), so the connection above would not
        // delete it.
        process->deleteLater();
        return;
    }
    s_viewer = process;
}

QString HelpCollectionPath() {
    return (Variables ? Variables->AppPath() : QString()) + QStringLiteral("help/velunor.qhc");
}

QString HelpViewerPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/velunor-help");
}

void ShowHelpTopic(int context, QWidget* parent) {
    const QString page = HelpTopics::PageFor(context);
    OpenHelpPage(page.isEmpty() ? HelpTopics::ContentsPage() : page, parent);
}

void ShowHelpContents(QWidget* parent) {
    OpenHelpPage(HelpTopics::ContentsPage(), parent);
}

int HelpContextOf(const QWidget* w) {
    for (; w; w = w->parentWidget()) {
        // A widget without the property gives 0 and the walk goes on: an edit without one inside a
        // page with 12 yields 12.
        const int context = w->property(kHelpContextProperty).toInt();
        if (context > 0)
            return context;
    }
    return 0;
}

THelpRequests::THelpRequests() : m_previous(s_requests) {
    s_requests = this;
}

THelpRequests::~THelpRequests() {
    // Collectors nest, so they must be destroyed in the reverse order of their creation.
    s_requests = m_previous;
}
