#pragma once

#include "core/operations/TAmountRules.h"
#include "gui/templates/TtplOperationEdit.h"

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class TfrmTransferBaseEdit;
}

// One row of TRANSFERS: a transfer between two accounts of one currency, or a currency
// exchange between any two accounts with its rate. Storing posts the row through the
// posting service, which writes both legs and moves the running totals.
//
// Transfer: the destination list holds the accounts of the source's currency only; a
// chosen destination that no longer fits is cleared when the source changes; the amount
// arrives as it leaves. Exchange: source amount and rate give the destination amount,
// typing the destination amount gives the rate; a rate of 0, or a destination amount of 0
// for a source amount that is not 0, is refused with a message and the fields stay.
class TfrmTransferBaseEdit : public TtplOperationEdit {
    Q_OBJECT
public:
    TfrmTransferBaseEdit(const TEditDialogArgs& args, bool exchange);
    ~TfrmTransferBaseEdit() override;

    bool IsExchange() const { return m_exchange; }
    Ui::TfrmTransferBaseEdit* Controls() const { return ui.get(); }

    // The rules, each taking the new value of its field as if typed.
    void ChangeSource(std::optional<Money> value);
    void ChangeRate(std::optional<Money> value);
    void ChangeDestination(std::optional<Money> value);

    // The rate's display: "руб./USD", with "?" for a side without currency title.
    QString RateSuffix() const;

protected:
    void BeforeBufferOpen() override;
    void AfterBufferOpen() override;
    void InitNewRecord() override;
    void AfterSave() override;
    void showEvent(QShowEvent* event) override;

private:
    // Runs a rule of the exchange on the typed value of one field; a refused value is told
    // to the user and changes nothing.
    void ChangeExchange(
        const QString& field, std::optional<Money> value,
        const std::function<TAmountRules::ExchangeResult(const TAmountRules::Exchange&)>& rule);
    void SourceChanged();
    // With both accounts chosen and no rate typed, the rate becomes the known rate of their
    // currencies (source units per one destination unit) and the destination follows.
    void ApplyKnownRate();
    double CurrencyScale(bool source) const;  // 0 when unknown
    void ShowFormats();
    qint64 SourceCurrency() const;
    QString SideTitle(bool source) const;

    bool m_exchange = false;
    std::unique_ptr<Ui::TfrmTransferBaseEdit> ui;
    bool m_listsRead = false;
    bool m_opening = false;
    bool m_rateTyped = false;  // the rate is the user's (typed, computed from a typed destination, or stored)
};
