// Findings for CI (output/check): every rule on one small project whose
// findings are worked out by hand below, the SARIF log's required structure,
// fingerprints, the gate and baselines, and `korvalin-cli check`'s exit codes.
#include "output/check.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "engine/analysis.h"
#include "engine/project_reader.h"
#include "support/recording_host.h"
#include "support/test_files.h"

namespace korvalin {
namespace {

using test::CrLf;
using test::ReadAll;
using test::ShellQuote;
using test::TempDir;

// The project (line numbers on the left are the files' own):
//   P.MAK      MAIN.BAS, OTHER.BAS, BIN.BAS (saved as binary), GONE.BAS (missing, line 4)
//   MAIN.BAS   Option Explicit; Declare GetTickCount Lib "User" (public, not found);
//              Private Declare GetVersion Lib "Kernel" (line 3); globals gShared (used in
//              OTHER too), gLocalOnly (used in MAIN only); mDead (never used), mAssigned
//              (only assigned); Sub Main (start-up, 2 Ifs: complexity 3); Sub Helper (line
//              21, ByVal unusedParam never read, Do While with a For inside: complexity 3,
//              loops 2 deep, called only from MAIN); Sub DeadSub (line 28, never called)
//   OTHER.BAS  no Option Explicit; GetVersion declared again (line 1); UseShared (called
//              from MAIN); Setter (line 8, called only from OTHER, ByVal v only assigned)
void WriteProject(const TempDir& t) {
  // The order of the names matters twice: a missing file is reported at its line in this list, so
  // GONE.BAS in fourth place gives P.MAK:4, and Project::Check passes the same names in the same
  // order.
  t.Write("P.MAK", CrLf({"MAIN.BAS", "OTHER.BAS", "BIN.BAS", "GONE.BAS"}));
  // Expected findings quote line and column from this text, so inserting a line or renaming
  // something shifts them. In "Dim mDead" the name starts after four characters, giving 6:5; after
  // "Global " gLocalOnly gives 5:8; and after "Sub Helper (ByVal " the parameter gives 21:19.
  t.Write("MAIN.BAS", CrLf({"Option Explicit",
                            "Declare Function GetTickCount Lib \"User\" () As Long",
                            "Private Declare Function GetVersion Lib \"Kernel\" () As Long",
                            "Global gShared As Integer",
                            "Global gLocalOnly As Integer",
                            "Dim mDead As Integer",
                            "Dim mAssigned As Integer",
                            "",
                            "Sub Main ()",
                            "    mAssigned = 1",
                            "    gShared = GetTickCount()",
                            "    gLocalOnly = 2",
                            "    If gLocalOnly > 1 Then",
                            "        Helper 1",
                            "    End If",
                            "    If gLocalOnly > 2 Then",
                            "        UseShared",
                            "    End If",
                            "End Sub",
                            "",
                            "Sub Helper (ByVal unusedParam As Integer)",
                            "    Do While gLocalOnly = 0",
                            "        For gShared = 1 To 2",
                            "        Next",
                            "    Loop",
                            "End Sub",
                            "",
                            "Sub DeadSub ()",
                            "End Sub"}));
  // Reading gShared here is what keeps it off the needless-global list, since a second module now
  // uses it. The call to Setter keeps Setter from being dead, but as the call comes from its own
  // module, Setter is still reported as a needless global.
  t.Write("OTHER.BAS", CrLf({"Private Declare Function GetVersion Lib \"Kernel\" () As Long", "",
                             "Sub UseShared ()", "    gShared = gShared + 1", "    Setter 1",
                             "End Sub", "", "Sub Setter (ByVal v As Integer)", "    v = 2",
                             "End Sub"}));
  // The explicit length is needed because the text holds a zero byte, at which a plain C string
  // would end. It counts five escaped bytes plus the seven characters of " binary". The space
  // after \x01 also matters: without it the hex escape would take in the "b".
  t.Write("BIN.BAS", std::string("\xFC\x05\x02\x00\x01 binary", 12));
}

// Runs the small project through reading and analysis inside the test process, so tests can change
// the analysis state or the options before asking for findings. The directory is declared before
// the analysis and is therefore destroyed after it.
struct Project {
  TempDir dir{"korvalin-check"};
  Analysis a;
  Project() {
    WriteProject(dir);
    RecordingHost host;
    // The environment and the project path are filled in before reading, because both later calls
    // are given nothing but this object and the host. The state directory lies inside the
    // temporary one, which keeps it apart from that of other tests.
    a.Env.DataDirectory = KORVALIN_SOURCE_DATA_DIR;
    a.Env.StateDirectory = dir.File("state");
    a.ProjectInfo.ProjectPath = dir.File("P.MAK");
    // A constructor cannot use the ASSERT macros, which return from the function, so a failed read
    // is recorded and the analysis still runs. A test that depends on a finished analysis has to
    // check the phase itself.
    EXPECT_TRUE(ReadProjectFile(a, host));
    RunAnalysis(a, host);
  }
  std::vector<CheckFinding> Check(const CheckOptions& options = {}) const {
    return RunChecks(a, options, {"MAIN.BAS", "OTHER.BAS", "BIN.BAS", "GONE.BAS"});
  }
};

TEST(Check, EveryRuleOnTheSmallProject) {
  Project p;
  // Several rules report nothing before phase 2, so an unfinished analysis stops the test here
  // instead of showing up as a long text difference.
  ASSERT_EQ(2, p.a.AnalysisPhase);
  // Rule by rule, each in its report's order. GONE.BAS is a .BAS file that
  // is not binary and has no Option Explicit, so the problem report lists it
  // there too. The KERNEL library is entered under its bare name and is not
  // reported missing; USER is. Declarations read as the reports write them
  // ("Private" for a module-level Dim of a version 3 project).
  const std::string expected =
      "BIN.BAS:1: error: Basic file saved as binary: BIN.BAS [binary-file]\n"
      "P.MAK:4: error: File named by the project not found: GONE.BAS [missing-file]\n"
      "OTHER.BAS:1: warning: File without Option Explicit: OTHER.BAS [option-explicit]\n"
      "GONE.BAS:1: warning: File without Option Explicit: GONE.BAS [option-explicit]\n"
      "MAIN.BAS:28: warning: Dead procedure: DeadSub [dead-procedure]\n"
      "MAIN.BAS:3: warning: Dead procedure: GetVersion (DLL kernel) [dead-procedure]\n"
      "OTHER.BAS:1: warning: Dead procedure: GetVersion (DLL kernel) [dead-procedure]\n"
      "MAIN.BAS:6:5: warning: Dead variable or constant: Private mDead As Integer "
      "[dead-identifier]\n"
      "MAIN.BAS:7:5: warning: Used only in assignment: Private mAssigned As Integer "
      "[assigned-only]\n"
      "MAIN.BAS:21:19: warning: Dead variable or constant: Parameter ByVal unusedParam As "
      "Integer (in Helper) [dead-identifier]\n"
      "OTHER.BAS:8:19: warning: Used only in assignment: Parameter ByVal v As Integer (in "
      "Setter) [assigned-only]\n"
      "MAIN.BAS:21: note: Needless global: Helper is declared global, but used only "
      "module-level (private) [needless-global]\n"
      "OTHER.BAS:8: note: Needless global: Setter is declared global, but used only "
      "module-level (private) [needless-global]\n"
      "MAIN.BAS:5:8: note: Needless global: Global gLocalOnly As Integer is declared global, "
      "but used only module-level (private) [needless-global]\n"
      "OTHER.BAS:1: warning: DLL procedure GetVersion declared more than once (also in "
      "MAIN.BAS) [duplicate-declare]\n"
      "MAIN.BAS:2: note: Library not found: USER [library-not-found]\n";
  // The comparison covers the whole text, so the order of the rules, the wording and the absence
  // of further findings are all checked. GetVersion gives three findings: each private declaration
  // is dead in its own module, and the second one is also a duplicate that names the first.
  // GetTickCount is called by Main and so is not dead.
  EXPECT_EQ(expected, FindingsText(p.Check()));
}

TEST(Check, ThresholdsAddComplexityAndLoopFindings) {
  Project p;
  struct Case {
    int32_t max_complexity;
    int32_t max_loop_depth;
    std::vector<std::string> lines;  // the complexity and loop-depth findings
  };
  // Each row names both limits and the full lines expected, complexity findings before loop
  // findings. Main and Helper both reach 3, so they appear once the limit drops to 2. At limit 0
  // even a procedure without branches appears, because its complexity is 1, while a procedure
  // without loops still has no loop-depth finding.
  const Case cases[] = {
      {9, 3, {}},  // the defaults: nothing here reaches 10 or nests 4 deep
      {3, 2, {}},  // "above" the threshold: 3 and 2 are allowed
      {2, 1,
       {"MAIN.BAS:9: warning: Procedure Main has cyclomatic complexity 3 (maximum 2) [complexity]",
        "MAIN.BAS:21: warning: Procedure Helper has cyclomatic complexity 3 (maximum 2) "
        "[complexity]",
        "MAIN.BAS:21: warning: Procedure Helper nests loops 2 deep (maximum 1) [loop-depth]"}},
      {0, 0,
       {"MAIN.BAS:9: warning: Procedure Main has cyclomatic complexity 3 (maximum 0) [complexity]",
        "MAIN.BAS:21: warning: Procedure Helper has cyclomatic complexity 3 (maximum 0) "
        "[complexity]",
        "MAIN.BAS:28: warning: Procedure DeadSub has cyclomatic complexity 1 (maximum 0) "
        "[complexity]",
        "OTHER.BAS:3: warning: Procedure UseShared has cyclomatic complexity 1 (maximum 0) "
        "[complexity]",
        "OTHER.BAS:8: warning: Procedure Setter has cyclomatic complexity 1 (maximum 0) "
        "[complexity]",
        "MAIN.BAS:21: warning: Procedure Helper nests loops 2 deep (maximum 0) [loop-depth]"}},
  };
  for (const Case& c : cases) {
    CheckOptions options;
    options.MaxComplexity = c.max_complexity;
    options.MaxLoopDepth = c.max_loop_depth;
    std::vector<std::string> got;
    // The checks return the findings of the other rules as well, and those do not depend on the
    // thresholds varied here, so they are filtered out before comparing.
    for (const CheckFinding& f : p.Check(options)) {
      if (f.RuleId == "complexity" || f.RuleId == "loop-depth") {
        // The text form ends each finding with a newline. Cutting the last character lets the
        // expected lines be written without one.
        got.push_back(FindingsText({f}).substr(0, FindingsText({f}).size() - 1));
      }
    }
    EXPECT_EQ(c.lines, got) << c.max_complexity << "/" << c.max_loop_depth;
  }
}

TEST(Check, NothingThatNeedsPhase2BeforeIt) {
  Project p;
  // The analysis has already run to the end and its results are still in the object; just the
  // phase number is set back. The test therefore shows that the checks go by that number and not
  // by whether phase 2 data happens to be there.
  p.a.AnalysisPhase = 1;
  std::set<std::string> rules;
  for (const CheckFinding& f : p.Check()) rules.insert(f.RuleId);
  // A set is compared, so how often a rule reports does not matter here. The dead-code and
  // needless-global rules, which do report on this project after phase 2, must be absent.
  EXPECT_EQ((std::set<std::string>{"binary-file", "missing-file", "option-explicit",
                                   "duplicate-declare", "library-not-found"}),
            rules);
}

// The structure a SARIF 2.1.0 consumer requires, checked by hand (no schema
// validator is packaged).
TEST(Check, SarifLogHasTheRequiredStructure) {
  Project p;
  const std::vector<CheckFinding> findings = p.Check();
  // Writing the log out and parsing it again makes the checks below look at the serialized form,
  // not at the objects it was built from.
  const nlohmann::json log =
      nlohmann::json::parse(FindingsSarif(findings, p.dir.Path() + "/").dump());
  const std::set<std::string> levels = {"none", "note", "warning", "error"};
  ASSERT_EQ("2.1.0", log.at("version"));
  ASSERT_EQ(1u, log.at("runs").size());
  // The checks just above guarantee that this element exists. On a constant JSON value the bracket
  // operator must not be used for a missing key, whereas at() throws, so at() is used for the
  // first access to a field.
  const nlohmann::json& run = log["runs"][0];
  const nlohmann::json& driver = run.at("tool").at("driver");
  EXPECT_EQ("Korvalin", driver.at("name"));
  const nlohmann::json& rules = driver.at("rules");
  // The log lists each known rule, including those without a finding: with the default limits,
  // complexity has no result on this project but must still be described.
  ASSERT_EQ(CheckRules().size(), rules.size());
  std::set<std::string> ids;
  for (const auto& r : rules) {
    EXPECT_TRUE(r.at("id").is_string());
    EXPECT_FALSE(r.at("name").get<std::string>().empty());
    EXPECT_FALSE(r.at("shortDescription").at("text").get<std::string>().empty());
    EXPECT_FALSE(r.at("fullDescription").at("text").get<std::string>().empty());
    EXPECT_TRUE(levels.count(r.at("defaultConfiguration").at("level")));
    EXPECT_TRUE(ids.insert(r["id"]).second) << "rule ids are unique";
  }
  const nlohmann::json& base = run.at("originalUriBaseIds").at("%SRCROOT%").at("uri");
  // The base has to end in a slash. When a relative URI is resolved, whatever follows the last
  // slash of the base is dropped, so without it the project directory itself would be lost.
  EXPECT_EQ("file://" + RelativeUri(p.dir.Path()) + "/", base);
  const nlohmann::json& results = run.at("results");
  ASSERT_EQ(findings.size(), results.size());
  std::set<std::string> prints;
  for (size_t i = 0; i < results.size(); ++i) {
    const auto& r = results[i];
    const std::string rule = r.at("ruleId");
    EXPECT_TRUE(ids.count(rule)) << rule;
    // A result names its rule twice, by id and by position in the driver's rule list. Both must
    // lead to the same entry, so a list written in another order than the indexes assume fails
    // here.
    EXPECT_EQ(rule, rules[r.at("ruleIndex").get<size_t>()]["id"]);
    EXPECT_TRUE(levels.count(r.at("level")));
    EXPECT_FALSE(r.at("message").at("text").get<std::string>().empty());
    const auto& physical = r.at("locations").at(0).at("physicalLocation");
    const std::string uri = physical.at("artifactLocation").at("uri");
    EXPECT_EQ(std::string::npos, uri.find(':')) << uri;  // relative: no scheme
    // A leading slash would make the reference replace the whole path of the base instead of
    // extending it.
    EXPECT_NE('/', uri.front()) << uri;
    EXPECT_EQ("%SRCROOT%", physical["artifactLocation"].at("uriBaseId"));
    EXPECT_GE(physical.at("region").at("startLine").get<int>(), 1);
    const std::string fp = r.at("partialFingerprints").at(kFingerprintKey);
    EXPECT_EQ(16u, fp.size());
    // They can differ here because no two findings share rule, path and symbol. The two dead
    // GetVersion declarations differ in path, and the dead and the duplicate one in OTHER.BAS
    // differ in rule. Two findings alike in all three would share a fingerprint, which the
    // baseline test relies on.
    EXPECT_TRUE(prints.insert(fp).second) << "fingerprints differ here: " << r["message"];
  }
}

TEST(Check, FingerprintIgnoresLinesAndCaseOfThePath) {
  CheckFinding f{"dead-procedure", CheckLevel::Warning, "Dead procedure: X", "MAIN.BAS", 28, 0, "X"};
  // Line, message and path case are changed together, so one equality shows that none of them
  // enters the fingerprint. A finding thus stays known when code above it grows or its wording
  // changes.
  CheckFinding moved = f;
  moved.Line = 40;
  moved.Message = "other words";
  moved.Path = "main.bas";
  EXPECT_EQ(FindingFingerprint(f), FindingFingerprint(moved));
  CheckFinding other = f;
  other.Symbol = "Y";
  EXPECT_NE(FindingFingerprint(f), FindingFingerprint(other));
  // Starting again from the first finding leaves the rule as the single difference; otherwise the
  // changed symbol alone could explain the unequal result.
  other = f;
  other.RuleId = "needless-global";
  EXPECT_NE(FindingFingerprint(f), FindingFingerprint(other));
}

TEST(Check, RelativeUriEncodesWhatAUriCannotHold) {
  struct Case {
    const char* path;
    const char* uri;
  } cases[] = {
      {"MAIN.BAS", "MAIN.BAS"},
      {"sub dir/A B.frm", "sub%20dir/A%20B.frm"},
      {"../COMMON/UTIL.BAS", "../COMMON/UTIL.BAS"},
      {"M\xC3\xB3" "dulo.bas", "M%C3%B3dulo.bas"},
      {"a#b%c?.bas", "a%23b%25c%3F.bas"},
  };
  // Separators and ".." stay as they are, since they are part of the path's structure. "#" and "?"
  // would start a fragment or a query, and "%" itself must become %25 or it would be read as an
  // escape. Characters beyond ASCII are encoded byte by byte, so the two UTF-8 bytes C3 B3 become
  // %C3%B3.
  for (const Case& c : cases) EXPECT_EQ(c.uri, RelativeUri(c.path)) << c.path;
}

// Empty text is valid and means no gate. Blanks around an id and empty entries between commas are
// dropped, and the ids keep their order. "any" sets a flag and leaves the list empty, while a
// single unknown id makes the whole text fail.
TEST(Check, FailOnParsing) {
  struct Case {
    const char* text;
    bool ok;
    bool any;
    std::vector<std::string> rules;
  } cases[] = {
      {"", true, false, {}},
      {"any", true, true, {}},
      {"complexity", true, false, {"complexity"}},
      {" dead-procedure , loop-depth ", true, false, {"dead-procedure", "loop-depth"}},
      {"complexity,,", true, false, {"complexity"}},
      {"Complexity", false, false, {}},  // ids are exact
      {"nonsense", false, false, {}},
  };
  for (const Case& c : cases) {
    FailOn f;
    std::string err;
    EXPECT_EQ(c.ok, ParseFailOn(c.text, f, &err)) << c.text;
    // After a failure just the error text is checked; what the result object then holds is left
    // open.
    if (!c.ok) {
      EXPECT_NE(std::string::npos, err.find("unknown rule")) << err;
      continue;
    }
    EXPECT_EQ(c.any, f.Any) << c.text;
    EXPECT_EQ(c.rules, f.Rules) << c.text;
  }
}

TEST(Check, BaselineFromJsonOrSarifLeavesOnlyNewFindingsFailing) {
  // The first two entries share rule, path and symbol, hence one fingerprint. They show that a
  // baseline has to count occurrences and not merely remember that a fingerprint was seen.
  const std::vector<CheckFinding> old_findings = {
      {"dead-procedure", CheckLevel::Warning, "m", "A.BAS", 3, 0, "X"},
      {"dead-procedure", CheckLevel::Warning, "m", "A.BAS", 9, 0, "X"},  // same name twice
      {"complexity", CheckLevel::Warning, "m", "A.BAS", 5, 0, "Y"},
  };
  std::vector<CheckFinding> now = old_findings;
  now[0].Line = 13;  // moved: still old
  now.push_back({"dead-procedure", CheckLevel::Warning, "m", "A.BAS", 20, 0, "X"});  // a third X
  now.push_back({"complexity", CheckLevel::Warning, "m", "B.BAS", 1, 0, "Z"});       // new

  FailOn any;
  any.Any = true;
  FailOn complexity;
  complexity.Rules = {"complexity"};
  // The parser is not told which of the two formats it gets, so it has to recognise them by
  // content. Both must lead to the same failing findings.
  for (const std::string& text : {FindingsJson(old_findings, "P.MAK").dump(),
                                  FindingsSarif(old_findings, "/p").dump()}) {
    Baseline baseline;
    std::string err;
    ASSERT_TRUE(ParseBaseline(text, baseline, &err)) << err;
    // The results are positions in the current list. The baseline holds X twice, which covers
    // positions 0 and 1 even though one has moved; the third X at 3 exceeds that count, and Z at 4
    // is unknown. Y at 2 is covered.
    EXPECT_EQ((std::vector<size_t>{3, 4}), FailingFindings(now, any, &baseline));
    // The gate and the baseline both apply: the third X is new but belongs to another rule, so Z
    // alone remains.
    EXPECT_EQ((std::vector<size_t>{4}), FailingFindings(now, complexity, &baseline));
  }
  // A null baseline means that nothing is excused, so the gate alone decides. The next line shows
  // the opposite end: a default gate lets everything pass.
  EXPECT_EQ((std::vector<size_t>{0, 1, 2, 3, 4}), FailingFindings(now, any, nullptr));
  EXPECT_EQ((std::vector<size_t>{}), FailingFindings(now, FailOn{}, nullptr));

  Baseline b;
  std::string err;
  // Three kinds of bad input are refused: text that is not JSON, an object without the expected
  // content, and an array of something other than findings.
  EXPECT_FALSE(ParseBaseline("not json", b, &err));
  EXPECT_FALSE(ParseBaseline("{\"other\": 1}", b, &err));
  EXPECT_FALSE(ParseBaseline("[1, 2]", b, &err));
}

// korvalin-cli check as a program: formats, gate, baseline, settings.
class CheckCli : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteProject(dir_);
    // Each run names a settings file. This empty one sets nothing, so the program's own defaults
    // apply unless a test supplies another file.
    dir_.Write("empty.ini", "");
  }
  int Run(const std::string& args, const std::string& ini = "empty.ini") {
    // The program runs inside the project directory, so tests can give plain names such as P.MAK
    // or base.json. HOME and WINEPREFIX point there too, keeping the user's own setup out of the
    // result. The arguments are inserted unquoted so that one string can hold several options,
    // which means a test must not put characters in them that the shell treats specially.
    const std::string cmd = "cd " + ShellQuote(dir_.Path()) + " && env HOME=" +
                            ShellQuote(dir_.Path()) + " WINEPREFIX=" +
                            ShellQuote(dir_.File("nowine")) + " " + ShellQuote(KORVALIN_CLI_PATH) +
                            " --ini " + ShellQuote(dir_.File(ini)) + " check " + args + " >" +
                            ShellQuote(dir_.File("out")) + " 2>" + ShellQuote(dir_.File("err"));
    const int status = std::system(cmd.c_str());
    out_ = ReadAll(dir_.File("out"));
    err_ = ReadAll(dir_.File("err"));
    // system() returns a wait status, not the exit code, which can be taken from it only after a
    // normal exit. Otherwise -1 is returned, which matches none of the codes the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  TempDir dir_{"korvalin-check-cli"};
  // Hold the output of the latest run; each run replaces them.
  std::string out_, err_;
};

// The codes are 0 when nothing fails the gate, 1 when a finding does, and 2 when the command or
// its input cannot be used. Main and Helper have complexity 3 and Helper nests two loops, so a
// complexity limit of 2 fails, a loop limit of 2 still passes and a loop limit of 1 fails.
TEST_F(CheckCli, ExitCodesOfTheGate) {
  struct Case {
    const char* args;
    int rc;
  } cases[] = {
      {"P.MAK", 0},                                     // no gate: nothing fails
      {"--fail-on any P.MAK", 1},                       //
      {"--fail-on complexity P.MAK", 0},                // nothing reaches 10
      {"--fail-on complexity --max-complexity 2 P.MAK", 1},
      {"--fail-on loop-depth --max-loop-depth 2 P.MAK", 0},
      {"--fail-on loop-depth --max-loop-depth 1 P.MAK", 1},
      {"--fail-on dead-procedure,binary-file P.MAK", 1},
      {"--fail-on nonsense P.MAK", 2},                  // usage errors
      {"--format xml P.MAK", 2},
      {"--max-complexity -1 P.MAK", 2},
      {"--fail-on any MISSING.MAK", 2},                 // input errors
      {"--baseline nothing.json P.MAK", 2},
      {"--output MAIN.BAS P.MAK", 2},                   // a file of the project
  };
  for (const Case& c : cases) EXPECT_EQ(c.rc, Run(c.args)) << c.args << "\n" << err_;
  // The last row asked for output onto a source file. A position of 0 means the file still begins
  // with its first line, so the refusal came before anything was written over it.
  EXPECT_EQ(0, ReadAll(dir_.File("MAIN.BAS")).rfind("Option Explicit", 0));
}

TEST_F(CheckCli, OnlyNewFindingsFailAgainstABaseline) {
  for (const char* format : {"sarif", "json"}) {
    // Writes the baseline that the next run reads, so a failure here ends the test. Both files are
    // kept and used again after the loop.
    ASSERT_EQ(0, Run(std::string("--format ") + format + " --output base." + format + " P.MAK"))
        << err_;
    EXPECT_EQ(0, Run(std::string("--fail-on any --baseline base.") + format + " P.MAK")) << err_;
  }
  // A new dead procedure below the others moves nothing old but fails.
  dir_.Write("OTHER.BAS", ReadAll(dir_.File("OTHER.BAS")) + CrLf({"", "Sub NewDead ()", "End Sub"}));
  // The earlier findings are covered by the baseline, and NewDead is the one left over, which the
  // message counts against the total.
  EXPECT_EQ(1, Run("--fail-on any --baseline base.sarif P.MAK"));
  EXPECT_NE(std::string::npos, err_.find("1 of ")) << err_;
  // The same new finding is outside this gate's rule, so the run passes.
  EXPECT_EQ(0, Run("--fail-on complexity --baseline base.json P.MAK"));
}

TEST_F(CheckCli, SettingsGiveTheDefaultsAndOptionsWin) {
  dir_.Write("check.ini", CrLf({"[Check]", "MaxComplexity=2", "FailOn=complexity"}));
  // No option is given, so both the limit and the gate come from the settings file: complexity 3
  // is above 2 and the run fails.
  EXPECT_EQ(1, Run("P.MAK", "check.ini"));
  EXPECT_NE(std::string::npos, out_.find("(maximum 2) [complexity]")) << out_;
  // The option replaces the limit while the gate still comes from the settings; nothing exceeds 9,
  // so the run passes.
  EXPECT_EQ(0, Run("--max-complexity 9 P.MAK", "check.ini"));
  // The option replaces the gate of the settings instead of adding to it. Complexity findings
  // above 2 still exist and would fail the run if the two were joined, while Helper's two nested
  // loops stay within the default limit.
  EXPECT_EQ(0, Run("--fail-on loop-depth P.MAK", "check.ini"));
}

// The project names its files in Windows-1252 (M\xD3DULO.BAS); the disk's
// names are UTF-8 (MÓDULO.BAS). Findings name the file as it is on disk, and
// a missing file's name is converted: JSON never gets invalid UTF-8.
TEST_F(CheckCli, FileNamesOfTheProjectBecomeUtf8) {
  // The literal is split because "D" is a hex digit and would otherwise be read as part of the
  // escape before it. The second name has no file on disk, so its converted form can come only
  // from the project's own bytes.
  dir_.Write("E.MAK", CrLf({"M\xD3" "DULO.BAS", "FALTA\xD1.BAS"}));
  dir_.Write("M\xC3\x93" "DULO.BAS", CrLf({"Sub Main ()", "End Sub", "Sub Muerto ()", "End Sub"}));
  ASSERT_EQ(0, Run("--format json E.MAK")) << err_;
  const nlohmann::json doc = nlohmann::json::parse(out_);
  std::vector<std::string> paths;
  for (const auto& f : doc.at("findings")) paths.push_back(f.at("path").get<std::string>() + " " + f.at("rule").get<std::string>());
  // The missing-file finding points at the project file that names it, while the Option Explicit
  // finding carries the missing file's own name, its byte D1 turned into C3 91. Main is the
  // start-up procedure, so Muerto alone is dead.
  EXPECT_EQ((std::vector<std::string>{"E.MAK missing-file", "M\xC3\x93" "DULO.BAS option-explicit",
                                      "FALTA\xC3\x91.BAS option-explicit",
                                      "M\xC3\x93" "DULO.BAS dead-procedure"}),
            paths);
  ASSERT_EQ(0, Run("--format sarif E.MAK")) << err_;
  // The blank after the colon is part of the searched text, so this also relies on the log being
  // written in indented form. The two UTF-8 bytes of the accented letter appear as two escapes.
  EXPECT_NE(std::string::npos, out_.find("\"uri\": \"M%C3%93DULO.BAS\"")) << out_.substr(0, 200);
}

TEST_F(CheckCli, JsonFindingsCarryTheirFields) {
  ASSERT_EQ(0, Run("--format json P.MAK")) << err_;
  const nlohmann::json doc = nlohmann::json::parse(out_);
  EXPECT_EQ("P.MAK", doc.at("project"));
  const auto& first = doc.at("findings").at(0);
  EXPECT_EQ("binary-file", first.at("rule"));
  EXPECT_EQ("error", first.at("level"));
  EXPECT_EQ("BIN.BAS", first.at("path"));
  EXPECT_EQ(1, first.at("line"));
  EXPECT_EQ(16u, first.at("fingerprint").get<std::string>().size());
}

}  // namespace
}  // namespace korvalin
