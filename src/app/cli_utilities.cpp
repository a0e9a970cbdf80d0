// korvalin-cli commands of the Super Project and the utilities:
//
//   super-data --output FILE.sud PROJECT
//   super [--open FILE.sup | --group FILE.vbg [--data-dir DIR]] [--add FILE.sud]...
//         [--remove N]... [--save FILE.sup] [--procedures] [--shared-only] [--dead-only]
//         [--report]
//   constants --from FILE [--comment-unused] --output FILE.bas PROJECT
//   archive-list [--output FILE.lst] PROJECT
//   frx FILE.FRX PROJECT [--extract DIR]
//
// `super` works as the Super Project window does: it opens (a Super Project
// file, or a project group whose projects it analyses), adds, removes (in
// that order; N is a member number at the time of its removal) and saves, then
// prints the module or procedure rows, the count and the reuse line, or with
// --report the Super Project report as a text file would receive it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/cli_commands.h"
#include "app/cli_host.h"
#include "engine/atomic_file.h"
#include "engine/code_page.h"
#include "engine/path_names.h"
#include "engine/path_routines.h"
#include "engine/text_routines.h"
#include "engine/tables.h"
#include "output/channel.h"
#include "output/output_host.h"
#include "persistence/open_project.h"
#include "persistence/settings.h"
#include "superproject/project_group.h"
#include "superproject/super_data.h"
#include "superproject/super_model.h"
#include "utilities/archive.h"
#include "utilities/constants_module.h"
#include "utilities/frx.h"

