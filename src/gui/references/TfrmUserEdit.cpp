/*
 * Edits a row of USERS, most of it through bound widgets; the password box and the encoded mark
 * are not bound and are carried by hand. Both ways of saving, aOkExecute and AcceptChanges, pass
 * through PrepareRow, which checks the row and then puts the password into it. The loaded password
 * fields are kept aside so that a typed password can be taken back before the row is stored.
 */
#include "gui/references/TfrmUserEdit.h"

#include "core/support/THelpTopics.h"
#include "core/users/TUserRules.h"
#include "gui/support/TErrorHandler.h"
#include "ui_TfrmUserEdit.h"

#include <QCheckBox>

TfrmUserEdit::TfrmUserEdit(const TEditDialogArgs& args)
    : TtplBasicEdit(args, QStringLiteral("USERS")), ui(std::make_unique<Ui::TfrmUserEdit>()) {
    ui->setupUi(ClientArea());
    setObjectName(QStringLiteral("frmUserEdit"));
    SetHelpContext(HelpTopics::kUsers);
    setWindowTitle(QStringLiteral("Пользователь"));
    SetField(QStringLiteral("NAME"), QStringLiteral("Имя"), true);
    Bind(ui->editName, QStringLiteral("NAME"));
    Bind(ui->cbAdmin, QStringLiteral("IS_ADMIN"));
    Bind(ui->cbCreateOwn, QStringLiteral("CAN_CREATE_OWN"));
    Bind(ui->cbModifyOwn, QStringLiteral("CAN_MODIFY_OWN"));
    Bind(ui->cbDeleteOwn, QStringLiteral("CAN_DELETE_OWN"));
    Bind(ui->cbModifyOth, QStringLiteral("CAN_MODIFY_OTH"));
    Bind(ui->cbDeleteOth, QStringLiteral("CAN_DELETE_OTH"));
    Bind(ui->cbModifyRef, QStringLiteral("CAN_MODIFY_REF"));
    connect(ui->cbAdmin, &QCheckBox::toggled, this, &TfrmUserEdit::ApplyRightsRule);
    // A typed password is a change of the row: OK appears.
    connect(ui->editPassword, &QLineEdit::textEdited, this, [this] {
        // The password box is bound to no field, so typing in it would leave the row in Browse,
        // and PrepareRow skips a row that is not being edited.
        if (!ReadOnlyMode() && qDocEdit().state() == TRowBuffer::State::Browse)
            qDocEdit().edit();
    });
    FixSize(QSize(400, 0));
}

TfrmUserEdit::~TfrmUserEdit() = default;

QList<QCheckBox*> TfrmUserEdit::RightBoxes() const {
    return {ui->cbCreateOwn, ui->cbModifyOwn, ui->cbDeleteOwn,
            ui->cbModifyOth, ui->cbDeleteOth, ui->cbModifyRef};
}

void TfrmUserEdit::InitNewRecord() {
    TtplBasicEdit::InitNewRecord();
    // Laid over the row after the base call, so the defaults win over values already there.
    const QVariantMap defaults = UserRules::NewUserDefaults();
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        qDocEdit().setValue(it.key(), it.value());
}

// PrepareRow puts these two values back when the typed password is cleared again.
void TfrmUserEdit::ExistingRecordLoaded() {
    m_loadedPasswd = qDocEdit().value(QStringLiteral("PASSWD"));
    m_loadedEncoded = qDocEdit().value(QStringLiteral("IS_ENCODED"));
}

void TfrmUserEdit::AfterBufferOpen() {
    TtplBasicEdit::AfterBufferOpen();
    const bool newRow = qDocEdit().state() == TRowBuffer::State::Insert;
    ui->editPassword->setReadOnly(ReadOnlyMode());
    ui->lbPasswordHint->setText(newRow ? QString()
                                       : QStringLiteral("Оставьте поле пустым, чтобы не менять пароль."));
    ui->lbPasswordHint->setVisible(!newRow);
    ShowEncoded();
    ApplyRightsRule();
}

void TfrmUserEdit::showEvent(QShowEvent* event) {
    // The rule is applied once more after the base class has handled the show, so that it has the
    // last word on the boxes.
    TtplBasicEdit::showEvent(event);
    ApplyRightsRule();
}

// Only the enabled state changes: ticking the administrator box greys the six rights but keeps
// their ticks, and unticking it offers them again as they were.
void TfrmUserEdit::ApplyRightsRule() {
    const bool enabled = !ReadOnlyMode() && !ui->cbAdmin->isChecked();
    for (QCheckBox* box : RightBoxes())
        box->setEnabled(enabled);
}

// Must be called after each change of IS_ENCODED, because this box is not bound to the field.
void TfrmUserEdit::ShowEncoded() {
    ui->cbEncoded->setChecked(qDocEdit().value(QStringLiteral("IS_ENCODED")).toBool());
}

bool TfrmUserEdit::PrepareRow() {
    // An unchanged row has nothing to check or hash and may pass.
    if (!qDocEdit().isEditing())
        return true;
    const bool newRow = qDocEdit().state() == TRowBuffer::State::Insert;
    try {
        const QString name = qDocEdit().value(QStringLiteral("NAME")).toString();
        const bool admin = qDocEdit().value(QStringLiteral("IS_ADMIN")).toBool();
        // A new row has no id yet, so -1 stands in for it in the check.
        if (const std::optional<QString> refusal =
                UserRules::StoreRefusal(Connection(), newRow ? -1 : RecordId(), name, admin)) {
            ShowMessageBox(*refusal, QStringLiteral("Ошибка"), QMessageBox::Warning);
            return false;
        }
        const QString typed = ui->editPassword->text();
        // An empty m_hashedText differs from any text, so the first pass always asks
        // PasswordToStore. For an existing user, typing "abc" stores its hash; a second pass with
        // "abc" does nothing; clearing the box brings the loaded values back and forgets the text.
        if (m_hashedText != typed) {
            if (const std::optional<TStoredPassword> stored = UserRules::PasswordToStore(newRow, typed)) {
                qDocEdit().setValue(QStringLiteral("PASSWD"), stored->passwd);
                qDocEdit().setValue(QStringLiteral("IS_ENCODED"), stored->isEncoded);
                m_hashedText = typed;
            } else {
                qDocEdit().setValue(QStringLiteral("PASSWD"), m_loadedPasswd);
                qDocEdit().setValue(QStringLiteral("IS_ENCODED"), m_loadedEncoded);
                m_hashedText.reset();
            }
            ShowEncoded();
        }
    } catch (...) {
        ReportError(QStringLiteral("Пользователь не сохранен."), std::current_exception());
        return false;
    }
    return true;
}

void TfrmUserEdit::aOkExecute() {
    if (PrepareRow())
        TtplBasicEdit::aOkExecute();
}

bool TfrmUserEdit::AcceptChanges() {
    return PrepareRow() && TtplBasicEdit::AcceptChanges();
}
