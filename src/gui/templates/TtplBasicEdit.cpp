/*
 * Drives one table row through loading, editing and storing. Initialize activates the dialog, then
 * opens an existing row or starts a new one; both ways go through OpenBuffer, so the hooks around
 * opening run each time. OK and aSave meet in SaveNewRecord, which stores a new row and reads it
 * back, while a loaded row is stored through AcceptChanges. The state of the buffer decides
 * whether OK is offered and whether there is anything to store.
 */
#include "gui/templates/TtplBasicEdit.h"

#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"
#include "core/support/PlaceTags.h"
#include "core/support/TAbort.h"
#include "gui/support/TErrorHandler.h"
#include "gui/widgets/TFieldBinder.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <stdexcept>

TtplBasicEdit::TtplBasicEdit(const TEditDialogArgs& args, const QString& tableName,
                             const QString& keyFieldName)
    : TtplInsertEdit(args.owner),
      m_tableName(tableName),
      m_keyFieldName(keyFieldName.isEmpty() ? QStringLiteral("ID") : keyFieldName),
      m_readOnly(args.readOnly),
      m_openParam(args.openParam),
      m_copySourceId(args.copySourceId),
      m_initialRecordId(args.recordId) {
    // Checked before the buffer is built, since its first argument dereferences this pointer.
    if (!dmDataManager)
        throw std::logic_error("an edit dialog needs the data module");
    m_buffer = new TRowBuffer(dmDataManager->Connection(), m_tableName, m_keyFieldName, this);
    m_buffer->setObjectName(QStringLiteral("qDocEdit"));
    m_binder = new TFieldBinder(*m_buffer, this);
    m_binder->setObjectName(QStringLiteral("dsDocEdit"));
    aSave = new QAction(QStringLiteral("Записать"), this);
    aSave->setObjectName(QStringLiteral("aSave"));
    connect(aSave, &QAction::triggered, this, [this] { aSaveExecute(); });
}

TtplBasicEdit::~TtplBasicEdit() = default;

DbConnection& TtplBasicEdit::Connection() const {
    return dmDataManager->Connection();
}

// ---------------------------------------------------------------------------------------
// Declarations

void TtplBasicEdit::SetField(const QString& field, const QString& displayLabel, bool required) {
    m_buffer->setLabel(field, displayLabel, required);
}

void TtplBasicEdit::Bind(QLineEdit* editor, const QString& field) {
    m_binder->bindText(editor, field);
}
void TtplBasicEdit::Bind(QPlainTextEdit* editor, const QString& field) {
    m_binder->bindMemo(editor, field);
}
void TtplBasicEdit::Bind(TDateEdit* editor, const QString& field) {
    m_binder->bindDate(editor, field);
}
void TtplBasicEdit::Bind(TMoneyEdit* editor, const QString& field) {
    m_binder->bindMoney(editor, field);
}
void TtplBasicEdit::Bind(QDoubleSpinBox* editor, const QString& field) {
    m_binder->bindNumber(editor, field);
}
void TtplBasicEdit::Bind(TLookupCombo* editor, const QString& field) {
    m_binder->bindLookup(editor, field);
}
void TtplBasicEdit::Bind(QCheckBox* editor, const QString& field) {
    m_binder->bindCheck(editor, field);
}

// ---------------------------------------------------------------------------------------
// Creation

bool TtplBasicEdit::Initialize() {
    // Runs from Initialize and not from the constructor, where virtual calls would not yet reach
    // the overrides of the concrete dialog.
    Activate();
    m_buffer->setReadOnly(m_readOnly);
    m_binder->setReadOnly(m_readOnly);
    if (m_initialRecordId == -1) {
        try {
            NewRecord();
        } catch (...) {
            ReportFatalError(PlaceTags::kEditNewRecord);
            return false;  // an edit dialog without a row would store nothing
        }
    } else {
        try {
            OpenRecord(m_initialRecordId);
        } catch (...) {
            ReportFatalError(PlaceTags::kEditLoadRecord);
            return false;
        }
    }
    // m_hasRow is private and set only by the base OpenRecord and NewRecord, so an override of
    // either has to call the base version or the dialog will not be shown.
    return m_hasRow;
}

void TtplBasicEdit::Activate() {
    TtplInsertEdit::Activate();
    Watch(m_buffer);
    // When called from Initialize the row is normally not open yet; m_recordId then keeps its -1
    // until AfterBufferOpen sets it.
    const QVariant key = m_buffer->key();
    if (m_buffer->state() != TRowBuffer::State::Inactive && key.isValid())
        m_recordId = key.toLongLong();
    ApplyOkRule();
}

