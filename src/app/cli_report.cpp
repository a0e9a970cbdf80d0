// korvalin-cli report NAME [options] PROJECT: every report of the Report
// menu, headless. The project is read and analysed, then the report runs
// through the output channel: to standard output as a text file would
// receive it (CR LF line ends, UTF-8), or with --output into a text, Write or
// Rich Text file (text and RTF files are appended to, as the channel does).
// Messages that the desktop program shows in a box go to standard error.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/cli_commands.h"
#include "app/cli_host.h"
#include "engine/engine_host.h"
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
  // The reports' options by flag: a value names an item, a flag counts.
  std::map<std::string, std::string> values;
  std::map<std::string, bool> flags;
  std::string format = "text";
  bool styled_rtf = false;
  std::string output;
  int64_t max_bytes = 0;  // 0: the setting's value
  bool force = false;
  bool expand_once = false;
};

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

int32_t FindItem(const Analysis& a, ReportItem item, const std::string& name) {
  return item == ReportItem::File ? FindFileByName(a, name) : FindProcByName(a, name);
}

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
  if (args.positional.empty()) return UsageError("report: the report name is missing.");
  const std::string& name = args.positional.front();
  const ReportEntry* entry = FindReport(name);
  if (entry == nullptr) {
    return UsageError("report: unknown report \"" + name + "\" (see report --help).");
  }
  const bool takes_item = entry->item != ReportItem::None;
  if (args.positional.size() != (takes_item ? 3u : 2u)) {
    return UsageError(takes_item
                          ? "report " + name + ": usage is report " + name + " NAME PROJECT."
                          : "report " + name + ": usage is report " + name + " [options] PROJECT.");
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
  int format = kFormatText;
  if (args.format == "write") {
    format = kFormatWrite;
  } else if (args.format == "rtf") {
    format = kFormatRtf;
  } else if (args.format != "text") {
    return UsageError("report: --format is text, write or rtf.");
  }
  if (args.expand_once && entry->id != ReportId::FileTree && entry->id != ReportId::ProcTree) {
    return UsageError("report " + name + ": --expand-once belongs to file-tree and proc-tree.");
  }
  if (format != kFormatText && args.output.empty()) {
    return UsageError("report: --format " + args.format + " needs --output FILE.");
  }

  Analysis a;
  ReportEngineHost engine_host;
  if (!LoadProjectForCli(args.positional.back(), a, engine_host)) return 1;

  if (RefuseToOverwriteProject(a, args.output, args.force)) return 1;
  Channel ch;
  ch.Destination = kDestFile;
  ch.FileFormat = format;
  ch.OutputFileName = args.output;
  ch.UseWord = args.styled_rtf;
  const Settings settings = OpenSettings(Globals().ini_file);
  ch.MaxReportBytes = args.max_bytes > 0 ? args.max_bytes
                                         : ReadSettingCount(settings, "Output", "MaxReportBytes",
                                                            kDefaultMaxReportBytes);
  ReportOutputHost host;

  ReportRequest request;
  request.expand_once =
      args.expand_once || ReadSettingBool(settings, "Options", "ExpandOnce", false);
  request.ctx.DefaultProjectIcon = engine_host.default_icon;
  for (const ReportOption& o : entry->options) {
    if (o.item == ReportItem::None && args.flags.at(o.flag)) o.apply(request);
  }
  if (item_option != nullptr) {
    const std::string& item_name = args.values.at(item_option->flag);
    request.item = FindItem(a, item_option->item, item_name);
    if (request.item == 0) return UsageError(NoItemText(name, item_option->item, item_name));
    item_option->apply(request);
  }
  if (takes_item) {
    request.item = FindItem(a, entry->item, args.positional[1]);
    if (request.item == 0) return UsageError(NoItemText(name, entry->item, args.positional[1]));
  }
  RunReport(entry->id, ch, host, a, request);
  std::fflush(stdout);
  if (ch.DeliveryFailed) {
    PrintMessageLine(MsgIcon::Stop, ch.DeliveryError);
    return 1;
  }
  // The report did not reach the file asked for (it went to standard output
  // instead, or the file could not be written).
  return host.redirected ? 1 : 0;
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
file name (then the module name) or the procedure name.

Output:
  --format text|write|rtf text (default), Windows Write or Rich Text
  --styled-rtf            Rich Text with named styles (RTF editor is MS Word)
  --output FILE           the report file (text and RTF files are appended
                          to, a Write file is replaced); without it the text
                          goes to standard output in UTF-8. write and rtf
                          need --output.
  --max-bytes N           stop a report after N bytes of text with the line
                          "<truncated>" (default: [Output] MaxReportBytes of
                          the settings, else 64 MiB)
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
  for (const ReportEntry& e : ReportCatalogue()) {
    for (const ReportOption& o : e.options) {
      const std::string description = std::string(e.name) + ": " + o.help;
      if (o.item == ReportItem::None) {
        report->add_flag(o.flag, args->flags[o.flag], description);
      } else {
        report->add_option(o.flag, args->values[o.flag], description);
      }
    }
  }
  report->add_flag("--expand-once", args->expand_once,
                   "file-tree, proc-tree: each subtree once, then one line \"(see above)\"");
  report->add_option("--max-bytes", args->max_bytes, "the most bytes of text a report writes")
      ->check(CLI::PositiveNumber);
  report->add_option("--format", args->format, "text, write or rtf (default text)");
  report->add_flag("--styled-rtf", args->styled_rtf, "RTF with named styles");
  report->add_flag("--force", args->force, "write --output over a file of the project");
  report->add_option("--output", args->output, "the report file (required for write and rtf)");
  const std::string help = ReportListHelp() + kReportHelpRest;
  report->footer(help);
  app.footer(app.get_footer() + (app.get_footer().empty() ? "" : "\n\n") +
             "korvalin-cli report NAME [options] PROJECT\n" + help);
  report->callback([args]() { SetExitCode(RunReportCommand(*args)); });
}

}  // namespace korvalin::cli
