#include "app/cli_commands.h"

namespace korvalin::cli {

void RegisterUtilityCommands(CLI::App& /*app*/) {}

}  // namespace korvalin::cli
