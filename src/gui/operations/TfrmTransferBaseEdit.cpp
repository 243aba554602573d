/*
 * Edits one transfer or currency exchange and keeps its two amounts and the rate consistent while
 * the user types. Money editors and calculators call the Change methods, which write the row
 * buffer; a chosen account reaches the buffer first, and the buffer's signal then refreshes the
 * destination list, the suffixes and the suggested rate. Two flags steer this: m_opening mutes the
 * signal handler while a row is being opened, and m_rateTyped keeps a suggestion from replacing
 * the user's rate. On saving, the buffer is copied into a TTransfer for the posting service.
 */
#include "gui/operations/TfrmTransferBaseEdit.h"

#include "core/app/TVariables.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"
#include "core/operations/TAmountRules.h"
#include "core/operations/TPostingService.h"
#include "core/support/THelpTopics.h"
#include "gui/widgets/TDateEdit.h"
#include "gui/widgets/TFieldBinder.h"
#include "gui/widgets/TLookupCombo.h"
#include "gui/widgets/TMoneyEdit.h"
#include "ui_TfrmTransferBaseEdit.h"

#include <cmath>

namespace {
// ChangeExchange recognises the typed field by comparing it with these constants, so callers have
// to pass the constants themselves.
const QString kSrcAccount = QStringLiteral("SRC_ACCNT_ID");
const QString kDstAccount = QStringLiteral("DST_ACCNT_ID");
const QString kSrcValue = QStringLiteral("SRC_VALUE");
const QString kDstValue = QStringLiteral("DST_VALUE");
const QString kRate = QStringLiteral("SRC_DST_RATIO");
}  // namespace

TfrmTransferBaseEdit::TfrmTransferBaseEdit(const TEditDialogArgs& args, bool exchange)
    : TtplOperationEdit(args, QStringLiteral("TRANSFERS")),
      m_exchange(exchange),
      ui(std::make_unique<Ui::TfrmTransferBaseEdit>()) {
    setObjectName(exchange ? QStringLiteral("frmCurrencyExchangeEdit") : QStringLiteral("frmTransferEdit"));
    setWindowTitle(exchange ? QStringLiteral("Обмен валюты") : QStringLiteral("Перенос средств"));
    SetHelpContext(exchange ? HelpTopics::kExchange : HelpTopics::kTransfers);
    // Creates the editors that the bindings below point to, so it has to come before them.
    ui->setupUi(DataWidget());

    SetField(QStringLiteral("TR_DATETIME"), QStringLiteral("Дата"), true);
    SetField(kSrcAccount, QStringLiteral("Со счета"), true);
    SetField(kDstAccount, QStringLiteral("На счет"), true);
    // An emptied amount is refused rather than stored as nothing.
    SetField(kSrcValue, QStringLiteral("Сумма"), true);
    SetField(kDstValue, QStringLiteral("Сумма"), true);
    // Only an exchange demands a rate; a transfer hides the editor and stores 1.
    SetField(kRate, QStringLiteral("По курсу"), exchange);

    Bind(ui->editDate, QStringLiteral("TR_DATETIME"));
    Bind(ui->editSrcAccount, kSrcAccount);
    SetAccountEditor(ui->editSrcAccount);
    Bind(ui->editDstAccount, kDstAccount);
    Bind(ui->editComment, QStringLiteral("COMMENTS"));
    dsDocEdit().bindMoney(ui->editSrcValue, kSrcValue, [this](std::optional<Money> v) { ChangeSource(v); });
    dsDocEdit().bindMoney(ui->editRate, kRate, [this](std::optional<Money> v) { ChangeRate(v); });
    dsDocEdit().bindMoney(ui->editDstValue, kDstValue,
                          [this](std::optional<Money> v) { ChangeDestination(v); });

    connect(&qDocEdit(), &TRowBuffer::valueChanged, this, [this](const QString& field) {
        // Account values that arrive while a row is opening are not the user's choice; handling
        // them could clear the destination or replace the rate.
        if (m_opening)
            return;
        if (field.compare(kSrcAccount, Qt::CaseInsensitive) == 0)
            SourceChanged();
        else if (field.compare(kDstAccount, Qt::CaseInsensitive) == 0) {
            ShowFormats();
            ApplyKnownRate();
        }
    });
    ui->editRate->setDisplayDecimals(4);
    SetupWorkDateButton(ui->btnWorkDate, ui->editDate);
    SetupCalculator(ui->btnSrcValueCalc, ui->editSrcValue, [this](Money v) { ChangeSource(v); });
    SetupCalculator(ui->btnRateCalc, ui->editRate, [this](Money v) { ChangeRate(v); });
    SetupCalculator(ui->btnDstValueCalc, ui->editDstValue, [this](Money v) { ChangeDestination(v); });

    // A transfer needs none of these: ChangeSource copies the amount to the destination, and the
    // rate stays 1.
    if (!exchange) {
        for (QWidget* w :
             std::initializer_list<QWidget*>{ui->lbRate, ui->editRate, ui->btnRateCalc, ui->lbDstValue,
                                             ui->editDstValue, ui->btnDstValueCalc})
            w->hide();
    }
    // The order follows the money from source to destination. The editors hidden for a transfer
    // can stay in the chain, since Qt passes over hidden widgets.
    const QList<QWidget*> order{ui->editDate,       ui->editSrcAccount, ui->editSrcValue, ui->editRate,
                                ui->editDstAccount, ui->editDstValue,   ui->editComment};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    LockWhenReadOnly({ui->btnSrcValueCalc, ui->btnRateCalc, ui->btnDstValueCalc});
    resize(exchange ? QSize(440, 360) : QSize(440, 300));
}

