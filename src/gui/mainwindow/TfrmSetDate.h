#pragma once

#include "gui/templates/TtplOkCancelForm.h"

#include <QDate>

#include <memory>
#include <optional>

namespace Ui {
class TfrmSetDate;
}
class TDateEdit;

// "Изменение даты записей": asks for the new date of the selected operations. The date
// editor starts empty and OK stays disabled until a date is chosen.
class TfrmSetDate : public TtplOkCancelForm {
    Q_OBJECT
public:
    explicit TfrmSetDate(QWidget* parent = nullptr);
    ~TfrmSetDate() override;

    // The chosen date; null while none is chosen.
    QDate Date() const;
    TDateEdit* DateEditor() const;

    // Asks for the date; nothing when the dialog was cancelled.
    static std::optional<QDate> Ask(QWidget* parent);

private:
    std::unique_ptr<Ui::TfrmSetDate> ui;
};
