// korvalin-cli report NAME [options] PROJECT: every report of the Report
// menu, headless. The project is read and analysed, then the report runs
// through the output channel: to standard output as a text file would
// receive it (CR LF line ends, UTF-8), or with --output into a text, Write or
// Rich Text file (text and RTF files are appended to, as the channel does).
// Messages that the desktop program shows in a box go to standard error.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/cli_commands.h"
#include "app/cli_host.h"
#include "engine/engine_host.h"
#include "engine/tables.h"
#include "engine/text_routines.h"
#include "output/channel.h"
#include "output/output_host.h"
#include "output/reports.h"

namespace korvalin::cli {

namespace {

// The engine's host for a report run: the CLI's host, noting the project
// icon for the problem report.
class ReportEngineHost : public CliHost {
 public:
  bool default_icon = true;

  void ShowProjectIcon(const std::vector<uint8_t>& picture) override {
    default_icon = picture.empty();
  }
};

// The channel's host of a report run: messages go to standard error with
// their titles, and every question is answered Yes (or Ignore).
class ReportOutputHost : public CliOutputHost {
 public:
  MsgResult Message(const std::string& text, const std::string& title, MsgIcon icon,
                    MsgButtons buttons) override {
    PrintMessageLine(icon, Cp1252ToUtf8(text), Cp1252ToUtf8(title));
    if (buttons == MsgButtons::AbortRetryIgnore) return MsgResult::Ignore;
    if (buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel) return MsgResult::Yes;
    return MsgResult::OK;
  }
};

struct ReportArgs {
  std::vector<std::string> positional;  // NAME [ITEM] PROJECT
  std::string file;                     // proc-tree --file
  std::string proc;                     // proc-tree --proc
  bool by_type = false;
  bool details = false;
  bool no_comments = false;
  bool no_callers = false;
  bool no_callees = false;
  bool no_used = false;
  bool no_unused = false;
  bool by_file = false;
  std::string format = "text";
  bool styled_rtf = false;
  std::string output;
};

const char* const kReportNames[] = {
    "summary",      "problems",     "needless-globals", "dll",       "file-tree", "proc-tree",
    "file-details", "proc-details", "file-list",        "proc-list", "vars",      "locals"};

bool TakesItem(const std::string& name) {
  return name == "file-details" || name == "proc-details";
}

// A name typed on the command line is UTF-8; names in the tables are the
// project's Windows-1252 bytes (host paths stay UTF-8). A name matches either.
bool NameMatches(const std::string& stored, const std::string& typed,
                 const std::string& typed_ansi) {
  return EqualsNoCase(stored, typed) || (!typed_ansi.empty() && EqualsNoCase(stored, typed_ansi));
}

std::string TypedAnsi(const std::string& typed) {
  std::string ansi;
  if (!Utf8ToWindows1252(typed, ansi) || ansi == typed) ansi.clear();
  return ansi;
}

// The first file whose file name (else whose module name) is `name`,
// ignoring case; 0 when none.
int32_t FindFileByName(const Analysis& a, const std::string& name) {
  const std::string ansi = TypedAnsi(name);
  for (int32_t f = 1; f <= a.FileCount; ++f) {
    if (NameMatches(FileNameOfFile(a, f), name, ansi)) return f;
  }
  for (int32_t f = 1; f <= a.FileCount; ++f) {
    if (!a.Files[f].ModuleName.empty() && NameMatches(Trim(a.Files[f].ModuleName), name, ansi))
      return f;
  }
  return 0;
}

int32_t FindProcByName(const Analysis& a, const std::string& name) {
  const std::string ansi = TypedAnsi(name);
  for (int32_t p = 1; p <= a.ProcCount; ++p) {
    if (NameMatches(Trim(a.Procs[p].Name), name, ansi)) return p;
  }
  return 0;
}

int RunReportCommand(const ReportArgs& args) {
  if (args.positional.empty()) return UsageError("report: the report name is missing.");
  const std::string& name = args.positional.front();
  bool known = false;
  for (const char* n : kReportNames) known = known || name == n;
  if (!known) return UsageError("report: unknown report \"" + name + "\" (see report --help).");
  const size_t wanted = TakesItem(name) ? 3 : 2;
  if (args.positional.size() != wanted) {
    return UsageError(TakesItem(name)
                          ? "report " + name + ": usage is report " + name + " NAME PROJECT."
                          : "report " + name + ": usage is report " + name + " [options] PROJECT.");
  }
  if (!args.file.empty() && !args.proc.empty()) {
    return UsageError("report proc-tree: give --file or --proc, not both.");
  }
  if ((!args.file.empty() || !args.proc.empty()) && name != "proc-tree") {
    return UsageError("report " + name + ": --file and --proc belong to proc-tree.");
  }
  int format = kFormatText;
  if (args.format == "write") {
    format = kFormatWrite;
  } else if (args.format == "rtf") {
    format = kFormatRtf;
  } else if (args.format != "text") {
    return UsageError("report: --format is text, write or rtf.");
  }
  if (format != kFormatText && args.output.empty()) {
    return UsageError("report: --format " + args.format + " needs --output FILE.");
  }

  Analysis a;
  ReportEngineHost engine_host;
  if (!LoadProjectForCli(args.positional.back(), a, engine_host)) return 1;

  Channel ch;
  ch.Destination = kDestFile;
  ch.FileFormat = format;
  ch.OutputFileName = args.output;
  ch.UseWord = args.styled_rtf;
  ReportOutputHost host;

  ReportContext ctx;
  ctx.DefaultProjectIcon = engine_host.default_icon;

  if (name == "summary") {
    ProjectSummaryReport(ch, host, a, ctx);
  } else if (name == "problems") {
    ProblemReport(ch, host, a, ctx);
  } else if (name == "needless-globals") {
    NeedlessGlobalsReport(ch, host, a);
  } else if (name == "dll") {
    DLLReport(ch, host, a);
  } else if (name == "file-tree") {
    FileCallTreeReport(ch, host, a);
  } else if (name == "proc-tree") {
    if (!args.file.empty()) {
      const int32_t f = FindFileByName(a, args.file);
      if (f == 0) return UsageError("report proc-tree: no file " + args.file + " in the project.");
      ProcCallTreeReport(ch, host, a, ProcTreeScope::SelectedFile, f);
    } else if (!args.proc.empty()) {
      const int32_t p = FindProcByName(a, args.proc);
      if (p == 0) {
        return UsageError("report proc-tree: no procedure " + args.proc + " in the project.");
      }
      ProcCallTreeReport(ch, host, a, ProcTreeScope::SelectedProcedure, p);
    } else {
      ProcCallTreeReport(ch, host, a, ProcTreeScope::AllProcedures);
    }
  } else if (name == "file-details") {
    const int32_t f = FindFileByName(a, args.positional[1]);
    if (f == 0) {
      return UsageError("report file-details: no file " + args.positional[1] + " in the project.");
    }
    FileDetailsReport(ch, host, a, f, ctx);
  } else if (name == "proc-details") {
    const int32_t p = FindProcByName(a, args.positional[1]);
    if (p == 0) {
      return UsageError("report proc-details: no procedure " + args.positional[1] +
                        " in the project.");
    }
    ProcDetailsReport(ch, host, a, p, ReportOptions{}, ctx);
  } else if (name == "file-list") {
    FileListReport(ch, host, a, FileListChoice{args.by_type, args.details}, ctx);
  } else if (name == "proc-list") {
    ProcListChoice choice;
    choice.Comments = !args.no_comments;
    choice.CallingProcs = !args.no_callers;
    choice.CalledProcs = !args.no_callees;
    choice.Alive = !args.no_used;
    choice.Dead = !args.no_unused;
    ReportOptions options;
    ProcListReport(ch, host, a, choice, options, ctx);
  } else if (name == "vars") {
    GlobalVariablesReport(ch, host, a, args.by_file ? 1 : 0);
  } else if (name == "locals") {
    LocalDefinitionsReport(ch, host, a);
  }
  std::fflush(stdout);
  // The report did not reach the file asked for (it went to standard output
  // instead, or the file could not be written).
  return host.redirected ? 1 : 0;
}

constexpr const char* kReportHelp = R"(Reports (NAME):
  summary                 Project summary
  problems                Problem report
  needless-globals        Needless globals report
  dll                     DLL report
  file-tree               File call tree
  proc-tree               Procedure call tree of all procedures;
                            --file NAME  only the procedures of the file NAME
                            --proc NAME  only the procedure NAME
  file-details NAME       Details of the file NAME
  proc-details NAME       Details of the procedure NAME
  file-list               File list, by name; --by-type sorts by type,
                            --details writes each file's details
  proc-list               Procedure list; --no-comments, --no-callers,
                            --no-callees, --no-used, --no-unused leave out
                            declarations and comments, calling procedures,
                            called procedures, used or unused procedures
  vars                    Global variables and constants, by name;
                            --by-file lists global and module-level
                            declarations by file
  locals                  Local definitions
NAME of a file or procedure is matched without regard to case against the
file name (then the module name) or the procedure name.

Output:
  --format text|write|rtf text (default), Windows Write or Rich Text
  --styled-rtf            Rich Text with named styles (RTF editor is MS Word)
  --output FILE           the report file (text and RTF files are appended
                          to, a Write file is replaced); without it the text
                          goes to standard output in UTF-8. write and rtf
                          need --output.
Exit status: 0 done, 2 usage error, 1 project not read (or the report could
not be written to FILE).)";

}  // namespace

