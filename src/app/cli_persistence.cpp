#include "app/cli_commands.h"

namespace korvalin::cli {

void RegisterPersistenceCommands(CLI::App& /*app*/) {}

}  // namespace korvalin::cli
