#pragma once

#include "core/reports/TDataExport.h"
#include "core/reports/TObjectList.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmExport;
}
class DbConnection;
class QProgressDialog;
class TRegistryKey;

// "Экспорт данных": a wizard of three pages shown one at a time ("Данные": the tables of the
// object list and the period; "Формат экспорта": CSV with its separator and mark, or XML, and
// the encoding; "Расположение": the folder), with "Назад", "Дальше", "Готово" (in the place
// of "Дальше" on the last page) and "Закрыть". "Готово" checks the choices, writes one file
// per ticked table (TDataExport) with a progress window that can be cancelled, and closes
// the wizard once the files are written; a refusal or failure is shown and the wizard stays
// open. Only the window's placement is remembered; the choices start from the defaults.
class TfrmExport : public QDialog {
    Q_OBJECT
public:
    // Reads the object list beside the program: throws TDataExportError when it is missing.
    TfrmExport(DbConnection& connection, const QString& appPath, QWidget* parent = nullptr);
    ~TfrmExport() override;

    int PageIndex() const;
    // The ticked entries, in the order shown.
    QList<TExportObject> Chosen() const;
    TDataExportOptions Options() const;
    // The files of the last export that ran to its end.
    const TDataExportResult& LastResult() const { return m_result; }

    // Where the placement is kept; by default the user key of the session. Null: nowhere.
    void SetPlacementKey(TRegistryKey* key) { m_placementKey = key; }

    void btnNextClick();
    void btnBackClick();
    void btnFinishClick();
    void btnDirectoryClick();

    void done(int result) override;
    void setVisible(bool visible) override;

private:
    void ShowPage(int index);
    void ShowFormatParams();
    void ShowPeriodState();
    // Shows a refusal of the choices; false when there was one.
    bool Accepted(const QString& problem);
    bool Export();

    std::unique_ptr<Ui::TfrmExport> ui;
    DbConnection& m_connection;
    TDataExportResult m_result;
    TRegistryKey* m_placementKey = nullptr;
    bool m_placed = false;
};
