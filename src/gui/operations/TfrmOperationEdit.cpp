/*
 * Edits one income, expense or debt row, with the differences between the six dialogs held in
 * TOperationEditKind constants. The row buffer is the single source of truth: editors and pickers
 * write into it, and its signals refresh the category and the currency suffixes. Quantity, price
 * and amount go through ChangeAmount, which lets TAmountRules recompute the dependent fields.
 * Lists are read before the buffer opens, a new row gets its defaults in InitNewRecord, and
 * AfterSave passes the finished row to the posting service.
 */
#include "gui/operations/TfrmOperationEdit.h"

#include "core/app/TVariables.h"
#include "core/data/BuiltinArticles.h"
#include "core/data/TAmountLimits.h"
#include "core/data/TRunningTotals.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"
#include "core/operations/TAmountRules.h"
#include "core/support/THelpTopics.h"
#include "gui/references/ReferenceBooks.h"
#include "gui/references/TfrmArticlesRef.h"
#include "gui/templates/ShowReference.h"
#include "gui/widgets/TDateEdit.h"
#include "gui/widgets/TFieldBinder.h"
#include "gui/widgets/TLookupCombo.h"
#include "gui/widgets/TMoneyEdit.h"
#include "gui/widgets/TTreePopupEdit.h"
#include "ui_TfrmOperationEdit.h"

#include <QGridLayout>

// The differences between the dialogs, as data.
const TOperationEditKind TOperationEditKind::Incoming{
    "frmIncomingEdit",           QStringLiteral("Доход"),         TOperationKind::Incoming,
    BuiltinArticles::kIncomings, BuiltinArticles::kIncomingsRoot, std::nullopt};
const TOperationEditKind TOperationEditKind::Outcoming{
    "frmOutcomingEdit",           QStringLiteral("Расход"),         TOperationKind::Outcoming,
    BuiltinArticles::kOutcomings, BuiltinArticles::kOutcomingsRoot, std::nullopt};
// Debt kinds leave the default category UID empty, because DefaultArticle takes their category
// from the data manager by debt kind and never reaches the UID lookup.
const TOperationEditKind TOperationEditKind::DebtIncoming{"frmDebtIncomingEdit",
                                                          QStringLiteral("Полученный займ"),
                                                          TOperationKind::Incoming,
                                                          BuiltinArticles::kSpecialOperations,
                                                          QString(),
                                                          TDebtKind::Received};
// Repaying borrowed money takes money out of the account, so this debt row is an expense although
// the loan itself was an income.
const TOperationEditKind TOperationEditKind::RetDebtIncoming{"frmRetDebtIncomingEdit",
                                                             QStringLiteral("Возврат полученного займа"),
                                                             TOperationKind::Outcoming,
                                                             BuiltinArticles::kSpecialOperations,
                                                             QString(),
                                                             TDebtKind::Repaid};
const TOperationEditKind TOperationEditKind::DebtOutcoming{"frmDebtOutcomingEdit",
                                                           QStringLiteral("Выданный займ"),
                                                           TOperationKind::Outcoming,
                                                           BuiltinArticles::kSpecialOperations,
                                                           QString(),
                                                           TDebtKind::Given};
// The mirror case: lent money coming back is posted as an income.
const TOperationEditKind TOperationEditKind::RetDebtOutcoming{"frmRetDebtOutcomingEdit",
                                                              QStringLiteral("Возврат выданного займа"),
                                                              TOperationKind::Incoming,
                                                              BuiltinArticles::kSpecialOperations,
                                                              QString(),
                                                              TDebtKind::Returned};

