#pragma once

#include "gui/templates/TtplOkCancelForm.h"

#include <QString>

#include <memory>

namespace Ui {
class TfrmChangeDBPassword;
}
class QLineEdit;

// "Смена пароля базы данных": the current password of the file and the new one twice. OK is
// taken only when the current password is the one the file is open with and the two new
// ones agree (and differ from it).
class TfrmChangeDBPassword : public TtplOkCancelForm {
    Q_OBJECT
public:
    TfrmChangeDBPassword(const QString& currentPassword, QWidget* parent = nullptr);
    ~TfrmChangeDBPassword() override;

    QString NewPassword() const;
    QLineEdit* editOldPassword() const;
    QLineEdit* editNewPassword() const;
    QLineEdit* editNewPassword2() const;

protected:
    void done(int result) override;

private:
    std::unique_ptr<Ui::TfrmChangeDBPassword> ui;
    QString m_current;
};
