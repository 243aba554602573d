/*
 * Draws and edits the cells of a tree or list and keeps track of the open in-place editor, so that
 * it can be committed from outside. createEditor records the editor, the closeEditor signal
 * forgets it, and CommitOpenEditor emits the two signals with which a view stores and ends an
 * edit.
 */
#include "TReferenceDelegate.h"

#include <QLineEdit>
#include <QTreeView>

TReferenceDelegate::TReferenceDelegate(QObject* parent) : QStyledItemDelegate(parent) {
    connect(this, &QAbstractItemDelegate::closeEditor, this, [this](QWidget* editor) {
        // A late close of an earlier editor must not forget one opened since.
        if (m_editor == editor)
            m_editor = nullptr;
    });
}

void TReferenceDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const auto* tree = qobject_cast<const QTreeView*>(option->widget);
    // Child rows hang on column 0, so the row's first cell is asked whichever column is being
    // drawn.
    const bool hasChildren = index.model() && index.model()->hasChildren(index.siblingAtColumn(0));
    if (m_boldParents && hasChildren)
        option->font.setBold(true);
    if (m_picture && index.column() == 0) {
        const bool expanded = tree && hasChildren && tree->isExpanded(index.siblingAtColumn(0));
        const QIcon icon = m_picture(index, expanded);
        if (!icon.isNull()) {
            option->icon = icon;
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
        // Without a rule the length is 0 and the line edit keeps its own limit.
        if (const int length = m_maxLength ? m_maxLength(index) : 0; length > 0)
            line->setMaxLength(length);
    }
    m_editor = editor;
    return editor;
}

void TReferenceDelegate::CommitOpenEditor() {
    QWidget* editor = m_editor;
    if (!editor)
        return;
    // Cleared before the signals, so a nested call made while the data is being stored finds no
    // editor and returns.
    m_editor = nullptr;
    // The commit has to come first: closing discards the editor together with the typed text.
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}
