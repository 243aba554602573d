#pragma once

#include <QVariantMap>
#include <QtGlobal>

class QWidget;

// The operation dialogs as the rest of the program opens them: the main window's commands,
// the batch commands and the templates. Each call runs the dialog through OpenEditDialog, so
// everything it writes is committed on OK and rolled back otherwise.
enum class TOperationDialogKind {
    Incoming,          // "Новый доход..."
    Outcoming,         // "Новый расход..."
    Transfer,          // "Перенос средств..."
    CurrencyExchange,  // "Обмен валюты..."
    DebtIncoming,      // money borrowed
    RetDebtIncoming,   // repayment of money borrowed
    DebtOutcoming,     // money lent
    RetDebtOutcoming,  // return of money lent
};

// Opens the dialog of the given kind. id -1 starts a new row (copied from copyId's row when
// that is not -1); transfers and exchanges take the transfer's id. readOnly shows the row
// without accepting input. preset holds field values (column name → value) a new row starts
// with after its own defaults, e.g. from a template. True when the dialog ended with OK;
// storedId then receives the id of the stored row (of the transfer for transfers/exchanges).
bool OpenOperationDialog(TOperationDialogKind kind, QWidget* owner, qint64 id = -1, qint64 copyId = -1,
                         bool readOnly = false, const QVariantMap& preset = {}, qint64* storedId = nullptr);

// Whether a new operation of this kind can be started now: the rights of the logged-in user
// and, for the debt kinds, whether the database has their category.
bool OperationDialogAvailable(TOperationDialogKind kind);
