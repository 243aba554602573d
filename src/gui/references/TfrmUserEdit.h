#pragma once

#include "gui/templates/TtplBasicEdit.h"

#include <QList>

#include <memory>

class QCheckBox;

namespace Ui {
class TfrmUserEdit;
}

// "Пользователь": one row of USERS with its rights. The stored password is never shown: the
// password box of an existing user starts empty and, left empty, keeps the password as it
// is; a typed password is stored as its salted hash. The six rights are offered only while
// "Является администратором" is not ticked (an administrator has them all). The last
// administrator keeps the mark, and two users never share a name.
class TfrmUserEdit : public TtplBasicEdit {
    Q_OBJECT
public:
    explicit TfrmUserEdit(const TEditDialogArgs& args);
    ~TfrmUserEdit() override;

    QList<QCheckBox*> RightBoxes() const;

    bool AcceptChanges() override;

protected:
    void InitNewRecord() override;
    void ExistingRecordLoaded() override;
    void AfterBufferOpen() override;
    void aOkExecute() override;
    void showEvent(QShowEvent* event) override;

private:
    // Puts what the password box holds into the row and checks the row against the rules;
    // false (the user has been told) when it must not be stored.
    bool PrepareRow();
    void ApplyRightsRule();
    void ShowEncoded();

    std::unique_ptr<Ui::TfrmUserEdit> ui;
    QVariant m_loadedPasswd;
    QVariant m_loadedEncoded;
    // The password text whose hash the row holds now (hashing is slow: once per text).
    std::optional<QString> m_hashedText;
};
