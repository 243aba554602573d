/*
 * Loads the program settings from the shared TVariables into the editors when the dialog is built
 * and writes them back when it closes with OK. Nothing goes to TVariables while the user edits, so
 * Cancel needs no undo. The accessors hand out the widgets themselves, which stay owned by the
 * form.
 */
#include "gui/mainwindow/TfrmSettings.h"

#include "core/app/TVariables.h"
#include "ui_TfrmSettings.h"

#include <QCheckBox>

TfrmSettings::TfrmSettings(TVariables& variables, QWidget* parent)
    : TtplOkCancelForm(parent), ui(std::make_unique<Ui::TfrmSettings>()), m_variables(variables) {
    setObjectName(QStringLiteral("frmSettings"));
    ui->setupUi(ClientArea());
    setWindowTitle(QStringLiteral("Настройки"));
    setMinimumSize(450, 300);
    ui->editMaxRecentDBFiles->setValue(m_variables.MaxRecentDBFiles());
    ui->cbAutoBackup->setChecked(m_variables.AutoBackup());
    ui->editAutoBackupCount->setValue(m_variables.AutoBackupCount());
    // toggled fires only on a change, so the initial enabled state has to be set by hand.
    ui->editAutoBackupCount->setEnabled(m_variables.AutoBackup());
    connect(ui->cbAutoBackup, &QCheckBox::toggled, ui->editAutoBackupCount, &QWidget::setEnabled);
    for (int i = 0; i < m_variables.CurrenciesSourcesCount(); ++i)
        ui->editLoadCurrenciesFrom->addItem(m_variables.GetCurrencySourceTitle(i));
    // A stored source past the end of the list selects nothing: with 3 sources, index 3 gives -1.
    ui->editLoadCurrenciesFrom->setCurrentIndex(
        m_variables.CurrenciesSource() < ui->editLoadCurrenciesFrom->count() ? m_variables.CurrenciesSource()
                                                                             : -1);
}

TfrmSettings::~TfrmSettings() = default;

QSpinBox* TfrmSettings::editMaxRecentDBFiles() const {
    return ui->editMaxRecentDBFiles;
}

QCheckBox* TfrmSettings::cbAutoBackup() const {
    return ui->cbAutoBackup;
}

QSpinBox* TfrmSettings::editAutoBackupCount() const {
    return ui->editAutoBackupCount;
}

QComboBox* TfrmSettings::editLoadCurrenciesFrom() const {
    return ui->editLoadCurrenciesFrom;
}

void TfrmSettings::done(int result) {
    // accept() and reject() both end in done(), so this test is what separates OK from Cancel.
    if (result == QDialog::Accepted) {
        m_variables.SetMaxRecentDBFiles(ui->editMaxRecentDBFiles->value());
        m_variables.SetAutoBackup(ui->cbAutoBackup->isChecked());
        m_variables.SetAutoBackupCount(ui->editAutoBackupCount->value());
        m_variables.SetCurrenciesSource(ui->editLoadCurrenciesFrom->currentIndex());
    }
    TtplOkCancelForm::done(result);
}
