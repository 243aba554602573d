#pragma once

#include <QtGlobal>

class QWidget;

// The reference books of goods, units, contractors and the account dialog, as the main
// window and the operation dialogs open them.

void ShowItemsBook(QWidget* owner);        // "Товары / виды работ"
void ShowMeasuresBook(QWidget* owner);     // "Единицы измерений..."
void ShowContractorsBook(QWidget* owner);  // "Контрагенты..."

// Pickers: the book in selection mode standing on id (0 or -1: the first row). True when the
// user chose a row; id then holds it. Changes made in the book belong to the caller's
// transaction.
bool PickContractor(QWidget* owner, qint64& id);
bool PickItem(QWidget* owner, qint64& id);

// The account dialog: id -1 for a new account. True when it ended with OK; storedId then
// receives the account's id.
bool EditAccount(QWidget* owner, qint64 id, qint64* storedId = nullptr);
// aDeleteAccount on the given account, with its question, usage tests and messages. True
// when the account was deleted.
bool DeleteAccount(QWidget* owner, qint64 id);
