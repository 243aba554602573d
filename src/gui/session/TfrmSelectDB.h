#pragma once

#include "gui/templates/TtplOkCancelForm.h"

#include <memory>

namespace Ui {
class TfrmSelectDB;
}
class QListWidget;
class TVariables;

// The choice of the database file at start-up: the recent files, adding an existing file,
// creating a new one, dropping one from the list. OK makes the selected file the session's
// DBName; it is enabled only for a selected file that exists.
class TfrmSelectDB : public TtplOkCancelForm {
    Q_OBJECT
public:
    explicit TfrmSelectDB(TVariables& variables, QWidget* parent = nullptr);
    ~TfrmSelectDB() override;

    // The lines of the list, top to bottom, and the selected line's path (empty if none).
    QStringList Lines() const;
    QString SelectedPath() const;
    QListWidget* List() const;

    // The buttons' commands (also run by the buttons).
    void CreateNewDB();
    // "Открыть пример...": the sample household in the user's data folder, made on first
    // use, added to the list and selected.
    void OpenSample();
    void OpenDB();
    void RemoveDB();

    // Caption: the application title, " - ", "Вход".
    static QString Caption();

public slots:
    void accept() override;

private:
    void AddLine(const QString& path);
    void SelectRow(int row);
    void UpdateButtons();

    std::unique_ptr<Ui::TfrmSelectDB> ui;
    TVariables& m_variables;
};
