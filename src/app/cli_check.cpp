// korvalin-cli check [options] PROJECT: the findings of the problem,
// needless-globals and DLL reports as compiler-style lines, JSON or SARIF,
// with a gate for continuous integration. Exit status: 0 nothing fails, 1 the
// gate fails, 2 a usage or input error (the project, the baseline or the
// output file).
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/cli_commands.h"
#include "app/cli_host.h"
#include "engine/atomic_file.h"
#include "engine/path_routines.h"
#include "engine/tables.h"
#include "engine/text_routines.h"
#include "output/channel.h"
#include "output/check.h"
#include "output/reports.h"
#include "persistence/settings.h"

namespace korvalin::cli {

namespace {

// Option parsing fills a CheckArgs, and the command's callback hands it to RunCheckCommand, which
// returns the exit status. Format, thresholds, gate rules and baseline are settled before the
// project is loaded, so a bad argument costs no analysis. The findings are written out in full
// before the gate is judged, so a run that fails the gate still leaves its complete report.
struct CheckArgs {
  std::string project;
  std::string format = "text";
  std::string output;
  bool force = false;
  int32_t max_complexity = -1;  // -1: [Check] MaxComplexity, else the default
  int32_t max_loop_depth = -1;  // -1: [Check] MaxLoopDepth, else the default
  std::string fail_on;          // empty: [Check] FailOn, else nothing fails
  // Tells an option that was given from one left out: once set, the text of --fail-on replaces
  // [Check] FailOn, even when that text is empty.
  bool fail_on_given = false;
  std::string baseline;
};

// Cuts at each line feed and drops one carriage return before it, so "a\r\n\r\nb" gives "a", ""
// and "b". A line feed at the very end adds no empty last line, and empty input gives no lines.
std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : bytes) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

int RunCheckCommand(const CheckArgs& args) {
  if (args.format != "text" && args.format != "json" && args.format != "sarif") {
    return UsageError("check: --format is text, json or sarif.");
  }
  const Settings settings = OpenSettings(Globals().ini_file);
  CheckOptions options;
  // Zero is a real threshold, so the test is >= 0: --max-complexity 0 wins over the settings file,
  // and only the -1 of an option not given falls through to it.
  options.MaxComplexity =
      args.max_complexity >= 0
          ? args.max_complexity
          : ReadSettingInt(settings, "Check", "MaxComplexity", CheckOptions::kDefaultMaxComplexity);
  options.MaxLoopDepth =
      args.max_loop_depth >= 0
          ? args.max_loop_depth
          : ReadSettingInt(settings, "Check", "MaxLoopDepth", CheckOptions::kDefaultMaxLoopDepth);
  // A negative number can arrive here only by way of the settings read, since the options
  // themselves refuse one during parsing.
  if (options.MaxComplexity < 0 || options.MaxLoopDepth < 0) {
    return UsageError("check: the [Check] thresholds must not be negative.");
  }
  FailOn fail_on;
  std::string err;
  const std::string fail_on_text =
      args.fail_on_given ? args.fail_on : ReadSettingText(settings, "Check", "FailOn", "");
  if (!ParseFailOn(fail_on_text, fail_on, &err)) return UsageError("check: --fail-on: " + err);

  Baseline baseline;
  // A baseline that cannot be read or parsed ends the run. Going on without it would let findings
  // that are already known fail the gate.
  if (!args.baseline.empty()) {
    std::string bytes;
    if (!ReadWholeFile(args.baseline, bytes, &err)) {
      return UsageError("check: cannot read the baseline " + args.baseline + ": " + err);
    }
    if (!ParseBaseline(bytes, baseline, &err)) {
      return UsageError("check: the baseline " + args.baseline + " is not usable: " + err);
    }
  }

  // Tested before the analysis, so that a mistyped folder is reported without waiting for it. An
  // empty name and "-" both mean standard output and have no folder to test.
  if (!args.output.empty() && args.output != "-" && !OutputFolderExists("--output", args.output))
    return 2;
  Analysis a;
  CliHost host;
  if (!LoadProjectForCli(args.project, a, host)) return 2;
  // Refused: an input error here, since 1 is the gate.
  const bool to_stdout = args.output.empty() || args.output == "-";
  // This has to follow the load, because the files to protect are known only from the analysed
  // project.
  if (!to_stdout && RefuseToOverwriteProject(a, args.output, args.force)) return 2;

  std::string project_bytes;
  ReadWholeFile(a.ProjectInfo.ProjectPath, project_bytes);
  const std::vector<CheckFinding> findings = RunChecks(a, options, SplitLines(project_bytes));

  std::string text;
  if (args.format == "text") {
    text = FindingsText(findings);
  } else if (args.format == "json") {
    // The replace handler puts U+FFFD in place of bytes that are not valid UTF-8; with the
    // library's default handler, dump would throw on them.
    text = FindingsJson(findings, DisplayUtf8(FileNameOf(a.ProjectInfo.ProjectPath)))
               .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) +
           "\n";
  } else {
    // SARIF is given the project's folder, where the JSON form gets only the project's file name.
    text = FindingsSarif(findings, DisplayUtf8(ProjectDirectory(a)))
               .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) +
           "\n";
  }
  if (to_stdout) {
    WriteStdout(text);
  } else {
    WriteFailure failure;
    if (!WriteFileAtomically(args.output, text, &failure)) {
      PrintMessageLine(MsgIcon::Stop, failure.Text());
      return 2;
    }
  }

  // A null pointer stands for no --baseline, which keeps that case apart from a baseline that was
  // read but holds nothing. The result holds positions in findings, so its size is the count that
  // fails.
  const std::vector<size_t> failing =
      FailingFindings(findings, fail_on, args.baseline.empty() ? nullptr : &baseline);
  if (!failing.empty()) {
    PrintMessageLine(MsgIcon::Stop, "check: " + std::to_string(failing.size()) + " of " +
                                        std::to_string(findings.size()) +
                                        " findings fail the gate.");
    return 1;
  }
  return 0;
}

