#pragma once

#include "gui/templates/TtplOkCancelForm.h"

#include <memory>

class QComboBox;
class QSpinBox;
class TVariables;

namespace Ui {
class TfrmSettings;
}

// "Настройки": how many recent databases the menu remembers, and the site the exchange
// rates are loaded from. OK stores both (each written only when it changed); Cancel
// stores nothing.
class TfrmSettings : public TtplOkCancelForm {
    Q_OBJECT
public:
    explicit TfrmSettings(TVariables& variables, QWidget* parent = nullptr);
    ~TfrmSettings() override;

    QSpinBox* editMaxRecentDBFiles() const;
    QComboBox* editLoadCurrenciesFrom() const;

protected:
    void done(int result) override;

private:
    std::unique_ptr<Ui::TfrmSettings> ui;
    TVariables& m_variables;
};
