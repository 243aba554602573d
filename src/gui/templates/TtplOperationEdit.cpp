/*
 * Supplies what dialogs that enter money operations have in common, working on the row buffer
 * qDocEdit(). Post() runs the caller's store function and opens the buffer on the id it returns,
 * or turns a refusal into a warning and an EAbort. The rest fills new rows from a preset, reads
 * fields with defaults for null, and sets up controls: an accounts list limited by user and
 * currency, a work date button and a calculator whose result goes to a callback.
 */
#include "gui/templates/TtplOperationEdit.h"

#include "core/users/TUserRules.h"

#include "core/app/TVariables.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"
#include "core/db/DbError.h"
#include "core/operations/TPostingService.h"
#include "core/support/TAbort.h"
#include "core/support/TClock.h"
#include "gui/support/TErrorHandler.h"
#include "gui/widgets/TDateEdit.h"
#include "gui/widgets/TFieldBinder.h"
#include "gui/widgets/TLookupCombo.h"
#include "gui/widgets/TMoneyEdit.h"
#include "gui/widgets/TfrmCalculator.h"

#include <QAbstractButton>
#include <QIcon>
#include <QToolButton>
#include <QVBoxLayout>

TtplOperationEdit::TtplOperationEdit(const TEditDialogArgs& args, const QString& tableName)
    : TtplBasicEditPagedWRights(args, tableName) {}

// Made on the first call and kept, since a page can carry just one layout; later calls return the
// same widget.
QWidget* TtplOperationEdit::DataWidget() {
    if (!m_dataWidget) {
        auto* layout = new QVBoxLayout(DataPage());
        layout->setContentsMargins(0, 0, 0, 0);
        m_dataWidget = new QWidget(DataPage());
        layout->addWidget(m_dataWidget);
    }
    return m_dataWidget;
}

QString TtplOperationEdit::CurrencySuffix(const QVariant& shortTitle) {
    return shortTitle.isNull() ? QString() : shortTitle.toString().trimmed();
}

// The buffer is opened only after store() has returned an id. On a refusal open() is not reached,
// so the typed values stay in the buffer. Other exceptions from store() pass straight to the
// caller.
void TtplOperationEdit::Post(const std::function<qint64()>& store) {
    qint64 id = -1;
    try {
        id = store();
    } catch (const TOperationRefused& refused) {
        ShowWarning(refused.Message());
        throw EAbort();  // the framework keeps the dialog open with the row as typed
    }
    qDocEdit().open(id);
}

// Columns this row lacks are skipped. So is the key field, in whatever case it is written, so that
// a preset cannot change the id of the row. Values are set in the order of the column names, as
// QVariantMap sorts them.
void TtplOperationEdit::ApplyPreset() {
    for (auto it = m_preset.cbegin(); it != m_preset.cend(); ++it)
        if (qDocEdit().hasField(it.key()) && it.key().compare(KeyFieldName(), Qt::CaseInsensitive) != 0)
            qDocEdit().setValue(it.key(), it.value());
}

void TtplOperationEdit::EnterEditing() {
    if (qDocEdit().state() == TRowBuffer::State::Browse)
        qDocEdit().edit();
}

// A value held as Money is taken as it is; another type goes through double, and a number Money
// cannot hold reads as 0.
Money TtplOperationEdit::MoneyOf(const QString& field) const {
    const QVariant v = const_cast<TtplOperationEdit*>(this)->qDocEdit().value(field);
    if (!v.isValid() || v.isNull())
        return Money();
    return v.metaType() == QMetaType::fromType<Money>()
               ? v.value<Money>()
               : Money::tryFromDouble(v.toDouble()).value_or(Money());
}

qint64 TtplOperationEdit::IdOf(const QString& field) const {
    const QVariant v = const_cast<TtplOperationEdit*>(this)->qDocEdit().value(field);
    return v.isValid() && !v.isNull() ? v.toLongLong() : -1;
}

