/*
 * Opens the income or expense templates book, either to browse it or to pick a template that
 * becomes a new operation, and stores an existing operation as a template. Exceptions from
 * creating or storing are reported to the user and returned as false.
 */
#include "gui/operations/TemplateBooks.h"

#include "core/app/TVariables.h"
#include "core/data/TdmDataManager.h"
#include "core/references/TOperationTemplates.h"
#include "gui/operations/TfrmIncomingsRef.h"
#include "gui/operations/TfrmOutcomingsRef.h"
#include "gui/support/TErrorHandler.h"
#include "gui/templates/ShowReference.h"

namespace {

TReferenceClass TemplatesBook(bool incoming) {
    return incoming ? ReferenceClass<TfrmIncomingsRef>() : ReferenceClass<TfrmOutcomingsRef>();
}

}  // namespace

void ShowTemplatesBook(QWidget* owner, bool incoming) {
    qint64 id = 0;
    ShowReference(TemplatesBook(incoming), id, QString(), false, true, owner);
}

bool AddOperationFromTemplate(QWidget* owner, bool incoming) {
    qint64 id = 0;
    // A cancelled choice ends here, before id is used; after OK it holds the chosen template.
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
    // A negative id means no operation is selected, so there is nothing to copy.
    if (!dmDataManager || !Variables || operationId < 0)
        return false;
    try {
        // The result is an optional, and only one holding a value counts as success.
        return OperationTemplates::AddFromOperation(dmDataManager->Connection(), incoming, operationId,
                                                    Variables->Session().UserId())
            .has_value();
    } catch (const std::exception&) {
        ReportError(QStringLiteral("Шаблон не сохранен."), std::current_exception());
        return false;
    }
}
