/*
 * Opens the reference books for browsing or for picking a row, and edits or deletes accounts. Two
 * templates hold the shared calls, so the function for each book only names its window class.
 */
#include "gui/references/ReferenceBooks.h"

#include "core/data/TdmDataManager.h"
#include "core/references/TReferenceRules.h"
#include "gui/references/TfrmAccountEdit.h"
#include "gui/references/TfrmContractorsRef.h"
#include "gui/references/TfrmItemsRef.h"
#include "gui/references/TfrmMeasuresRef.h"
#include "gui/support/TErrorHandler.h"
#include "gui/templates/OpenEditDialog.h"
#include "gui/templates/ShowReference.h"

namespace {

template <typename Book>
void ShowBook(QWidget* owner) {
    // The call needs a variable for the id, but when browsing the result is dropped.
    qint64 id = 0;
    ShowReference<Book>(id, QString(), false, true, owner);
}

template <typename Book>
bool Pick(QWidget* owner, qint64& id) {
    // Works on a copy, so a cancelled pick leaves the caller's id untouched. An id of -1 goes in
    // as 0, yet the caller still has -1 after cancelling.
    qint64 picked = id > 0 ? id : 0;
    if (!ShowReference<Book>(picked, QString(), true, true, owner))
        return false;
    id = picked;
    return true;
}

}  // namespace

void ShowItemsBook(QWidget* owner) {
    ShowBook<TfrmItemsRef>(owner);
}

void ShowMeasuresBook(QWidget* owner) {
    ShowBook<TfrmMeasuresRef>(owner);
}

void ShowContractorsBook(QWidget* owner) {
    ShowBook<TfrmContractorsRef>(owner);
}

bool PickContractor(QWidget* owner, qint64& id) {
    return Pick<TfrmContractorsRef>(owner, id);
}

bool PickItem(QWidget* owner, qint64& id) {
    return Pick<TfrmItemsRef>(owner, id);
}

bool EditAccount(QWidget* owner, qint64 id, qint64* storedId) {
    // Any negative id is passed on as -1.
    return OpenEditDialog<TfrmAccountEdit>(owner, id < 0 ? -1 : id, -1, false, QVariant(), storedId);
}

bool DeleteAccount(QWidget*, qint64 id) {
    // The pointer is tested before it is used, so the order counts.
    if (!dmDataManager || !dmDataManager->IsOpen() || id < 0)
        return false;  // no current account: nothing happens
    const std::optional<QString> title = TReferenceRules::AccountTitle(dmDataManager->Connection(), id);
    if (!title)
        return false;
    // Usage is checked before the question, so the user is not asked about an account that is
    // still in use.
    if (FindUsage(*dmDataManager, TReferenceRules::AccountUsageTests(), id)) {
        ShowMessageBox(TReferenceRules::AccountInUseText(*title), QStringLiteral("Блокировка"),
                       QMessageBox::Critical);
        return false;
    }
    // Any answer other than Yes leaves the account in place.
    if (ShowMessageBox(TReferenceRules::AccountDeleteQuestion(*title), QStringLiteral("Подтверждение"),
                       QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                       QMessageBox::No) != QMessageBox::Yes)
        return false;
    bool removed = false;
    try {
        removed = TReferenceRules::RemoveAccount(*dmDataManager, id);
        dmDataManager->tbAccounts().Requery();
    } catch (...) {
        ReportError(QStringLiteral("Счет не удален."), std::current_exception());
        return false;
    }
    return removed;
}