namespace {

const QString kQuantity = QStringLiteral("QUANTITY");
const QString kPrice = QStringLiteral("PRICE");
const QString kValue = QStringLiteral("CVALUE");

// Moves the contents of two rows of a grid into each other's place.
void SwapGridRows(QGridLayout* grid, int a, int b) {
    struct Moved {
        QLayoutItem* item;
        int row, column, rowSpan, columnSpan;
    };
    std::vector<Moved> moved;
    // Walks from the end because takeAt shifts the indexes of the items after the one removed.
    // Both rows are emptied before anything is put back, so items of the two rows never share a
    // cell. The layout gives up ownership in takeAt and gets it back in addItem.
    for (int i = grid->count() - 1; i >= 0; --i) {
        int row, column, rowSpan, columnSpan;
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        if (row == a || row == b)
            moved.push_back({grid->takeAt(i), row == a ? b : a, column, rowSpan, columnSpan});
    }
    for (const Moved& m : moved)
        grid->addItem(m.item, m.row, m.column, m.rowSpan, m.columnSpan);
}

QVariant MoneyVariant(Money value) {
    return QVariant::fromValue(value);
}

}  // namespace

// The table for the base class is chosen from the kind parameter, not from m_kind, since the base
// is constructed before the members.
TfrmOperationEdit::TfrmOperationEdit(const TEditDialogArgs& args, const TOperationEditKind& kind)
    : TtplOperationEdit(args, TRunningTotals::Table(kind.kind)),
      m_kind(kind),
      ui(std::make_unique<Ui::TfrmOperationEdit>()) {
    setObjectName(QString::fromLatin1(kind.objectName));
    setWindowTitle(kind.caption);
    // F1: the topic of the kind of operation.
    SetHelpContext(kind.debt                               ? HelpTopics::kDebts
                   : kind.kind == TOperationKind::Incoming ? HelpTopics::kIncomings
                                                           : HelpTopics::kOutcomings);
    ui->setupUi(DataWidget());

    SetField(QStringLiteral("USER_ID"), QStringLiteral("Пользователь"));
    SetField(QStringLiteral("ACCOUNT_ID"), QStringLiteral("Счет"), true);
    SetField(QStringLiteral("ARTICLE_ID"), QStringLiteral("Статья"), true);
    SetField(QStringLiteral("ITEM_ID"), QStringLiteral("Товар/вид работ"));
    SetField(QStringLiteral("CONTRACTOR_ID"), QStringLiteral("Контрагент"), IsDebt());
    SetField(kQuantity, QStringLiteral("Количество"));
    SetField(QStringLiteral("MEASURE_ID"), QStringLiteral("Ед. измер."));
    SetField(kPrice, QStringLiteral("Цена"));
    SetField(QStringLiteral("CDATE"), QStringLiteral("Дата"), true);
    SetField(QStringLiteral("COMMENTS"), QStringLiteral("Примечание"));
    SetField(kValue, QStringLiteral("Сумма"), true);

    ui->editContractor->setAllowEmpty(true);
    ui->editItem->setAllowEmpty(true);
    ui->editMeasure->setAllowEmpty(true);
    Bind(ui->editDate, QStringLiteral("CDATE"));
    Bind(ui->editAccount, QStringLiteral("ACCOUNT_ID"));
    SetAccountEditor(ui->editAccount);
    Bind(ui->editContractor, QStringLiteral("CONTRACTOR_ID"));
    Bind(ui->editItem, QStringLiteral("ITEM_ID"));
    Bind(ui->editMeasure, QStringLiteral("MEASURE_ID"));
    Bind(ui->editComment, QStringLiteral("COMMENTS"));
    // The three money editors report to the Change methods instead of only storing their own
    // field, because a change of one amount can alter the others. A cleared editor arrives as an
    // empty optional.
    dsDocEdit().bindMoney(ui->editValue, kValue, [this](std::optional<Money> v) { ChangeValue(v); });
    dsDocEdit().bindMoney(ui->editPrice, kPrice, [this](std::optional<Money> v) { ChangePrice(v); });
    dsDocEdit().bindMoney(ui->editQuantity, kQuantity, [this](std::optional<Money> v) { ChangeQuantity(v); });

    // The binder shows a field before these run: the lists stand on the row's values.
    connect(&qDocEdit(), &TRowBuffer::valueChanged, this, [this](const QString& field) {
        if (field.compare(QStringLiteral("ACCOUNT_ID"), Qt::CaseInsensitive) == 0)
            ShowFormats();
        else if (field.compare(QStringLiteral("ARTICLE_ID"), Qt::CaseInsensitive) == 0)
            ShowArticle();
    });
    // A change of the buffer's state can put other values into the row without a signal for each
    // field, so both dependent displays are refreshed together.
    connect(&qDocEdit(), &TRowBuffer::stateChanged, this, [this] {
        ShowArticle();
        ShowFormats();
    });
    // ApplyItemRule reads the item from the row and from the list's current entry, not from the
    // signal's argument. This covers a choice in the list; PickItem calls the rule itself.
    connect(ui->editItem, &TLookupCombo::keyEdited, this, [this] { ApplyItemRule(); });
    connect(ui->editArticle, &TTreePopupEdit::nodeChosen, this, &TfrmOperationEdit::SetArticle);
    connect(ui->btnArticle, &QAbstractButton::clicked, this, &TfrmOperationEdit::PickArticle);
    connect(ui->btnContractor, &QAbstractButton::clicked, this, &TfrmOperationEdit::PickContractor);
    connect(ui->btnItem, &QAbstractButton::clicked, this, &TfrmOperationEdit::PickItem);
    connect(ui->btnContractorClear, &QAbstractButton::clicked, this,
            [this] { Clear(QStringLiteral("CONTRACTOR_ID")); });
    connect(ui->btnItemClear, &QAbstractButton::clicked, this, [this] { Clear(QStringLiteral("ITEM_ID")); });
    SetupWorkDateButton(ui->btnWorkDate, ui->editDate);
    // Calculator results take the same path as typed amounts, so price, quantity and amount stay
    // consistent however a number is entered.
    SetupCalculator(ui->btnValueCalc, ui->editValue, [this](Money v) { ChangeValue(v); });
    SetupCalculator(ui->btnPriceCalc, ui->editPrice, [this](Money v) { ChangePrice(v); });
    SetupCalculator(ui->btnQuantityCalc, ui->editQuantity, [this](Money v) { ChangeQuantity(v); });

    if (IsDebt()) {
        // Date, amount, account, contractor and comment; the category is the dialog's.
        for (QWidget* w : std::initializer_list<QWidget*>{
                 ui->lbArticle, ui->editArticle, ui->btnArticle, ui->lbItem, ui->editItem, ui->btnItemClear,
                 ui->btnItem, ui->lbPrice, ui->editPrice, ui->btnPriceCalc, ui->lbQuantity, ui->editQuantity,
                 ui->btnQuantityCalc, ui->lbMeasure, ui->editMeasure, ui->btnContractorClear})
            w->hide();
        // Debt dialogs go from the date to the amount and then to the account, while the others
        // visit the account before the amount. The tab order is set to match.
        SwapGridRows(ui->layData, 1, 2);
        setTabOrder(ui->editDate, ui->editValue);
        setTabOrder(ui->editValue, ui->editAccount);
        setTabOrder(ui->editAccount, ui->editContractor);
        setTabOrder(ui->editContractor, ui->editComment);
    } else {
        const QList<QWidget*> order{ui->editDate,       ui->editAccount, ui->editValue, ui->editArticle,
                                    ui->editContractor, ui->editItem,    ui->editPrice, ui->editQuantity,
                                    ui->editMeasure,    ui->editComment};
        // setTabOrder links only two widgets at a time, so the whole order is built as a chain of
        // neighbouring pairs.
        for (int i = 1; i < order.size(); ++i)
            setTabOrder(order[i - 1], order[i]);
    }
    // The category editor is not attached through Bind like the other fields, so it is locked here
    // explicitly.
    ui->editArticle->setLocked(ReadOnlyMode());
    LockWhenReadOnly({ui->btnArticle, ui->btnContractorClear, ui->btnContractor, ui->btnItemClear,
                      ui->btnItem, ui->btnValueCalc, ui->btnPriceCalc, ui->btnQuantityCalc});
    resize(IsDebt() ? QSize(440, 300) : QSize(470, 440));
}

