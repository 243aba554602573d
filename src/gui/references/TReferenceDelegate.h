#pragma once

#include <QIcon>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>

// How the cells of a reference book are drawn and edited: an optional picture per row
// (which may depend on whether the row is expanded in a tree), bold rows that have child
// rows, and text editors limited to what the column can hold.
class TReferenceDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using PictureRule = std::function<QIcon(const QModelIndex& index, bool expanded)>;

    explicit TReferenceDelegate(QObject* parent = nullptr);

    void SetPictureRule(PictureRule rule) { m_picture = std::move(rule); }
    void SetBoldParents(bool bold) { m_boldParents = bold; }
    // The longest text the editor of a cell accepts (0: no limit).
    void SetMaxLengthRule(std::function<int(const QModelIndex& index)> rule) {
        m_maxLength = std::move(rule);
    }

    // The in-place editor open now, if any.
    QWidget* OpenEditor() const { return m_editor; }
    // Ends the open editor keeping what was typed (as Enter would).
    void CommitOpenEditor();

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    PictureRule m_picture;
    bool m_boldParents = false;
    std::function<int(const QModelIndex&)> m_maxLength;
    mutable QPointer<QWidget> m_editor;
};