namespace korvalin::cli {

namespace {

namespace fs = std::filesystem;

// A line of report text in `code_page`.
void PrintLine(const std::string& text, int code_page) {
  // Report text stays in its code page until it is printed. Callers pass the line without its line
  // end, which is added here.
  WriteStdout(ReportTextToUtf8(text, code_page) + "\n");
}

// Asks the file system rather than comparing spellings, so a.sud and ./a.sud are the same file. A
// path that does not exist gives false through the error code instead of an exception, so an
// output file that is still to be made matches nothing.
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
  // Borrowed, not owned: the CliHost must outlive this object. RunSuper declares its CliHost
  // first, so it is destroyed last.
  CliHost& messages_;
};

// super-data

struct SuperDataArgs {
  std::string output;
  std::string project;
  bool force = false;
};

// Checks the output folder before the load, so that a mistyped path does not cost an analysis. The
// overwrite check has to wait until after it, since it needs the loaded project.
int RunSuperData(const SuperDataArgs& args) {
  const bool to_stdout = args.output == "-";
  if (!to_stdout && !OutputFolderExists("--output", args.output)) return 1;
  Analysis a;
  CliHost host;
  if (!LoadProjectForCli(args.project, a, host)) return 1;
  if (!to_stdout && RefuseToOverwriteProject(a, args.output, args.force)) return 1;
  // The writer takes a file name, so for standard output it gets a scratch file, and Deliver then
  // passes that file on.
  StdoutFile out;
  if (to_stdout && !out.Make()) return 1;
  if (!SaveSuperProjectData(a, host, to_stdout ? out.scratch.path : args.output)) return 1;
  // The condition is the whole of "!to_stdout || out.Deliver()": a named file is already written
  // at this point and gives 0, while for standard output the result depends on Deliver.
  return !to_stdout || out.Deliver() ? 0 : 1;
}

// super

struct SuperArgs {
  std::string open;
  std::string group;
  std::string data_dir;
  std::vector<std::string> add;
  // Member numbers in command-line order. RunSuper checks each one against the member count at its
  // turn, not against the count at the start.
  std::vector<int> remove;
  std::string save;
  bool force = false;
  bool procedures = false;
  bool shared_only = false;
  bool dead_only = false;
  bool report = false;
  std::string format;
  // The report subcommand's own --format and --output, kept apart from format and save, so that
  // "super --add a.sud --output all.sup report --output super.txt" writes both files.
  std::string report_format;
  std::string report_output;
  // Both pointers are set at registration and belong to the parser. RunSuper uses them without a
  // null check, so they must be set before the callback can run.
  CLI::App* command = nullptr;
  CLI::App* report_command = nullptr;
};

// True when `path` names the same file as one of `inputs`.
bool AmongInputs(const std::string& path, const std::vector<std::string>& inputs) {
  for (const std::string& in : inputs)
    if (SamePath(path, in)) return true;
  return false;
}

// Works in stages that share one model: refuse contradictory options, fill the model from --open,
// --group and --add, take members out, save, then print a report, JSON or plain rows. A member
// that cannot be opened or added sets status to 1 and the work goes on, so the result can be
// printed in full and the exit status still be 1.
int RunSuper(const SuperArgs& args) {
  // The report can be asked for in two ways, by the --report flag or by the subcommand. From here
  // on as_report stands for both, after the check below that they were not given together.
  const bool as_report = args.report || args.report_command->parsed();
  size_t given = 0;
  // Counts only super's own options; those of the report subcommand are not among them. That is
  // why as_report is tested as well: a bare "super report" has a count of 0 and still has to run.
  for (const CLI::Option* o : args.command->get_options()) given += o->count();
  if (given == 0 && !as_report) {
    // Nothing to do: what the command can do.
    WriteStdout(args.command->help());
    return 0;
  }
  if (args.report && args.report_command->parsed())
    return UsageError("super: give --report or report, not both");
  if (!args.format.empty() && args.format != "text" && args.format != "json")
    return UsageError("super: --format is text or json, not \"" + args.format + "\"");
  if (as_report && !args.format.empty())
    return UsageError("super: --format before report is the list's; give it after report");
  if (args.dead_only && !args.procedures)
    return UsageError("super: --dead-only needs --procedures");
  if (args.shared_only && args.procedures)
    return UsageError("super: --shared-only is for the module list, not --procedures");
  if (!args.group.empty() && !args.open.empty())
    return UsageError("super: give --open or --group, not both");
  if (!args.data_dir.empty() && args.group.empty())
    return UsageError("super: --data-dir is where --group writes its data files; give --group");
  // The files named on the command line for reading. Both output checks below compare against this
  // list, so a new option that reads a file has to be added here too.
  std::vector<std::string> inputs = args.add;
  if (!args.open.empty()) inputs.push_back(args.open);
  if (!args.group.empty()) inputs.push_back(args.group);
  std::error_code dir_ec;
  // Checked before anything is analysed, since the data files of --group go there. The folder is
  // not created: a missing one and a path that is not a folder both end with status 1, each with
  // its own wording.
  if (!args.data_dir.empty() && !fs::is_directory(args.data_dir, dir_ec)) {
    PrintMessageLine(MsgIcon::Stop,
                     "--data-dir " + args.data_dir + ": " +
                         (fs::exists(args.data_dir, dir_ec) ? "not a folder" : "no such folder"));
    return 1;
  }
  // --output - writes the Super Project file to standard output instead of
  // the list.
  const bool save_to_stdout = args.save == "-";
  // Refused for every form of the report, even one that names a file of its own with --output.
  if (save_to_stdout && as_report)
    return UsageError("super: --output - and report both write to standard output");
  if (!args.save.empty() && !save_to_stdout) {
    if (!OutputFolderExists("--output", args.save)) return 1;
    // AmongInputs compares files, not names, so "--add a.sud --output ./a.sud" is caught. An
    // output that does not exist yet equals none of the inputs and passes without --force.
    if (!args.force && AmongInputs(args.save, inputs))
      return UsageError("super: --output " + args.save +
                        " is a file super reads; give --force to write over it.");
  }
  const std::string& report_output = args.report_output;
  const bool report_to_file = !report_output.empty() && report_output != "-";
  if (report_to_file) {
    if (!OutputFolderExists("--output", report_output)) return 1;
    if (!args.force && AmongInputs(report_output, inputs))
      return UsageError("super report: --output " + report_output +
                        " is a file super reads; give --force to write over it.");
  }
  // Text is the default and stays when no format was given; ReportFormatNamed replaces it for a
  // known name and returns false for an unknown one.
  OutputFormat report_format = kFormatText;
  if (!args.report_format.empty() && !ReportFormatNamed(args.report_format, report_format)) {
    return UsageError("super report: --format is text, write or rtf, not \"" +
                      args.report_format + "\"");
  }
  CliHost host;
  SuperModel m;
  // Each member in its project's code page, chosen as opening the project
  // alone chooses it (--code-page applies to every member).
  const Settings settings = OpenSettings(Globals().ini_file);
  EnvironmentPaths member_env;
  FillEnvironment(settings, member_env);
  member_env.CodePage = Globals().code_page;
  // The lambda refers to member_env and settings by reference, so it may be called only while this
  // function runs. It is set before the first member is opened, so that the stages below already
  // find it in the model.
  m.ChooseCodePage = [&](const std::string& project_file, std::string_view) {
    return ChooseCodePageOfProject(project_file, member_env, settings);
  };
  int status = 0;
  if (!args.open.empty()) {
    host.subject = args.open;  // the system's reason alone names no file
    // A failed open is remembered in status but does not end the command: the group and the added
    // files are still read into the model.
    if (!OpenSuperProject(m, host, args.open)) status = 1;
    host.subject.clear();
  }
  if (!args.group.empty()) {
    EnvironmentPaths env;
    FillEnvironment(OpenSettings(Globals().ini_file), env);
    std::error_code ec;
    ProjectGroup g;
    std::string err;
    // Unlike a single member that fails, a group file that cannot be read ends the command at
    // once, before anything is saved or listed.
    if (!ReadProjectGroup(fs::absolute(args.group, ec).lexically_normal().string(), env, g, &err)) {
      PrintMessageLine(MsgIcon::Stop, "--group " + args.group + ": " + err);
      return 1;
    }
    // An empty string means that --data-dir was not given, and each data file then goes beside its
    // project.
    const std::string data_dir = args.data_dir.empty()
                                     ? std::string()
                                     : fs::absolute(args.data_dir, ec).lexically_normal().string();
    // Each project as the PROJECT argument of every other command reads it;
    // a missing one is a warning and the others are still read.
    Analysis member;
    // OpenProjectGroup gets the projects through this callback, one at a time. The pointer it
    // receives refers to the single member variable above, which the next call overwrites, so the
    // analysis is valid only until then.
    const int32_t read =
        OpenProjectGroup(m, host, g, data_dir, [&](const std::string& project) -> const Analysis* {
          // Starts each project from an empty analysis, so that nothing of the previous one is
          // left in it, even when the load then fails.
          member = Analysis();
          // Its messages and warnings say which of the group's projects
          // they are about.
          host.subject = fs::path(project).filename().string();
          const bool loaded = LoadProjectForCli(project, member, host);
          // Cleared before the result is looked at, so a failed load does not leave its project's
          // name on later messages.
          host.subject.clear();
          return loaded ? &member : nullptr;
        });
    // Only a group from which no project at all was read is a failure. With three projects and one
    // missing, read is above 0 and the status stays as it was; a group that lists no projects is
    // not an error either.
    if (read == 0 && !g.Projects.empty()) status = 1;
  }
  for (const std::string& sud : args.add) {
    // Named without regard to case, as every other file is found.
    std::error_code ec;
    const std::string found = ResolveExistingPath(sud);
    // The extension is complained about only when the file exists. A missing notes.txt falls
    // through to the next check and is reported as missing, while an existing one is told that it
    // is not a data file.
    if (!EqualsNoCase(fs::path(sud).extension().string(), ".sud") &&
        fs::is_regular_file(found, ec)) {
      PrintMessageLine(MsgIcon::Stop, "--add " + sud +
                                          ": not a .sud data file (super-data writes one "
                                          "from a project)");
      status = 1;
      continue;
    }
    if (!fs::is_regular_file(found, ec)) {
      PrintMessageLine(MsgIcon::Stop, "--add " + sud + ": no such data file.");
      status = 1;
      continue;
    }
    host.subject = sud;  // its messages name it
    // A result of 0 means that no member was added; the remaining --add files are still tried.
    if (AddProject(m, host, sud) == 0) status = 1;
    host.subject.clear();
  }
  for (int member : args.remove) {
    // Read anew for every removal, because the count shrinks as members go. With three members,
    // "--remove 3 --remove 3" takes out the third, then finds a count of 2 and stops with the
    // range 1-2 in the message. Being a usage error, it returns before the save below, so no Super
    // Project file is written.
    const int32_t count = m.Tables.SuperProjectCount;
    if (member < 1 || member > count) {
      return UsageError("--remove " + std::to_string(member) + ": the Super Project has " +
                        (count == 0   ? std::string("no members")
                         : count == 1 ? std::string("1 member (1)")
                                      : std::to_string(count) + " members (1-" +
                                            std::to_string(count) + ")"));
    }
    if (!RemoveProject(m, host, member)) return 2;
  }
  // Standard output carries the saved file alone here, so this branch returns before the list. An
  // earlier failed member still shows: after a successful Deliver the result is status, not a
  // plain 0.
  if (save_to_stdout) {
    StdoutFile out;
    if (!out.Make()) return 1;
    if (!SaveSuperProjectAs(m, host, out.scratch.path)) return 1;
    return out.Deliver() ? status : 1;
  }
  // A failed save does not suppress the list or the report; it only makes the exit status 1.
  if (!args.save.empty() && !SaveSuperProjectAs(m, host, args.save)) status = 1;

  // 1 selects the procedure rows, 0 the module rows. These three fields have to be set before
  // BuildSuperList or SuperProjectReport is called below.
  m.ListOption = args.procedures ? 1 : 0;
  m.OnlySharedModules = args.shared_only;
  m.DeadOnly = args.dead_only;
  if (as_report) {
    ScratchFile scratch;
    const bool to_stdout = !report_to_file;
    // A text report for standard output makes no scratch file: the path stays empty, and the block
    // that reads the file back is skipped. Every other case is first written in full to a scratch
    // file, made with the output's path when one is named.
    if ((report_to_file || report_format != kFormatText) &&
        !scratch.Make(report_to_file ? report_output : std::string())) {
      PrintMessageLine(MsgIcon::Stop, WriteErrorText(report_to_file ? report_output
                                                                    : std::string("a scratch file"),
                                                     scratch.reason));
      return 1;
    }
    // SuperProjectReport takes an Analysis, but the members are all in the model, so it gets an
    // empty one.
    Analysis none;
    Channel ch;
    ch.Destination = kDestFile;
    ch.FileFormat = report_format;
    ch.OutputFileName = scratch.path;
    ch.ReplaceFile = true;
    // The report is in the members' page when they share one.
    ch.CodePage = SuperCodePage(m.Tables);
    ReportHost out(host);
    SuperProjectReport(m, none, ch, out);
    // The report went somewhere other than the file it was meant for, so there is nothing complete
    // to read back or deliver.
    if (out.redirected) return 1;
    if (!scratch.path.empty()) {
      std::string bytes, err;
      if (!ReadWholeFile(scratch.path, bytes, &err)) {
        PrintMessageLine(MsgIcon::Stop, WriteErrorText(scratch.path, err));
        return 1;
      }
      if (to_stdout) {
        WriteStdout(bytes);
      } else {
        WriteFailure failure;
        // The finished bytes replace the output in one step, so a report that failed before this
        // line leaves an existing file as it was.
        if (!WriteFileAtomically(report_output, bytes, &failure)) {
          PrintMessageLine(MsgIcon::Stop, failure.Text());
          return 1;
        }
      }
    }
  } else if (args.format == "json") {
    SuperListView view = BuildSuperList(m);
    // The ordered variant keeps the keys in the order they are assigned; plain nlohmann::json
    // would sort them by name.
    nlohmann::ordered_json doc;
    doc["List"] = args.procedures ? "procedures" : "modules";
    nlohmann::ordered_json members = nlohmann::ordered_json::array();
    for (const SuperRow& row : ProjectListRows(m)) {
      const std::string& text = row.Text;  // UTF-8
      // A member's row is its name, a tab and the time it was saved. Without a tab, find gives
      // npos: substr then returns the whole text as the name, and SavedAt is left empty.
      const size_t tab = text.find('\t');
      members.push_back({{"Number", row.ItemData},
                         {"Name", text.substr(0, tab)},
                         {"SavedAt", tab == std::string::npos ? "" : text.substr(tab + 1)}});
    }
    doc["Members"] = std::move(members);
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const SuperRow& row : view.Rows) {
      // Each row's three columns, as the window shows them.
      std::vector<std::string> cells;
      // Converted before it is split and stored, because nlohmann's dump throws on a string that
      // is not valid UTF-8.
      const std::string text = ReportTextToUtf8(row.Text, view.CodePage);
      size_t start = 0;
      // Cuts at each tab and leaves the last piece for the line after the loop. For
      // "A<tab>2<tab>B" the loop stores "A" with start going to 2, then "2" with start going to 4,
      // and the rest, "B", is added after it.
      for (size_t tab; (tab = text.find('\t', start)) != std::string::npos; start = tab + 1)
        cells.push_back(text.substr(start, tab - start));
      cells.push_back(text.substr(start));
      // A row with fewer tabs is filled up with empty cells and one with more is cut, so that the
      // indexes 0 to 2 below are always valid.
      cells.resize(3);
      if (args.procedures) {
        rows.push_back({{"Procedure", cells[0]}, {"Module", cells[1]}, {"LiveIn", cells[2]}});
      } else {
        rows.push_back({{"Module", cells[0]},
                        {"Users", std::atoi(cells[1].c_str())},
                        {"UsedIn", cells[2]}});
      }
    }
    doc["Rows"] = std::move(rows);
    doc["Count"] = view.ModuleCount;  // ASCII
    doc["Reuse"] = view.ModuleReuse;
    WriteStdout(doc.dump(2) + "\n");
  } else {
    SuperListView view = BuildSuperList(m);
    for (const SuperRow& row : view.Rows) PrintLine(row.Text, view.CodePage);
    PrintLine(view.ModuleCount, view.CodePage);
    PrintLine(view.ModuleReuse, view.CodePage);
  }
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

// Finds the --from file among the project's candidates, makes sure that it can still be read, and
// then writes the module by one of two ways. For standard output WriteConstantsModule fills err
// and the message is printed here; for a named file GenerateConstantsModule gets the host instead.
int RunConstants(const ConstantsArgs& args) {
  const bool to_stdout = args.output == "-";
  if (!to_stdout && !OutputFolderExists("--output", args.output)) return 1;
  Analysis a;
  CliHost host;
  if (!LoadProjectForCli(args.project, a, host)) return 1;
  
  // A load that succeeded can still leave the analysis short of phase 2. The module depends on
  // which constants the project uses, so it is not generated from a partial analysis.
  if (a.AnalysisPhase < 2) {
    PrintMessageLine(MsgIcon::Stop, "the analysis did not complete.");
    return 1;
  }
  // 0 means not found, which the check after the loop relies on.
  int32_t file = 0;
  for (const ConstantsCandidate& c : ConstantsCandidates(a)) {
    // A bare name matches the first candidate of that name, without regard to case. As soon as
    // --from contains a slash or backslash it must also be the same file on disk, so with two
    // files named CONSTANT.TXT, lib/CONSTANT.TXT picks the one in lib.
    if (EqualsNoCase(c.Name, FileNameOf(args.from, NameCut::AtSlashOrColon)) &&
        (args.from.find_first_of("/\\") == std::string::npos ||
         SamePath(a.Fs->Resolve(a.Files[c.File].Path), args.from))) {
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
  if (!a.Fs->ReadWholeFile(a.Files[file].Path, bytes, &err)) {
    PrintMessageLine(MsgIcon::Stop, "Cannot read file " + a.Files[file].Path + ".", err);
    return 1;
  }
  if (to_stdout) {
    StdoutFile out;
    if (!out.Make()) return 1;
    if (!WriteConstantsModule(a, file, args.comment_unused, out.scratch.path, &err)) {
      PrintMessageLine(MsgIcon::Stop, WriteErrorText("a scratch file", err));
      return 1;
    }
    return out.Deliver() ? 0 : 1;
  }
  // Only a named file needs this check: the branch for standard output has already returned.
  if (RefuseToOverwriteProject(a, args.output, args.force)) return 1;
  return GenerateConstantsModule(a, host, file, args.comment_unused, args.output) ? 0 : 1;
}

// archive-list

struct ArchiveListArgs {
  std::string output;
  std::string project;
  std::string format;
  bool force = false;
};

// An --output file does not replace the listing: the rows are printed first and the file is
// written after them. Only "--output -" prints the list file instead of the rows, which is why it
// does not go with --format.
int RunArchiveList(const ArchiveListArgs& args) {
  if (!args.format.empty() && args.format != "text" && args.format != "json")
    return UsageError("archive-list: --format is text or json, not \"" + args.format + "\"");
  const bool to_stdout = args.output == "-";
  if (to_stdout && !args.format.empty())
    return UsageError("archive-list: --output - writes the list file itself; --format is for "
                      "the listing");
  if (!args.output.empty() && !to_stdout && !OutputFolderExists("--output", args.output))
    return 1;
  Analysis a;
  CliHost host;
  if (!LoadProjectForCli(args.project, a, host)) return 1;
  if (!to_stdout && RefuseToOverwriteProject(a, args.output, args.force)) return 1;
  ArchiveModel m = NewArchiveModel(a);
  if (to_stdout) {
    // The list file's own bytes instead of the listing.
    StdoutFile out;
    if (!out.Make()) return 1;
    // The model carries the target: SelectListFile stores the name and WriteListFile takes only
    // the model and the host, so the two calls must stay in this order.
    SelectListFile(m, out.scratch.path);
    WriteListFile(m, host);
    return out.Deliver() ? 0 : 1;
  }
  if (args.format == "json") {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const ArchiveRow& row : m.FileList)
      rows.push_back({{"Path", ReportTextToUtf8(row.Path, a.ProjectInfo.CodePage)},
                      {"Selected", row.Selected}});
    nlohmann::ordered_json doc;
    doc["Files"] = std::move(rows);
    WriteStdout(doc.dump(2) + "\n");
  } else {
    for (const ArchiveRow& row : m.FileList)
      WriteStdout(std::string(row.Selected ? "*" : " ") + " " +
                  ReportTextToUtf8(row.Path, a.ProjectInfo.CodePage) + "\n");
  }
  // Without --output the listing was all that was asked for.
  if (args.output.empty()) return 0;
  SelectListFile(m, args.output);
  // A result that is not empty means that the list file was written. An empty one is ambiguous,
  // and the file itself then has to decide.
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
  std::string format;
};

// Gives the file extension for --output-dir and also the Kind value of the JSON listing, so
// changing a string here changes both. Unknown leaves the switch and shares "bin" with values that
// match no case.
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

// Runs in four steps: find the FRX file in the project, prepare the folder, let ListPictures read
// the pictures into temporary files, and copy those under their final names. The folder is dealt
// with before the pictures are read, so a bad one ends the command with no temporary files made.
int RunFrx(const FrxArgs& args) {
  if (!args.format.empty() && args.format != "text" && args.format != "json")
    return UsageError("frx: --format is text or json, not \"" + args.format + "\"");
  Analysis a;
  CliHost host;
  if (!LoadProjectForCli(args.project, a, host)) return 1;
  int32_t frx = 0;
  // File numbers start at 1, so 0 can mean not found. The loop condition ends the search at the
  // first match, and of several files with the same bare name the first in project order is taken.
  for (int32_t f = 1; f <= a.FileCount && frx == 0; ++f) {
    const std::string& path = a.Files[f].Path;
    if (!EqualsNoCase(FileNameOf(path, NameCut::AtSlashOrColon),
                      FileNameOf(args.frx, NameCut::AtSlashOrColon)))
      continue;
    // With a slash or backslash in the argument the name alone is not enough: the project's path,
    // resolved on disk, must lead to the same file.
    if (args.frx.find_first_of("/\\") == std::string::npos ||
        SamePath(ResolveExistingPath(path), args.frx))
      frx = f;
  }
  if (frx == 0) return UsageError("frx: " + args.frx + " is not a file of the project.");
  // A form, module or class holds no pictures of its own: its FRX file does.
  if (IsSourceFile(a.Files[frx].Path) || a.Files[frx].IsDLL) {
    std::string frx_files;
    for (int32_t f = 1; f <= a.FileCount; ++f) {
      // Gathers the names that could have been given, so that the usage error can list them.
      if (!EqualsNoCase(fs::path(a.Files[f].Path).extension().string(), ".frx")) continue;
      frx_files += (frx_files.empty() ? "" : ", ") +
                   MixedTextToUtf8(FileNameOf(a.Files[f].Path), a.ProjectInfo.CodePage);
    }
    return UsageError("frx: " + args.frx + " is not an FRX file" +
                      (frx_files.empty() ? std::string("; the project has none.")
                                         : "; the project's FRX files: " + frx_files + "."));
  }
  if (!args.extract.empty()) {
    // The rule of every output: the folder itself may be new, the folder it
    // goes in must exist.
    std::string folder = args.extract;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
      // The slashes at the end are gone by now, so out/pics/ is checked as out/pics, and it is out
      // that must exist.
      if (!OutputFolderExists("--output-dir", folder)) return 1;
      std::error_code made;
      // create_directory also returns false, without an error, when the folder is already there,
      // for example because another process made it in between. Only a set error code is a
      // failure.
      if (!fs::create_directory(folder, made) && made) {
        // The folder could not be made (a read-only parent): the system's reason.
        PrintMessageLine(MsgIcon::Stop, "Cannot make the folder " + args.extract + ".",
                         made.message());
        return 1;
      }
    }
    // Catches an existing path that is an ordinary file: it passed the exists check above, so
    // nothing was created.
    if (!fs::is_directory(folder, ec))
      return UsageError("--output-dir: " + args.extract + " is not a folder.");
  }

  // Keeps track of the temporary files behind the rows' TempFile. They must exist until the copy
  // loop is done, and the code from ListPictures to DeletePictureFiles has no early return, so
  // that the cleanup is reached even when a copy fails. Keep it so when adding a check.
  PictureFiles files;
  PictureListing listing = ListPictures(a, host, frx, files);
  const bool json = args.format == "json";
  // Text is printed as it comes, caption first. JSON has to be one document, so there the caption
  // and the rows are held back until after the loop.
  if (!json) PrintLine(listing.Caption, a.ProjectInfo.CodePage);
  // A read error does not discard the rows that were found: they are still listed and extracted,
  // and the exit status is 1.
  int status = listing.ReadError ? 1 : 0;
  nlohmann::ordered_json pictures = nlohmann::ordered_json::array();
  for (const PictureRow& row : listing.Rows) {
    if (json) {
      pictures.push_back({{"Number", row.Number},
                          {"Control", ReportTextToUtf8(row.ControlName, a.ProjectInfo.CodePage)},
                          {"Property", ReportTextToUtf8(row.Property, a.ProjectInfo.CodePage)},
                          {"Kind", PictureExtension(row.Kind)},
                          {"Bytes", row.Length}});
    } else {
      PrintLine(row.Text, a.ProjectInfo.CodePage);
    }
    if (args.extract.empty()) continue;
    // The name comes from the row's number and kind: picture 3, an icon, becomes FRX3.ico. A file
    // of that name left by an earlier run is replaced.
    std::string target = (fs::path(args.extract) /
                          ("FRX" + std::to_string(row.Number) + "." + PictureExtension(row.Kind)))
                             .string();
    std::string bytes;
    std::string err;
    WriteFailure failure;
    // A picture that cannot be read or written is reported and counted in status, and the loop
    // goes on with the next one.
    if (!ReadWholeFile(row.TempFile, bytes, &err)) {
      PrintMessageLine(MsgIcon::Stop, "Cannot read file " + row.TempFile + ".", err);
      status = 1;
    } else if (!WriteFileAtomically(target, bytes, &failure)) {
      PrintMessageLine(MsgIcon::Stop, failure.Text());
      status = 1;
    }
  }
  DeletePictureFiles(files);
  if (json) {
    nlohmann::ordered_json doc;
    doc["Caption"] = ReportTextToUtf8(listing.Caption, a.ProjectInfo.CodePage);
    doc["Pictures"] = std::move(pictures);
    WriteStdout(doc.dump(2) + "\n");
  }
  return status;
}

}  // namespace

