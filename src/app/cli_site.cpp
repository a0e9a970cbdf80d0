// korvalin-cli html PROJECT --output DIR: the whole analysis as a static web
// site (site/site_writer.h), coloured as the settings' [Hypertext] section
// says. The folder must be missing, empty or hold a previous export.
#include <cstdio>
#include <memory>
#include <string>

#include "app/cli_commands.h"
#include "app/cli_host.h"
#include "engine/text_routines.h"
#include "persistence/hypertext_colors.h"
#include "persistence/settings.h"
#include "site/site_writer.h"

namespace korvalin::cli {

namespace {

// Sets up the html subcommand and runs it. The option parser fills one shared argument struct, and
// the callback hands it to a single function whose return value becomes the exit status. That
// function goes from cheap to costly: the argument checks, the folder check, reading and analysing
// the project, then writing the pages. The engine host is passed to the load only, and what it
// noted about the project icon is carried from there into the options of the export.
struct SiteArgs {
  std::string project;
  std::string output;
  int64_t max_bytes = kSiteByteLimit;
  int64_t max_page_bytes = kSitePageByteLimit;
};

// The engine's host of an export: the CLI's, noting the project icon for the
// problem report.
class SiteEngineHost : public CliHost {
 public:
  // Stays true when no icon is announced during the load; an empty picture counts as the default
  // icon too.
  bool default_icon = true;
  void ShowProjectIcon(const std::vector<uint8_t>& picture) override {
    default_icon = picture.empty();
  }
};

int RunSiteCommand(const SiteArgs& args) {
  if (args.output.empty()) return UsageError("html: --output DIR is missing.");
  if (args.output == "-")
    return UsageError("html: --output names a folder; a web site cannot go to standard output.");
  if (!OutputFolderExists("--output", args.output)) return 1;
  // The options are registered without a range check, so zero and negative limits are turned away
  // here, before any project is read.
  if (args.max_bytes <= 0 || args.max_page_bytes <= 0)
    return UsageError("html: --max-bytes and --max-page-bytes take a positive number.");
  std::string err;
  // Refused before the analysis, which may take a while.
  if (!CheckSiteFolder(args.output, &err)) {
    PrintMessageLine(MsgIcon::Stop, DisplayUtf8(err));
    return 1;
  }
  Analysis a;
  SiteEngineHost engine_host;
  if (!LoadProjectForCli(args.project, a, engine_host)) return 1;
  SiteOptions options;
  options.MaxBytes = args.max_bytes;
  options.MaxPageBytes = args.max_page_bytes;
  options.Colors = LoadHypertextColors(OpenSettings(Globals().ini_file));
  // Read after the load, because the load is what may change the host's flag.
  options.Context.DefaultProjectIcon = engine_host.default_icon;
  const SiteResult r = WriteSite(a, args.output, options);
  if (!r.Ok) {
    PrintMessageLine(MsgIcon::Stop, DisplayUtf8(r.Error));
    return 1;
  }
  // A cut page is no failure: the note is printed and the status stays 0.
  if (r.Cut) {
    PrintMessageLine(MsgIcon::Information,
                     "Some pages reached their size limit and say where they were cut.");
  }
  WriteStdout(std::to_string(r.Pages) + " files, " + std::to_string(r.Bytes) +
              " bytes written to " + DisplayUtf8(args.output) + "\n");
  return 0;
}

}  // namespace

void RegisterSiteCommand(CLI::App& app) {
  // The parser writes into this struct and the callback reads it after this function has returned.
  // The callback's copy of the shared pointer keeps it alive until then.
  auto args = std::make_shared<SiteArgs>();
  CLI::App* cmd =
      app.add_subcommand("html", "The analysis as a static web site: html PROJECT --output DIR");
  AddProjectArgument(cmd, args->project);
  cmd->add_option("--output", args->output,
                  "the site's folder DIR: missing, empty or a previous export")
      ->required()
      ->type_name("DIR");
  cmd->add_option("--max-bytes", args->max_bytes, "the most bytes of the whole site")
      ->type_name("N");
  cmd->add_option("--max-page-bytes", args->max_page_bytes, "the most bytes of one page")
      ->type_name("N");
  cmd->footer(
      "Writes index.html (summary and file list), one page per source file, the problem,\n"
      "needless-globals and DLL reports, the file and procedure call trees and a\n"
      "searchable procedure list.\n\n"
      "Example:\n  korvalin-cli html examples/vb4/INVENTRY.VBP --output site\n\n"
      "Exit status: 0 done, 2 usage error, 1 project not read or the folder could not\n"
      "be written (a folder holding other files is refused).");
  cmd->callback([args]() { SetExitCode(RunSiteCommand(*args)); });
}

}  // namespace korvalin::cli