TfrmOperationEdit::~TfrmOperationEdit() = default;

// ---------------------------------------------------------------------------------------
// Lists

void TfrmOperationEdit::BeforeBufferOpen() {
    TtplOperationEdit::BeforeBufferOpen();
    // The lists are read once per dialog; later openings of the buffer reuse them. They have to be
    // in place before the row is shown, so that the editors can find the entries for its ids.
    if (m_listsRead)
        return;
    m_listsRead = true;
    SetAccountsQuery(ui->editAccount);
    ui->editAccount->reload();
    ui->editContractor->setQuery(&Connection(),
                                 QStringLiteral("SELECT ID, TITLE FROM CONTRACTORS ORDER BY TITLE"));
    ui->editContractor->reload();
    // The item, measure and category editors are hidden in debt dialogs, so their lists are not
    // read.
    if (IsDebt())
        return;
    ui->editMeasure->setQuery(&Connection(),
                              QStringLiteral("SELECT ID, SHORT_TITLE FROM MEASURES ORDER BY SHORT_TITLE"));
    ui->editMeasure->reload();
    // Besides the title, each entry carries the price, measure and currency scale that
    // ApplyItemRule reads back by column name. The LEFT JOIN keeps items without a currency; their
    // SCALE is null, and the rule then fills in the measure but not the price.
    ui->editItem->setQuery(
        &Connection(), QStringLiteral("SELECT I.ID, I.TITLE, I.PRICE, I.MEASURE_ID, C.SCALE\n"
                                      "FROM ITEMS AS I LEFT JOIN CURRENCIES AS C ON I.CURRENCY_ID = C.ID\n"
                                      "WHERE I.IS_GROUP = 0 ORDER BY I.TITLE"));
    ui->editItem->reload();
    ReadArticles();
}