TfrmTransferBaseEdit::~TfrmTransferBaseEdit() = default;

// ---------------------------------------------------------------------------------------
// Lists and formats

void TfrmTransferBaseEdit::BeforeBufferOpen() {
    TtplOperationEdit::BeforeBufferOpen();
    // Set ahead of the early return below, so that every opening is muted, also when the lists
    // have been read before.
    m_opening = true;
    if (m_listsRead)
        return;
    m_listsRead = true;
    SetAccountsQuery(ui->editSrcAccount);
    ui->editSrcAccount->reload();
    // An exchange may go to any account. A transfer hands over SourceCurrency as a callback
    // instead of a fixed value, because the source account can change after the query is set.
    if (m_exchange)
        SetAccountsQuery(ui->editDstAccount);
    else
        SetAccountsQuery(ui->editDstAccount, [this] { return SourceCurrency(); });
    ui->editDstAccount->reload();
}

void TfrmTransferBaseEdit::AfterBufferOpen() {
    m_opening = false;
    // A row opened in Browse state keeps its stored rate as if the user had typed it. In any other
    // state the flag is cleared, so choosing accounts may suggest a rate.
    m_rateTyped = qDocEdit().state() == TRowBuffer::State::Browse;
    TtplOperationEdit::AfterBufferOpen();
    // The destination list depends on the source account, which is known only now that the row is
    // in the buffer. After the reload the row's destination is selected again.
    if (!m_exchange) {
        ui->editDstAccount->reload();
        ui->editDstAccount->setCurrentKey(qDocEdit().value(kDstAccount));
    }
    ShowFormats();
}

qint64 TfrmTransferBaseEdit::SourceCurrency() const {
    // The row may name an account that the list does not hold, so the combo's index is checked as
    // well as the id. An account without a currency also gives -1.
    if (IdOf(kSrcAccount) < 0 || ui->editSrcAccount->currentIndex() < 0)
        return -1;
    const QVariant currency = ui->editSrcAccount->rowValue(QStringLiteral("CURRENCY_ID"));
    return currency.isValid() && !currency.isNull() ? currency.toLongLong() : -1;
}

void TfrmTransferBaseEdit::SourceChanged() {
    if (!m_exchange) {
        // Only accounts of the source's currency may receive; a destination of another
        // currency is let go.
        ui->editDstAccount->reload();
        // The search runs on the list just reloaded, so the reload has to come first. If
        // destination 7 is held in another currency, findData gives -1 and the field is emptied.
        const qint64 destination = IdOf(kDstAccount);
        if (destination >= 0 && ui->editDstAccount->findData(destination) < 0)
            qDocEdit().setValue(kDstAccount, QVariant());
        else
            ui->editDstAccount->setCurrentKey(qDocEdit().value(kDstAccount));
    }
    // Both calls read the current rows of the combos, so they wait until the destination list is
    // settled.
    ShowFormats();
    ApplyKnownRate();
}

