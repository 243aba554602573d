#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Opens the help window at the topic of a context number (an unknown number opens the
// contents page), or at the contents. The help window is the program velunor-help beside
// this one, over the collection help/velunor.qhc of the installation data; one window
// serves every request of a run. Without it the user is told what is missing.
void ShowHelpTopic(int context, QWidget* parent = nullptr);
void ShowHelpContents(QWidget* parent = nullptr);

// Opens the help window at a page of the collection ("accounts.html").
void OpenHelpPage(const QString& page, QWidget* parent = nullptr);

// Where the installed help collection and the help program are expected.
QString HelpCollectionPath();
QString HelpViewerPath();

// A widget whose property of this name holds a context number gives F1 inside it that topic.
inline constexpr const char* kHelpContextProperty = "helpContext";
// The context number of the nearest widget from w up its parents that names one; 0 if none.
int HelpContextOf(const QWidget* w);

// ---- Test hook --------------------------------------------------------------------------
// Collects the pages asked for ("accounts.html") instead of opening the help window.
class THelpRequests {
public:
    THelpRequests();
    ~THelpRequests();
    THelpRequests(const THelpRequests&) = delete;
    THelpRequests& operator=(const THelpRequests&) = delete;
    const QStringList& Pages() const { return m_pages; }
    void Clear() { m_pages.clear(); }

private:
    friend void OpenHelpPage(const QString& page, QWidget* parent);
    QStringList m_pages;
    THelpRequests* m_previous = nullptr;
};