void RegisterReportCommands(CLI::App& app) {
  auto args = std::make_shared<ReportArgs>();
  CLI::App* report = app.add_subcommand(
      "report", "A report of the Report menu: report NAME [options] PROJECT (reports below)");
  report->add_option("args", args->positional, "NAME [FILE-OR-PROCEDURE] PROJECT")
      ->required()
      ->expected(2, 3)
      ->type_name("");
  report->add_option("--file", args->file, "proc-tree: the procedures of this file only");
  report->add_option("--proc", args->proc, "proc-tree: this procedure only");
  report->add_flag("--by-type", args->by_type, "file-list: sorted by type");
  report->add_flag("--details", args->details, "file-list: with each file's details");
  report->add_flag("--no-comments", args->no_comments,
                   "proc-list: without declarations and comments");
  report->add_flag("--no-callers", args->no_callers, "proc-list: without calling procedures");
  report->add_flag("--no-callees", args->no_callees, "proc-list: without called procedures");
  report->add_flag("--no-used", args->no_used, "proc-list: without used procedures");
  report->add_flag("--no-unused", args->no_unused, "proc-list: without unused procedures");
  report->add_flag("--by-file", args->by_file,
                   "vars: global and module-level declarations sorted by file");
  report->add_option("--format", args->format, "text, write or rtf (default text)");
  report->add_flag("--styled-rtf", args->styled_rtf, "RTF with named styles");
  report->add_option("--output", args->output, "the report file (required for write and rtf)");
  report->footer(kReportHelp);
  app.footer(app.get_footer() + (app.get_footer().empty() ? "" : "\n\n") +
             "korvalin-cli report NAME [options] PROJECT\n" + kReportHelp);
  report->callback([args]() { SetExitCode(RunReportCommand(*args)); });
}

}  // namespace korvalin::cli