double TfrmTransferBaseEdit::CurrencyScale(bool source) const {
    TLookupCombo* combo = source ? ui->editSrcAccount : ui->editDstAccount;
    if (IdOf(source ? kSrcAccount : kDstAccount) < 0 || combo->currentIndex() < 0)
        return 0.0;
    const QVariant scale = combo->rowValue(QStringLiteral("CURR_SCALE"));
    const double value = scale.isValid() && !scale.isNull() ? scale.toDouble() : 0.0;
    // A null, negative, zero, infinite or NaN scale comes out as 0, so the caller needs only one
    // test before it divides.
    return std::isfinite(value) && value > 0.0 ? value : 0.0;
}

void TfrmTransferBaseEdit::ApplyKnownRate() {
    // A transfer, a rate that is already the user's, and a row that is read-only or not being
    // edited are all left alone.
    if (!m_exchange || m_rateTyped || ReadOnlyMode() || !qDocEdit().isEditing())
        return;
    const double sourceScale = CurrencyScale(true);
    const double destinationScale = CurrencyScale(false);
    if (sourceScale <= 0.0 || destinationScale <= 0.0)
        return;
    // With a source scale of 1 and a destination scale of 90 the rate is 90, so 900 leaving the
    // source arrives as 10.
    const double rate = destinationScale / sourceScale;
    const TAmountRules::Exchange before{MoneyOf(kSrcValue), qDocEdit().value(kRate).toDouble(),
                                        MoneyOf(kDstValue)};
    const TAmountRules::ExchangeResult result = TAmountRules::SetRate(before, rate);
    if (result.refused)
        return;  // the rate stays for the user to type
    // Written directly and not through ChangeRate, so m_rateTyped stays false and another choice
    // of account can bring a new suggestion.
    qDocEdit().setValue(kRate, result.fields.rate);
    // A null destination is filled even when the computed amount equals the old one; otherwise the
    // required field would stay empty.
    if (result.fields.destination != before.destination || qDocEdit().isNull(kDstValue))
        qDocEdit().setValue(kDstValue, QVariant::fromValue(result.fields.destination));
}

QString TfrmTransferBaseEdit::SideTitle(bool source) const {
    TLookupCombo* combo = source ? ui->editSrcAccount : ui->editDstAccount;
    if (IdOf(source ? kSrcAccount : kDstAccount) < 0 || combo->currentIndex() < 0)
        return QString();
    return CurrencySuffix(combo->rowValue(QStringLiteral("CURR_TITLE")));
}

QString TfrmTransferBaseEdit::RateSuffix() const {
    // With only the source title known, "руб./USD" becomes "руб./?".
    const QString source = SideTitle(true);
    const QString destination = SideTitle(false);
    return (source.isEmpty() ? QStringLiteral("?") : source) + QLatin1Char('/') +
           (destination.isEmpty() ? QStringLiteral("?") : destination);
}

void TfrmTransferBaseEdit::ShowFormats() {
    ui->editSrcValue->setSuffix(SideTitle(true));
    ui->editDstValue->setSuffix(SideTitle(false));
    ui->editRate->setSuffix(RateSuffix());
}

// ---------------------------------------------------------------------------------------
// Rules

void TfrmTransferBaseEdit::ChangeSource(std::optional<Money> value) {
    if (!m_exchange) {
        // A transfer arrives as it leaves.
        EnterEditing();
        // Emptying the amount empties both fields, so the required check applies instead of an old
        // destination amount staying behind.
        const QVariant v = value ? QVariant::fromValue(*value) : QVariant();
        qDocEdit().setValue(kSrcValue, v);
        qDocEdit().setValue(kDstValue, v);
        return;
    }
    // The rule dereferences value without a test of its own; it relies on ChangeExchange returning
    // before the rule is called when the value is empty. The same holds for the two methods below.
    ChangeExchange(kSrcValue, value,
                   [&](const TAmountRules::Exchange& e) { return TAmountRules::SetSource(e, *value); });
}

void TfrmTransferBaseEdit::ChangeRate(std::optional<Money> value) {
    // Set before the rule runs, so an emptied or refused rate also ends the suggestions until a
    // row is opened again.
    m_rateTyped = true;
    ChangeExchange(kRate, value, [&](const TAmountRules::Exchange& e) {
        return TAmountRules::SetRate(e, value->toDouble());
    });
}

