#pragma once

#include "cli/CliCommand.h"

// backup, restore and compact: the file commands of the "Сервис" menu.
std::vector<CliCommand> BackupCliCommands();
