// The subcommands of korvalin-cli. Each subsystem registers its own commands
// in a file of its own (cli_dump.cpp, cli_report.cpp, ...); cli_main.cpp only
// builds the application and calls the registrations.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace korvalin::cli {

// Options every command shares (filled by cli_main before a command runs).
struct GlobalOptions {
  std::string ini_file;  // --ini FILE: another settings file
  bool strict = false;   // --strict: any warning makes the run exit 1
  int code_page = 0;     // --code-page N: the project's code page (0: settings or detection)
  int32_t threads = 0;   // --threads N: the analysis' threads (0: the setting, else the cores)
};
GlobalOptions& Globals();

// Each registration adds its subcommands to the app. A command's callback
// sets the process exit code through SetExitCode (0 ok, 1 project not read,
// 2 usage error).
void RegisterDumpCommand(CLI::App& app);        // engine: dump
void RegisterReportCommands(CLI::App& app);     // output: report NAME
void RegisterPersistenceCommands(CLI::App& app);  // persistence: save-analysis
void RegisterUtilityCommands(CLI::App& app);    // super-data, super, constants, archive-list, frx
void RegisterSiteCommand(CLI::App& app);        // site: html
void RegisterCheckCommand(CLI::App& app);       // output: check
void RegisterGraphCommand(CLI::App& app);       // output: graph

// The PROJECT argument of a command that analyses a project (required).
void AddProjectArgument(CLI::App* cmd, std::string& project);
// --force: the command's --output may replace the project's own file or a
// file it names (RefuseToOverwriteProject).
void AddForceFlag(CLI::App* cmd, bool& force);

void SetExitCode(int code);
int ExitCode();

// The nearest of `names` to a misspelt `typed` (case ignored, a swap of two
// neighbours one edit), or "" when none is close enough to be a slip.
std::string DidYouMean(const std::string& typed, const std::vector<std::string>& names);

}  // namespace korvalin::cli
