/*
 * Draws and edits cells through optional rules, falling back to the standard delegate where a rule
 * is not set. The value rule comes into both painting and filling the editor, so a value not
 * stored yet looks the same in each. createEditor remembers the editor and its cell; the Tab
 * handling and CommitOpenEditor rely on that to commit and close from outside the view's own key
 * handling.
 */
#include "gui/widgets/TReferenceDelegate.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

TReferenceDelegate::TReferenceDelegate(QObject* parent) : QStyledItemDelegate(parent) {
    // Only the remembered editor is forgotten; the closing of another one must not clear it.
    connect(this, &QAbstractItemDelegate::closeEditor, this, [this](QWidget* editor) {
        if (m_editor == editor)
            m_editor = nullptr;
    });
}

void TReferenceDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (m_value) {
        // No value leaves the model's text in place, while a value holding an invalid QVariant
        // blanks the cell.
        if (const std::optional<QVariant> value = m_value(index))
            option->text = value->isValid() ? displayText(*value, option->locale) : QString();
    }
    const auto* tree = qobject_cast<const QTreeView*>(option->widget);
    // Child rows hang from column 0, so the other columns have to ask their sibling there.
    const bool hasChildren = index.model() && index.model()->hasChildren(index.siblingAtColumn(0));
    if (m_boldParents && hasChildren)
        option->font.setBold(true);
    if (m_picture && index.column() == 0) {
        const bool expanded = tree && hasChildren && tree->isExpanded(index.siblingAtColumn(0));
        const QIcon icon = m_picture(index, expanded);
        if (!icon.isNull()) {
            option->icon = icon;
            // Without this flag the style would not draw the icon in a cell whose model gives no
            // decoration.
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->decorationSize = QSize(16, 16);
        }
    }
}

QWidget* TReferenceDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setObjectName(QStringLiteral("editInPlace"));
        if (const int length = m_maxLength ? m_maxLength(index) : 0; length > 0)
            line->setMaxLength(length);
    }
    m_editor = editor;
    // A persistent index follows its row when rows are inserted or removed while the editor is
    // open.
    m_editedIndex = index;
    return editor;
}

bool TReferenceDelegate::eventFilter(QObject* object, QEvent* event) {
    auto* editor = qobject_cast<QWidget*>(object);
    if (m_tab && editor && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        // Tab with Ctrl, Alt or Meta goes to the base class. Shift is let through, since going
        // back may arrive as Backtab or as Tab with Shift.
        if (tab && (key->modifiers() & ~Qt::ShiftModifier) == Qt::NoModifier) {
            // Copied now, because the next createEditor overwrites m_editedIndex.
            const QPersistentModelIndex from = m_editedIndex;
            const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            // The commit has to come first, while the editor still holds the typed text.
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            // The next editor opens once this one has gone.
            QTimer::singleShot(0, this, [this, from, back] {
                // Storing the text may have removed the row, and the rule may have been reset
                // before the timer fires.
                if (from.isValid() && m_tab)
                    m_tab(from, back);
            });
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

void TReferenceDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // The look delegate does not ask the value rule, so a cell with a typed value is painted here,
    // where initStyleOption puts that value in.
    if (m_look && !(m_value && m_value(index)))
        m_look->paint(painter, option, index);
    else
        QStyledItemDelegate::paint(painter, option, index);
}

QSize TReferenceDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return m_look ? m_look->sizeHint(option, index) : QStyledItemDelegate::sizeHint(option, index);
}

bool TReferenceDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Without a hint rule the base class shows the model's own tool tip.
    if (!m_hint || !event || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString hint = m_hint(index);
    if (hint.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), hint, view);
    return true;
}

void TReferenceDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // Editing again starts from the typed value, not the stored one. Editors other than a line
    // edit are filled from the model.
    const std::optional<QVariant> value = m_value ? m_value(index) : std::nullopt;
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (value && line)
        line->setText(value->toString());
    else
        QStyledItemDelegate::setEditorData(editor, index);
}

void TReferenceDelegate::CommitOpenEditor() {
    QWidget* editor = m_editor;
    if (!editor)
        return;
    // Cleared before the signals, so that a slot calling this again finds no open editor and does
    // not commit twice.
    m_editor = nullptr;
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}
