#pragma once

#include "gui/templates/TtplBasicEditPaged.h"

#include <memory>

namespace Ui {
class TtplBasicEditPagedWRights;
}
class TLookupCombo;

// An edit dialog of a row that has an owner (USER_ID): the page "Данные" (DataPage) carries
// the dialog's own controls, the page "Права" the owner picker editUser. Only an
// administrator may give a row another owner. A new row belongs to the logged-in user.
class TtplBasicEditPagedWRights : public TtplBasicEditPaged {
    Q_OBJECT
public:
    TtplBasicEditPagedWRights(const TEditDialogArgs& args, const QString& tableName,
                              const QString& keyFieldName = QStringLiteral("ID"));
    ~TtplBasicEditPagedWRights() override;

    QWidget* DataPage() const { return m_dataPage; }      // cxTabSheet1
    QWidget* RightsPage() const { return m_rightsPage; }  // cxTabSheet2
    TLookupCombo* editUser() const;

protected:
    void InitNewRecord() override;
    void BeforeBufferOpen() override;
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TtplBasicEditPagedWRights> ui;
    QWidget* m_dataPage = nullptr;
    QWidget* m_rightsPage = nullptr;
    bool m_usersRead = false;
};