bool TtplBasicEdit::OpenBuffer(qint64 id) {
    BeforeBufferOpen();
    const bool found = m_buffer->open(id);
    // Runs whether or not the row was found, so overrides of AfterBufferOpen must cope with a
    // buffer without a row.
    RunAfterBufferOpen();
    return found;
}

void TtplBasicEdit::RunAfterBufferOpen() {
    try {
        AfterBufferOpen();
    } catch (...) {
        // An error in the hook is reported but goes no further: a row that was read still counts
        // as found.
        ReportFatalError(PlaceTags::kEditBufferOpened);
    }
}

void TtplBasicEdit::AfterBufferOpen() {
    const QVariant key = m_buffer->key();
    // A valid key can still be empty text, which toLongLong would turn into 0 and so overwrite the
    // previous ID.
    if (m_buffer->state() != TRowBuffer::State::Inactive && key.isValid() && !key.toString().isEmpty()) {
        m_recordId = key.toLongLong();
        KeyLoaded();
    }
    ApplyOkRule();
}

void TtplBasicEdit::OpenRecord(qint64 id) {
    m_hasRow = OpenBuffer(id);
    if (!m_hasRow) {
        ShowMessageBox(QStringLiteral("Указанная запись не существует"), QStringLiteral("Ошибка"),
                       QMessageBox::Critical);
        return;
    }
    ExistingRecordLoaded();
}

void TtplBasicEdit::NewRecord() {
    // No existing row is expected for -1, so the result is not checked; the call is needed to open
    // the buffer and run its hooks before insert.
    OpenBuffer(-1);
    m_buffer->insert();
    m_hasRow = true;
    InitNewRecord();
}

void TtplBasicEdit::InitNewRecord() {
    if (m_copySourceId == -1 || m_tableName.isEmpty())
        return;
    try {
        // A source row that no longer exists leaves the new row with its defaults.
        m_buffer->copyFrom(m_copySourceId);
    } catch (...) {
        // A failed copy is reported only; the new row stays and the dialog still opens.
        ReportFatalError(PlaceTags::kEditCopyRecord);
    }
}

// ---------------------------------------------------------------------------------------
// OK rule, storing

void TtplBasicEdit::PostRow() {
    m_buffer->post();
}

void TtplBasicEdit::EditStateChanged() {
    ApplyOkRule();
}

void TtplBasicEdit::ApplyOkRule() {
    // Any state other than Browse counts as pending, so a new row offers OK before anything is
    // typed, while a loaded row offers it once it is edited or Modified() says so.
    const bool pending = m_buffer->state() != TRowBuffer::State::Browse || Modified();
    aOk->setEnabled(pending);
    aOk->setVisible(pending);
}

TtplBasicEdit::StoreResult TtplBasicEdit::Store() {
    if (!m_buffer->isEditing())
        return StoreResult::Nothing;
    // Checked before the snapshot and the transaction, so an incomplete row leaves both the
    // database and the buffer untouched. Only the first missing field is named.
    if (const std::optional<QString> missing = m_buffer->firstMissingRequired()) {
        ShowMessageBox(
            QStringLiteral("Необходимо заполнить поле %s.").replace(QStringLiteral("%s"), *missing),
            QStringLiteral("Ошибка"), QMessageBox::Warning);
        return StoreResult::Invalid;
    }
    // The row and whatever AfterSave writes are kept together or not at all; after a
    // failure the dialog goes on with what the user typed.
    const TRowBuffer::Snapshot before = m_buffer->snapshot();
    try {
        DbTransaction transaction(Connection());
        PostRow();
        AfterSave();
        transaction.commit();
        // If PostRow or AfterSave leaves the buffer in another state, the changes are not marked
        // as stored.
        if (m_buffer->state() == TRowBuffer::State::Browse)
            ChangesStored();
        return StoreResult::Stored;
    } catch (const EAbort&) {
        // The transaction has already been rolled back by unwinding when a handler starts. EAbort
        // ends the storing without a report, unlike other exceptions.
        m_buffer->restore(before);
        return StoreResult::Failed;
    } catch (...) {
        m_buffer->restore(before);
        ReportError(PlaceTags::kEditStore, std::current_exception());
        return StoreResult::Failed;
    }
}

bool TtplBasicEdit::AcceptChanges() {
    const StoreResult result = Store();
    // Nothing counts as success, so a dialog without changes can close.
    return result == StoreResult::Nothing || result == StoreResult::Stored;
}

