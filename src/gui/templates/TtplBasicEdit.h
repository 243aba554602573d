#pragma once

#include "gui/templates/TtplInsertEdit.h"

#include <QString>
#include <QVariant>

#include <functional>

class DbConnection;
class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class TDateEdit;
class TFieldBinder;
class TLookupCombo;
class TMoneyEdit;

// What an edit dialog is created with (see OpenEditDialog).
struct TEditDialogArgs {
    QWidget* owner = nullptr;
    qint64 recordId = -1;      // the row to show; -1 starts a new row
    qint64 copySourceId = -1;  // a row of the same table a new row starts from; -1 for none
    bool readOnly = false;     // the row is only shown
    QVariant openParam;        // an extra value of the opener for the dialog's defaults
};

// The dialog that edits one row of one table. The row lives in the row buffer qDocEdit; the
// dialog's editors are bound to its fields (dsDocEdit). A concrete dialog names its table,
// builds its controls, declares the display labels and required marks of the fields, binds
// its editors, and overrides the hooks it needs:
//
//   class TfrmContractorEdit : public TtplBasicEdit {
//   public:
//       explicit TfrmContractorEdit(const TEditDialogArgs& args)
//           : TtplBasicEdit(args, QStringLiteral("CONTRACTORS")), ui(new Ui::TfrmContractorEdit) {
//           ui->setupUi(ClientArea());
//           setObjectName("frmContractorEdit");
//           setWindowTitle("Контрагент");
//           SetField("TITLE", "Название", true);
//           Bind(ui->editTitle, "TITLE");
//       }
//   };
//
// It is opened by OpenEditDialog, which creates it and then runs Initialize(): the row is
// loaded (record ID given) or started (record ID -1), read-only when asked.
//
// Hooks, in the order of their slots: Activate, AcceptChanges, aOkExecute, aSaveExecute,
// InitNewRecord (fill a new row), AfterSave (after the row was stored, inside the same
// nested transaction), ExistingRecordLoaded, OpenRecord, NewRecord, KeyLoaded (the buffer
// opened on a row with a key). BeforeBufferOpen runs each time before the buffer reads a row
// (open the lists the editors show there) and AfterBufferOpen each time after.
//
// OK is shown only while there is something to store. Storing validates the required fields
// in their order ("Необходимо заполнить поле %s."), then stores the row and runs AfterSave as
// one unit: when either fails nothing of it is kept, the error is reported and the dialog
// stays open with what the user typed. A new row is stored by OK and read back by its new ID.
class TtplBasicEdit : public TtplInsertEdit {
    Q_OBJECT
public:
    TtplBasicEdit(const TEditDialogArgs& args, const QString& tableName,
                  const QString& keyFieldName = QStringLiteral("ID"));
    ~TtplBasicEdit() override;

    // Loads or starts the row. False when the dialog is not to be shown: the row does not
    // exist (the user has been told), or it could not be loaded or started (reported).
    bool Initialize();

    QAction* aSave = nullptr;  // "Записать"

    TRowBuffer& qDocEdit() { return *m_buffer; }
    TFieldBinder& dsDocEdit() { return *m_binder; }
    const QString& TableName() const { return m_tableName; }
    const QString& KeyFieldName() const { return m_keyFieldName; }
    qint64 RecordId() const { return m_recordId; }
    bool ReadOnlyMode() const { return m_readOnly; }
    const QVariant& OpenParam() const { return m_openParam; }
    qint64 CopySourceId() const { return m_copySourceId; }

    void Activate() override;
    bool AcceptChanges() override;

protected:
    DbConnection& Connection() const;

    // --- declarations of a concrete dialog ---
    void SetField(const QString& field, const QString& displayLabel, bool required = false);
    void Bind(QLineEdit* editor, const QString& field);
    void Bind(QPlainTextEdit* editor, const QString& field);
    void Bind(TDateEdit* editor, const QString& field);
    void Bind(TMoneyEdit* editor, const QString& field);
    void Bind(QDoubleSpinBox* editor, const QString& field);
    void Bind(TLookupCombo* editor, const QString& field);
    void Bind(QCheckBox* editor, const QString& field);

    // --- hooks ---
    virtual void aSaveExecute();
    virtual void InitNewRecord();
    // Writes the row of the buffer (here: stores it as it is). A dialog whose row is written
    // by a service in AfterSave writes nothing here; its AfterSave then leaves the buffer
    // browsing the stored row.
    virtual void PostRow();
    virtual void AfterSave() {}
    virtual void ExistingRecordLoaded() {}
    virtual void OpenRecord(qint64 id);
    virtual void NewRecord();
    virtual void KeyLoaded() {}
    virtual void BeforeBufferOpen() {}
    virtual void AfterBufferOpen();

    void aOkExecute() override;
    void EditStateChanged() override;
    // The first showing puts the focus on InitialFocusWidget().
    void showEvent(QShowEvent* event) override;
    // Where the focus starts: the first bound editor, in tab order, of a required field that
    // is still empty (an amount of zero in a new row counts as empty); otherwise the first
    // editable bound editor; in a read-only dialog the first bound editor.
    virtual QWidget* InitialFocusWidget();
    // aOk is enabled, and shown, while the row is not merely being looked at.
    void ApplyOkRule();

private:
    enum class StoreResult { Nothing, Stored, Invalid, Failed };
    StoreResult Store();
    bool SaveNewRecord();
    bool OpenBuffer(qint64 id);
    void RunAfterBufferOpen();

    QString m_tableName;
    QString m_keyFieldName;
    qint64 m_recordId = -1;
    bool m_readOnly = false;
    QVariant m_openParam;
    qint64 m_copySourceId = -1;
    qint64 m_initialRecordId = -1;
    TRowBuffer* m_buffer = nullptr;
    TFieldBinder* m_binder = nullptr;
    bool m_hasRow = false;
    bool m_focusPlaced = false;
};
