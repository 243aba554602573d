#pragma once

class QWidget;

// "Перенести данные из Velunor Lite 1.0...": picks the old file, asks before adding its data
// to the open database, copies it stage by stage in the progress window, re-reads the data and
// tells what was copied, or why nothing was.
namespace FirstGenerationImportCommand {

void Run(QWidget* owner);

}  // namespace FirstGenerationImportCommand
