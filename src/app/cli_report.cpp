// korvalin-cli report NAME [options] PROJECT: every report of the Report
// menu, headless. The project is read and analysed, then the report runs
// through the output channel: to standard output (UTF-8, LF line ends), or
// with --output into a text, Write or Rich Text file (replaced, or with
// --append continued as the channel does).
// Messages that the desktop program shows in a box go to standard error.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/cli_commands.h"
#include "app/cli_host.h"
#include "engine/atomic_file.h"
#include "engine/code_page.h"
#include "engine/engine_host.h"
#include "engine/path_routines.h"
#include "engine/tables.h"
#include "engine/text_routines.h"
#include "output/catalogue.h"
#include "output/channel.h"
#include "output/output_host.h"
#include "output/reports.h"
#include "persistence/settings.h"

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
  // The file named by --output, as the user typed it; a report that cannot
  // be written there is not shown on standard output instead.
  std::string output;

  void ShowDisplay(int n, const std::string& text) override {
    if (output.empty()) CliOutputHost::ShowDisplay(n, text);
  }
  MsgResult Message(const std::string& text, const std::string& title, MsgIcon icon,
                    MsgButtons buttons) override {
    if (!output.empty() && (text.rfind("Error opening output file", 0) == 0 ||
                            text.rfind("Error writing output file", 0) == 0)) {
      // The desktop program's box says the report went to a window instead;
      // the command names the file and the reason (Channel::DeliveryError).
      return MsgResult::OK;
    }
    PrintMessageLine(icon, ReportTextToUtf8(text, code_page), ReportTextToUtf8(title, code_page));
    return HeadlessAnswer(buttons);
  }
};

struct ReportArgs {
  std::vector<std::string> positional;  // NAME [ITEM] PROJECT
  // The reports' options by flag: a value names an item, a flag counts.
  std::map<std::string, std::string> values;
  std::map<std::string, bool> flags;
  std::string format;  // empty: text (rtf with --styled-rtf)
  bool styled_rtf = false;
  std::string output;
  bool append = false;
  bool force = false;
  int64_t max_bytes = 0;  // 0: the setting's value
  bool expand_once = false;
};

std::string NoItemText(const std::string& report, ReportItem item, const std::string& name) {
  return "report " + report + ": no " + (item == ReportItem::File ? "file " : "procedure ") + name +
         " in the project.";
}

// The flags of a report's options that name an item, joined by `word`
// ("--file or --proc").
std::string ItemFlags(const ReportEntry& entry, const char* word) {
  std::string text;
  for (const ReportOption& o : entry.options) {
    if (o.item == ReportItem::None) continue;
    if (!text.empty()) text += word;
    text += o.flag;
  }
  return text;
}