void TfrmOperationEdit::AfterBufferOpen() {
    TtplOperationEdit::AfterBufferOpen();
    ShowArticle();
    ShowFormats();
}

void TfrmOperationEdit::ReadArticles() {
    QList<TTreePopupEdit::Node> nodes;
    DbStatement q = Connection().prepare(
        QStringLiteral("SELECT ID, PARENT_ID, TITLE FROM ARTICLES WHERE OP_TYPE = :T ORDER BY TITLE, ID"));
    q.bindInt(QStringLiteral("T"), m_kind.articleType);
    // A category without a parent gets parent -1, which marks it as a root of the tree.
    while (q.next())
        nodes.append({q.int64(0), q.isNull(1) ? -1 : q.int64(1), q.text(2)});
    ui->editArticle->setNodes(nodes);
}

void TfrmOperationEdit::ShowArticle() {
    // Without an active row there is no category to show; the signals connected in the constructor
    // can arrive in that state.
    if (qDocEdit().state() == TRowBuffer::State::Inactive)
        return;
    const qint64 id = IdOf(QStringLiteral("ARTICLE_ID"));
    QString title;
    // Debt dialogs never fill the tree, so a category shown there takes its title from this query.
    if (id >= 0 && !ui->editArticle->hasNode(id)) {
        // A category of another kind (a debt row shown here): its title all the same.
        DbStatement q = Connection().prepare(QStringLiteral("SELECT TITLE FROM ARTICLES WHERE ID = :ID"));
        q.bindInt(QStringLiteral("ID"), id);
        if (q.next())
            title = q.text(0);
        q.reset();
    }
    ui->editArticle->setCurrentId(id, title);
}

void TfrmOperationEdit::ShowFormats() {
    // The suffix is read from the list's current entry, so an account id alone is not enough: if
    // the account is missing from the list, the amount is shown without a currency.
    if (IdOf(QStringLiteral("ACCOUNT_ID")) >= 0 && ui->editAccount->currentIndex() >= 0) {
        const QString suffix = CurrencySuffix(ui->editAccount->rowValue(QStringLiteral("CURR_TITLE")));
        ui->editValue->setSuffix(suffix);
        ui->editPrice->setSuffix(suffix);
    } else {
        ui->editValue->setSuffix(QString());  // the price keeps the last currency shown
    }
}

