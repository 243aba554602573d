#pragma once

#include "gui/templates/TtplOkCancelForm.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace Ui {
class TfrmRestoreDB;
}
class QListWidget;
class QPushButton;

// "Восстановление данных" when the database has automatic copies: the copies, newest first,
// each restored by one double click (or chosen and OK), and "Другой файл..." for the file
// picker.
class TfrmRestoreDB : public TtplOkCancelForm {
    Q_OBJECT
public:
    TfrmRestoreDB(const QStringList& copies, QWidget* parent = nullptr);
    ~TfrmRestoreDB() override;

    // The copy chosen (OK or a double click); empty when another file is wanted.
    QString Chosen() const { return m_chosen; }
    bool OtherFileWanted() const { return m_otherFile; }

    QListWidget* lbBackups() const;
    QPushButton* btnOtherFile() const;

    // What the user wants to restore from: a copy of the list, or (empty string) another file
    // to be picked; nothing when cancelled.
    static std::optional<QString> Ask(const QStringList& copies, QWidget* parent);

private:
    std::unique_ptr<Ui::TfrmRestoreDB> ui;
    QString m_chosen;
    bool m_otherFile = false;
};
