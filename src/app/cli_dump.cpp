#include "app/cli_commands.h"

namespace korvalin::cli {

void RegisterDumpCommand(CLI::App& /*app*/) {}

}  // namespace korvalin::cli