// ---------------------------------------------------------------------------------------
// Pickers

void TfrmOperationEdit::SetArticle(qint64 id) {
    // The row is put into editing before it is written. The write raises valueChanged, and that
    // makes ShowArticle update the editor, so the editor is not touched here.
    EnterEditing();
    qDocEdit().setValue(QStringLiteral("ARTICLE_ID"), id);
}

void TfrmOperationEdit::PickArticle() {
    // IdOf gives a negative number when no category is set; the book receives 0 instead. id is
    // both input and output: it carries the current category in and the chosen one out.
    qint64 id = std::max<qint64>(IdOf(QStringLiteral("ARTICLE_ID")), 0);
    if (!ShowReference<TfrmArticlesRef>(id, QStringLiteral("OP_TYPE = %1").arg(m_kind.articleType), true,
                                        true, this))
        return;
    ReadArticles();  // the book may have added categories
    SetArticle(id);
}

void TfrmOperationEdit::PickContractor() {
    qint64 id = std::max<qint64>(IdOf(QStringLiteral("CONTRACTOR_ID")), 0);
    // The leading :: is required: inside the class the plain name finds this method, which hides
    // the free function.
    if (!::PickContractor(this, id))
        return;
    // The list is reloaded before the id is stored, so a contractor just added in the book can be
    // found and shown.
    ui->editContractor->reload();
    EnterEditing();
    qDocEdit().setValue(QStringLiteral("CONTRACTOR_ID"), id);
}

void TfrmOperationEdit::PickItem() {
    qint64 id = std::max<qint64>(IdOf(QStringLiteral("ITEM_ID")), 0);
    if (!::PickItem(this, id))
        return;
    ui->editItem->reload();
    EnterEditing();
    qDocEdit().setValue(QStringLiteral("ITEM_ID"), id);
    // Writing ITEM_ID from code is not a user edit of the list, so the item's measure and price
    // are applied explicitly, after the reload has brought in the item's entry.
    ApplyItemRule();
}

void TfrmOperationEdit::Clear(const QString& field) {
    EnterEditing();
    // An invalid QVariant stores null, the same as a field never filled in.
    qDocEdit().setValue(field, QVariant());
}

// ---------------------------------------------------------------------------------------
// Rules

void TfrmOperationEdit::ApplyItemRule() {
    // A cleared item leaves the measure and the price as they are.
    if (IdOf(QStringLiteral("ITEM_ID")) < 0 || ui->editItem->currentIndex() < 0)
        return;
    // The measure is taken over before any price check, so it changes even when the price cannot
    // be converted.
    qDocEdit().setValue(QStringLiteral("MEASURE_ID"), ui->editItem->rowValue(QStringLiteral("MEASURE_ID")));
    const QVariant price = ui->editItem->rowValue(kPrice);
    const QVariant itemScale = ui->editItem->rowValue(QStringLiteral("SCALE"));
    const QVariant accountScale = ui->editAccount->rowValue(QStringLiteral("CURR_SCALE"));
    if (price.isNull() || !price.isValid() || itemScale.isNull() || !itemScale.isValid())
        return;
    // The price is converted into the account's currency; without an account, or with an
    // account's currency of rate 0, there is nothing to convert into and it stays.
    if (IdOf(QStringLiteral("ACCOUNT_ID")) < 0 || accountScale.isNull() || accountScale.toDouble() == 0.0)
        return;
    // The price can arrive as Money or as a plain number, depending on how the list read the
    // column; both are brought to Money before the conversion.
    const Money itemPrice = price.metaType() == QMetaType::fromType<Money>()
                                ? price.value<Money>()
                                : Money::tryFromDouble(price.toDouble()).value_or(Money());
    // Price times the item's scale, divided by the account's scale. A price of 10 with item scale
    // 90 and account scale 45 becomes 10 * 90 / 45 = 20 in the account's currency. The result is
    // empty when it does not fit into Money.
    const std::optional<Money> converted =
        Money::tryFromDouble(itemPrice.toDouble() * itemScale.toDouble() / accountScale.toDouble());
    if (!converted) {
        ShowWarning(TAmountLimits::OutOfRangeMessage(QStringLiteral("Цена")));
        return;
    }
    // Goes through ChangePrice rather than writing the field, so the amount rules run for the new
    // price too.
    ChangePrice(converted);
}

