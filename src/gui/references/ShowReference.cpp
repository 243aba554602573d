/*
 * Builds a book from the given factory, runs it modally and hands the chosen row back through
 * recordId.
 */
#include "gui/references/ShowReference.h"

#include "gui/mainwindow/TfrmMain.h"

#include <QApplication>

#include <memory>

bool ShowReference(const TReferenceClass& bookClass, qint64& recordId, const QString& rowFilter,
                   bool selectMode, bool canModify, QWidget* owner) {
    // Without an owner the book sits on the active modal dialog, or on the main window when none
    // is open.
    if (!owner)
        owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                  : static_cast<QWidget*>(frmMain);
    TReferenceArgs args;
    args.owner = owner;
    args.recordId = recordId;
    args.rowFilter = rowFilter;
    args.selectMode = selectMode;
    args.canModify = canModify;
    std::unique_ptr<TtplBasicReference> book(bookClass(args));
    const bool accepted = book->exec() == QDialog::Accepted;
    // Cancelling, or browsing without selection, leaves the caller's recordId as it was.
    if (selectMode && accepted)
        recordId = book->RecordId();
    return accepted;
}