void TtplBasicEdit::aSaveExecute() {
    SaveNewRecord();
}

// True means that OK may go on, not that something was written: a row that is not in Insert state
// passes at once.
bool TtplBasicEdit::SaveNewRecord() {
    // Only a new row not stored yet; a loaded row is stored when the dialog closes.
    if (m_buffer->state() != TRowBuffer::State::Insert || m_tableName.isEmpty())
        return true;
    switch (Store()) {
        case StoreResult::Invalid:
            // Store has already named the empty field; this second box tells that the new row was
            // not kept.
            ShowMessageBox(QStringLiteral("Запись не сохранена!"), QStringLiteral("Ошибка"),
                           QMessageBox::Critical);
            return false;
        case StoreResult::Failed:
            return false;  // reported already
        default:
            break;
    }
    try {
        // If the new row got key 57, m_recordId becomes 57 and OpenBuffer(57) replaces the typed
        // contents with the row as the database holds it.
        const QVariant key = m_buffer->key();
        const qint64 id = key.isValid() ? key.toLongLong() : -1;
        if (id == -1)
            throw std::runtime_error("Ошибка при попытке получить ID записи");
        m_recordId = id;
        if (!OpenBuffer(id))
            throw std::runtime_error("Сохранённая запись не найдена");
        ApplyOkRule();
    } catch (...) {
        ReportError(QStringLiteral("Ошибка при попытке получить ID записи\r\n") +
                    TErrorHandler::ErrorMessage(std::current_exception()) + QStringLiteral("\r\n") +
                    PlaceTags::kEditNewKey);
        // Store has committed by now, so false only keeps aOkExecute from accepting.
        return false;
    }
    return true;
}

void TtplBasicEdit::showEvent(QShowEvent* event) {
    TtplInsertEdit::showEvent(event);
    // Later showings leave the focus where the user had it.
    if (m_focusPlaced)
        return;
    m_focusPlaced = true;
    if (QWidget* first = InitialFocusWidget())
        first->setFocus(Qt::OtherFocusReason);
}

namespace {
bool AcceptsTyping(const QWidget* editor) {
    if (const auto* line = qobject_cast<const QLineEdit*>(editor))
        return !line->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(editor))
        return !spin->isReadOnly();
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(editor))
        return !memo->isReadOnly();
    // Other editors, such as a check box, have no read-only state tested here and count as
    // editable.
    return true;
}
}  // namespace

QWidget* TtplBasicEdit::InitialFocusWidget() {
    QList<QWidget*> editors;  // the bound editors that can take the focus, in tab order
    QWidget* w = this;
    // The focus chain is a ring, so the walk ends when it is back at the dialog.
    while ((w = w->nextInFocusChain()) != this) {
        // isVisibleTo leaves out editors hidden within the dialog, without depending on whether
        // the dialog itself is on screen.
        if (!isAncestorOf(w) || w->focusPolicy() == Qt::NoFocus || !w->isEnabled() || !w->isVisibleTo(this))
            continue;
        if (!m_binder->fieldOf(w).isEmpty() && !editors.contains(w))
            editors << w;
    }
    if (editors.isEmpty())
        return nullptr;
    if (m_readOnly)
        return editors.first();
    for (QWidget* editor : editors) {
        if (!AcceptsTyping(editor))
            continue;
        const QString field = m_binder->fieldOf(editor);
        // An editor may be bound to a field the buffer does not have; it is passed over before the
        // field is queried.
        if (!m_buffer->hasField(field))
            continue;
        if (m_buffer->isMissingRequired(field))
            return editor;
        // A required amount of 0.00 in a new row draws the focus although it holds a value. This
        // affects the focus only; Store relies on the buffer's own test for missing fields.
        if (m_buffer->state() == TRowBuffer::State::Insert && m_buffer->field(field).required) {
            const QVariant v = m_buffer->value(field);
            if (v.metaType() == QMetaType::fromType<Money>() && v.value<Money>().isZero())
                return editor;
        }
    }
    // No required field is waiting for input, so the first editable editor wins; if all are
    // read-only, the first one is taken.
    for (QWidget* editor : editors)
        if (AcceptsTyping(editor))
            return editor;
    return editors.first();
}

void TtplBasicEdit::aOkExecute() {
    // A new row is stored and reopened before accept(), so a later Store finds nothing left to
    // edit and does not write it twice. For a loaded row SaveNewRecord returns true without
    // storing, and AcceptChanges does that work.
    if (SaveNewRecord())
        accept();
}