void TfrmOperationEdit::ChangeValue(std::optional<Money> value) {
    ChangeAmount(Amount::Value, value);
}
void TfrmOperationEdit::ChangePrice(std::optional<Money> value) {
    ChangeAmount(Amount::Price, value);
}
void TfrmOperationEdit::ChangeQuantity(std::optional<Money> value) {
    ChangeAmount(Amount::Quantity, value);
}

void TfrmOperationEdit::ChangeAmount(Amount which, std::optional<Money> value) {
    const QString& field = which == Amount::Quantity ? kQuantity : which == Amount::Price ? kPrice : kValue;
    EnterEditing();
    // Clearing one amount stores null in that field alone; no rule runs and the other two keep
    // their values.
    if (!value) {
        qDocEdit().setValue(field, QVariant());
        return;
    }
    // The rule needs all three amounts as they were before this edit, so they are collected before
    // anything is written.
    const TAmountRules::PriceQuantity before{MoneyOf(kQuantity), MoneyOf(kPrice), MoneyOf(kValue)};
    const TAmountRules::PriceResult result =
        which == Amount::Quantity ? TAmountRules::SetQuantity(before, *value)
        : which == Amount::Price  ? TAmountRules::SetPrice(before, *value)
                                  : TAmountRules::SetValue(before, *value);
    // A refused change leaves before the first write, so the row keeps its three old amounts.
    if (result.refused) {
        ShowWarning(result.message);
        return;
    }
    // The edited field is stored as entered. The others are compared with the values from before,
    // so a null field the rule did not touch stays null instead of turning into a number.
    qDocEdit().setValue(field, MoneyVariant(*value));
    // Only the fields the rule computed; the others keep their value (null included).
    if (field != kQuantity && result.fields.quantity != before.quantity)
        qDocEdit().setValue(kQuantity, MoneyVariant(result.fields.quantity));
    if (field != kPrice && result.fields.price != before.price)
        qDocEdit().setValue(kPrice, MoneyVariant(result.fields.price));
    if (field != kValue && result.fields.value != before.value)
        qDocEdit().setValue(kValue, MoneyVariant(result.fields.value));
}

// ---------------------------------------------------------------------------------------
// New row, posting

qint64 TfrmOperationEdit::DefaultArticle() {
    // A debt dialog takes exactly the category of its debt kind. Its category editor is hidden, so
    // the user could not correct a wrong one.
    if (m_kind.debt) {
        switch (*m_kind.debt) {
            case TDebtKind::Received:
                return dmDataManager->DebtIncomingArticleId();
            case TDebtKind::Repaid:
                return dmDataManager->RetDebtIncomingArticleId();
            case TDebtKind::Given:
                return dmDataManager->DebtOutcomingArticleId();
            case TDebtKind::Returned:
                return dmDataManager->RetDebtOutcomingArticleId();
        }
    }
    // The dialog's default category, else the first of its kind by title.
    DbStatement q =
        Connection().prepare(QStringLiteral("SELECT ID FROM ARTICLES WHERE OP_TYPE = :T ORDER BY (UPPER(UID) "
                                            "= UPPER(:U)) DESC, TITLE, ID LIMIT 1"));
    // The comparison in ORDER BY is 1 for the default category and 0 for the rest, so DESC puts it
    // first. If no UID matches, all tie and the title, then the ID, decides. Without any category
    // of this type the method returns -1.
    q.bindInt(QStringLiteral("T"), m_kind.articleType)
        .bindText(QStringLiteral("U"), m_kind.defaultArticleUid);
    const qint64 id = q.next() ? q.int64(0) : -1;
    q.reset();
    return id;
}