// Every block makes its own argument struct, binds the options to its fields and captures the
// shared pointer by value in the callback. The parser fills the fields after this function has
// returned, so the captured copy is what keeps them alive.
void RegisterUtilityCommands(CLI::App& app) {
  {
    auto args = std::make_shared<SuperDataArgs>();
    CLI::App* cmd = app.add_subcommand("super-data", "Write the Super Project data file (.sud)");
    cmd->add_option("--output", args->output, "the data file to write")
        ->required()
        ->type_name("FILE");
    AddForceFlag(cmd, args->force);
    AddProjectArgument(cmd, args->project);
    cmd->footer(
        "Line 3 of the data file is the time it was written (SOURCE_DATE_EPOCH, when\n"
        "set, as UTC).\n\n"
        "Example:\n  korvalin-cli super-data --output phonebk.sud examples/vb3/PHONEBK.MAK\n\n"
        "Exit status: 0 written, 1 not read or not written, 2 usage error.");
    cmd->callback([args] { SetExitCode(RunSuperData(*args)); });
  }
  {
    auto args = std::make_shared<SuperArgs>();
    CLI::App* cmd = app.add_subcommand("super", "Gather Super Project data files and list them");
    cmd->add_option("--open", args->open, "a Super Project file (.sup) to open first")
        ->type_name("FILE");
    cmd->add_option("--group", args->group,
                    "a VB5/6 project group (.vbg): analyse its projects as the members")
        ->type_name("FILE");
    cmd->add_option("--data-dir", args->data_dir,
                    "write --group's data files into DIR (default: beside each project)")
        ->type_name("DIR");
    // A vector as the target makes the option repeatable. The values keep their command-line
    // order, and RunSuper adds the members in that order.
    cmd->add_option("--add", args->add, "a data file (.sud) to add as a member")
        ->type_name("FILE");
    cmd->add_option("--remove", args->remove, "remove member N (1-based)")->type_name("N");
    cmd->add_option("--output,--save", args->save, "save the Super Project file (.sup) as FILE")
        ->type_name("FILE");
    // A flag of its own with its own help text, because what --force overrides here is the check
    // against the files that super reads.
    cmd->add_flag("--force", args->force, "write --output even over a file it reads");
    cmd->add_flag("--procedures", args->procedures, "list procedures instead of modules");
    cmd->add_flag("--shared-only", args->shared_only, "only modules used by two or more members");
    cmd->add_flag("--dead-only", args->dead_only, "only procedures no member uses");
    cmd->add_flag("--report", args->report, "print the Super Project report (as super report)");
    cmd->add_option("--format", args->format, "the list: text or json (default text)")
        ->type_name("FORMAT");
    CLI::App* report = cmd->add_subcommand("report", "The Super Project report");
    // Lets report pass options it does not know to super, so "super report --add a.sud" works like
    // "super --add a.sud report". The --format, --output and --force options exist in both; after
    // the word report they are the report's.
    report->fallthrough();
    report->add_option("--format", args->report_format, "text, write or rtf (default text)")
        ->type_name("FORMAT");
    report->add_option("--output", args->report_output,
                       "write the report to FILE (- standard output)")
        ->type_name("FILE");
    // Bound to the same field as super's own --force, so in either place it lifts both output
    // checks.
    report->add_flag("--force", args->force, "write --output even over a file it reads");
    report->footer(
        "The options before \"report\" are super's (--open, --add, --remove, --output,\n"
        "--procedures, --shared-only, --dead-only).\n\n"
        "Example:\n"
        "  korvalin-cli super --add a.sud --add b.sud report --format rtf --output super.rtf");
    args->report_command = report;
    cmd->footer(
        "Opens, adds, removes (in that order; N is a member number at the time of its\n"
        "removal) and saves, then lists the module or procedure rows, the count and\n"
        "the reuse line; \"super ... report\" prints the Super Project report instead.\n"
        "With no option, super prints this help. --save is --output's older name.\n"
        "--group opens a project group: each of its projects is analysed and its data\n"
        "file written (PROJECT.sud beside it, or in --data-dir) and read as a member;\n"
        "a missing project is a warning.\n\n"
        "Examples:\n  korvalin-cli super --add a.sud --add b.sud --output all.sup --shared-only\n"
        "  korvalin-cli super --group examples/vb6/Shapes.vbg --data-dir /tmp --procedures\n\n"
        "Exit status: 0 done, 1 a file could not be read or written, 2 usage error.");
    args->command = cmd;
    // The report subcommand has no callback of its own. This one runs for both forms, after the
    // whole command line has been parsed, and RunSuper asks report_command whether it was used.
    cmd->callback([args] { SetExitCode(RunSuper(*args)); });
  }
  {
    auto args = std::make_shared<ConstantsArgs>();
    CLI::App* cmd =
        app.add_subcommand("constants", "Generate a module with the constants the project uses");
    cmd->add_option("--from", args->from, "the source file whose declarations are kept")
        ->required()
        ->type_name("FILE");
    cmd->add_flag("--comment-unused", args->comment_unused, "keep unused declarations as comments");
    cmd->add_option("--output", args->output, "the module to write")
        ->required()
        ->type_name("FILE");
    AddForceFlag(cmd, args->force);
    AddProjectArgument(cmd, args->project);
    cmd->footer(
        "Example:\n"
        "  korvalin-cli constants --from CONSTANT.TXT --output used.bas examples/vb3/PHONEBK.MAK\n\n"
        "Exit status: 0 written, 1 not read or not written, 2 usage error.");
    cmd->callback([args] { SetExitCode(RunConstants(*args)); });
  }
  {
    auto args = std::make_shared<ArchiveListArgs>();
    CLI::App* cmd =
        app.add_subcommand("archive-list", "List the project's files as the Archive dialog does");
    // Not required, unlike the --output of super-data and constants: without it the command only
    // prints the listing.
    cmd->add_option("--output", args->output, "write the list file of the selected rows to FILE")
        ->type_name("FILE");
    AddForceFlag(cmd, args->force);
    cmd->add_option("--format", args->format, "the listing: text or json (default text)")
        ->type_name("FORMAT");
    AddProjectArgument(cmd, args->project);
    cmd->footer(
        "Each line is \"* PATH\" for a file the archive takes, \"  PATH\" for one it leaves.\n\n"
        "Example:\n  korvalin-cli archive-list --output files.lst examples/vb4/INVENTRY.VBP\n\n"
        "Exit status: 0 done, 1 not read or not written, 2 usage error.");
    cmd->callback([args] { SetExitCode(RunArchiveList(*args)); });
  }
  {
    auto args = std::make_shared<FrxArgs>();
    CLI::App* cmd = app.add_subcommand("frx", "List the pictures of a form's FRX file");
    // Added before the project argument, because the parser fills positional arguments in the
    // order they were added: first the FRX file, then PROJECT.
    cmd->add_option("NAME", args->frx, "the FRX file of the project (its name or path)")
        ->required()
        ->type_name("");
    AddProjectArgument(cmd, args->project);
    cmd->add_option("--output-dir,--extract", args->extract,
                    "write each picture's file into DIR (made when missing; the folder\n"
                    "DIR goes in must exist)")
        ->type_name("DIR");
    cmd->add_option("--format", args->format, "the listing: text or json (default text)")
        ->type_name("FORMAT");
    cmd->footer(
        "--extract is --output-dir's older name.\n\n"
        "Example:\n  korvalin-cli frx MAIN.frx examples/vb4/INVENTRY.VBP --output-dir pictures\n\n"
        "Exit status: 0 done, 1 not read or not written, 2 usage error.");
    cmd->callback([args] { SetExitCode(RunFrx(*args)); });
  }
}

}  // namespace korvalin::cli
