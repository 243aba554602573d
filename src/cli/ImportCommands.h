#pragma once

#include "cli/CliCommand.h"

// import-v1: the import of a first-generation file into a database.
std::vector<CliCommand> ImportCliCommands();
