#pragma once

#include <QDateEdit>

// A date editor with a calendar drop-down that may also be empty: Delete or Backspace
// over the whole text empties it, and an empty editor reports a null date.
class TDateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit TDateEdit(QWidget* parent = nullptr);

    QDate nullableDate() const;
    void setNullableDate(QDate date);

signals:
    // The user chose or typed another date (a null date when emptied).
    void dateEdited(QDate date);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QDate m_last;
};
