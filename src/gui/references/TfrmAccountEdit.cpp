/*
 * Edits one account in the paged dialog, binding the fields of the data page and adding a sharing
 * box to the rights page. The box has no meaning of its own: it mirrors whether USER_ID is null in
 * the row buffer. A click writes USER_ID through SetShared, and the buffer's change signals bring
 * the box back in line through ShowShared. A new row gets its starting balance, currency and
 * totals before the user sees it, and a store is followed by a re-read of the dependent lists.
 */
#include "gui/references/TfrmAccountEdit.h"

#include "core/app/TVariables.h"
#include "core/data/TRunningTotals.h"
#include "core/data/TdmDataManager.h"
#include "core/references/TReferenceRules.h"
#include "core/support/Money.h"
#include "core/support/THelpTopics.h"
#include "gui/widgets/TLookupCombo.h"
#include "ui_TfrmAccountEdit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QSpacerItem>

namespace {
const QString kUserId = QStringLiteral("USER_ID");
}

TfrmAccountEdit::TfrmAccountEdit(const TEditDialogArgs& args)
    : TtplBasicEditPagedWRights(args, QStringLiteral("ACCOUNTS")),
      ui(std::make_unique<Ui::TfrmAccountEdit>()) {
    ui->setupUi(DataPage());
    setObjectName(QStringLiteral("frmAccountEdit"));
    SetHelpContext(HelpTopics::kAccounts);
    setWindowTitle(QStringLiteral("Счет"));

    // "Доступен для всех" goes under the owner box.
    m_shared = new QCheckBox(QStringLiteral("Доступен для всех"), RightsPage());
    m_shared->setObjectName(QStringLiteral("cbShared"));
    if (auto* grid = RightsPage()->findChild<QGridLayout*>(QStringLiteral("layRights"))) {
        // The page's closing spacer moves one row down.
        for (int i = grid->count() - 1; i >= 0; --i)
            if (grid->itemAt(i)->spacerItem())
                delete grid->takeAt(i);
        // The box takes row 1, column 1, and the new spacer fills row 2 across both columns, so
        // the spare height stays at the bottom.
        grid->addWidget(m_shared, 1, 1);
        grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 0, 1, 2);
    }
    // clicked fires for the user's clicks but not for setChecked, so ShowShared can set the box
    // without writing USER_ID again.
    connect(m_shared, &QCheckBox::clicked, this, &TfrmAccountEdit::SetShared);
    // Covers changes of USER_ID that do not come from the box; the field name is compared without
    // regard to case.
    connect(&qDocEdit(), &TRowBuffer::valueChanged, this, [this](const QString& field) {
        if (field.compare(kUserId, Qt::CaseInsensitive) == 0)
            ShowShared();
    });
    connect(&qDocEdit(), &TRowBuffer::stateChanged, this, &TfrmAccountEdit::ShowShared);

    SetField(QStringLiteral("TITLE"), QStringLiteral("Наименование"), true);
    SetField(QStringLiteral("CURRENCY_ID"), QStringLiteral("Валюта"), true);
    SetField(QStringLiteral("START_BALANCE"), QStringLiteral("Начальный баланс"));
    SetField(QStringLiteral("COMMENTS"), QStringLiteral("Примечание"));
    Bind(ui->editTitle, QStringLiteral("TITLE"));
    Bind(ui->editCurrency, QStringLiteral("CURRENCY_ID"));
    Bind(ui->editStartBalance, QStringLiteral("START_BALANCE"));
    Bind(ui->editComments, QStringLiteral("COMMENTS"));
    resize(460, 330);
}

TfrmAccountEdit::~TfrmAccountEdit() = default;

void TfrmAccountEdit::BeforeBufferOpen() {
    TtplBasicEditPagedWRights::BeforeBufferOpen();
    // The flag limits the read to the first opening of the buffer; later openings reuse the list.
    if (m_currenciesRead)
        return;
    m_currenciesRead = true;
    ui->editCurrency->setQuery(&Connection(),
                               QStringLiteral("SELECT ID, TITLE FROM CURRENCIES ORDER BY TITLE"));
    ui->editCurrency->reload();
}

void TfrmAccountEdit::InitNewRecord() {
    TtplBasicEditPagedWRights::InitNewRecord();  // the owner: the logged-in user
    TRowBuffer& row = qDocEdit();
    row.setValue(QStringLiteral("START_BALANCE"), QVariant::fromValue(Money()));
    const qint64 mainCurrency = dmDataManager->GetMainCurrency().Id;
    // -1 stands for no main currency, and CURRENCY_ID then gets no default here.
    if (mainCurrency != -1)
        row.setValue(QStringLiteral("CURRENCY_ID"), mainCurrency);
    // A new account has no operations yet: both running totals are 0.
    for (TOperationKind kind : {TOperationKind::Incoming, TOperationKind::Outcoming})
        row.setValue(TRunningTotals::TotalColumn(kind), QVariant::fromValue(Money()));
}

void TfrmAccountEdit::showEvent(QShowEvent* event) {
    TtplBasicEditPagedWRights::showEvent(event);
    m_shared->setEnabled(!ReadOnlyMode());
    // setChecked works on a disabled box too, so the sharing state is also shown in read-only
    // mode.
    ShowShared();
    pcPages()->setCurrentWidget(DataPage());
    ui->editTitle->setFocus();
}

void TfrmAccountEdit::ShowShared() {
    // An inactive buffer holds no row, so it must not be taken for an account without an owner.
    const bool shared = qDocEdit().state() != TRowBuffer::State::Inactive && qDocEdit().isNull(kUserId);
    if (m_shared->isChecked() != shared)
        m_shared->setChecked(shared);
}

void TfrmAccountEdit::SetShared(bool shared) {
    if (ReadOnlyMode())
        return;
    const int userId = Variables ? Variables->Session().UserId() : -1;
    // Null means shared. Ticking stores null; unticking as user 7 stores 7. Without Variables the
    // id is -1, and for that or 0 null is stored even when the box was unticked.
    qDocEdit().setValue(kUserId, shared || userId <= 0 ? QVariant() : QVariant(qint64(userId)));
    // Unticking without a logged-in user leaves USER_ID null, so no change may be signalled; the
    // box, already flipped by the click, is put back here.
    ShowShared();
}

void TfrmAccountEdit::AfterSave() {
    // true includes the accounts list, which shows this row, besides the incomes and expenses.
    TReferenceRules::RequeryLists(*dmDataManager, true);
}
