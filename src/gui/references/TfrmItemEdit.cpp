/*
 * Edits one row of ITEMS through widgets bound to the fields of the row buffer, so typed values
 * reach the row without copying code here. The two choice lists are filled before the buffer
 * opens; for a new row the defaults are then laid over whatever the base class put there. The
 * calculator writes to the buffer, not to the price box, and after a store the dependent lists are
 * requeried.
 */
#include "gui/references/TfrmItemEdit.h"

#include "core/data/TdmDataManager.h"
#include "core/references/TReferenceRules.h"
#include "core/support/Money.h"
#include "core/support/THelpTopics.h"
#include "gui/widgets/TfrmCalculator.h"
#include "ui_TfrmItemEdit.h"

TfrmItemEdit::TfrmItemEdit(const TEditDialogArgs& args)
    : TtplBasicEdit(args, QStringLiteral("ITEMS")), ui(std::make_unique<Ui::TfrmItemEdit>()) {
    ui->setupUi(ClientArea());
    setObjectName(QStringLiteral("frmItemEdit"));
    SetHelpContext(HelpTopics::kItems);
    setWindowTitle(QStringLiteral("Товар / вид работ"));
    SetField(QStringLiteral("TITLE"), QStringLiteral("Название"), true);
    SetField(QStringLiteral("PRICE"), QStringLiteral("Цена"), true);
    SetField(QStringLiteral("CURRENCY_ID"), QStringLiteral("Валюта"), true);
    SetField(QStringLiteral("MEASURE_ID"), QStringLiteral("Ед. измер."), true);
    SetField(QStringLiteral("COMMENTS"), QStringLiteral("Примечание"));
    Bind(ui->editTitle, QStringLiteral("TITLE"));
    Bind(ui->editPrice, QStringLiteral("PRICE"));
    Bind(ui->editCurrency, QStringLiteral("CURRENCY_ID"));
    Bind(ui->editMeasure, QStringLiteral("MEASURE_ID"));
    Bind(ui->editComments, QStringLiteral("COMMENTS"));
    TfrmCalculator::SetUpButton(ui->btnCalculator);
    connect(ui->btnCalculator, &QToolButton::clicked, this, &TfrmItemEdit::CalculatePrice);
    resize(460, 300);
}

TfrmItemEdit::~TfrmItemEdit() = default;

// The lists are read on the first open only; m_listsRead skips the queries if the buffer is opened
// again, so the dialog keeps the currencies and units it first read.
void TfrmItemEdit::BeforeBufferOpen() {
    TtplBasicEdit::BeforeBufferOpen();
    if (m_listsRead)
        return;
    m_listsRead = true;
    ui->editCurrency->setQuery(&Connection(),
                               QStringLiteral("SELECT ID, SHORT_TITLE FROM CURRENCIES ORDER BY SHORT_TITLE"));
    ui->editCurrency->reload();
    ui->editMeasure->setQuery(&Connection(),
                              QStringLiteral("SELECT ID, SHORT_TITLE FROM MEASURES ORDER BY SHORT_TITLE"));
    ui->editMeasure->reload();
}

void TfrmItemEdit::InitNewRecord() {
    TtplBasicEdit::InitNewRecord();  // the copied row, if any
    TRowBuffer& row = qDocEdit();
    // These values are set after the base call so that they win over a copied row: of a copy the
    // title, unit and comments stay, while price, group and currency are replaced.
    row.setValue(QStringLiteral("PRICE"), QVariant::fromValue(Money()));
    const QVariant parent = OpenParam();
    row.setValue(QStringLiteral("PARENT_ID"), parent.isValid() && !parent.isNull() ? parent : QVariant());
    row.setValue(QStringLiteral("IS_GROUP"), false);
    row.setValue(QStringLiteral("CURRENCY_ID"), dmDataManager->GetMainCurrency().Id);
}

// The button is bound to no field, so it has to follow the read-only mode here.
void TfrmItemEdit::showEvent(QShowEvent* event) {
    TtplBasicEdit::showEvent(event);
    ui->btnCalculator->setEnabled(!ReadOnlyMode());
}

void TfrmItemEdit::CalculatePrice() {
    if (ReadOnlyMode())
        return;
    // An unset price starts the calculator at 0. PRICE changes only when both the calculator and
    // the conversion to Money give a value; otherwise the old price stays.
    const QVariant price = qDocEdit().value(QStringLiteral("PRICE"));
    const double initial = price.isValid() ? price.value<Money>().toDouble() : 0.0;
    if (const std::optional<double> result = TfrmCalculator::Calculate(this, initial))
        if (const std::optional<Money> calculated = Money::tryFromDouble(*result))
            qDocEdit().setValue(QStringLiteral("PRICE"), QVariant::fromValue(*calculated));
}

void TfrmItemEdit::AfterSave() {
    TReferenceRules::RequeryLists(*dmDataManager, false);
}
