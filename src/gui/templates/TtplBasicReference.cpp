/*
 * Runs a reference book without knowing how its rows are drawn: a derived class supplies the
 * query, the table and the view, and overrides the hooks that deal with cells. Activate opens the
 * list once and stands on the requested key; a closed dialog or a completed deletion is followed
 * by Refresh, which re-reads the rows and updates the actions. In-place edits go through a row
 * buffer made on first use, and the toolbar commands that change or re-read rows first have it
 * stored. In selection mode AcceptChanges keeps the picked key in m_recordId.
 */
#include "gui/templates/TtplBasicReference.h"

#include "core/app/TVariables.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"
#include "core/db/DbError.h"
#include "core/references/TReferenceRules.h"
#include "core/support/PlaceTags.h"
#include "core/users/TUserRules.h"
#include "gui/support/TActionRules.h"
#include "gui/support/TErrorHandler.h"
#include "gui/widgets/TReferenceDelegate.h"

#include <QAbstractItemView>
#include <QAction>
#include <QMenu>
#include <QRegularExpression>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <stdexcept>

namespace {

// The constructor binds the list to this connection, so without the data module a book cannot be
// built at all and the exception leaves the constructor.
DbConnection& SharedConnection() {
    if (!dmDataManager)
        throw std::logic_error("a reference book needs the data module");
    return dmDataManager->Connection();
}

// A table name is pasted into SQL text, where no parameter can stand for it. INCOMINGS_2 passes;
// an empty name, 2INCOMINGS or a name with a space throws.
void RequireIdentifier(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!re.match(name).hasMatch())
        throw std::logic_error("invalid table or column name");
}

}  // namespace

TtplBasicReference::TtplBasicReference(const TReferenceArgs& args)
    : TtplInsertEdit(args.owner),
      m_list(SharedConnection(), this),
      m_selectMode(args.selectMode),
      m_canModify(args.canModify),
      m_recordId(args.recordId),
      m_rowFilter(args.rowFilter) {
    m_list.setObjectName(QStringLiteral("qDocsList"));
    m_rules = new TActionRules(this);
    m_delegate = new TReferenceDelegate(this);
    // This rule and the closeEditor handler below call virtual methods only later, when the
    // derived book is complete; called directly in this constructor they would not reach its
    // overrides.
    m_delegate->SetMaxLengthRule(
        [this](const QModelIndex& index) { return MaxLength(FieldOfColumn(index.column())); });
    connect(m_delegate, &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) { InPlaceEditorClosed(hint); });

    auto* layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolBar = new QToolBar(QStringLiteral("Действия"), ClientArea());
    m_toolBar->setObjectName(QStringLiteral("barActions"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolBar->setIconSize(QSize(16, 16));
    layout->addWidget(m_toolBar);

    aInsert = MakeAction(QStringLiteral("aInsert"), QStringLiteral("Создать"), QStringLiteral("insert"),
                         QKeySequence(Qt::Key_Insert));
    aEdit = MakeAction(QStringLiteral("aEdit"), QStringLiteral("Редактировать"), QStringLiteral("edit"));
    aDelete = MakeAction(QStringLiteral("aDelete"), QStringLiteral("Удалить"), QStringLiteral("delete"),
                         QKeySequence(Qt::Key_Delete));
    aRefresh = MakeAction(QStringLiteral("aRefresh"), QStringLiteral("Обновить"), QStringLiteral("refresh"),
                          QKeySequence(Qt::Key_F5));
    aInsertCopy =
        MakeAction(QStringLiteral("aInsertCopy"), QStringLiteral("Создать копию"), QStringLiteral("copy"));
    aSaveAs =
        MakeAction(QStringLiteral("aSaveAs"), QStringLiteral("Сохранить как..."), QStringLiteral("save"));
    aOk->setText(QStringLiteral("ОK"));

    m_viewMenu = new QMenu(QStringLiteral("Вид"), this);
    m_viewMenu->setObjectName(QStringLiteral("mnuView"));
    m_viewButton = new QToolButton(m_toolBar);
    m_viewButton->setObjectName(QStringLiteral("btnView"));
    m_viewButton->setText(QStringLiteral("Вид"));
    m_viewButton->setIcon(QIcon(QStringLiteral(":/icons/view.svg")));
    m_viewButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_viewButton->setPopupMode(QToolButton::InstantPopup);
    m_viewButton->setMenu(m_viewMenu);
    // The bar's clear() removes actions without deleting them, so wrapping the button in an action
    // lets SetToolBarItems take it off and place the same button again.
    m_viewPlace = new QWidgetAction(this);
    m_viewPlace->setDefaultWidget(m_viewButton);

    // Each command first ends the in-place work on the current row.
    using Command = void (TtplBasicReference::*)();
    // A pointer to a virtual member is resolved when it is called, so an override such as the
    // aInsertExecute of TtplBasicList is what runs.
    const std::pair<QAction*, Command> commands[] = {{aInsert, &TtplBasicReference::aInsertExecute},
                                                     {aEdit, &TtplBasicReference::aEditExecute},
                                                     {aDelete, &TtplBasicReference::aDeleteExecute},
                                                     {aRefresh, &TtplBasicReference::Refresh},
                                                     {aInsertCopy, &TtplBasicReference::aInsertCopyExecute}};
    for (const auto& [action, execute] : commands)
        connect(action, &QAction::triggered, this, [this, execute = execute] {
            // When the row cannot be stored the command does not run, so a re-read or a dialog
            // does not pass over values the user still has to correct.
            if (FinishRowEditing())
                (this->*execute)();
        });
    // Saving to a file does not end the editing, so a row being typed stays as it is.
    connect(aSaveAs, &QAction::triggered, this, [this] { aSaveAsExecute(); });

    // The rules are evaluated at each UpdateActions; aRefresh and aSaveAs get none here.
    m_rules->Add(aInsert, [this] { return aInsertEnabled(); });
    m_rules->Add(aEdit, [this] { return aEditEnabled(); });
    m_rules->Add(aDelete, [this] { return aDeleteEnabled(); });
    m_rules->Add(aInsertCopy, [this] { return aInsertCopyEnabled(); });
    m_rules->Add(aOk, [this] { return aOkEnabled(); });

    ButtonStrip()->setVisible(m_selectMode);
    setSizeGripEnabled(true);
}

TtplBasicReference::~TtplBasicReference() = default;

QAction* TtplBasicReference::MakeAction(const QString& name, const QString& caption, const QString& image,
                                        const QKeySequence& shortcut) {
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    if (!image.isEmpty())
        action->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(image)));
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        // Such a shortcut works only while focus is in a widget the action was added to or in one
        // of its children. Nothing is added here, so the caller still has to do that, as
        // SetToolBarItems does.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    return action;
}

