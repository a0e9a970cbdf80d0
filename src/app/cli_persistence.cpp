// korvalin-cli save-analysis PROJECT: analyses the project from its sources
// and writes PROJECT.anl beside it; `korvalin-cli dump PROJECT.anl` then
// reads the project through it.
#include <filesystem>
#include <iostream>

#include "app/cli_commands.h"
#include "app/cli_host.h"
#include "persistence/open_project.h"
#include "persistence/saved_analysis.h"
#include "persistence/settings.h"

namespace korvalin::cli {

namespace {

std::string& ProjectArgument() {
  static std::string project;
  return project;
}

void SaveAnalysisCommand() {
  if (!ProjectArgumentUsable(ProjectArgument())) {
    SetExitCode(1);
    return;
  }
  CliHost host;
  Analysis a;
  const Settings settings = OpenSettings(Globals().ini_file);
  FillEnvironment(settings, a.Env);
  a.Threads = AnalysisThreads(settings, Globals().threads);
  a.Env.CodePage = Globals().code_page;
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(ProjectArgument(), ec);
  if (ec) absolute = ProjectArgument();
  // PROJECT.anl or PROJECT without extension name the project as the
  // "Open Project" dialog would.
  ProjectChoice choice = ChooseProjectFile(absolute.lexically_normal().string());
  std::string written, err;
  if (!SaveAnalysis(a, host, choice.ProjectFile, written, &err, &settings)) {
    PrintMessageLine(MsgIcon::Stop, err);
    SetExitCode(1);
    return;
  }
  WriteStdout(written + "\n");
  SetExitCode(0);
}

}  // namespace

void RegisterPersistenceCommands(CLI::App& app) {
  CLI::App* cmd = app.add_subcommand(
      "save-analysis", "Analyse a project and save the analysis as PROJECT.anl beside it");
  cmd->add_option("PROJECT", ProjectArgument(), "the .vbp or .mak project file")
      ->required()
      ->type_name("");
  cmd->footer(
      "Prints the saved analysis's path. \"korvalin-cli dump PROJECT.anl\" then reads the\n"
      "project through it.\n\n"
      "Example:\n  korvalin-cli save-analysis examples/vb4/INVENTRY.VBP\n\n"
      "Exit status: 0 written, 1 not read or not written, 2 usage error.");
  cmd->callback(SaveAnalysisCommand);
}

}  // namespace korvalin::cli
