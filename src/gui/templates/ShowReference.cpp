/*
 * Opens a reference book modally under the given owner, else the active modal window, else
 * whatever the installed callback returns. The book is destroyed on return, so the picked key is
 * copied out first.
 */
#include "gui/templates/ShowReference.h"

#include <QApplication>

#include <memory>
#include <utility>

namespace {

std::function<QWidget*()>& FallbackOwner() {
    // Empty until SetReferenceFallbackOwner fills it, hence the test before the call.
    static std::function<QWidget*()> owner;
    return owner;
}

}  // namespace

void SetReferenceFallbackOwner(std::function<QWidget*()> owner) {
    FallbackOwner() = std::move(owner);
}

bool ShowReference(const TReferenceClass& bookClass, qint64& recordId, const QString& rowFilter,
                   bool selectMode, bool canModify, QWidget* owner) {
    if (!owner)
        owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                  : (FallbackOwner() ? FallbackOwner()() : nullptr);
    TReferenceArgs args;
    args.owner = owner;
    args.recordId = recordId;
    args.rowFilter = rowFilter;
    args.selectMode = selectMode;
    args.canModify = canModify;
    std::unique_ptr<TtplBasicReference> book(bookClass(args));
    const bool accepted = book->exec() == QDialog::Accepted;
    // On cancel, or outside selection mode, the caller's recordId stays unchanged.
    if (selectMode && accepted)
        recordId = book->RecordId();
    return accepted;
}
