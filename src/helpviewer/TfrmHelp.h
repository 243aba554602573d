#pragma once

#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

class QHelpEngine;
class QLineEdit;
class QTabWidget;

// Shows the pages of the help collection: the address is a qthelp:// link inside it.
class THelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    THelpBrowser(QHelpEngine& engine, QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QHelpEngine& m_engine;
};

// The help window: contents, index and full-text search on the left, the page on the right.
class TfrmHelp : public QWidget {
    Q_OBJECT
public:
    // Takes the engine, set up over a collection.
    explicit TfrmHelp(QHelpEngine* engine);

    // Shows the window at an address of the collection.
    void OpenAddress(const QUrl& address);

    QHelpEngine& Engine() const { return *m_engine; }
    THelpBrowser* Browser() const { return m_browser; }

private:
    void Search();

    QHelpEngine* m_engine = nullptr;
    THelpBrowser* m_browser = nullptr;
    QTabWidget* m_tabs = nullptr;
    QLineEdit* m_indexFilter = nullptr;
};

// The collection is worked on in a copy in the user's cache folder (the search index is
// written beside it, and the installed copy is not writable); the copy is renewed when the
// installed collection changes. Empty when the collection or the copy cannot be had.
QString HelpWorkingCopy(const QString& collectionPath);
