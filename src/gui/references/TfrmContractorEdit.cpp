/*
 * Sets up the dialog for one row of CONTRACTORS. The constructor names the fields and ties each to
 * its editor, while loading and storing are left to the base class; after a store the dependent
 * lists are re-read.
 */
#include "gui/references/TfrmContractorEdit.h"

#include "core/data/TdmDataManager.h"
#include "core/references/TReferenceRules.h"
#include "core/support/THelpTopics.h"
#include "ui_TfrmContractorEdit.h"

TfrmContractorEdit::TfrmContractorEdit(const TEditDialogArgs& args)
    : TtplBasicEdit(args, QStringLiteral("CONTRACTORS")), ui(std::make_unique<Ui::TfrmContractorEdit>()) {
    ui->setupUi(ClientArea());
    setObjectName(QStringLiteral("frmContractorEdit"));
    SetHelpContext(HelpTopics::kContractors);
    setWindowTitle(QStringLiteral("Контрагент"));
    // The last argument makes this field required; the others may stay empty.
    SetField(QStringLiteral("TITLE"), QStringLiteral("Имя / название"), true);
    SetField(QStringLiteral("ADDRESS"), QStringLiteral("Адрес"));
    SetField(QStringLiteral("PHONE"), QStringLiteral("Телефон"));
    SetField(QStringLiteral("FAX"), QStringLiteral("Факс"));
    SetField(QStringLiteral("E_MAIL"), QStringLiteral("E-mail"));
    Bind(ui->editTitle, QStringLiteral("TITLE"));
    Bind(ui->editAddress, QStringLiteral("ADDRESS"));
    Bind(ui->editPhone, QStringLiteral("PHONE"));
    Bind(ui->editFax, QStringLiteral("FAX"));
    Bind(ui->editEMail, QStringLiteral("E_MAIL"));
    FixSize(QSize(440, 0));
}

// Defined here because unique_ptr needs the complete Ui class to delete it, and the header only
// declares that class.
TfrmContractorEdit::~TfrmContractorEdit() = default;

void TfrmContractorEdit::AfterSave() {
    // false leaves the accounts list out of the re-read.
    TReferenceRules::RequeryLists(*dmDataManager, false);
}