void TfrmTransferBaseEdit::ChangeDestination(std::optional<Money> value) {
    // No rate can follow from an empty or zero destination, so these leave the suggestions on.
    if (value && !value->isZero())
        m_rateTyped = true;  // the rate now follows from what the user typed
    ChangeExchange(kDstValue, value,
                   [&](const TAmountRules::Exchange& e) { return TAmountRules::SetDestination(e, *value); });
}

void TfrmTransferBaseEdit::ChangeExchange(
    const QString& field, std::optional<Money> value,
    const std::function<TAmountRules::ExchangeResult(const TAmountRules::Exchange&)>& rule) {
    EnterEditing();
    // Emptying one field leaves the other two as they are; nothing is computed from a missing
    // value.
    if (!value) {
        qDocEdit().setValue(field, QVariant());
        return;
    }
    // The rule gets all three values as they were before the typing, and nothing is written until
    // it has accepted the new one.
    const TAmountRules::Exchange before{MoneyOf(kSrcValue), qDocEdit().value(kRate).toDouble(),
                                        MoneyOf(kDstValue)};
    const TAmountRules::ExchangeResult result = rule(before);
    if (result.refused) {
        ShowWarning(result.message);  // the fields stay as they were
        return;
    }
    // The typed field, then whatever the rule computed from it.
    qDocEdit().setValue(field, field == kRate ? QVariant(value->toDouble()) : QVariant::fromValue(*value));
    // Computed values are written only where they differ, and never over the typed field. With 900
    // at rate 90 and 10 arriving, typing 12 as the destination changes the rate to 75 and leaves
    // the source alone.
    if (field != kRate && result.fields.rate != before.rate)
        qDocEdit().setValue(kRate, result.fields.rate);
    if (field != kDstValue &&
        (result.fields.destination != before.destination || qDocEdit().isNull(kDstValue)))
        qDocEdit().setValue(kDstValue, QVariant::fromValue(result.fields.destination));
}

// ---------------------------------------------------------------------------------------
// New row, posting

void TfrmTransferBaseEdit::InitNewRecord() {
    // The order decides which value wins: defaults first, then whatever the base class copies,
    // then the work date over a copied date, and the preset last over everything.
    TRowBuffer& row = qDocEdit();
    row.setValue(kSrcValue, QVariant::fromValue(Money()));
    row.setValue(kDstValue, QVariant::fromValue(Money()));
    row.setValue(kRate, 1.0);
    TtplOperationEdit::InitNewRecord();  // the copy-source transfer, the owner
    // The base class may have copied another rate from the source row, so a transfer gets its 1
    // back.
    if (!m_exchange)
        row.setValue(kRate, 1.0);
    row.setValue(QStringLiteral("TR_DATETIME"), WorkDate());
    ApplyPreset();
}

void TfrmTransferBaseEdit::AfterSave() {
    TRowBuffer& row = qDocEdit();
    TTransfer t;
    // A row without a key yet is passed on with the id -1.
    t.Id = row.key().isValid() && !row.key().isNull() ? row.key().toLongLong() : -1;
    t.UserId = IdOf(QStringLiteral("USER_ID"));
    t.Date = row.value(QStringLiteral("TR_DATETIME")).toDateTime();
    t.SrcAccountId = IdOf(kSrcAccount);
    t.DstAccountId = IdOf(kDstAccount);
    t.SrcValue = MoneyOf(kSrcValue);
    // A transfer takes its destination amount from the source and its ratio as 1, whatever the
    // buffer holds in those fields, so both legs are equal.
    t.DstValue = m_exchange ? MoneyOf(kDstValue) : t.SrcValue;
    t.Ratio = m_exchange ? row.value(kRate).toDouble() : 1.0;
    t.Comments = row.value(QStringLiteral("COMMENTS")).toString();
    TPostingService service(*dmDataManager);
    // The lambda captures the local service and transfer by reference, so Post has to run it
    // before this method returns.
    Post([&] { return m_exchange ? service.StoreExchange(t) : service.StoreTransfer(t); });
}

void TfrmTransferBaseEdit::showEvent(QShowEvent* event) {
    TtplOperationEdit::showEvent(event);
}
