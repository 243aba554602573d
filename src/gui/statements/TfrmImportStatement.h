#pragma once

#include "core/statements/TCsvMapping.h"
#include "core/statements/TStatementImport.h"

#include <QByteArray>
#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class TfrmImportStatement;
}
class QComboBox;
class TdmDataManager;
class TImportPreviewModel;

// The statement import wizard: the file and its account, the columns of a CSV file, the
// preview of the operations (duplicates unticked, categories and contractors editable),
// then the import and what it did.
class TfrmImportStatement : public QDialog {
    Q_OBJECT
public:
    enum Page { PageFile, PageMapping, PagePreview, PageSummary };

    TfrmImportStatement(TdmDataManager& dataManager, QWidget* parent = nullptr);
    ~TfrmImportStatement() override;

    // The file and the account to start with (the wizard still shows its first page).
    void SetFile(const QString& path);
    void SetAccount(qint64 accountId);

    Page CurrentPage() const;
    TImportPreviewModel* PreviewModel() const { return m_model; }
    // What the last import did; all zero before.
    const TImportSummary& Summary() const { return m_summary; }

private:
    void Browse();
    void Next();
    void Back();
    void Import();
    void ShowPage(Page page);
    bool ReadFilePage();
    void FillMappingPage(const TCsvMapping& mapping, const QString& name);
    TCsvMapping MappingFromPage() const;
    void RefreshSample();
    bool Preview(const TStatement& statement);
    void ShowRules();

    std::unique_ptr<Ui::TfrmImportStatement> ui;
    TdmDataManager& m_data;
    TStatementImport m_import;
    TImportPreviewModel* m_model = nullptr;
    TImportSummary m_summary;
    QString m_path;
    QByteArray m_bytes;  // the CSV file
    TStatement m_statement;
    qint64 m_accountId = -1;
    QList<QComboBox*> m_columnCombos;
};

// Opens the wizard on the database of the data module (the account preset when given).
void ShowImportStatement(QWidget* owner, qint64 accountId = -1);
