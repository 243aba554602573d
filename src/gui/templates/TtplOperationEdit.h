#pragma once

#include "core/support/Money.h"
#include "gui/templates/TtplBasicEditPagedWRights.h"

#include <QDate>
#include <QVariantMap>

#include <functional>
#include <optional>

class QAbstractButton;
class TDateEdit;
class TLookupCombo;
class TMoneyEdit;

// The base of the operation dialogs (incomes, expenses, debts, transfers, exchanges): the
// row is written by the posting service together with the running totals, in AfterSave,
// so the framework posts nothing itself. Gives the dialogs their common parts: the
// "Сделать рабочей датой" button, calculator buttons, the accounts lists of the logged-in
// user, the currency title after amounts, and the controls that a read-only dialog locks.
class TtplOperationEdit : public TtplBasicEditPagedWRights {
    Q_OBJECT
public:
    TtplOperationEdit(const TEditDialogArgs& args, const QString& tableName);

    // Field values (column name → value) a new row takes after its own defaults.
    void SetPreset(const QVariantMap& preset) { m_preset = preset; }

    // The currency's short title as shown after an amount: empty for none. A title ending in
    // a full stop keeps it, the stop being part of the title and not a decimal point.
    static QString CurrencySuffix(const QVariant& shortTitle);

protected:
    // The widget on the page "Данные" that a dialog builds its controls into (its .ui).
    QWidget* DataWidget();

    void PostRow() override {}
    // Runs a posting of the service; the buffer then browses the stored row. A refusal of
    // the service is shown to the user and the dialog stays open with what was typed.
    void Post(const std::function<qint64()>& store);
    // Applies the preset to a new row (call at the end of InitNewRecord).
    void ApplyPreset();

    // Puts a browsed row into editing before a rule or a picker changes it.
    void EnterEditing();
    Money MoneyOf(const QString& field) const;  // null reads as 0
    qint64 IdOf(const QString& field) const;    // null reads as -1

    // The accounts the logged-in user may use: own and shared ones, all for an
    // administrator; key ID, text TITLE, with CURR_TITLE, CURR_SCALE and CURRENCY_ID.
    // currencyFilter limits the list to the currency it returns (-1 for an empty list).
    void SetAccountsQuery(TLookupCombo* combo, std::function<qint64()> currencyFilter = nullptr);

    void SetupWorkDateButton(QAbstractButton* button, TDateEdit* date);
    // The session's work date (today without a session).
    static QDate WorkDate();
    // The calculator opens with the editor's value; a confirmed result, rounded to four
    // decimals, goes to apply as if typed.
    void SetupCalculator(QAbstractButton* button, TMoneyEdit* editor, std::function<void(Money)> apply);
    // Controls that change the row besides the bound editors; a read-only dialog disables
    // them.
    void LockWhenReadOnly(const QList<QWidget*>& controls);

    void ShowWarning(const QString& text);

    // The account editor takes the focus first while the account is empty.
    void SetAccountEditor(QWidget* editor) { m_accountEditor = editor; }
    QWidget* InitialFocusWidget() override;

private:
    QVariantMap m_preset;
    QWidget* m_dataWidget = nullptr;
    QWidget* m_accountEditor = nullptr;
};
