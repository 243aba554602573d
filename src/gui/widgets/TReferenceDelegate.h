#pragma once

#include <QIcon>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

// How the cells of a reference book are drawn and edited: an optional picture per row
// (which may depend on whether the row is expanded in a tree), bold rows that have child
// rows, text editors limited to what the column can hold, and the values of a row being
// typed that are not stored yet (shown and edited instead of the stored ones).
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

    // A value a cell shows and edits instead of the model's (typed, not stored yet), or
    // nothing for the model's own.
    using ValueRule = std::function<std::optional<QVariant>(const QModelIndex& index)>;
    void SetValueRule(ValueRule rule) { m_value = std::move(rule); }
    // Tab and Shift+Tab in an editor: the editor keeps what was typed and closes, then the
    // rule gets the cell it was on (back: Shift+Tab) to move the typing on. Without a rule
    // the view moves as it does by itself.
    void SetTabRule(std::function<void(const QModelIndex& from, bool back)> rule) { m_tab = std::move(rule); }
    // The hint a cell shows under the mouse (empty: none).
    void SetHintRule(std::function<QString(const QModelIndex& index)> rule) { m_hint = std::move(rule); }
    // The delegate of the view that draws the cells (a grid's own look): cells are drawn and
    // sized by it, except those showing a typed value. Editing stays here.
    void SetLookDelegate(QAbstractItemDelegate* look) { m_look = look; }

    // The in-place editor open now, if any.
    QWidget* OpenEditor() const { return m_editor; }
    // Ends the open editor keeping what was typed (as Enter would).
    void CommitOpenEditor();

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    PictureRule m_picture;
    bool m_boldParents = false;
    std::function<int(const QModelIndex&)> m_maxLength;
    ValueRule m_value;
    std::function<QString(const QModelIndex&)> m_hint;
    QPointer<QAbstractItemDelegate> m_look;
    mutable QPointer<QWidget> m_editor;
    mutable QPersistentModelIndex m_editedIndex;
    std::function<void(const QModelIndex&, bool)> m_tab;
};
