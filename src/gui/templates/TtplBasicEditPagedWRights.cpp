/*
 * Gives a paged edit dialog an owner: the constructor builds a data page and a rights page and
 * binds the owner combo to USER_ID. The user list is read before the buffer opens, a new record
 * takes the session's user, and each show decides again whether the combo may be changed.
 */
#include "gui/templates/TtplBasicEditPagedWRights.h"

#include "core/app/TVariables.h"
#include "core/db/DbConnection.h"
#include "gui/widgets/TFieldBinder.h"
#include "gui/widgets/TLookupCombo.h"
#include "ui_TtplBasicEditPagedWRights.h"

#include <QVBoxLayout>

TtplBasicEditPagedWRights::TtplBasicEditPagedWRights(const TEditDialogArgs& args, const QString& tableName,
                                                     const QString& keyFieldName)
    : TtplBasicEditPaged(args, tableName, keyFieldName),
      ui(std::make_unique<Ui::TtplBasicEditPagedWRights>()) {
    m_dataPage = AddPage(QStringLiteral("cxTabSheet1"), QStringLiteral("Данные"));
    m_rightsPage = AddPage(QStringLiteral("cxTabSheet2"), QStringLiteral("Права"));
    auto* layout = new QVBoxLayout(m_rightsPage);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* rights = new QWidget(m_rightsPage);
    ui->setupUi(rights);
    layout->addWidget(rights);
    ui->editUser->setAllowEmpty(true);
    Bind(ui->editUser, QStringLiteral("USER_ID"));
}

TtplBasicEditPagedWRights::~TtplBasicEditPagedWRights() = default;

TLookupCombo* TtplBasicEditPagedWRights::editUser() const {
    return ui->editUser;
}

void TtplBasicEditPagedWRights::BeforeBufferOpen() {
    TtplBasicEditPaged::BeforeBufferOpen();
    // The flag limits the list to one read per dialog, however often this hook runs; it is set
    // even when there is no USERS table.
    if (m_usersRead)
        return;
    m_usersRead = true;
    // A file used without users has no USERS table: the owner stays empty then.
    if (Connection().hasTable(QStringLiteral("USERS"))) {
        ui->editUser->setQuery(&Connection(), QStringLiteral("SELECT ID, NAME FROM USERS ORDER BY NAME"));
        ui->editUser->reload();
    }
}

void TtplBasicEditPagedWRights::InitNewRecord() {
    TtplBasicEditPaged::InitNewRecord();
    // Without Variables the id is -1, and an id of 0 or below is written as null: user 7 gives
    // USER_ID 7, user 0 gives no owner.
    const int userId = Variables ? Variables->Session().UserId() : -1;
    qDocEdit().setValue(QStringLiteral("USER_ID"), userId > 0 ? QVariant(qint64(userId)) : QVariant());
}

void TtplBasicEditPagedWRights::showEvent(QShowEvent* event) {
    TtplBasicEditPaged::showEvent(event);
    ui->editUser->setEnabled(!ReadOnlyMode() && Variables && Variables->Session().IsAdmin());
}
