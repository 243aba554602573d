#pragma once

#include "gui/templates/TtplOkCancelForm.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QSpinBox;
class TVariables;

namespace Ui {
class TfrmSettings;
}

// "Настройки": how many recent databases the menu remembers, whether a daily copy of the
// database is kept and how many of them, and the site the exchange rates are loaded from.
// OK stores them (each written only when it changed); Cancel stores nothing.
class TfrmSettings : public TtplOkCancelForm {
    Q_OBJECT
public:
    explicit TfrmSettings(TVariables& variables, QWidget* parent = nullptr);
    ~TfrmSettings() override;

    QSpinBox* editMaxRecentDBFiles() const;
    QCheckBox* cbAutoBackup() const;
    QSpinBox* editAutoBackupCount() const;
    QComboBox* editLoadCurrenciesFrom() const;

protected:
    void done(int result) override;

private:
    std::unique_ptr<Ui::TfrmSettings> ui;
    TVariables& m_variables;
};