// The help's rule list, from the rule table.
std::string CheckHelp() {
  std::string text = "Rules (for --fail-on; \"any\" is every rule):\n";
  for (const CheckRule& r : CheckRules()) {
    std::string id = r.Id;
    // Pads the id to 19 characters so that the descriptions line up, with at least one blank after
    // a longer id: 12 characters grow to 19, while 20 grow to 21.
    id.resize(std::max<size_t>(id.size() + 1, 19), ' ');
    text += "  " + id + r.ShortDescription + " (" + CheckLevelName(r.DefaultLevel) + ")\n";
  }
  return text +
         "Defaults come from the settings file's [Check] section: MaxComplexity (9:\n"
         "10 and more is reported, as in the problem report), MaxLoopDepth (3) and\n"
         "FailOn (empty: nothing fails).\n\n"
         "Example:\n"
         "  korvalin-cli check --format sarif --output check.sarif --fail-on any "
         "examples/vb4/INVENTRY.VBP\n\n"
         "Exit status: 0 nothing fails, 1 the gate fails, 2 usage or input error.";
}

}  // namespace

void RegisterCheckCommand(CLI::App& app) {
  // CLI11 keeps references to these fields and fills them after this function has returned. The
  // callbacks hold copies of the shared pointer, which keep the fields alive until then.
  auto args = std::make_shared<CheckArgs>();
  CLI::App* check = app.add_subcommand(
      "check", "Findings of the problem reports for CI: check [options] PROJECT");
  AddProjectArgument(check, args->project);
  check->add_option("--format", args->format, "text, json or sarif (default text)")
      ->type_name("FORMAT");
  check->add_option("--output", args->output, "write the findings to FILE (- standard output)")
      ->type_name("FILE");
  AddForceFlag(check, args->force);
  check->add_option("--max-complexity", args->max_complexity,
                    "report procedures whose complexity is above N")
      ->type_name("N")
      ->check(CLI::NonNegativeNumber);
  check->add_option("--max-loop-depth", args->max_loop_depth,
                    "report procedures nesting loops deeper than N")
      ->type_name("N")
      ->check(CLI::NonNegativeNumber);
  check->add_option("--fail-on", args->fail_on, "findings of these rules fail (or any)")
      ->type_name("RULE[,RULE...]")
      ->each([args](const std::string&) { args->fail_on_given = true; });
  check->add_option("--baseline", args->baseline,
                    "an earlier JSON or SARIF result: only new findings fail")
      ->type_name("FILE");
  check->footer(CheckHelp());
  check->callback([args]() { SetExitCode(RunCheckCommand(*args)); });
}

}  // namespace korvalin::cli
