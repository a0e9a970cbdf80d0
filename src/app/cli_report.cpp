#include "app/cli_commands.h"

namespace korvalin::cli {

void RegisterReportCommands(CLI::App& /*app*/) {}

}  // namespace korvalin::cli
