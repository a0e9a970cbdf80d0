// korvalin-cli: the analysis and its reports without a window.
//
// Before CLI11 sees the command line, this file does what a user expects of
// any command-line tool and CLI11 does not do by itself: global options
// (--ini, --strict, --code-page, --threads) before or after the subcommand,
// `help COMMAND`, --help at any position, misspelt subcommands answered with
// the nearest name, and the parser's own messages in plain words with the
// "error: " prefix. At the end it checks that standard output was written,
// prints the messages the run gathered and turns warnings into exit 1 under
// --strict.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/cli_commands.h"
#include "app/cli_host.h"
#include "engine/code_page.h"

namespace korvalin::cli {

namespace {
int g_exit_code = 0;

// The names a user may type (the subcommands, with `help`).
std::vector<std::string> SubcommandNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
    names.push_back(sub->get_name());
  return names;
}

// The option parser's message in plain words: "--format given twice",
// "PROJECT is required", "--remove: "x" is not a number".
std::string PlainParseMessage(const CLI::ParseError& e) {
  std::string what = e.what();
  const std::string name = e.get_name();
  auto strip = [&](const std::string& prefix) {
    if (what.rfind(prefix, 0) == 0) what.erase(0, prefix.size());
  };
  if (name == "ArgumentMismatch") {
    // "relative was given a disallowed flag override" (CLI11's wording for
    // "--relative=3").
    const std::string override_text = " was given a disallowed flag override";
    const size_t flag_end = what.find(override_text);
    if (flag_end != std::string::npos && flag_end + override_text.size() == what.size()) {
      std::string flag = what.substr(0, flag_end);
      if (flag.rfind('-', 0) != 0) flag = (flag.size() == 1 ? "-" : "--") + flag;
      return flag + " is a flag and takes no value";
    }
    // "--format: At Most 1 required but received 2" (CLI11's wording).
    const size_t colon = what.find(':');
    const std::string option = colon == std::string::npos ? what : what.substr(0, colon);
    if (what.find("At Most 1") != std::string::npos || what.find("at most 1") != std::string::npos)
      return option + " given twice";
    if (what.find("requires") != std::string::npos || what.find("At Least") != std::string::npos ||
        what.find("at least") != std::string::npos || what.find("missing") != std::string::npos)
      return option + " needs a value";
    return what;
  }
  if (name == "ValidationError") {
    // "--max-bytes: Value abc not in range 0.000000 to 1797...(309 digits)"
    const size_t value = what.find(": Value ");
    const size_t range = what.find(" not in range ");
    if (value != std::string::npos && range != std::string::npos && range > value) {
      const std::string option = what.substr(0, value);
      const std::string given = what.substr(value + 8, range - value - 8);
      std::string low = what.substr(range + 14);
      low = low.substr(0, low.find(' '));
      low = low.substr(0, low.find('.'));
      return option + ": \"" + given + "\" is not a number of " + low + " or more";
    }
    return what;
  }
  if (what.rfind("The following argument", 0) == 0) {
    strip("The following argument was not expected: ");
    strip("The following arguments were not expected: ");
    return "unexpected argument " + what;
  }
  if (name == "ConversionError") {
    // "Could not convert: --remove = x"
    strip("Could not convert: ");
    const size_t eq = what.find(" = ");
    if (eq != std::string::npos)
      return what.substr(0, eq) + ": \"" + what.substr(eq + 3) + "\" is not a number";
    return what;
  }
  if (name == "RequiredError") {
    strip("Option ");
    return what;
  }
  return what;
}

}  // namespace

GlobalOptions& Globals() {
  static GlobalOptions options;
  return options;
}

void AddProjectArgument(CLI::App* cmd, std::string& project) {
  cmd->add_option("PROJECT", project, "the .vbp, .mak or .anl file")->required()->type_name("");
}

void AddForceFlag(CLI::App* cmd, bool& force) {
  cmd->add_flag("--force", force, "write --output even over a file of the project");
}

void SetExitCode(int code) { g_exit_code = code; }
int ExitCode() { return g_exit_code; }

