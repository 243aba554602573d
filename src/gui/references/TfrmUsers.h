#pragma once

#include "gui/templates/TtplBasicList.h"

class TCheckBoxDelegate;

// "Пользователи": the users of the database with their administrator mark, kept by
// administrators in TfrmUserEdit. Deleting is refused for the user who is logged in, for
// the last administrator and for a user whose records the database still keeps.
class TfrmUsers : public TtplBasicList {
    Q_OBJECT
public:
    explicit TfrmUsers(const TReferenceArgs& args);

    bool ConfirmDelete() override;

protected:
    // One's own templates and the users follow rights of their own.
    bool NeedsReferenceRight() const override { return false; }
    void AfterRowsRead() override;
    bool aInsertCopyEnabled() const override { return false; }

private:
    TCheckBoxDelegate* m_checks = nullptr;
};
