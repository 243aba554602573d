#pragma once

#include "gui/templates/TtplOkCancelForm.h"

#include <QString>

#include <memory>

namespace Ui {
class TfrmDBPassword;
}
class QCheckBox;
class QLineEdit;
class TPasswordStore;
class TVariables;

// "Пароль базы данных": asked when the chosen file does not open with the configured database
// password (a household that gave its file a password of its own). OK is taken only with
// the password the file opens with; it may be remembered for this file in the system
// keychain. Files with the shared default password never ask.
class TfrmDBPassword : public TtplOkCancelForm {
    Q_OBJECT
public:
    TfrmDBPassword(const QString& path, TPasswordStore* store, QWidget* parent = nullptr);
    ~TfrmDBPassword() override;

    QString Password() const;
    QLineEdit* editPassword() const;
    QCheckBox* cbRememberPassword() const;

    // Makes the session's database password the one the file in DBName opens with: the
    // configured one, the one remembered for the file, or (asked here) the user's. False
    // when the user cancelled.
    static bool Resolve(TVariables& variables, QWidget* parent = nullptr);

protected:
    void done(int result) override;

private:
    std::unique_ptr<Ui::TfrmDBPassword> ui;
    QString m_path;
    TPasswordStore* m_store = nullptr;
};
