/*
 * Copies the data of an older database file into the open one and reports the outcome. Run asks
 * for the file and a confirmation, then hands the open connection, the source and the user's id to
 * the importer, while TStages turns the importer's stage callbacks into moves of the progress
 * window. A TImportError ends the command after its message, so the main currency is stored and
 * the database reopened only after a completed copy.
 */
#include "gui/mainwindow/TFirstGenerationImportCommand.h"

#include "core/app/TSession.h"
#include "core/app/TVariables.h"
#include "core/data/TFirstGenerationImport.h"
#include "core/data/TdmDataManager.h"
#include "gui/support/TFileDialog.h"
#include "gui/support/TMessageBox.h"
#include "gui/support/TWaitCursor.h"
#include "gui/support/TfrmProcessIndicator.h"

#include <QDir>
#include <QPointer>

namespace FirstGenerationImportCommand {

namespace {

const QString kTitle = QStringLiteral("Перенос данных из Velunor Lite 1.0");

// The progress window for the length of the import: one step per stage.
class TStages {
public:
    TStages() : m_window(frmProcessIndicator) {
        if (!m_window)
            return;
        // The maximum is one above the number of stages. With 6 stages it is 7: the window starts
        // at 1 for stage 0, and each of the five later stages steps it once.
        m_window->SetMaxSteps(int(TFirstGenerationImport::Stages().size()) + 1);
        m_window->SetStep(1);
        m_window->SetMessage(TFirstGenerationImport::Stages().first());
        m_window->show();
    }
    ~TStages() {
        if (m_window)
            m_window->hide();
    }
    TStages(const TStages&) = delete;
    TStages& operator=(const TStages&) = delete;

    bool Show(int stage) {
        if (m_window && stage != m_stage) {
            // The first stage reported makes no step, since the constructor has already counted
            // it.
            if (m_stage >= 0)
                m_window->StepIt();
            m_window->SetMessage(TFirstGenerationImport::Stages().at(stage));
        }
        m_stage = stage;
        return true;
    }

private:
    QPointer<TfrmProcessIndicator> m_window;
    int m_stage = -1;
};

}  // namespace

void Run(QWidget* owner) {
    if (!dmDataManager || !dmDataManager->IsOpen())
        return;
    TdmDataManager& data = *dmDataManager;
    TFileDialog::Options options;
    options.caption = kTitle;
    options.filter = QStringLiteral("База данных Velunor Lite 1.0 (*.mdb);;Все файлы (*)");
    const QString oldFile = TFileDialog::GetOpenFileName(options, owner);
    if (oldFile.isEmpty())
        return;
    // Both paths go into one arg call, so a "%2" inside the first path is left as it is.
    if (!TMessageBox::Confirm(
            QStringLiteral("Данные из файла «%1» (валюты, счета, категории, доходы, расходы и "
                           "шаблоны) будут добавлены в открытую базу данных «%2». Продолжить?")
                .arg(QDir::toNativeSeparators(oldFile), QDir::toNativeSeparators(data.GetDataSource())),
            kTitle, owner))
        return;

    TImportResult result;
    try {
        // The cursor and the progress window live inside the try block, so both are destroyed
        // before the handler below shows its message.
        TWaitCursor wait;
        std::unique_ptr<TFirstGenerationSource> source =
            TFirstGenerationSource::Open(oldFile, data.Settings().DBPassword());
        TStages stages;
        result = TFirstGenerationImport::Run(data.Connection(), *source, data.Session().UserId(),
                                             [&stages](int stage) { return stages.Show(stage); });
    } catch (const TImportError& e) {
        TMessageBox::Show(e.Message(), kTitle, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::NoButton,
                          owner);
        return;
    }
    data.Settings().SetMainCurrencyCode(result.mainCurrencyCode);
    {
        // Every list shows the copied data, with the balances recounted and the main currency
        // the old file's.
        TWaitCursor wait;
        data.ReopenDatabase();
    }
    TMessageBox::Information(result.Summary(), kTitle, owner);
}

}  // namespace FirstGenerationImportCommand
