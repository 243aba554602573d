/*
 * A field that shows the title of one node and lets the user pick another from a tree in a popup.
 * The field itself takes no text: typing in it opens the popup and starts a search, after which
 * the tree has the focus and its keys pass through eventFilter. A double click or Enter ends in
 * choose, which closes the popup, updates the field and emits nodeChosen. m_currentId holds the
 * choice and -1 stands for none; m_search holds the text searched so far while the popup is open.
 */
#include "gui/widgets/TTreePopupEdit.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
constexpr int kIdRole = Qt::UserRole;

bool IsTyping(const QKeyEvent* event) {
    // Backspace, Enter and Escape carry control characters or no text, so they do not count as
    // typing, and neither do shortcuts with Ctrl, Alt or Meta. A space does.
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint() &&
           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}
// The arrow of a drop-down box, as the style draws it.
QIcon ArrowIcon(QWidget* widget) {
    // The pixmap is sized in device pixels, 32 by 32 at a ratio of 2, while the drawing below
    // keeps to 16 by 16 logical units. That keeps the arrow sharp on a scaled screen.
    QPixmap pixmap(QSize(16, 16) * widget->devicePixelRatioF());
    pixmap.setDevicePixelRatio(widget->devicePixelRatioF());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QStyleOption option;
    option.initFrom(widget);
    option.rect = QRect(3, 4, 10, 8);
    widget->style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &painter, widget);
    return QIcon(pixmap);
}

}  // namespace

TTreePopupEdit::TTreePopupEdit(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);  // the text is the chosen node's title, never typed into
    QAction* drop = addAction(ArrowIcon(this), QLineEdit::TrailingPosition);
    drop->setObjectName(QStringLiteral("aDropDown"));
    connect(drop, &QAction::triggered, this, [this] { showPopup(); });

    // Qt closes a window of the Popup kind by itself when the user clicks outside it. As a child
    // of the field it is also deleted with it.
    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setObjectName(QStringLiteral("pTreePopup"));
    m_popup->setFrameShape(QFrame::Box);
    auto* layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(1, 1, 1, 1);
    m_tree = new QTreeWidget(m_popup);
    m_tree->setObjectName(QStringLiteral("trArticles"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The tree has the focus while the popup is open, so keys reach it and not keyPressEvent of
    // the field.
    m_tree->installEventFilter(this);
    layout->addWidget(m_tree);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { choose(item); });
}

TTreePopupEdit::~TTreePopupEdit() = default;

void TTreePopupEdit::setNodes(const QList<Node>& nodes) {
    m_tree->clear();
    // All items are made before any is placed, so a child may stand before its parent in the list.
    // Ids must be unique, as each one leads to a single item.
    QHash<qint64, QTreeWidgetItem*> items;
    for (const Node& node : nodes) {
        auto* item = new QTreeWidgetItem(QStringList{node.title});
        item->setData(0, kIdRole, node.id);
        items.insert(node.id, item);
    }
    for (const Node& node : nodes) {
        // A node whose parent is -1, is not in the list or is the node itself goes to the top
        // level, so it still shows.
        QTreeWidgetItem* parent = node.parentId == -1 ? nullptr : items.value(node.parentId);
        if (parent && parent != items.value(node.id))
            parent->addChild(items.value(node.id));
        else
            m_tree->addTopLevelItem(items.value(node.id));
    }
    // The chosen node may have a new title now. Its id stays current even when the new list lacks
    // it.
    setCurrentId(m_currentId);
}

bool TTreePopupEdit::hasNode(qint64 id) const {
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->data(0, kIdRole).toLongLong() == id)
            return true;
    return false;
}

void TTreePopupEdit::setCurrentId(qint64 id, const QString& fallbackTitle) {
    m_currentId = id;
    QString title = fallbackTitle;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->data(0, kIdRole).toLongLong() == id) {
            title = (*it)->text(0);
            break;
        }
    // No choice shows empty text, whatever fallback title was passed.
    if (id == -1)
        title.clear();
    setText(title);
    // Shows a long title from its beginning, not its end.
    setCursorPosition(0);
    setToolTip(title);
}

void TTreePopupEdit::setLocked(bool locked) {
    m_locked = locked;
    if (locked)
        hidePopup();
    // This turns off the arrow button; the keyboard way in is stopped by the m_locked checks.
    for (QAction* action : actions())
        action->setEnabled(!locked);
}

