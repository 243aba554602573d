/*
 * Gives a dialog OK, Cancel and Help as actions and follows the state of one watched row buffer.
 * The buffer's signals set or clear the modified flag and change the caption suffix. A button
 * click triggers its action, which leads through accept or reject to done, where changes are
 * accepted or an open edit is cancelled before the form closes.
 */
#include "gui/templates/TtplInsertEdit.h"

#include "gui/support/TErrorHandler.h"
#include "gui/support/THelp.h"

#include <QAction>
#include <QKeyEvent>
#include <QPushButton>

namespace {

// The button shows the action: its caption, whether it is enabled and whether it is there.
void BindButton(QPushButton* button, QAction* action) {
    auto show = [button, action] {
        button->setText(action->text());
        button->setEnabled(action->isEnabled());
        button->setVisible(action->isVisible());
    };
    QObject::connect(action, &QAction::changed, button, show);
    QObject::connect(button, &QPushButton::clicked, action, [action] {
        // The action's own state decides, whatever the button shows at that moment.
        if (action->isEnabled())
            action->trigger();
    });
    // The changed signal reports later changes only, so the first state is copied here.
    show();
}

bool IsEditing(TRowBuffer::State state) {
    return state == TRowBuffer::State::Edit || state == TRowBuffer::State::Insert;
}

}  // namespace

TtplInsertEdit::TtplInsertEdit(QWidget* parent) : TtplOkCancelForm(parent) {
    aOk = new QAction(QStringLiteral("ОК"), this);
    aOk->setObjectName(QStringLiteral("aOk"));
    aCancel = new QAction(QStringLiteral("Отмена"), this);
    aCancel->setObjectName(QStringLiteral("aCancel"));
    aHelp = new QAction(QStringLiteral("Справка"), this);
    aHelp->setObjectName(QStringLiteral("aHelp"));
    aHelp->setShortcut(QKeySequence(Qt::Key_F1));
    aHelp->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The shortcut context refers to the widgets an action was added to; without this F1 would not
    // reach aHelp.
    addAction(aHelp);

    // The buttons now follow the commands instead of closing the dialog themselves.
    disconnect(OkButton(), &QPushButton::clicked, this, nullptr);
    disconnect(CancelButton(), &QPushButton::clicked, this, nullptr);
    BindButton(OkButton(), aOk);
    BindButton(CancelButton(), aCancel);
    // The lambda makes a virtual call when triggered, so a derived form's override runs although
    // the connection is made in this constructor.
    connect(aOk, &QAction::triggered, this, [this] { aOkExecute(); });
    connect(aCancel, &QAction::triggered, this, [this] { aCancelExecute(); });
    connect(aHelp, &QAction::triggered, this, [this] { ShowHelpTopic(m_helpContext, this); });
}

TtplInsertEdit::~TtplInsertEdit() {
    Release();
}

QString TtplInsertEdit::CaptionSuffix(TRowBuffer::State state) {
    switch (state) {
        case TRowBuffer::State::Browse:
            return QStringLiteral(" - просмотр");
        case TRowBuffer::State::Edit:
            return QStringLiteral(" - редактирование");
        case TRowBuffer::State::Insert:
            return QStringLiteral(" - добавление");
        default:
            return QString();
    }
}

void TtplInsertEdit::Activate() {
    // Activate runs at every show. Taking the title again would make a caption that already has a
    // suffix the base, and suffixes would pile up.
    if (!m_hasBaseCaption) {
        m_baseCaption = windowTitle();
        m_hasBaseCaption = true;
    }
    m_activated = true;
}

bool TtplInsertEdit::AcceptChanges() {
    // A change not yet stored refuses the OK, and done then leaves the form open; a derived form
    // stores it first.
    return !m_modified;
}

TRowBuffer::State TtplInsertEdit::EditState() const {
    return m_watched ? m_watched->state() : TRowBuffer::State::Inactive;
}

void TtplInsertEdit::ChangesStored() {
    m_modified = false;
    UpdateEditState();
}

void TtplInsertEdit::Watch(TRowBuffer* buffer) {
    if (buffer == m_watched)
        return;
    Release();
    m_watched = buffer;
    if (buffer) {
        // Connected after whatever the buffer's owner attached: those handlers run first.
        m_watching << connect(buffer, &TRowBuffer::stateChanged, this, [this](TRowBuffer::State state) {
            // Entering Edit or Insert already counts as a change, even if nothing is typed. Going
            // back to Browse does not clear the flag; afterPost, afterCancel or ChangesStored
            // does.
            if (IsEditing(state))
                m_modified = true;
            UpdateEditState();
        });
        m_watching << connect(buffer, &TRowBuffer::afterPost, this, [this] {
            m_modified = false;
            UpdateEditState();
        });
        m_watching << connect(buffer, &TRowBuffer::afterCancel, this, [this] {
            m_modified = false;
            UpdateEditState();
        });
    }
    UpdateEditState();
}

void TtplInsertEdit::Release() {
    // Works on the connection handles without touching the buffer, so it may run after the buffer
    // is gone.
    for (const QMetaObject::Connection& c : m_watching)
        disconnect(c);
    m_watching.clear();
    m_watched = nullptr;
}

void TtplInsertEdit::UpdateEditState() {
    if (m_hasBaseCaption)
        setWindowTitle(m_baseCaption + CaptionSuffix(EditState()));
    EditStateChanged();
}

void TtplInsertEdit::aOkExecute() {
    accept();
}

void TtplInsertEdit::aCancelExecute() {
    // No is the default button, so only an explicit Yes goes on to reject.
    if (IsEditing(EditState()) &&
        ShowMessageBox(QStringLiteral("Форма в режиме редактирования. Закрыть без сохранения?"),
                       QStringLiteral("Подтверждение"), QMessageBox::Question,
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    reject();
}

void TtplInsertEdit::keyPressEvent(QKeyEvent* event) {
    // QDialog would reject at once on Escape; going through aCancel keeps the question about
    // unsaved changes.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        if (aCancel->isEnabled())
            aCancel->trigger();
        return;
    }
    TtplOkCancelForm::keyPressEvent(event);
}

void TtplInsertEdit::showEvent(QShowEvent* event) {
    TtplOkCancelForm::showEvent(event);
    Activate();
}

void TtplInsertEdit::done(int result) {
    if (result == QDialog::Accepted) {
        if (!AcceptChanges())
            return;
    } else if (m_watched && m_watched->isEditing()) {
        // Cancelled while still watched, so afterCancel clears the modified flag and updates the
        // caption.
        m_watched->cancel();
    }
    // From here the buffer's signals no longer reach the closed form; showing it again needs a new
    // Watch.
    Release();
    TtplOkCancelForm::done(result);
}
