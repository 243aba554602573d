/*
 * Edits one currency, with all four visible fields required. The MAIN flag has no editor here: a
 * new or copied row gets false, and on an open row the flag decides whether the rate can be
 * changed. After a store the lists that depend on rates are re-read.
 */
#include "gui/references/TfrmCurrencyEdit.h"

#include "core/data/TdmDataManager.h"
#include "core/references/TRatesDownloader.h"
#include "core/support/THelpTopics.h"
#include "ui_TfrmCurrencyEdit.h"

TfrmCurrencyEdit::TfrmCurrencyEdit(const TEditDialogArgs& args)
    : TtplBasicEdit(args, QStringLiteral("CURRENCIES")), ui(std::make_unique<Ui::TfrmCurrencyEdit>()) {
    ui->setupUi(ClientArea());
    setObjectName(QStringLiteral("frmCurrencyEdit"));
    SetHelpContext(HelpTopics::kCurrencies);
    setWindowTitle(QStringLiteral("Валюта"));
    // Thousands separators change only how a large rate is displayed, not the number itself.
    ui->editScale->setGroupSeparatorShown(true);
    SetField(QStringLiteral("TITLE"), QStringLiteral("Наименование"), true);
    SetField(QStringLiteral("SHORT_TITLE"), QStringLiteral("Сокращенно"), true);
    SetField(QStringLiteral("CODE"), QStringLiteral("Код валюты"), true);
    SetField(QStringLiteral("SCALE"), QStringLiteral("Курс"), true);
    Bind(ui->editTitle, QStringLiteral("TITLE"));
    Bind(ui->editShortTitle, QStringLiteral("SHORT_TITLE"));
    Bind(ui->editCode, QStringLiteral("CODE"));
    Bind(ui->editScale, QStringLiteral("SCALE"));
    FixSize(QSize(380, 0));
}

TfrmCurrencyEdit::~TfrmCurrencyEdit() = default;

void TfrmCurrencyEdit::InitNewRecord() {
    // The base class goes first, so that its own starting values cannot overwrite the flag set
    // next.
    TtplBasicEdit::InitNewRecord();
    // A copy of the main currency is another currency: there is only one main one.
    qDocEdit().setValue(QStringLiteral("MAIN"), false);
}

void TfrmCurrencyEdit::AfterBufferOpen() {
    TtplBasicEdit::AfterBufferOpen();
    // The flag can be read only once the buffer is open, so this cannot be settled in the
    // constructor. The main currency keeps its rate locked, and a NULL flag counts as false.
    ui->editScale->setEnabled(!qDocEdit().value(QStringLiteral("MAIN")).toBool());
}

void TfrmCurrencyEdit::AfterSave() {
    // Amounts in the main currency follow the new rate at once.
    RequeryRateLists(*dmDataManager);
}