int RunReportCommand(const ReportArgs& args) {
  if (args.positional.empty()) return UsageError("report: NAME is required");
  const std::string& name = args.positional.front();
  const ReportEntry* entry = FindReport(name);
  if (entry == nullptr) {
    std::vector<std::string> names;
    for (const ReportEntry& e : ReportCatalogue()) names.push_back(e.name);
    const std::string suggestion = DidYouMean(name, names);
    return UsageError("report: unknown report \"" + name + "\"" +
                      (suggestion.empty() ? " (korvalin-cli help report lists them)"
                                          : "; did you mean \"" + suggestion + "\"?"));
  }
  const bool takes_item = entry->item != ReportItem::None;
  const size_t wanted = takes_item ? 3u : 2u;
  if (args.positional.size() < wanted) {
    // With one argument after a report that takes a NAME, which of the two
    // is missing cannot be told: both are named.
    return UsageError(takes_item
                          ? "report " + name + ": NAME of the " +
                                (entry->item == ReportItem::File ? "file" : "procedure") +
                                " and PROJECT are required (report " + name + " NAME PROJECT)"
                          : "report " + name + ": PROJECT is required");
  }
  if (args.positional.size() > wanted) {
    return UsageError("report " + name + ": unexpected argument " + args.positional[wanted] +
                      (takes_item ? "" : " (" + name + " takes only PROJECT)"));
  }
  // A flag of another report is a mistake, not something to ignore.
  for (const ReportEntry& e : ReportCatalogue()) {
    if (&e == entry) continue;
    for (const ReportOption& o : e.options) {
      if (o.item == ReportItem::None && args.flags.at(o.flag)) {
        return UsageError("report " + name + ": " + o.flag + " belongs to the " + e.name +
                          " report");
      }
    }
  }
  // At most one option naming an item, and only one of the report named.
  const ReportEntry* item_owner = nullptr;
  const ReportOption* item_option = nullptr;
  int item_options = 0;
  for (const ReportEntry& e : ReportCatalogue()) {
    for (const ReportOption& o : e.options) {
      if (o.item == ReportItem::None || args.values.at(o.flag).empty()) continue;
      ++item_options;
      item_owner = &e;
      item_option = &o;
    }
  }
  if (item_options > 1) {
    return UsageError("report " + std::string(item_owner->name) + ": give " +
                      ItemFlags(*item_owner, " or ") + ", not both.");
  }
  if (item_owner != nullptr && item_owner != entry) {
    return UsageError("report " + name + ": " + ItemFlags(*item_owner, " and ") + " belong to " +
                      item_owner->name + ".");
  }
  OutputFormat format = kFormatText;
  // --styled-rtf is Rich Text with named styles: it implies --format rtf.
  const std::string format_name = args.format.empty() ? (args.styled_rtf ? "rtf" : "text")
                                                      : args.format;
  if (!ReportFormatNamed(format_name, format)) {
    return UsageError("report: --format is text, write or rtf, not \"" + format_name + "\"");
  }
  if (args.expand_once && entry->id != ReportId::FileTree && entry->id != ReportId::ProcTree) {
    return UsageError("report " + name + ": --expand-once belongs to file-tree and proc-tree.");
  }
  if (args.styled_rtf && format != kFormatRtf) {
    return UsageError("report: --styled-rtf is Rich Text; it does not go with --format " +
                      format_name);
  }
  if (format != kFormatText && args.output.empty()) {
    return UsageError("report: --format " + format_name +
                      " needs --output FILE (--output - for standard output)");
  }
  const bool to_stdout = args.output.empty() || args.output == "-";
  if (args.append && to_stdout) return UsageError("report: --append needs --output FILE");
  if (args.append && format == kFormatWrite) {
    return UsageError("report: a Write file is always replaced; --append does not go with "
                      "--format write");
  }
  if (!to_stdout && !OutputFolderExists("--output", args.output)) return 1;

  Analysis a;
  ReportEngineHost engine_host;
  if (!LoadProjectForCli(args.positional.back(), a, engine_host)) return 1;
  if (!to_stdout && RefuseToOverwriteProject(a, args.output, args.force)) return 1;

  // A named file is written by the channel beside itself and renamed into
  // place: replaced, or with --append continued as the desktop program
  // does. Write and RTF for standard output go through a scratch file.
  ScratchFile scratch;
  if (to_stdout && format != kFormatText && !scratch.Make(std::string())) {
    PrintMessageLine(MsgIcon::Stop, WriteErrorText("a scratch file", scratch.reason));
    return 1;
  }
  Channel ch;
  ch.Destination = kDestFile;
  ch.FileFormat = format;
  ch.OutputFileName = to_stdout ? scratch.path : args.output;
  ch.ReplaceFile = !args.append;
  ch.UseWord = args.styled_rtf;
  const Settings settings = OpenSettings(Globals().ini_file);
  ch.MaxReportBytes = args.max_bytes > 0 ? args.max_bytes
                                         : ReadSettingCount(settings, "Output", "MaxReportBytes",
                                                            kDefaultMaxReportBytes);
  ch.CodePage = a.ProjectInfo.CodePage;
  ReportOutputHost host;
  host.output = to_stdout ? std::string() : args.output;
  host.code_page = a.ProjectInfo.CodePage;

  ReportRequest request;
  request.expand_once =
      args.expand_once || ReadSettingBool(settings, "Options", "ExpandOnce", false);
  request.ctx.DefaultProjectIcon = engine_host.default_icon;
  for (const ReportOption& o : entry->options) {
    if (o.item == ReportItem::None && args.flags.at(o.flag)) o.apply(request);
  }
  if (item_option != nullptr) {
    const std::string& item_name = args.values.at(item_option->flag);
    request.item = item_option->item == ReportItem::File
                       ? FindFileNamed(a, item_name)
                       : FindProcNamed(a, item_name, "report " + name);
    if (request.item == 0) return UsageError(NoItemText(name, item_option->item, item_name));
    item_option->apply(request);
  }
  if (takes_item) {
    request.item = entry->item == ReportItem::File
                       ? FindFileNamed(a, args.positional[1])
                       : FindProcNamed(a, args.positional[1], "report " + name);
    if (request.item == 0) return UsageError(NoItemText(name, entry->item, args.positional[1]));
  }
  RunReport(entry->id, ch, host, a, request);
  if (ch.DeliveryFailed) {
    PrintMessageLine(MsgIcon::Stop, ch.DeliveryError);
    return 1;
  }
  // The report did not reach the file asked for.
  if (host.redirected) return 1;
  if (scratch.path.empty()) return 0;
  std::string bytes, err;
  if (!ReadWholeFile(scratch.path, bytes, &err)) {
    PrintMessageLine(MsgIcon::Stop, WriteErrorText(scratch.path, err));
    return 1;
  }
  WriteStdout(bytes);
  return 0;
}