void TtplOperationEdit::SetAccountsQuery(TLookupCombo* combo, std::function<qint64()> currencyFilter) {
    // The accounts the session may use (the session of the dialog: it does not change while
    // the dialog is open).
    const QString usable =
        Variables ? UserRules::UsableAccountsCondition(Variables->Session(), QStringLiteral("A.USER_ID"),
                                                       QStringLiteral("UserId"))
                  : QString();
    // Each condition goes in together with its parameter: the lambda below binds UserId and
    // CURR_ID under the same tests that add them to the text. The text is fixed here, but the user
    // id and the currency are read each time the lambda runs, so a changed currency needs no new
    // query text.
    QStringList conditions;
    if (!usable.isEmpty())
        conditions << usable;
    if (currencyFilter)
        conditions << QStringLiteral("A.CURRENCY_ID = :CURR_ID");
    QString sql = QStringLiteral(
        "SELECT A.ID, A.TITLE, C.SHORT_TITLE AS CURR_TITLE, C.SCALE AS CURR_SCALE, A.CURRENCY_ID\n"
        "FROM ACCOUNTS AS A LEFT JOIN CURRENCIES AS C ON A.CURRENCY_ID = C.ID");
    if (!conditions.isEmpty())
        sql += QStringLiteral("\nWHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += QStringLiteral("\nORDER BY A.TITLE");
    combo->setQuery(&Connection(), sql, [currencyFilter, usable](DbStatement& q) {
        if (!usable.isEmpty())
            q.bindInt(QStringLiteral("UserId"), Variables->Session().UserId());
        if (currencyFilter)
            q.bindInt(QStringLiteral("CURR_ID"), currencyFilter());
    });
}

QDate TtplOperationEdit::WorkDate() {
    return Variables ? Variables->Session().WorkDate() : TClock::today();
}

void TtplOperationEdit::SetupWorkDateButton(QAbstractButton* button, TDateEdit* date) {
    button->setIcon(QIcon(QStringLiteral(":/icons/work-date.svg")));
    button->setText(QStringLiteral("Сделать рабочей"));
    button->setToolTip(QStringLiteral("Сделать эту дату рабочей датой программы"));
    if (auto* tool = qobject_cast<QToolButton*>(button))
        tool->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(button, &QAbstractButton::clicked, this, [date] {
        // An empty editor leaves the work date as it was.
        if (!date->nullableDate().isValid())
            return;
        if (Variables)
            Variables->Session().SetWorkDate(date->nullableDate());
    });
}

void TtplOperationEdit::SetupCalculator(QAbstractButton* button, TMoneyEdit* editor,
                                        std::function<void(Money)> apply) {
    TfrmCalculator::SetUpButton(button);
    connect(button, &QAbstractButton::clicked, this, [this, editor, apply] {
        const double initial = editor->value() ? editor->value()->toDouble() : 0.0;
        // Without a result the amount stays as it is, and so it does when Money cannot hold the
        // result. A DbError thrown by apply ends here as a warning.
        if (const std::optional<double> result = TfrmCalculator::Calculate(this, initial)) {
            try {
                if (const std::optional<Money> value = Money::tryFromDouble(*result))
                    apply(*value);
            } catch (const DbError& e) {
                ShowWarning(e.userMessage());
            }
        }
    });
}

// Works one way: outside read-only mode nothing is enabled, so a control disabled for another
// reason stays disabled.
void TtplOperationEdit::LockWhenReadOnly(const QList<QWidget*>& controls) {
    if (!ReadOnlyMode())
        return;
    for (QWidget* control : controls)
        control->setEnabled(false);
}

QWidget* TtplOperationEdit::InitialFocusWidget() {
    // isVisibleTo() also answers before the dialog is on screen, when isVisible() is still false.
    // The account editor is chosen only if it is bound to a field that is required and missing;
    // otherwise the base class decides.
    if (m_accountEditor && !ReadOnlyMode() && m_accountEditor->isEnabled() &&
        m_accountEditor->isVisibleTo(this)) {
        const QString field = dsDocEdit().fieldOf(m_accountEditor);
        if (!field.isEmpty() && qDocEdit().isMissingRequired(field))
            return m_accountEditor;
    }
    return TtplBasicEditPagedWRights::InitialFocusWidget();
}

void TtplOperationEdit::ShowWarning(const QString& text) {
    ShowMessageBox(text, QStringLiteral("Ошибка"), QMessageBox::Warning);
}