void TfrmOperationEdit::InitNewRecord() {
    TRowBuffer& row = qDocEdit();
    // The order matters from here on: defaults come first, the base class may then overwrite them
    // from a copied row, the fields that must not be copied are set again, and the preset is
    // applied last so that it wins.
    row.setValue(kValue, MoneyVariant(Money()));
    row.setValue(QStringLiteral("TRANSFER_ID"), QVariant());
    int preset = -1;
    if (Variables)
        preset = m_kind.kind == TOperationKind::Incoming ? Variables->DefIncomingAccountId()
                                                         : Variables->DefOutcomingAccountId();
    // A preset account the user may not use (gone, or another user's) counts as none.
    if (ui->editAccount->findData(qint64(preset)) < 0)
        preset = -1;
    // No account is stored as -1 rather than null; IdOf and the display code treat a negative id
    // as none.
    row.setValue(QStringLiteral("ACCOUNT_ID"), qint64(preset));
    const qint64 article = DefaultArticle();
    // Ids of 0 and below, which mean the category was not found, become null.
    row.setValue(QStringLiteral("ARTICLE_ID"), article > 0 ? QVariant(article) : QVariant());
    TtplOperationEdit::InitNewRecord();  // the copy-source row, the owner
    // A copied row may bring the transfer id of its source; the new operation must not be tied to
    // that transfer.
    row.setValue(QStringLiteral("TRANSFER_ID"), QVariant());
    // In a debt dialog the copied category is replaced again, since the hidden editor would not
    // show a foreign one.
    if (IsDebt())
        row.setValue(QStringLiteral("ARTICLE_ID"), article > 0 ? QVariant(article) : QVariant());
    // Set after the copy, so a copied operation gets the work date and not the date of its source.
    row.setValue(QStringLiteral("CDATE"), WorkDate());
    ApplyPreset();
}

void TfrmOperationEdit::AfterSave() {
    TRowBuffer& row = qDocEdit();
    // Keeps an empty quantity or price apart from an entered zero; the amount, a required field,
    // is read directly.
    const auto optionalMoney = [&row](const QString& field) -> std::optional<Money> {
        const QVariant v = row.value(field);
        if (!v.isValid() || v.isNull())
            return std::nullopt;
        return v.value<Money>();
    };
    TOperation op;
    // A row without a key gets -1, the mark for a new operation that the choice below relies on.
    op.Id = row.key().isValid() && !row.key().isNull() ? row.key().toLongLong() : -1;
    op.UserId = IdOf(QStringLiteral("USER_ID"));
    op.Date = row.value(QStringLiteral("CDATE")).toDateTime();
    op.AccountId = IdOf(QStringLiteral("ACCOUNT_ID"));
    op.ArticleId = IdOf(QStringLiteral("ARTICLE_ID"));
    op.Value = MoneyOf(kValue);
    op.ItemId = IdOf(QStringLiteral("ITEM_ID"));
    op.ContractorId = IdOf(QStringLiteral("CONTRACTOR_ID"));
    op.Quantity = optionalMoney(kQuantity);
    op.MeasureId = IdOf(QStringLiteral("MEASURE_ID"));
    op.Price = optionalMoney(kPrice);
    op.Comments = row.value(QStringLiteral("COMMENTS")).toString();
    TPostingService service(*dmDataManager);
    Post([&] {
        // Only a new debt goes through StoreDebt. A stored one is saved as an ordinary operation:
        // a new repayment calls StoreDebt with Repaid, but editing it later calls StoreOperation
        // with Outcoming.
        return m_kind.debt && op.Id == -1 ? service.StoreDebt(*m_kind.debt, op)
                                          : service.StoreOperation(m_kind.kind, op);
    });
}

void TfrmOperationEdit::showEvent(QShowEvent* event) {
    TtplOperationEdit::showEvent(event);
}
