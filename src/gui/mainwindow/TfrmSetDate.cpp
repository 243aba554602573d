/*
 * Asks for one date in a modal dialog that starts with an empty editor and OK disabled. Each edit
 * enables or disables OK by the validity of the new date, and Ask returns the date only after
 * acceptance.
 */
#include "gui/mainwindow/TfrmSetDate.h"

#include "gui/widgets/TDateEdit.h"
#include "ui_TfrmSetDate.h"

#include <QPushButton>

TfrmSetDate::TfrmSetDate(QWidget* parent)
    : TtplOkCancelForm(parent), ui(std::make_unique<Ui::TfrmSetDate>()) {
    ui->setupUi(ClientArea());
    setObjectName(QStringLiteral("frmSetDate"));
    setWindowTitle(QStringLiteral("Изменение даты записей"));
    // No buttons in the frame: the dialog ends by OK or Cancel (Esc).
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    ui->editDate->setNullableDate(QDate());
    // The empty start is set before dateEdited is connected, so OK is disabled explicitly.
    OkButton()->setEnabled(false);
    connect(ui->editDate, &TDateEdit::dateEdited, this,
            [this](QDate date) { OkButton()->setEnabled(date.isValid()); });
    ui->editDate->setFocus();
    FixSize(QSize(300, 0));
}

TfrmSetDate::~TfrmSetDate() = default;

QDate TfrmSetDate::Date() const {
    return ui->editDate->nullableDate();
}

TDateEdit* TfrmSetDate::DateEditor() const {
    return ui->editDate;
}

std::optional<QDate> TfrmSetDate::Ask(QWidget* parent) {
    TfrmSetDate dialog(parent);
    // Cancelling and accepting without a valid date give the caller the same empty result.
    if (dialog.exec() != QDialog::Accepted || !dialog.Date().isValid())
        return std::nullopt;
    return dialog.Date();
}
