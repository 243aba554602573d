#include "gui/references/ServiceBooks.h"

#include "gui/references/ShowReference.h"
#include "gui/support/TErrorHandler.h"
#include "core/references/TOperationTemplates.h"
#include "core/users/TUserRules.h"
#include "core/app/TVariables.h"
#include "core/data/TdmDataManager.h"
#include "gui/references/TfrmCurrenciesRef.h"
#include "gui/references/TfrmIncomingsRef.h"
#include "gui/references/TfrmOutcomingsRef.h"
#include "gui/references/TfrmUsers.h"

namespace {

TReferenceClass TemplatesBook(bool incoming) {
    return incoming ? ReferenceClass<TfrmIncomingsRef>() : ReferenceClass<TfrmOutcomingsRef>();
}

}  // namespace

void ShowCurrenciesBook(QWidget* owner) {
    qint64 id = 0;
    ShowReference<TfrmCurrenciesRef>(id, QString(), false, true, owner);
}

void ShowUsersBook(QWidget* owner) {
    if (!Variables || !UserRules::MayManageUsers(Variables->Session())) {
        ShowMessageBox(UserRules::ManageUsersRefusal(), QStringLiteral("Операция недоступна"),
                       QMessageBox::Warning);
        return;
    }
    qint64 id = 0;
    ShowReference<TfrmUsers>(id, QString(), false, true, owner);
}

void ShowTemplatesBook(QWidget* owner, bool incoming) {
    qint64 id = 0;
    ShowReference(TemplatesBook(incoming), id, QString(), false, true, owner);
}

bool AddOperationFromTemplate(QWidget* owner, bool incoming) {
    qint64 id = 0;
    if (!ShowReference(TemplatesBook(incoming), id, QString(), true, true, owner))
        return false;
    try {
        return TfrmTemplatesRef::AddOperation(
            owner, incoming ? TTemplatesKind::Incomings() : TTemplatesKind::Outcomings(), id);
    } catch (const std::exception&) {
        ReportError(QStringLiteral("Операция по шаблону не создана."), std::current_exception());
        return false;
    }
}

bool AddOperationToTemplates(QWidget*, bool incoming, qint64 operationId) {
    if (!dmDataManager || !Variables || operationId < 0)
        return false;
    try {
        return OperationTemplates::AddFromOperation(dmDataManager->Connection(), incoming, operationId,
                                                    Variables->Session().UserId())
            .has_value();
    } catch (const std::exception&) {
        ReportError(QStringLiteral("Шаблон не сохранен."), std::current_exception());
        return false;
    }
}
