#pragma once

#include "core/operations/TPostingService.h"
#include "gui/templates/TtplOperationEdit.h"

#include <memory>
#include <optional>

namespace Ui {
class TfrmOperationEdit;
}

// What tells the dialogs of incomes, expenses, debts and debt returns apart.
struct TOperationEditKind {
    const char* objectName;         // "frmIncomingEdit"
    QString caption;                // "Доход"
    TOperationKind kind;            // which table, which running total, which preset account
    int articleType;                // OP_TYPE of the categories offered (full dialogs)
    QString defaultArticleUid;      // category of a new row (full dialogs)
    std::optional<TDebtKind> debt;  // a debt dialog: fixed category, contractor required,
                                    // no category, item, price or quantity

    static const TOperationEditKind Incoming;
    static const TOperationEditKind Outcoming;
    static const TOperationEditKind DebtIncoming;
    static const TOperationEditKind RetDebtIncoming;
    static const TOperationEditKind DebtOutcoming;
    static const TOperationEditKind RetDebtOutcoming;
};

// One row of INCOMINGS or OUTCOMINGS: an income or an expense with its category, contractor,
// item with price, quantity and measure, and comment; or, in the debt form, a loan or its
// return with its contractor. While the user types, price × quantity = amount is kept; an
// item brings its measure and its price converted into the account's currency. The amounts
// show the currency of the chosen account. Storing posts the row through the posting
// service, which moves the account's running total and re-reads the shared lists.
class TfrmOperationEdit : public TtplOperationEdit {
    Q_OBJECT
public:
    TfrmOperationEdit(const TEditDialogArgs& args, const TOperationEditKind& kind);
    ~TfrmOperationEdit() override;

    const TOperationEditKind& Kind() const { return m_kind; }
    bool IsDebt() const { return m_kind.debt.has_value(); }
    Ui::TfrmOperationEdit* Controls() const { return ui.get(); }

    // The rules of the amounts: each takes the new value of its field as if typed.
    void ChangeValue(std::optional<Money> value);
    void ChangePrice(std::optional<Money> value);
    void ChangeQuantity(std::optional<Money> value);
    // Takes the item's measure and price (converted into the account's currency).
    void ApplyItemRule();

protected:
    void BeforeBufferOpen() override;
    void AfterBufferOpen() override;
    void InitNewRecord() override;
    void AfterSave() override;
    void showEvent(QShowEvent* event) override;

private:
    void ReadArticles();
    void ShowArticle();
    void SetArticle(qint64 id);
    void PickArticle();
    void PickContractor();
    void PickItem();
    void Clear(const QString& field);
    void ShowFormats();
    qint64 DefaultArticle();
    enum class Amount { Quantity, Price, Value };
    void ChangeAmount(Amount which, std::optional<Money> value);

    TOperationEditKind m_kind;
    std::unique_ptr<Ui::TfrmOperationEdit> ui;
    bool m_listsRead = false;
};
