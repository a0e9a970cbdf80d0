// korvalin-cli commands of the Super Project and the utilities:
//
//   super-data --output FILE.sud PROJECT
//   super [--open FILE.sup] [--add FILE.sud]... [--remove N]... [--save FILE.sup]
//         [--procedures] [--shared-only] [--dead-only] [--report]
//   constants --from FILE [--comment-unused] --output FILE.bas PROJECT
//   archive-list [--output FILE.lst] PROJECT
//   frx FILE.FRX PROJECT [--extract DIR]
//
// `super` works as the Super Project window does: it opens, adds, removes (in
// that order; N is a member number at the time of its removal) and saves, then
// prints the module or procedure rows, the count and the reuse line, or with
// --report the Super Project report as a text file would receive it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/cli_commands.h"
#include "app/cli_host.h"
#include "engine/atomic_file.h"
#include "engine/path_routines.h"
#include "engine/tables.h"
#include "output/channel.h"
#include "output/output_host.h"
#include "superproject/super_data.h"
#include "superproject/super_model.h"
#include "utilities/archive.h"
#include "utilities/constants_module.h"
#include "utilities/frx.h"

namespace korvalin::cli {

namespace {

namespace fs = std::filesystem;

void PrintLine(const std::string& cp1252) {
  std::printf("%s\n", Cp1252ToUtf8(cp1252).c_str());
}

std::string FileNameOnly(const std::string& path) {
  size_t cut = path.find_last_of("/\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool SamePath(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

// The channel's host for the Super Project report: the report goes to
// standard output, messages as the command's other messages go.
class ReportHost : public CliOutputHost {
 public:
  explicit ReportHost(CliHost& messages) : messages_(messages) {}
  MsgResult Message(const std::string& text, const std::string& title, MsgIcon icon,
                    MsgButtons buttons) override {
    return messages_.Message(text, title, icon, buttons);
  }

 private:
  CliHost& messages_;
};

// super-data

struct SuperDataArgs {
  std::string output;
  std::string project;
  bool force = false;
};

int RunSuperData(const SuperDataArgs& args) {
  Analysis a;
  CliHost host;
  if (!LoadProjectForCli(args.project, a, host)) return 1;
  if (RefuseToOverwriteProject(a, args.output, args.force)) return 1;
  return SaveSuperProjectData(a, host, args.output) ? 0 : 1;
}

// super

struct SuperArgs {
  std::string open;
  std::vector<std::string> add;
  std::vector<int> remove;
  std::string save;
  bool procedures = false;
  bool shared_only = false;
  bool dead_only = false;
  bool report = false;
};

int RunSuper(const SuperArgs& args) {
  CliHost host;
  SuperModel m;
  int status = 0;
  if (!args.open.empty() && !OpenSuperProject(m, host, args.open)) status = 1;
  for (const std::string& sud : args.add) {
    // Named without regard to case, as every other file is found.
    std::error_code ec;
    if (!fs::is_regular_file(ResolveExistingPath(sud), ec)) {
      std::fprintf(stderr, "error: %s: no such data file.\n", sud.c_str());
      status = 1;
      continue;
    }
    if (AddProject(m, host, sud) == 0) status = 1;
  }
  for (int member : args.remove) {
    if (!RemoveProject(m, host, member)) return 2;
  }
  if (!args.save.empty() && !SaveSuperProjectAs(m, host, args.save)) status = 1;

  m.ListOption = args.procedures ? 1 : 0;
  m.OnlySharedModules = args.shared_only;
  m.DeadOnly = args.dead_only;
  if (args.report) {
    Analysis none;
    Channel ch;
    ch.Destination = kDestFile;
    ch.FileFormat = kFormatText;
    ReportHost out(host);
    SuperProjectReport(m, none, ch, out);
  } else {
    SuperListView view = BuildSuperList(m);
    for (const SuperRow& row : view.Rows) PrintLine(row.Text);
    PrintLine(view.ModuleCount);
    PrintLine(view.ModuleReuse);
  }
  std::fflush(stdout);
  return status;
}

// constants

struct ConstantsArgs {
  std::string from;
  bool comment_unused = false;
  std::string output;
  std::string project;
  bool force = false;
};

int RunConstants(const ConstantsArgs& args) {
  Analysis a;
  CliHost host;
  if (!LoadProjectForCli(args.project, a, host)) return 1;
  if (a.AnalysisPhase < 2) {
    std::fprintf(stderr, "error: the analysis did not complete.\n");
    return 1;
  }
  int32_t file = 0;
  for (const ConstantsCandidate& c : ConstantsCandidates(a)) {
    if (EqualsNoCase(c.Name, FileNameOnly(args.from)) &&
        (args.from.find_first_of("/\\") == std::string::npos ||
         SamePath(ResolveExistingPath(a.Files[c.File].Path), args.from))) {
      file = c.File;
      break;
    }
  }
  if (file == 0)
    return UsageError(args.from + " is not a source file of the project saved as text.");
  // A file that could not be read was analysed as empty: its module would
  // say nothing.
  std::string bytes;
  std::string err;
  if (!ReadWholeFile(a.Files[file].Path, bytes, &err)) {
    PrintMessageLine(MsgIcon::Stop, "Cannot read file " + a.Files[file].Path + ".", err);
    return 1;
  }
  if (RefuseToOverwriteProject(a, args.output, args.force)) return 1;
  return GenerateConstantsModule(a, host, file, args.comment_unused, args.output) ? 0 : 1;
}

// archive-list

struct ArchiveListArgs {
  std::string output;
  std::string project;
  bool force = false;
};

int RunArchiveList(const ArchiveListArgs& args) {
  Analysis a;
  CliHost host;
  if (!LoadProjectForCli(args.project, a, host)) return 1;
  if (RefuseToOverwriteProject(a, args.output, args.force)) return 1;
  ArchiveModel m = NewArchiveModel(a);
  for (const ArchiveRow& row : m.FileList)
    std::printf("%s %s\n", row.Selected ? "*" : " ", Cp1252ToUtf8(row.Path).c_str());
  std::fflush(stdout);
  if (args.output.empty()) return 0;
  SelectListFile(m, args.output);
  if (!WriteListFile(m, host).empty()) return 0;
  // With no row selected the list file is left empty; otherwise it failed.
  std::error_code ec;
  return fs::exists(args.output, ec) && fs::file_size(args.output, ec) == 0 ? 0 : 1;
}

// frx

struct FrxArgs {
  std::string frx;
  std::string project;
  std::string extract;
};

const char* PictureExtension(PictureKind kind) {
  switch (kind) {
    case PictureKind::Bitmap:
      return "bmp";
    case PictureKind::Icon:
      return "ico";
    case PictureKind::Cursor:
      return "cur";
    case PictureKind::Metafile:
      return "wmf";
    case PictureKind::Unknown:
      break;
  }
  return "bin";
}

int RunFrx(const FrxArgs& args) {
  Analysis a;
  CliHost host;
  if (!LoadProjectForCli(args.project, a, host)) return 1;
  int32_t frx = 0;
  for (int32_t f = 1; f <= a.FileCount && frx == 0; ++f) {
    const std::string& path = a.Files[f].Path;
    if (!EqualsNoCase(FileNameOnly(path), FileNameOnly(args.frx))) continue;
    if (args.frx.find_first_of("/\\") == std::string::npos ||
        SamePath(ResolveExistingPath(path), args.frx))
      frx = f;
  }
  if (frx == 0) return UsageError(args.frx + " is not a file of the project.");
  if (!args.extract.empty()) {
    std::error_code made;
    fs::create_directories(args.extract, made);
    std::error_code ec;
    if (!fs::exists(args.extract, ec) && made) {
      // The folder could not be made (a read-only parent): the system's reason.
      PrintMessageLine(MsgIcon::Stop, "Cannot make the folder " + args.extract + ".",
                       made.message());
      return 1;
    }
    if (!fs::is_directory(args.extract, ec))
      return UsageError("--extract: " + args.extract + " is not a folder.");
  }

  PictureFiles files;
  PictureListing listing = ListPictures(a, host, frx, files);
  PrintLine(listing.Caption);
  int status = listing.ReadError ? 1 : 0;
  for (const PictureRow& row : listing.Rows) {
    PrintLine(row.Text);
    if (args.extract.empty()) continue;
    std::string target = (fs::path(args.extract) /
                          ("FRX" + std::to_string(row.Number) + "." + PictureExtension(row.Kind)))
                             .string();
    std::string bytes;
    std::string err;
    WriteFailure failure;
    if (!ReadWholeFile(row.TempFile, bytes, &err)) {
      PrintMessageLine(MsgIcon::Stop, "Cannot read file " + row.TempFile + ".", err);
      status = 1;
    } else if (!WriteFileAtomically(target, bytes, &failure)) {
      PrintMessageLine(MsgIcon::Stop, failure.Text());
      status = 1;
    }
  }
  DeletePictureFiles(files);
  std::fflush(stdout);
  return status;
}

}  // namespace

void RegisterUtilityCommands(CLI::App& app) {
  {
    auto args = std::make_shared<SuperDataArgs>();
    CLI::App* cmd = app.add_subcommand("super-data", "Write the Super Project data file (.sud)");
    cmd->add_option("--output", args->output, "The data file to write")->required();
    cmd->add_flag("--force", args->force, "Write over a file of the project");
    cmd->add_option("PROJECT", args->project, "The .vbp or .mak project")->required();
    cmd->callback([args] { SetExitCode(RunSuperData(*args)); });
  }
  {
    auto args = std::make_shared<SuperArgs>();
    CLI::App* cmd = app.add_subcommand("super", "Gather Super Project data files and list them");
    cmd->add_option("--open", args->open, "A Super Project file (.sup) to open first");
    cmd->add_option("--add", args->add, "A data file (.sud) to add as a member");
    cmd->add_option("--remove", args->remove, "Remove member N (1-based)");
    cmd->add_option("--save", args->save, "Save the Super Project file (.sup)");
    cmd->add_flag("--procedures", args->procedures, "List procedures instead of modules");
    cmd->add_flag("--shared-only", args->shared_only, "Only modules used by two or more members");
    cmd->add_flag("--dead-only", args->dead_only, "Only procedures no member uses");
    cmd->add_flag("--report", args->report, "Print the Super Project report");
    cmd->callback([args] { SetExitCode(RunSuper(*args)); });
  }
  {
    auto args = std::make_shared<ConstantsArgs>();
    CLI::App* cmd =
        app.add_subcommand("constants", "Generate a module with the constants the project uses");
    cmd->add_option("--from", args->from, "The source file whose declarations are kept")
        ->required();
    cmd->add_flag("--comment-unused", args->comment_unused, "Keep unused declarations as comments");
    cmd->add_option("--output", args->output, "The module to write")->required();
    cmd->add_flag("--force", args->force, "Write over a file of the project");
    cmd->add_option("PROJECT", args->project, "The .vbp or .mak project")->required();
    cmd->callback([args] { SetExitCode(RunConstants(*args)); });
  }
  {
    auto args = std::make_shared<ArchiveListArgs>();
    CLI::App* cmd =
        app.add_subcommand("archive-list", "List the project's files as the Archive dialog does");
    cmd->add_option("--output", args->output, "Write the list file of the selected rows");
    cmd->add_flag("--force", args->force, "Write over a file of the project");
    cmd->add_option("PROJECT", args->project, "The .vbp or .mak project")->required();
    cmd->callback([args] { SetExitCode(RunArchiveList(*args)); });
  }
  {
    auto args = std::make_shared<FrxArgs>();
    CLI::App* cmd = app.add_subcommand("frx", "List the pictures of a form's FRX file");
    cmd->add_option("FRX", args->frx, "The FRX file (its name or path)")->required();
    cmd->add_option("PROJECT", args->project, "The .vbp or .mak project")->required();
    cmd->add_option("--extract", args->extract, "Write each picture's file into this folder");
    cmd->callback([args] { SetExitCode(RunFrx(*args)); });
  }
}

}  // namespace korvalin::cli