// The list of reports for the help: each name (with NAME when it takes an
// item) and its description, continuation lines indented under it.
std::string ReportListHelp() {
  std::string text = "Reports (NAME):\n";
  for (const ReportEntry& e : ReportCatalogue()) {
    std::string usage = e.name;
    if (e.item != ReportItem::None) usage += " NAME";
    usage.resize(std::max<size_t>(usage.size() + 1, 24), ' ');
    const std::string description = *e.help ? e.help : e.title;
    size_t start = 0;
    for (bool first = true; start <= description.size(); first = false) {
      size_t end = description.find('\n', start);
      if (end == std::string::npos) end = description.size();
      text += (first ? "  " + usage : std::string(26, ' ')) +
              description.substr(start, end - start) + "\n";
      start = end + 1;
    }
  }
  return text;
}

constexpr const char* kReportHelpRest =
    R"(NAME of a file or procedure is matched without regard to case against the
file name (then the module name) or the procedure name. A procedure name that
several files have (Form_Load) takes the first; MODULE.NAME or FILE.NAME
(frmMain.Form_Load, MAIN.FRM.Form_Load) names the one of that file.

Output: standard output unless --output FILE names a file, which is
replaced as a whole (--append continues a text or RTF file as the desktop
program does; a Write file is always replaced). On standard output a text
report is UTF-8 with LF line ends; a text file keeps CR LF, an RTF or Write
report for --output - keeps its format's bytes.
--styled-rtf implies --format rtf. --max-bytes N stops a report after N bytes
of text with the line "<truncated>" (default: [Output] MaxReportBytes of the
settings, else 64 MiB).

Example:
  korvalin-cli report vars --by-file examples/vb3/PHONEBK.MAK

Exit status: 0 done, 1 the project could not be read or the report could
not be written, 2 usage error.)";

}  // namespace

void RegisterReportCommands(CLI::App& app) {
  auto args = std::make_shared<ReportArgs>();
  CLI::App* report = app.add_subcommand(
      "report", "A report of the Report menu: report NAME [options] PROJECT (reports below)");
  report->add_option("NAME", args->positional,
                     "the report (list below), then NAME of the file or procedure for the\n"
                     "reports that take one, then PROJECT (a .vbp, .mak or .anl file)")
      ->required()
      ->expected(1, -1)
      ->type_name("[NAME] PROJECT");
  for (const ReportEntry& e : ReportCatalogue()) {
    for (const ReportOption& o : e.options) {
      const std::string description = std::string(e.name) + ": " + o.help;
      if (o.item == ReportItem::None) {
        report->add_flag(o.flag, args->flags[o.flag], description);
      } else {
        report->add_option(o.flag, args->values[o.flag], description)->type_name("NAME");
      }
    }
  }
  report->add_flag("--expand-once", args->expand_once,
                   "file-tree, proc-tree: each subtree once, then one line \"(see above)\"");
  report->add_option("--max-bytes", args->max_bytes, "the most bytes of text a report writes")
      ->type_name("N")
      ->check(CLI::Range(int64_t{1}, std::numeric_limits<int64_t>::max(), "POSITIVE"));
  report->add_option("--format", args->format, "text, write or rtf (default text)")
      ->type_name("FORMAT");
  report->add_flag("--styled-rtf", args->styled_rtf,
                   "Rich Text with named styles (RTF editor is MS Word)");
  report->add_option("--output", args->output, "write the report to FILE (- standard output)")
      ->type_name("FILE");
  report->add_flag("--append", args->append, "add to the end of --output's text or RTF file");
  AddForceFlag(report, args->force);
  report->footer(ReportListHelp() + kReportHelpRest);
  report->callback([args]() { SetExitCode(RunReportCommand(*args)); });
}

}  // namespace korvalin::cli
