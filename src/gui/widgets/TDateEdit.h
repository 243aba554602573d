#pragma once

#include <QDateEdit>

// A date editor with a calendar drop-down that may also be empty: Delete or Backspace
// over the whole text empties it, and an empty editor reports a null date.
//
// A date is typed as a whole from wherever the cursor stands, also into an empty editor:
// digits and separators (".", ",", "/", "-") build the text "10.12.2026", which becomes the
// date once complete; leaving the editor or Enter takes a shorter form too ("10" the day of
// the shown month, "10.12" of the shown year, "10.12.26" of 2026); what is no date leaves
// the previous date. The calendar is Russian (weeks from Monday) and an empty editor opens
// it on the work date.
class TDateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit TDateEdit(QWidget* parent = nullptr);

    QDate nullableDate() const;
    void setNullableDate(QDate date);

    // The date the typed text means, taking what is left out from base; null for none.
    static QDate ParseTyped(const QString& text, QDate base);

signals:
    // The user chose or typed another date (a null date when emptied).
    void dateEdited(QDate date);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Ends typing: the typed date when there is one, the previous date shown otherwise.
    void finishTyping();
    void showTyped();

    QDate m_last;
    bool m_typing = false;
    QString m_typed;
};