void TtplBasicReference::SetToolBarItems(const QList<QAction*>& actions, bool withViewMenu) {
    // Commands of the earlier bar are also taken off the book itself, or the shortcut of one that
    // is no longer shown would go on working.
    for (QAction* action : m_toolBar->actions())
        removeAction(action);
    m_toolBar->clear();
    bool viewPlaced = false;
    // A null entry makes a separator, and the view menu's own action marks where its button goes.
    // For aInsert, nullptr, aEdit the bar shows the two commands with a separator between them;
    // the button then follows at the end after another separator, provided withViewMenu is set and
    // the menu has items.
    for (QAction* action : actions) {
        if (!action) {
            m_toolBar->addSeparator();
            continue;
        }
        if (action == m_viewMenu->menuAction()) {
            m_toolBar->addAction(m_viewPlace);
            viewPlaced = true;
            continue;
        }
        m_toolBar->addAction(action);
        addAction(action);  // its shortcut works anywhere in the book
    }
    if (withViewMenu && !viewPlaced && !m_viewMenu->isEmpty()) {
        m_toolBar->addSeparator();
        m_toolBar->addAction(m_viewPlace);
    }
    // Every command of the bar stays in sight.
    setMinimumWidth(m_toolBar->sizeHint().width() + 8);
}

void TtplBasicReference::SetView(QWidget* view) {
    ClientArea()->layout()->addWidget(view);
    // The cast holds because the constructor puts a QVBoxLayout on the client area. The stretch
    // gives the view the height that the tool bar leaves.
    static_cast<QVBoxLayout*>(ClientArea()->layout())->setStretchFactor(view, 1);
}

void TtplBasicReference::SetListQuery(const QString& select) {
    m_list.SetSql(select);
}

void TtplBasicReference::SetTableName(const QString& table) {
    RequireIdentifier(table);
    m_tableName = table;
    // The buffer was made for the former table. RowBuffer builds a new one at its next call, so a
    // pointer obtained from it earlier must not be used after this.
    m_rowBuffer.reset();
}

