/*
 * Builds the help window around one QHelpEngine, whose contents, index and search widgets fill the
 * tabs on the left. Choosing an entry in them ends in setSource() on the browser, which then asks
 * loadResource() for the page and gets its bytes from the engine. HelpWorkingCopy() comes earlier:
 * it supplies the path of the private collection copy an engine can be set up over.
 */
#include "helpviewer/TfrmHelp.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QHelpSearchQueryWidget>
#include <QHelpSearchResultWidget>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QVBoxLayout>

QString HelpWorkingCopy(const QString& collectionPath) {
    const QFileInfo collection(collectionPath);
    const QFileInfo documentation(collection.absolutePath() + QStringLiteral("/velunor.qch"));
    if (!collection.isFile() || !documentation.isFile())
        return QString();
    // The key is made from the path, size and modification time of both files. When one of these
    // changes, the key names another folder and a new copy is made there.
    QByteArray stamp = collection.absoluteFilePath().toUtf8();
    for (const QFileInfo& f : {collection, documentation})
        stamp +=
            QByteArray::number(f.size()) + ':' + QByteArray::number(f.lastModified().toMSecsSinceEpoch());
    const QString key =
        QString::fromLatin1(QCryptographicHash::hash(stamp, QCryptographicHash::Sha1).toHex().left(16));
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty())
        return QString();
    const QString folder = cache + QStringLiteral("/help-") + key;
    const QString copy = folder + QStringLiteral("/velunor.qhc");
    // Both files must be present for the copy to be reused. The collection is copied first, so a
    // folder holding only that one is filled again.
    if (QFileInfo::exists(copy) && QFileInfo::exists(folder + QStringLiteral("/velunor.qch")))
        return copy;
    if (!QDir().mkpath(folder))
        return QString();
    for (const QFileInfo& f : {collection, documentation}) {
        const QString target = folder + u'/' + f.fileName();
        // QFile::copy() does not overwrite, so a file left from an earlier attempt would make it
        // fail.
        QFile::remove(target);
        if (!QFile::copy(f.absoluteFilePath(), target))
            return QString();
        // QFile::copy() carries the permissions over, and a read-only installed file would give a
        // copy that cannot be written.
        QFile(target).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return copy;
}

THelpBrowser::THelpBrowser(QHelpEngine& engine, QWidget* parent) : QTextBrowser(parent), m_engine(engine) {
    // With its own link handling off, the browser leaves each click to the handler below: qthelp
    // links and relative ones stay in this window, the latter resolved against the current page,
    // and others go to the desktop's handler.
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (url.scheme() == QLatin1String("qthelp"))
            setSource(url);
        else if (url.isRelative())
            setSource(source().resolved(url));
        else
            QDesktopServices::openUrl(url);
    });
}

// Called for the page and also for the images and style sheets it refers to, so these come out of
// the collection as well.
QVariant THelpBrowser::loadResource(int type, const QUrl& name) {
    if (name.scheme() == QLatin1String("qthelp"))
        return m_engine.fileData(name);
    return QTextBrowser::loadResource(type, name);
}

TfrmHelp::TfrmHelp(QHelpEngine* engine) : QWidget(nullptr, Qt::Window), m_engine(engine) {
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("Справка - Velunor Lite 1.3"));
    // The window owns the engine from here on; the caller must not delete it afterwards.
    m_engine->setParent(this);

    m_browser = new THelpBrowser(*m_engine, this);
    m_browser->setObjectName(QStringLiteral("brPage"));
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabsNavigation"));

    QHelpContentWidget* contents = m_engine->contentWidget();
    contents->setObjectName(QStringLiteral("tvContents"));
    m_tabs->addTab(contents, QStringLiteral("Содержание"));
    connect(contents, &QHelpContentWidget::linkActivated, m_browser,
            [this](const QUrl& url) { m_browser->setSource(url); });
    // The contents are built in the background, so the tree can be expanded only after this
    // signal. Depth 0 opens the top nodes and shows their direct children.
    connect(m_engine->contentModel(), &QHelpContentModel::contentsCreated, contents,
            [contents] { contents->expandToDepth(0); });

    auto* indexPage = new QWidget(m_tabs);
    auto* indexLayout = new QVBoxLayout(indexPage);
    indexLayout->addWidget(new QLabel(QStringLiteral("Искать:"), indexPage));
    m_indexFilter = new QLineEdit(indexPage);
    m_indexFilter->setObjectName(QStringLiteral("editIndexFilter"));
    indexLayout->addWidget(m_indexFilter);
    QHelpIndexWidget* index = m_engine->indexWidget();
    index->setObjectName(QStringLiteral("lvIndex"));
    indexLayout->addWidget(index);
    m_tabs->addTab(indexPage, QStringLiteral("Указатель"));
    connect(m_indexFilter, &QLineEdit::textChanged, index,
            [index](const QString& text) { index->filterIndices(text); });
    connect(m_indexFilter, &QLineEdit::returnPressed, index, &QHelpIndexWidget::activateCurrentItem);
    connect(index, &QHelpIndexWidget::documentActivated, m_browser,
            [this](const QHelpLink& link, const QString&) { m_browser->setSource(link.url); });
    // An index entry with several pages arrives by this signal instead of documentActivated; the
    // first page is shown without asking.
    connect(index, &QHelpIndexWidget::documentsActivated, m_browser,
            [this](const QList<QHelpLink>& links, const QString&) {
                if (!links.isEmpty())
                    m_browser->setSource(links.constFirst().url);
            });

    auto* searchPage = new QWidget(m_tabs);
    auto* searchLayout = new QVBoxLayout(searchPage);
    QHelpSearchEngine* search = m_engine->searchEngine();
    searchLayout->addWidget(search->queryWidget());
    searchLayout->addWidget(search->resultWidget(), 1);
    m_tabs->addTab(searchPage, QStringLiteral("Поиск"));
    connect(search->queryWidget(), &QHelpSearchQueryWidget::search, this, &TfrmHelp::Search);
    connect(search->resultWidget(), &QHelpSearchResultWidget::requestShowLink, m_browser,
            [this](const QUrl& url) { m_browser->setSource(url); });
    // This only queues the indexing, which starts once the event loop runs, so the window does not
    // wait for it.
    search->scheduleIndexDocumentation();

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(m_tabs);
    splitter->addWidget(m_browser);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({280, 640});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(splitter);
    resize(960, 640);
    // Relies on the resize just above. On a free area of 1920 by 1080 at the origin the centres
    // are (959, 539) and (479, 319), which puts the window at (480, 220).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmHelp::Search() {
    QHelpSearchEngine* search = m_engine->searchEngine();
    search->search(search->queryWidget()->searchInput());
}

void TfrmHelp::OpenAddress(const QUrl& address) {
    m_browser->setSource(address);
    // show() alone would leave a minimized window minimized.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}
