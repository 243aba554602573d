#pragma once

#include <QLineEdit>
#include <QList>
#include <QPointer>

class QFrame;
class QTreeWidget;
class QTreeWidgetItem;

// A field that shows the title of one node of a tree (the category of an operation) and
// drops down the tree to choose another: by its arrow, or by typing, which searches the
// titles incrementally (a title starting with the text first, else one holding it anywhere,
// case ignored) and opens the branches down to the match. Enter or a double click
// chooses the focused node; Esc, F4 and Alt+Up/Down close the tree without choosing. The
// field's hint repeats its text.
class TTreePopupEdit : public QLineEdit {
    Q_OBJECT
public:
    struct Node {
        qint64 id = -1;
        qint64 parentId = -1;  // -1: a root
        QString title;
    };

    explicit TTreePopupEdit(QWidget* parent = nullptr);
    ~TTreePopupEdit() override;

    // The nodes in the order they are shown under their parent.
    void setNodes(const QList<Node>& nodes);
    // Shows the node's title (empty for an unknown node or -1); fallbackTitle is shown for a
    // node that is not in the tree.
    void setCurrentId(qint64 id, const QString& fallbackTitle = QString());
    qint64 currentId() const { return m_currentId; }
    bool hasNode(qint64 id) const;

    // A locked field shows its node and opens nothing.
    void setLocked(bool locked);
    bool isLocked() const { return m_locked; }

    void showPopup(const QString& search = QString());
    void hidePopup();
    bool isPopupVisible() const;
    QTreeWidget* tree() const { return m_tree; }
    // What has been typed since the tree opened.
    QString searchText() const { return m_search; }

signals:
    // The user chose a node in the tree.
    void nodeChosen(qint64 id);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool search(const QString& text);
    void choose(QTreeWidgetItem* item);
    void standOn(qint64 id);
    static bool ClosesPopup(const QKeyEvent* event);

    QFrame* m_popup = nullptr;
    QTreeWidget* m_tree = nullptr;
    qint64 m_currentId = -1;
    bool m_locked = false;
    QString m_search;
};