void TTreePopupEdit::standOn(qint64 id) {
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->data(0, kIdRole).toLongLong() == id) {
            // An item under a collapsed parent cannot be scrolled to, so the whole chain above it
            // is opened first.
            for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
                p->setExpanded(true);
            m_tree->setCurrentItem(*it);
            m_tree->scrollToItem(*it);
            return;
        }
}

void TTreePopupEdit::showPopup(const QString& searchText) {
    if (m_locked || !isEnabled())
        return;
    // A popup closed by a click outside does not pass through hidePopup, so an old search may
    // still be here.
    m_search.clear();
    standOn(m_currentId);
    const QSize size(std::max(width(), 260), 280);
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen* screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        // Without room below, the popup goes above the field. With the screen's bottom at 1039 and
        // a field 24 high at 900, it would reach 924 + 280 = 1204, so it starts at 900 - 280 =
        // 620.
        if (at.y() + size.height() > room.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - size.height());
        // Moves the popup left when it would stick out past the right edge, as it can be wider
        // than a narrow field.
        at.setX(std::min(at.x(), room.right() - size.width()));
    }
    m_popup->setGeometry(QRect(at, size));
    m_popup->show();
    m_tree->setFocus();
    // Must follow the clearing of m_search above, since search adds to what is there.
    if (!searchText.isEmpty())
        search(searchText);
}

void TTreePopupEdit::hidePopup() {
    m_popup->hide();
    m_search.clear();
}

bool TTreePopupEdit::isPopupVisible() const {
    return m_popup->isVisible();
}

bool TTreePopupEdit::search(const QString& text) {
    const QString wanted = m_search + text;
    // A title that starts with the text first, then one that holds it anywhere.
    for (const bool anywhere : {false, true})
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
            const QString title = (*it)->text(0);
            if (anywhere ? title.contains(wanted, Qt::CaseInsensitive)
                         : title.startsWith(wanted, Qt::CaseInsensitive)) {
                // Only a hit lengthens the search. After "ren" was found, an "x" that matches
                // nothing beeps and leaves "ren", so the next letter is tried after that.
                m_search = wanted;
                standOn((*it)->data(0, kIdRole).toLongLong());
                return true;
            }
        }
    QApplication::beep();
    return false;
}

void TTreePopupEdit::choose(QTreeWidgetItem* item) {
    if (!item)
        return;
    // The popup is closed and the field updated before the signal, so slots already see the new
    // choice. setCurrentId alone emits nothing, which keeps choices made by code silent.
    hidePopup();
    const qint64 id = item->data(0, kIdRole).toLongLong();
    setCurrentId(id);
    emit nodeChosen(id);
}

bool TTreePopupEdit::ClosesPopup(const QKeyEvent* event) {
    const bool alt = event->modifiers() & Qt::AltModifier;
    // F4 with Alt is left alone, as it closes the window on common desktops.
    return event->key() == Qt::Key_Escape || (event->key() == Qt::Key_F4 && !alt) ||
           (alt && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down));
}

void TTreePopupEdit::keyPressEvent(QKeyEvent* event) {
    const bool alt = event->modifiers() & Qt::AltModifier;
    // A locked field passes its keys to QLineEdit, so selecting and copying the title still work.
    if (!m_locked &&
        (IsTyping(event) || (event->key() == Qt::Key_F4 && !alt) || (alt && event->key() == Qt::Key_Down))) {
        showPopup(IsTyping(event) ? event->text() : QString());
        return;
    }
    QLineEdit::keyPressEvent(event);
}

bool TTreePopupEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (ClosesPopup(key)) {
            hidePopup();
            setFocus();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // With no current item choose does nothing and the popup stays open.
            choose(m_tree->currentItem());
            setFocus();
            return true;
        }
        if (key->key() == Qt::Key_Backspace && !m_search.isEmpty()) {
            m_search.chop(1);
            const QString again = m_search;
            // search appends to m_search, so the shortened text is passed whole to an empty one:
            // "ren" becomes "re" and is looked up from the start. Removing the last letter leaves
            // the tree where it stands.
            m_search.clear();
            if (!again.isEmpty())
                search(again);
            return true;
        }
        // Consumed here so that the tree's own keyboard search does not also move the current
        // item. Arrow keys and the rest fall through to the tree.
        if (IsTyping(key)) {
            search(key->text());
            return true;
        }
    }
    return QLineEdit::eventFilter(watched, event);
}