void TtplBasicReference::SetKeyFieldName(const QString& field) {
    m_keyFieldName = field.isEmpty() ? QStringLiteral("ID") : field;
    m_list.SetKeyField(m_keyFieldName);
}

// ---------------------------------------------------------------------------------------
// Rows

void TtplBasicReference::Activate() {
    TtplInsertEdit::Activate();
    if (m_rowsOpened)
        return;
    // The flag is set before the reading, so an opening that failed is not tried again by a later
    // Activate.
    m_rowsOpened = true;
    if (RowBuffer())
        Watch(RowBuffer());
    try {
        BeforeRowsRead();
        m_list.Open();
        ReadRows(m_recordId);
    } catch (...) {
        ReportFatalError(PlaceTags::kReferenceOpen);
    }
    UpdateEditState();
    UpdateActions();
}

void TtplBasicReference::ReadRows(qint64 key) {
    // A key that is not among the rows (0 from the menus) leaves the first row current.
    if (!m_list.HasKey() || !m_list.LocateById(key))
        m_list.First();
    AfterRowsRead();
}

void TtplBasicReference::Refresh() {
    if (!m_list.HasKey())
        return;
    try {
        // The key is taken before Requery and looked up afterwards, which keeps the user on the
        // same record even when its position has changed. A key of -1 means there is nothing to
        // return to.
        const qint64 key = CurrentKey();
        m_list.Requery();
        if (key >= 0)
            m_list.LocateById(key);
        AfterRowsRead();
        ItemView()->viewport()->update();
    } catch (...) {
        ReportFatalError(PlaceTags::kReferenceRefresh);
    }
    UpdateActions();
}

qint64 TtplBasicReference::CurrentKey() const {
    return m_list.IsOpen() ? m_list.CurrentId() : -1;
}

QVariant TtplBasicReference::CurrentValue(const QString& field) const {
    return m_list.IsOpen() ? m_list.CurrentValue(field) : QVariant();
}

// A buffer in editing speaks for the whole book; otherwise the answer only tells whether the list
// is open.
TRowBuffer::State TtplBasicReference::EditState() const {
    if (m_rowBuffer && m_rowBuffer->isEditing())
        return m_rowBuffer->state();
    return m_list.IsOpen() ? TRowBuffer::State::Browse : TRowBuffer::State::Inactive;
}

bool TtplBasicReference::AcceptChanges() {
    // A query without a key column, or an empty list, leaves the key the book was opened with.
    if (m_selectMode && !IsListEmpty() && m_list.HasKey() && CurrentKey() != m_recordId)
        m_recordId = CurrentKey();
    return true;
}

void TtplBasicReference::aOkExecute() {
    if (!aOk->isEnabled())
        return;
    // A row that cannot be stored keeps the book open.
    if (FinishRowEditing())
        accept();
}

bool TtplBasicReference::FinishRowEditing() {
    CommitInPlaceEdit();
    return PostRowBuffer();
}

// The result is true when nothing is being edited as well, so false means that the row was refused
// and the user has been told. The buffer is not cancelled here on failure, which lets a caller
// return to the row.
bool TtplBasicReference::PostRowBuffer() {
    if (!m_rowBuffer || !m_rowBuffer->isEditing())
        return true;
    if (!CheckRequired(*m_rowBuffer))
        return false;
    try {
        m_rowBuffer->post();
    } catch (...) {
        ReportError(QStringLiteral("Изменение не сохранено."), std::current_exception());
        return false;
    }
    AfterRowStored();
    return true;
}

// A change that was posted has already ended the editing, so only an unstored one is left for this
// to cancel.
void TtplBasicReference::InPlaceEditorClosed(QAbstractItemDelegate::EndEditHint) {
    // Closed without storing (Esc, another row): the change is dropped.
    if (m_rowBuffer && m_rowBuffer->isEditing())
        m_rowBuffer->cancel();
}

// ---------------------------------------------------------------------------------------
// Commands

bool TtplBasicReference::OpenDialog(qint64 recordId, qint64 copySourceId, bool readOnly,
                                    const QVariant& openParam) {
    // A recordId of -1 asks for a new row and a copySourceId of -1 means there is no row to copy;
    // storedId stays -1 unless the dialog reports a key.
    qint64 storedId = -1;
    const bool stored =
        OpenEditDialog(m_dialogClass, this, recordId, copySourceId, readOnly, openParam, &storedId);
    // The list is re-read whatever the dialog returned, and before the search below, because a new
    // row is not among the rows read earlier.
    Refresh();
    // In a book opened for picking, a row just created becomes the current one, so that OK
    // picks it; otherwise the current row stays.
    if (m_selectMode && stored && recordId == -1 && storedId >= 0 && m_list.HasKey() &&
        storedId != CurrentKey()) {
        try {
            if (m_list.LocateById(storedId))
                AfterRowsRead();
        } catch (...) {
            ReportFatalError(PlaceTags::kReferenceRefresh);
        }
        UpdateActions();
    }
    return stored;
}

