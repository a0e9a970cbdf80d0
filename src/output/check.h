// Findings for continuous integration: `korvalin-cli check`.
//
// A finding is one item that the problem report, the needless-globals report,
// the DLL report, the file list or the nested-loop list shows, with a rule
// id, a level, a message in the reports' words and a place in the source.
// The items come from output/problem_items.h, the functions those reports
// list from, so a check and the reports of one analysis never disagree.
//
// Findings are written as compiler-style text lines, as a JSON document or as
// a SARIF 2.1.0 log. A gate decides which findings fail the run: the rules
// named by --fail-on, less the findings a baseline (an earlier JSON or SARIF
// result) already holds. A finding is matched to the baseline by its
// fingerprint: rule, file and procedure or identifier name, never the line,
// so a finding keeps its identity when code above it moves.
//
// Texts in findings are UTF-8 (the tables' Windows-1252 bytes converted).
// Paths are relative to the project's folder, with "/" separators.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/tables.h"

namespace korvalin {

enum class CheckLevel { Note, Warning, Error };
// "note", "warning", "error": SARIF's names, also used in text and JSON.
const char* CheckLevelName(CheckLevel level);

struct CheckRule {
  const char* Id;    // stable id used by --fail-on and in every output: "dead-procedure"
  const char* Name;  // SARIF rule name: "DeadProcedure"
  const char* ShortDescription;
  const char* FullDescription;
  CheckLevel DefaultLevel;
};
// Every rule, in the order findings are gathered.
const std::vector<CheckRule>& CheckRules();
// The rule with this id (compared exactly), or nullptr.
const CheckRule* FindCheckRule(const std::string& id);

struct CheckFinding {
  std::string RuleId;
  CheckLevel Level = CheckLevel::Warning;
  std::string Message;
  std::string Path;  // relative to the project folder, "/" separators
  int32_t Line = 0;  // 1-based; 0 when not known
  int32_t Column = 0;  // 1-based; 0 when not known
  // What the finding is about, for the fingerprint: a procedure's name, an
  // identifier as "procedure.name" or "(declarations).name", a file name.
  std::string Symbol;
};

// Thresholds. A procedure is reported when its complexity is above
// MaxComplexity (9 lists what the problem report lists: 10 and more) or its
// loop nesting is above MaxLoopDepth.
struct CheckOptions {
  int32_t MaxComplexity = kDefaultMaxComplexity;
  int32_t MaxLoopDepth = kDefaultMaxLoopDepth;
  static constexpr int32_t kDefaultMaxComplexity = 9;
  static constexpr int32_t kDefaultMaxLoopDepth = 3;
};

// The findings of an analysis, rule by rule in CheckRules order, each rule's
// in the order its report lists them. Rules that need the second phase give
// nothing unless AnalysisPhase is 2, as the reports say "not ended yet".
// `project_lines` are the lines of the project file, to place a missing
// file's finding on the line naming it (empty: line 1). File existence is
// asked of the file system.
std::vector<CheckFinding> RunChecks(const Analysis& a, const CheckOptions& options,
                                    const std::vector<std::string>& project_lines = {});

// The finding's identity across commits: a hex digest of rule, path and
// symbol.
std::string FindingFingerprint(const CheckFinding& f);
// The key under which SARIF results carry it in partialFingerprints.
inline constexpr const char* kFingerprintKey = "korvalinFinding/v1";

// ---- Output -----------------------------------------------------------------

// One line per finding: "path:line: level: message [rule]" (":line" left out
// when the line is not known; "path:line:column:" when the column is).
std::string FindingsText(const std::vector<CheckFinding>& findings);
// {"tool": ..., "project": ..., "findings": [{"rule", "level", "message",
// "path", "line", "column", "symbol", "fingerprint"}...]}
nlohmann::ordered_json FindingsJson(const std::vector<CheckFinding>& findings,
                                    const std::string& project_name);
// A SARIF 2.1.0 log with one run. `source_root` is the absolute project
// folder, given as the %SRCROOT% base (empty: the base is left undefined).
nlohmann::ordered_json FindingsSarif(const std::vector<CheckFinding>& findings,
                                     const std::string& source_root);
// A path as a relative URI reference: "/" separators, every byte outside the
// unreserved set and "/" percent-encoded.
std::string RelativeUri(const std::string& path);

// ---- Gate ---------------------------------------------------------------------

// The rules that fail the run: "any", or rule ids separated by commas (blanks
// around them ignored). False with `err` naming an unknown rule.
struct FailOn {
  bool Any = false;
  std::vector<std::string> Rules;
  bool Covers(const std::string& rule) const;
};
bool ParseFailOn(const std::string& text, FailOn& out, std::string* err);

// Fingerprints of an earlier result with their numbers of findings, read
// from our JSON document or from a SARIF log. False with `err` when the text
// is neither.
using Baseline = std::map<std::string, int32_t>;
bool ParseBaseline(const std::string& text, Baseline& out, std::string* err);

// Indices of the findings that fail: covered by `fail_on` and not in the
// baseline (when a fingerprint occurs n times in the baseline, its first n
// findings are old).
std::vector<size_t> FailingFindings(const std::vector<CheckFinding>& findings,
                                    const FailOn& fail_on, const Baseline* baseline);

}  // namespace korvalin
