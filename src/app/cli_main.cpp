// korvalin-cli: the analysis and its reports without a window.
#include <csignal>
#include <iostream>

#include "app/cli_commands.h"

namespace korvalin::cli {

namespace {
int g_exit_code = 0;
}

GlobalOptions& Globals() {
  static GlobalOptions options;
  return options;
}

void SetExitCode(int code) {
  g_exit_code = code;
}
int ExitCode() {
  return g_exit_code;
}

}  // namespace korvalin::cli

int main(int argc, char** argv) {
  using namespace korvalin::cli;
  // A file size limit (ulimit -f) makes a write fail with "File too large",
  // reported like any failed write, instead of killing the program.
  std::signal(SIGXFSZ, SIG_IGN);
  CLI::App app{"Korvalin: analyses Visual Basic 3.0 and 4.0 projects.", "korvalin-cli"};
  app.require_subcommand(1);
  app.option_defaults()->always_capture_default(false);
  app.set_version_flag("-V,--version", std::string("korvalin-cli ") + KORVALIN_VERSION,
                       "Print the program's name and version and exit");
  app.add_option("--ini", Globals().ini_file, "Settings file to use instead of KORVALIN.INI");
  RegisterDumpCommand(app);
  RegisterReportCommands(app);
  RegisterPersistenceCommands(app);
  RegisterUtilityCommands(app);
  RegisterSiteCommand(app);
  RegisterCheckCommand(app);
  RegisterGraphCommand(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int rc = app.exit(e);
    return rc == 0 ? 0 : 2;
  }
  return ExitCode();
}