void TtplBasicReference::aInsertExecute() {
    if (m_dialogClass)
        OpenDialog(-1, -1, false, DialogOpenParam());
}

void TtplBasicReference::aEditExecute() {
    // Without the right to change, the dialog opens read-only instead of being refused, in line
    // with aEditEnabled.
    if (m_dialogClass && m_list.HasKey() && CurrentKey() >= 0)
        OpenDialog(CurrentKey(), -1, !CanEdit() || !CanModify());
}

void TtplBasicReference::aInsertCopyExecute() {
    if (!m_dialogClass)
        return;
    // With no current row to copy from, the command creates an empty record instead.
    if (m_list.HasKey() && CurrentKey() >= 0)
        OpenDialog(-1, CurrentKey(), !CanEdit() || !CanModify(), DialogOpenParam());
    else
        OpenDialog(-1, -1, false, DialogOpenParam());
}

bool TtplBasicReference::IsInUse(qint64 key) {
    return dmDataManager && FindUsage(*dmDataManager, m_usageTests, key).has_value();
}

bool TtplBasicReference::ConfirmDelete() {
    // Usage is tested before the question, so the user is not asked to confirm a deletion that
    // would then be refused.
    if (IsInUse(CurrentKey())) {
        ShowMessageBox(QStringLiteral("Есть ссылки на удаляемую запись. Удалить запись невозможно."),
                       QStringLiteral("Удаление записи"), QMessageBox::Warning);
        return false;
    }
    return ShowMessageBox(QStringLiteral("Удалить выбранную запись?"),
                          QStringLiteral("Требуется подтверждение"), QMessageBox::Question,
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

void TtplBasicReference::aDeleteExecute() {
    // The action's rule does not ask for a key, so a query without a key column is stopped here. A
    // negative key also covers a closed list.
    if (!CanModify() || !m_list.HasKey() || CurrentKey() < 0)
        return;
    if (!ConfirmDelete())
        return;
    try {
        DeleteRow(CurrentKey());
        Refresh();
    } catch (const std::exception&) {
        ReportError(TErrorHandler::ErrorMessage(std::current_exception()) +
                        QStringLiteral("\r\nОшибка при удалении записи!\r\n") + DeletePlaceTag(),
                    std::current_exception());
    }
}

QString TtplBasicReference::DeletePlaceTag() const {
    return PlaceTags::kReferenceDelete;
}

void TtplBasicReference::DeleteRow(qint64 key) {
    if (m_tableName.isEmpty())
        throw std::logic_error("this book deletes nothing");
    DbConnection& db = SharedConnection();
    DbStatement remove =
        db.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = :KEY").arg(m_tableName, m_keyFieldName));
    remove.bindInt(QStringLiteral("KEY"), key).exec();
    // A DELETE that matches no row is no error in SQL, so the count of changed rows is what tells
    // that the record was gone. The exception then reaches the message in aDeleteExecute.
    if (db.changes() == 0)
        throw DbError(DbError::Kind::Engine, 0,
                      QStringLiteral("row %1 of %2 is gone").arg(key).arg(m_tableName),
                      QStringLiteral("Запись уже удалена другим пользователем."));
}

// ---------------------------------------------------------------------------------------
// Enabling rules

bool TtplBasicReference::CanModify() const {
    // Two permissions have to agree: the one given by the opener and, in a book that needs the
    // reference right, the one of the session. The first alone can refuse, whatever the user's
    // rights are.
    if (!m_canModify)
        return false;
    return !NeedsReferenceRight() || !Variables || UserRules::MayEditReferenceBooks(Variables->Session());
}

bool TtplBasicReference::aInsertEnabled() const {
    return CanModify() && m_list.IsOpen();
}

bool TtplBasicReference::aInsertCopyEnabled() const {
    return CanModify() && m_list.IsOpen();
}

bool TtplBasicReference::aEditEnabled() const {
    // Without the right to change, a row with a dialog is still shown in it for reading.
    return !IsListEmpty() && (HasEditDialog() || CanModify());
}

bool TtplBasicReference::aDeleteEnabled() const {
    return CanModify() && !IsListEmpty();
}

// OK is offered only for a choice that differs from the one the book came with: opened on key 12,
// it is off on row 12 and on at row 15. Without a key column there is nothing to compare, so a row
// in the list is enough.
bool TtplBasicReference::aOkEnabled() const {
    return m_selectMode && !IsListEmpty() && (!m_list.HasKey() || CurrentKey() != m_recordId);
}

void TtplBasicReference::UpdateActions() {
    m_rules->Update();
}

// ---------------------------------------------------------------------------------------
// In-place editing

TRowBuffer* TtplBasicReference::RowBuffer() {
    // The buffer is made on first use, so the table, the key field and the required fields can be
    // set before it exists; those collected in m_required are applied here. A book without a table
    // name gets null, which the in-place methods take as a refusal.
    if (!m_rowBuffer && !m_tableName.isEmpty()) {
        m_rowBuffer = std::make_unique<TRowBuffer>(SharedConnection(), m_tableName, m_keyFieldName);
        m_rowBuffer->setObjectName(QStringLiteral("qDocEdit"));
        for (const auto& [field, label] : std::as_const(m_required))
            m_rowBuffer->setLabel(field, label, true);
    }
    return m_rowBuffer.get();
}

void TtplBasicReference::SetRequired(const QString& field, const QString& displayLabel) {
    // The field is remembered even when a buffer exists, because SetTableName drops the buffer and
    // the next one is labelled from this list.
    m_required << qMakePair(field, displayLabel);
    if (m_rowBuffer)
        m_rowBuffer->setLabel(field, displayLabel, true);
}

bool TtplBasicReference::CheckRequired(const TRowBuffer& buffer) {
    const std::optional<QString> missing = buffer.firstMissingRequired();
    if (!missing)
        return true;
    // The text is not a pattern for QString::arg, whose markers are %1 and so on, so %s is
    // replaced as ordinary text. Only the first missing field is named.
    ShowMessageBox(QStringLiteral("Необходимо заполнить поле %s.").replace(QStringLiteral("%s"), *missing),
                   QStringLiteral("Ошибка"), QMessageBox::Warning);
    return false;
}

bool TtplBasicReference::EditInPlace(qint64 id, const QString& field) {
    TRowBuffer* buffer = RowBuffer();
    if (!buffer || id < 0)
        return false;
    if (!buffer->open(id))
        return false;
    // Editing starts before the cell opens because EditCell may ask which row is being edited, as
    // TtplBasicList does.
    buffer->edit();
    if (!EditCell(field)) {
        // Left in editing, the buffer would make the next PostRowBuffer treat this row as one the
        // user had been typing.
        buffer->cancel();
        return false;
    }
    return true;
}

void TtplBasicReference::CommitInPlaceEdit() {
    m_delegate->CommitOpenEditor();
}

bool TtplBasicReference::StoreInPlace(qint64 id, const QString& field, const QVariant& value) {
    TRowBuffer* buffer = RowBuffer();
    if (!buffer)
        return false;
    try {
        const QVariant key = buffer->key();
        // The row is read only when the buffer is inactive or holds another key: after EditInPlace
        // for row 5, storing into row 5 goes on with the same buffer, while storing into row 8
        // opens 8 first.
        if (buffer->state() == TRowBuffer::State::Inactive || !key.isValid() || key.toLongLong() != id) {
            if (!buffer->open(id))
                throw DbError(DbError::Kind::Engine, 0, QStringLiteral("row %1 is gone").arg(id),
                              QStringLiteral("Запись удалена другим пользователем."));
        }
        buffer->setValue(field, value);
        if (!CheckRequired(*buffer)) {
            // One cell is stored at once here, so a missing required value drops the change,
            // whereas PostRowBuffer leaves the typed row for correction.
            buffer->cancel();
            return false;
        }
        buffer->post();
    } catch (...) {
        buffer->cancel();
        ReportError(QStringLiteral("Изменение не сохранено."), std::current_exception());
        return false;
    }
    AfterRowStored();
    // The view is inside the store of its own editor: re-read once that has ended.
    QTimer::singleShot(0, this, [this] { Refresh(); });
    return true;
}

void TtplBasicReference::RequeryOperationLists() {
    if (dmDataManager)
        TReferenceRules::RequeryLists(*dmDataManager, false);
}
