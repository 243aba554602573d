#pragma once

#include "core/reports/TObjectList.h"
#include "gui/templates/TtplOkCancelForm.h"

#include <memory>

namespace Ui {
class TfrmClearDB;
}
class QPushButton;
class QTreeWidget;

// "Очистка базы данных": the objects the user may clear, each with a check box, and
// "Очистить", which asks for confirmation naming the ticked objects, clears them, re-reads
// the data and tells what was removed and what stayed. OK and Cancel only close.
class TfrmClearDB : public TtplOkCancelForm {
    Q_OBJECT
public:
    // Reads the object list of the session's user; throws TDataExportError when it cannot.
    explicit TfrmClearDB(QWidget* parent = nullptr);
    ~TfrmClearDB() override;

    QTreeWidget* lvObjects() const;
    QPushButton* btnClear() const { return m_btnClear; }

    // Opens the dialog modally over the owner.
    static void Show(QWidget* owner);

private:
    void btnClearClick();
    QList<TExportObject> Ticked() const;

    std::unique_ptr<Ui::TfrmClearDB> ui;
    QPushButton* m_btnClear = nullptr;
    QList<TExportObject> m_offered;
};