size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      // A swap of two neighbours counts as one edit ("reprot").
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        row[j] = std::min(row[j], diagonal);  // approximate transposition
      diagonal = up;
    }
  }
  return row[b.size()];
}

std::string DidYouMean(const std::string& typed, const std::vector<std::string>& names) {
  std::string best;
  size_t best_distance = std::string::npos;
  for (const std::string& n : names) {
    const size_t d = EditDistance(typed, n);
    if (d < best_distance) {
      best_distance = d;
      best = n;
    }
  }
  // Close enough to be a slip: at most a third of the name, at least one.
  if (best.empty() || best_distance > std::max<size_t>(1, best.size() / 3 + 1)) return "";
  return best;
}

}  // namespace korvalin::cli

namespace {

using namespace korvalin::cli;

constexpr const char* kTopFooter =
    R"(Global options (before or after the command): --ini FILE, --strict,
--code-page N (the project's Windows code page: 1250, 1252, 932, ...),
--threads N (the threads of the analysis).
Standard output: UTF-8 text with LF line ends in every command (a report
file keeps the text file's CR LF; files keep their formats' own conventions).
--output - puts an output on standard output: a text report as text, a file
of its own format (RTF, Write, .sud, .sup, module, list file) as its bytes.
Exit status: 0 done, 1 the project could not be read or an output could not
be written (or a warning under --strict), 2 usage error; 141 when standard
output is a pipe closed early. check has its own gate (see check --help).
Run "korvalin-cli help COMMAND" or "korvalin-cli COMMAND --help" for a command.)";

// SOURCE_DATE_EPOCH, when set, must be a whole number of seconds.
bool SourceDateEpochValid(std::string* shown) {
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (epoch == nullptr) return true;
  *shown = epoch;
  char* end = nullptr;
  errno = 0;
  std::strtoll(epoch, &end, 10);
  return *epoch != '\0' && end != nullptr && *end == '\0' && errno == 0;
}

int Finish(int rc) {
  std::string reason;
  if (!FlushStdout(&reason)) {
    PrintMessageLine(korvalin::MsgIcon::Stop, "writing standard output: " + reason);
    rc = 1;
  }
  rc = PrintGatheredMessages(rc);
  if (rc == 0 && Globals().strict && WarningCount() > 0) rc = 1;
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  // A file size limit (ulimit -f) makes a write fail with "File too large",
  // reported like any failed write, instead of killing the program.
  std::signal(SIGXFSZ, SIG_IGN);
  CLI::App app{"Korvalin: analyses Visual Basic 3.0, 4.0, 5.0 and 6.0 projects.", "korvalin-cli"};
  // A flag takes no value: "--relative=3" is refused, not read as on.
  app.option_defaults()->always_capture_default(false)->disable_flag_override();
  app.set_version_flag("-V,--version", std::string("korvalin-cli ") + KORVALIN_VERSION,
                       "Print the program's name and version and exit");
  app.add_option("--ini", Globals().ini_file, "Settings file to use instead of KORVALIN.INI")
      ->type_name("FILE");
  app.add_flag("--strict", Globals().strict, "Any warning makes the run exit 1");
  app.add_option("--code-page", Globals().code_page,
                 "Windows code page of the project's text (1250, 1252, 932, ...) instead of the "
                 "one its bytes show")
      ->type_name("N")
      ->check([](const std::string& value) {
        int n = 0;
        try {
          n = std::stoi(value);
        } catch (...) {
        }
        return korvalin::IsKnownCodePage(n) ? std::string()
                                            : "not a code page this program knows (874, 932, "
                                              "936, 949, 950, 1250 to 1258)";
      });
  app.add_option("--threads", Globals().threads,
                 "Threads the analysis uses (default: [Options] Threads, else the cores)")
      ->type_name("N")
      ->check(CLI::Range(1, 2147483647));
  RegisterDumpCommand(app);
  RegisterReportCommands(app);
  RegisterPersistenceCommands(app);
  RegisterUtilityCommands(app);
  RegisterSiteCommand(app);
  RegisterCheckCommand(app);
  RegisterGraphCommand(app);
  for (CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
    sub->fallthrough();    // the global options after the command name
  app.footer(kTopFooter);  // the program's own (a command inherits none)

  std::vector<std::string> args(argv + 1, argv + argc);
  const std::vector<std::string> names = SubcommandNames(app);

  // The first word that is not an option (nor the value of --ini,
  // --code-page or --threads) names the command.
  size_t command_at = args.size();
  std::string ini;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--") break;
    if (args[i] == "--ini") {
      if (i + 1 < args.size()) ini = args[i + 1];
      ++i;
      continue;
    }
    if (args[i] == "--code-page" || args[i] == "--threads") {
      ++i;  // its value is no command
      continue;
    }
    if (args[i].rfind("--ini=", 0) == 0) ini = args[i].substr(6);
    if (command_at == args.size() && !args[i].empty() && args[i][0] != '-') command_at = i;
  }
  if (command_at < args.size() && args[command_at] == "help") {
    // help [COMMAND]: that command's help (the program's without one).
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(command_at));
    args.push_back("--help");
    if (args[command_at][0] == '-') command_at = args.size();
    if (command_at < args.size() - 1 &&
        std::find(names.begin(), names.end(), args[command_at]) == names.end()) {
      const std::string suggestion = DidYouMean(args[command_at], names);
      PrintMessageLine(korvalin::MsgIcon::Stop,
                       "unknown command \"" + args[command_at] + "\"" +
                           (suggestion.empty() ? "" : "; did you mean \"" + suggestion + "\"?"));
      return Finish(2);
    }
  }
  bool wants_help = false, wants_version = false;
  for (const std::string& a : args) {
    if (a == "--") break;
    wants_help = wants_help || a == "--help" || a == "-h";
    wants_version = wants_version || a == "--version" || a == "-V";
  }
  if (command_at == args.size() && !wants_help && !wants_version) {
    PrintMessageLine(korvalin::MsgIcon::Stop,
                     "a command is required (korvalin-cli --help lists them)");
    return Finish(2);
  }
  if (command_at < args.size() &&
      std::find(names.begin(), names.end(), args[command_at]) == names.end()) {
    const std::string suggestion = DidYouMean(args[command_at], names);
    PrintMessageLine(korvalin::MsgIcon::Stop,
                     "unknown command \"" + args[command_at] + "\"" +
                         (suggestion.empty() ? " (korvalin-cli --help lists them)"
                                             : "; did you mean \"" + suggestion + "\"?"));
    return Finish(2);
  }
  if (wants_help) {
    // --help anywhere: the help of the command named (a missing argument or
    // a half-typed option must not get in the way).
    CLI::App* target = &app;
    if (command_at < args.size()) target = app.get_subcommand(args[command_at]);
    WriteStdout(target->help());
    return Finish(0);
  }
  std::string epoch;
  if (!SourceDateEpochValid(&epoch)) {
    PrintMessageLine(korvalin::MsgIcon::Stop,
                     "SOURCE_DATE_EPOCH is \"" + epoch +
                         "\", not a whole number of seconds since 1970-01-01 UTC");
    return Finish(2);
  }

  if (wants_version) {
    std::printf("korvalin-cli %s\n", KORVALIN_VERSION);
    return Finish(0);
  }
  if (!ini.empty()) {
    std::error_code ec;
    if (!std::filesystem::exists(ini, ec))
      PrintWarning("--ini " + ini + ": no such settings file; the defaults are used");
  }

  app.require_subcommand(1);
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    std::string where;
    for (const CLI::App* sub : app.get_subcommands()) where = sub->get_name();
    if (where.empty() && command_at < args.size()) where = args[command_at];
    PrintMessageLine(korvalin::MsgIcon::Stop,
                     (where.empty() ? "" : where + ": ") + PlainParseMessage(e) +
                         " (korvalin-cli help " + where + ")");
    return Finish(2);
  }
  return Finish(ExitCode());
}
