#pragma once

#include "core/data/TRowBuffer.h"
#include "gui/templates/TtplOkCancelForm.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>

class QAction;

// The base of the dialogs and forms that show rows being edited: the edit dialogs of one
// row and the reference books. The dialog watches a row buffer; its caption is the base
// caption followed by the state of that buffer (" - просмотр", " - редактирование",
// " - добавление"), and it knows whether a change is pending (Modified).
//
// Commands (alInsertEdit): aOk drives btnOk and aCancel drives btnCancel. Cancel asks before
// a pending change is thrown away; closing by the window frame drops it without asking.
// Keys: F1 opens the help topic of HelpContext(), Enter presses the default button (OK) and
// Esc runs aCancel, each unless the focused control uses the key itself.
//
// Closing with OK first asks AcceptChanges(); closing any other way cancels a pending
// change of the watched buffer.
class TtplInsertEdit : public TtplOkCancelForm {
    Q_OBJECT
public:
    explicit TtplInsertEdit(QWidget* parent = nullptr);
    ~TtplInsertEdit() override;

    QAction* aOk = nullptr;      // "ОК"
    QAction* aCancel = nullptr;  // "Отмена"
    QAction* aHelp = nullptr;    // F1

    TRowBuffer* EditDataSet() const { return m_watched; }
    // The caption the dialog had when it was activated first; the shown caption is made
    // from it.
    QString BaseCaption() const { return m_baseCaption; }
    // A change is pending: set when the buffer starts editing or inserting, cleared when the
    // row is stored or the change cancelled.
    bool Modified() const { return m_modified; }
    bool IsActivated() const { return m_activated; }
    int HelpContext() const { return m_helpContext; }
    void SetHelpContext(int context) { m_helpContext = context; }

    // Starts watching; runs at creation and again whenever the dialog is shown.
    virtual void Activate();
    // Whether the dialog may close with OK (here: when no change is pending).
    virtual bool AcceptChanges();
    // The state the caption shows (here: the watched buffer's).
    virtual TRowBuffer::State EditState() const;

    static QString CaptionSuffix(TRowBuffer::State state);

    // Closing with OK asks AcceptChanges() first; closing otherwise drops a pending change.
    void done(int result) override;

protected:
    // Makes the buffer the watched one (null: none); a buffer watched before is released.
    void Watch(TRowBuffer* buffer);
    void Release();
    // The watched rows were stored by other means than the buffer's own post: no change is
    // pending any more.
    void ChangesStored();
    // Shows the caption of the current state, then calls EditStateChanged().
    void UpdateEditState();
    // Called after every state change of the watched rows.
    virtual void EditStateChanged() {}
    virtual void aOkExecute();
    virtual void aCancelExecute();

    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QPointer<TRowBuffer> m_watched;
    QList<QMetaObject::Connection> m_watching;
    QString m_baseCaption;
    bool m_hasBaseCaption = false;
    bool m_modified = false;
    bool m_activated = false;
    bool m_showingCaption = false;
    int m_helpContext = 0;
};
