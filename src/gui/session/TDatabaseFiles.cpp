/*
 * Chooses database files through the file dialog and creates new ones through a TdmDataManager.
 * The pickers return only a path; no file is made until that path goes to Create or CreateSample.
 * Both creators build the connection text from the path and the session's current DBPassword, then
 * run it on the shared dmDataManager or, when that is null, on a local one that lives just for the
 * call.
 */
#include "gui/session/TDatabaseFiles.h"

#include "core/app/ConnectionString.h"
#include "core/app/TVariables.h"
#include "core/data/TDemoDataGenerator.h"
#include "core/data/TSampleHousehold.h"
#include "core/data/TdmDataManager.h"
#include "core/support/TClock.h"
#include "gui/support/TFileDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace TDatabaseFiles {

QString ChooseExisting(TVariables& variables, QWidget* parent) {
    TFileDialog::Options options;
    options.caption = kOpenCaption;
    options.filter = kFilter;
    options.defaultSuffix = kSuffix;
    // With DBName "/home/u/money/a.vdb" the dialog gets "/home/u/money"; with an empty DBName the
    // directory option keeps its default.
    if (!variables.DBName().isEmpty())
        options.directory = QFileInfo(variables.DBName()).absolutePath();
    return TFileDialog::GetOpenFileName(options, parent);
}

QString NewFileFolder(const TVariables& variables) {
    // Beside the database in use, otherwise among the user's documents; never in the
    // program's own folders.
    if (!variables.DBName().isEmpty()) {
        // The folder may have gone since the file was opened, as with an unplugged drive, or be
        // read-only; both cases fall through to the documents folder.
        const QFileInfo folder(QFileInfo(variables.DBName()).absolutePath());
        if (folder.isDir() && folder.isWritable())
            return folder.absoluteFilePath();
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The emptiness test has to come first: QDir of an empty string means the current directory,
    // which would pass exists().
    return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

QString ChooseNew(TVariables& variables, QWidget* parent) {
    TFileDialog::Options options;
    options.caption = kNewCaption;
    options.filter = kFilter;
    options.defaultSuffix = kSuffix;
    options.directory = NewFileFolder(variables);
    options.folderMustExist = true;
    return TFileDialog::GetSaveFileName(options, parent);
}

bool Create(TVariables& variables, const QString& path) {
    const QString connectionText = MakeCreateConnectionString(path, variables.DBPassword());
    if (dmDataManager)
        return dmDataManager->CreateDatabase(connectionText);
    // Before the data module exists (the selection dialog at start-up) a module of its own
    // does the work.
    TdmDataManager creator(variables);
    return creator.CreateDatabase(connectionText);
}

QString SampleFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

bool CreateSample(TVariables& variables, const QString& path) {
    const QString connectionText = MakeCreateConnectionString(path, variables.DBPassword());
    // Today's date is read when the lambda is called with the connection, not when it is defined
    // here.
    auto fill = [](DbConnection& connection) {
        TDemoDataGenerator::Fill(connection, SampleHousehold::Options(TClock::today()));
    };
    if (dmDataManager)
        return dmDataManager->CreateDatabase(connectionText, fill);
    TdmDataManager creator(variables);
    return creator.CreateDatabase(connectionText, fill);
}

}  // namespace TDatabaseFiles
