// RunAnalysis end to end on small projects written into a temporary folder:
// liveness from the entry points, dead identifiers, metrics, stops in either
// phase, and the failure path with its diagnostic lists.
#include "engine/analysis.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/liveness.h"
#include "engine/metrics.h"
#include "engine/name_indexes.h"
#include "engine/project_reader.h"
#include "engine/resolver.h"
#include "support/recording_host.h"
#include "support/test_files.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::CrLf;
using test::ReadAll;
using test::TempDir;

// A VB4 project: a form first (its Form_Load is the root), a module with a
// Declare, and a class.
void WriteFormProject(const TempDir& t) {
  // The order of these lines matters: with Form1 first in the project, Form_Load becomes the root
  // of the liveness search. The three entries also give the ModuleCount of 3 that the test
  // expects.
  t.Write("Proj.vbp", CrLf({"Form=Form1.frm", "Module=Module1; Module1.bas",
                            "Class=Class1; Class1.cls", "Title=\"Proj\""}));
  // Command1_Click is reachable because the form has a control named Command1, and it keeps
  // Form2Show alive. Grid_Routine has the shape of an event handler but no matching control.
  // Unused calls Unused2, so the pair shows that a call from a dead procedure does not make its
  // target live.
  t.Write("Form1.frm", CrLf({"VERSION 4.00",
                             "Begin VB.Form Form1 ",
                             "   Caption         =   \"Form1\"",
                             "   Begin VB.CommandButton Command1 ",
                             "      Caption         =   \"Go\"",
                             "   End",
                             "End",
                             "Attribute VB_Name = \"Form1\"",
                             "Option Explicit",
                             "",
                             "Private Sub Form_Load()",
                             "    Dim n As Integer",
                             "    n = Compute(3)",
                             "    Helper",
                             "End Sub",
                             "",
                             "Private Sub Command1_Click()",
                             "    Form2Show",
                             "End Sub",
                             "",
                             "Private Sub Grid_Routine()",
                             "End Sub",
                             "",
                             "Private Sub Unused()",
                             "    Unused2",
                             "End Sub"}));
  // The bodies are shaped for exact counts, so an added branch, loop or use of gCount changes the
  // expected numbers. Compute has one If, and Helper nests a For inside a Do While. gCount is
  // assigned by the addition and by the For header, and read once, on the right of the addition.
  t.Write("Module1.bas",
          CrLf({"Attribute VB_Name = \"Module1\"",
                "Declare Function GetTickCount Lib \"User\" () As Long",
                "Public gCount As Integer",
                "Dim mOnly As Integer",
                "",
                "Public Function Compute(ByVal x As Integer) As Integer",
                "    If x > 1 Then",
                "        Compute = x * 2",
                "    Else",
                "        Compute = 1",
                "    End If",
                "    gCount = gCount + 1",
                "End Function",
                "",
                "Public Sub Helper()",
                "    mOnly = 1",
                "    Do While GetTickCount() = 0",
                "        For gCount = 1 To 2",
                "        Next",
                "    Loop",
                "End Sub",
                "",
                "Public Sub NeverCalled()",
                "    NeverCalled",
                "End Sub",
                "",
                "Public Sub Form2Show()",
                "End Sub",
                "",
                "Sub Unused2()",
                "End Sub",
                "",
                "Sub SetIt(r As Integer, ByVal v As Integer, ByVal unusedParam As Integer)",
                "    r = v",
                "End Sub"}));
  // Class_Initialize calls Helper, which makes this class the second user of Module1. Method has
  // no caller and is expected to be dead.
  t.Write("Class1.cls", CrLf({"VERSION 1.0 CLASS", "BEGIN", "  MultiUse = -1  'True", "END",
                              "Attribute VB_Name = \"Class1\"", "Private Sub Class_Initialize()",
                              "    Helper", "End Sub", "Public Sub Method()", "End Sub"}));
}

// Holds one analysis and finds its records by name. The tables count from 1, so 0 can mean that no
// procedure was found. Names are compared with their case, and the first match in table order
// wins, so a test should look up names that occur once in its project. The returned pointers refer
// to the tables inside this object and must not outlive it.
struct Loaded {
  Analysis a;
  int32_t Proc(const std::string& name) const {
    for (int32_t p = 1; p <= a.ProcCount; ++p)
      if (a.Procs[p].Name == name) return p;
    return 0;
  }
  const IdentRec* Global(const std::string& name) const {
    for (int32_t i = 1; i <= a.GlobalIdentCount; ++i)
      if (a.GlobalIdents[i].Name == name) return &a.GlobalIdents[i];
    return nullptr;
  }
  // Searches the locals and parameters of the whole project without asking for a procedure. That
  // is enough here because r, v, x and unusedParam are each declared in a single procedure.
  const IdentRec* Local(const std::string& name) const {
    for (int32_t i = 1; i <= a.LocalIdentCount; ++i)
      if (a.LocalIdents[i].Name == name) return &a.LocalIdents[i];
    return nullptr;
  }
};

// Runs a project file from the temporary folder through reading and analysis. The environment and
// project path are set first, since both steps work on this same Analysis. A failed ASSERT_TRUE
// leaves only this helper, not the calling test, which then carries on to its own checks.
void Analyse(Loaded& l, const TempDir& t, const std::string& project, EngineHost& host) {
  l.a.Env.DataDirectory = KORVALIN_SOURCE_DATA_DIR;
  // This names a folder without creating it, which lets a test find out from its existence whether
  // diagnostic lists were written.
  l.a.Env.StateDirectory = t.File("state");
  l.a.ProjectInfo.ProjectPath = t.File(project);
  ASSERT_TRUE(ReadProjectFile(l.a, host));
  RunAnalysis(l.a, host);
}

TEST(RunAnalysis, FormProjectLivenessDeadCodeAndMetrics) {
  TempDir t;
  WriteFormProject(t);
  Loaded l;
  RecordingHost host;
  Analyse(l, t, "Proj.vbp", host);
  const Analysis& a = l.a;
  ASSERT_EQ(2, a.AnalysisPhase);
  EXPECT_EQ(3, a.ProjectInfo.ModuleCount);

  struct Case {
    const char* name;
    bool dead;
    int32_t complexity;
    int32_t depth;
  };
  // Complexity starts at 1 for a procedure with a body and grows by one for each decision: Compute
  // has 1 + If = 2, and Helper has 1 + Do While + For = 3. Its For lies inside the Do, so its loop
  // depth is 2. GetTickCount is a Declare without a body and stays at 0.
  const Case cases[] = {
      {"Form_Load", false, 1, 0},       // the root: first file is a form
      {"Command1_Click", false, 1, 0},  // Command1 is a control of the form
      {"Grid_Routine", true, 1, 0},     // no control named Grid
      {"Unused", true, 1, 0},          {"Compute", false, 2, 0},          {"Helper", false, 3, 2},
      {"NeverCalled", true, 1, 0},                               // calls only itself
      {"Form2Show", false, 1, 0},      {"Unused2", true, 1, 0},  // called only by a dead procedure
      {"SetIt", true, 1, 0},           {"Class_Initialize", false, 1, 0}, {"Method", true, 1, 0},
      {"GetTickCount", false, 0, 0},  // a DLL procedure called by a live one
  };
  for (const Case& c : cases) {
    int32_t p = l.Proc(c.name);
    // Stops before index 0 is used: a name missing from the table would otherwise be judged by a
    // record that belongs to no procedure.
    ASSERT_NE(0, p) << c.name;
    EXPECT_EQ(c.dead, IsDeadProc(a, p)) << c.name;
    EXPECT_EQ(c.complexity, a.Procs[p].Complexity) << c.name;
    EXPECT_EQ(c.depth, a.Procs[p].MaxLoopDepth) << c.name;
  }
  // The procedure table also holds entries that stand for declarations. They must not be reported
  // as dead code and carry no base complexity of 1.
  for (int32_t p = 1; p <= a.ProcCount; ++p)
    if (a.Procs[p].IsDeclarations) {
      EXPECT_FALSE(IsDeadProc(a, p));
      EXPECT_EQ(0, a.Procs[p].Complexity);
    }

  // Identifiers: only assigned is dead, a ByRef parameter only assigned is
  // not, a ByVal parameter the body never mentions is.
  ASSERT_NE(nullptr, l.Global("mOnly"));
  EXPECT_TRUE(IsDeadIdent(*l.Global("mOnly")));
  EXPECT_EQ(1, l.Global("mOnly")->AssignCount);
  EXPECT_FALSE(IsDeadIdent(*l.Global("gCount")));
  EXPECT_EQ(2, l.Global("gCount")->AssignCount);  // gCount = ..., For gCount = ...
  EXPECT_EQ(1, l.Global("gCount")->ReadCount);
  ASSERT_NE(nullptr, l.Local("r"));
  EXPECT_FALSE(IsDeadIdent(*l.Local("r")));
  EXPECT_EQ(1, l.Local("r")->AssignCount);
  EXPECT_FALSE(IsDeadIdent(*l.Local("v")));
  EXPECT_TRUE(IsDeadIdent(*l.Local("unusedParam")));
  EXPECT_FALSE(IsDeadIdent(*l.Local("x")));

  // Form1 and Class1 use Module1.
  int32_t form = a.Procs[l.Proc("Form_Load")].FileIdx;
  int32_t mod = a.Procs[l.Proc("Compute")].FileIdx;
  // Form1 calls Compute, Helper and Form2Show, all in Module1, yet the module is entered once,
  // because uses are kept per file and not per call. Seen from the other side, Module1 has two
  // users, Form1 and Class1.
  ASSERT_EQ(1, a.Files[form].UsesCount());
  EXPECT_EQ(mod, a.Files[form].Uses[0]);
  EXPECT_EQ(2, a.Files[mod].UsedByCount());

  // The phases and the closing steps, announced by name.
  std::vector<std::string> shown;
  // Other recorded calls are filtered out, so the comparison below fixes the order of the
  // announcements without depending on other progress events. A position of 0 from rfind means
  // that the text starts with the given prefix.
  for (const std::string& c : host.calls)
    if (c.rfind("ShowPhase", 0) == 0 || c.rfind("ShowStep", 0) == 0 || c == "ShowProcedures")
      shown.push_back(c);
  EXPECT_EQ((std::vector<std::string>{"ShowPhase 1/2", "ShowStep ProcessDLLProcs",
                                      "ShowStep SetIdentTypes", "ShowStep SortGlobalIdents",
                                      "ShowStep showing procedures", "ShowProcedures",
                                      "ShowStep SortGlobalProcs", "ShowPhase 2/2"}),
            shown);
  // The streamed text is evaluated only when the check fails, so messages[0] is not touched while
  // the list is empty.
  EXPECT_TRUE(host.messages.empty()) << host.messages[0];

  ProjectSummaryCounts c = CountProjectSummary(a);
  // The six are Grid_Routine, Unused, NeverCalled, Unused2, SetIt and Method, the same rows that
  // are marked dead in the table above.
  EXPECT_EQ(6, c.DeadProcedures);
}

TEST(RunAnalysis, ModuleFirstProjectStartsAtSubMain) {
  TempDir t;
  // With the module listed before the form, Sub Main is the root in place of a Form_Load. Main
  // calls Start, and nothing calls Orphan.
  t.Write("P.MAK", CrLf({"MAIN.BAS", "FORM1.FRM", "Title=\"P\""}));
  t.Write("MAIN.BAS", CrLf({"Sub Main ()", "    Form1.Show", "    Start", "End Sub", "Sub Start ()",
                            "End Sub", "Sub Orphan ()", "End Sub"}));
  t.Write("FORM1.FRM",
          CrLf({"VERSION 2.00", "Begin Form Form1", "   Begin CommandButton Command1", "   End",
                "End", "Sub Command1_Click ()", "End Sub", "Sub Command2_Click ()", "End Sub"}));
  Loaded l;
  RecordingHost host;
  Analyse(l, t, "P.MAK", host);
  ASSERT_EQ(2, l.a.AnalysisPhase);
  EXPECT_FALSE(IsDeadProc(l.a, l.Proc("Main")));
  EXPECT_FALSE(IsDeadProc(l.a, l.Proc("Start")));
  EXPECT_TRUE(IsDeadProc(l.a, l.Proc("Orphan")));
  // A handler is live through its control even though no code calls it. The form declares Command1
  // but no Command2, so the two click handlers get opposite results.
  EXPECT_FALSE(IsDeadProc(l.a, l.Proc("Command1_Click")));
  EXPECT_TRUE(IsDeadProc(l.a, l.Proc("Command2_Click")));
}

TEST(RunAnalysis, ProjectIconFromTheIconFormsResourceFile) {
  fs::path example = fs::path(KORVALIN_EXAMPLES_DIR) / "vb3" / "PHONEBK.MAK";
  if (!fs::exists(example)) GTEST_SKIP() << "no example project";
  Analysis a;
  a.Env.DataDirectory = KORVALIN_SOURCE_DATA_DIR;
  a.ProjectInfo.ProjectPath = example.string();
  RecordingHost host;
  ASSERT_TRUE(ReadProjectFile(a, host));
  RunAnalysis(a, host);
  std::vector<std::string> icons = host.CallsStartingWith("ShowProjectIcon");
  ASSERT_EQ(1u, icons.size());
  // The whole recorded call is compared, so any number other than 0 after the name passes; a call
  // recorded as "ShowProjectIcon 766" would do.
  EXPECT_NE("ShowProjectIcon 0", icons[0]);  // the icon's bytes
  EXPECT_TRUE(host.messages.empty());
}

TEST(RunAnalysis, ProjectIconThatCannotBeReadIsReported) {
  TempDir t;
  // IconForm selects frmMain by its form name, not by its file name. MAIN.FRX, which that form's
  // Icon line refers to, is deliberately not written to the folder, so reading the icon has to
  // fail.
  t.Write("P.MAK", CrLf({"MAIN.FRM", "OTHER.FRM", "IconForm=\"frmMain\""}));
  t.Write("MAIN.FRM",
          CrLf({"VERSION 2.00", "Begin Form frmMain", "   Icon            =   MAIN.FRX:0010", "End",
                "Sub Form_Load ()", "End Sub"}));
  t.Write("OTHER.FRM",
          CrLf({"VERSION 2.00", "Begin Form frmOther", "   Icon            =   0", "End"}));
  Loaded l;
  RecordingHost host;
  Analyse(l, t, "P.MAK", host);
  // A missing icon is reported but does not stop the analysis: both phases complete, one message
  // is recorded, and no icon is shown.
  EXPECT_EQ(2, l.a.AnalysisPhase);
  ASSERT_EQ(1u, host.messages.size());
  EXPECT_NE(std::string::npos, host.messages[0].find("|Cannot read file 'main.frx'"))
      << host.messages[0];
  EXPECT_TRUE(host.CallsStartingWith("ShowProjectIcon").empty());
}

// Stops the analysis a few events after the given phase has started.
class StoppingHost : public RecordingHost {
 public:
  // The phase text at which to stop, compared exactly with what ShowPhase receives, such as "1/2".
  // It must be set before the analysis starts.
  std::string stop_in;
  void ShowPhase(const std::string& text) override {
    RecordingHost::ShowPhase(text);
    // The limit is relative to the events counted so far, so with 40 events at this point it
    // becomes 43. A fixed limit would shift to another place whenever an earlier step raised more
    // or fewer events.
    if (text == stop_in) break_after_events = events + 3;
  }
};

TEST(RunAnalysis, StopDuringPhaseOne) {
  TempDir t;
  WriteFormProject(t);
  Loaded l;
  StoppingHost host;
  host.analysis = &l.a;
  host.stop_in = "1/2";
  Analyse(l, t, "Proj.vbp", host);
  EXPECT_TRUE(l.a.UserBreak);
  // AnalysisPhase records the last phase completed, so a stop inside phase one leaves 0 although
  // reading had begun.
  EXPECT_EQ(0, l.a.AnalysisPhase);
  // The closing steps did not run: the DLL procedure is not in the table.
  EXPECT_EQ(0, l.Proc("GetTickCount"));
  EXPECT_TRUE(host.CallsStartingWith("ShowStep").empty());
  EXPECT_TRUE(host.CallsStartingWith("ShowPhase 2/2").empty());
}

TEST(RunAnalysis, StopDuringPhaseTwo) {
  TempDir t;
  WriteFormProject(t);
  Loaded l;
  StoppingHost host;
  host.analysis = &l.a;
  host.stop_in = "2/2";
  Analyse(l, t, "Proj.vbp", host);
  EXPECT_TRUE(l.a.UserBreak);
  // Phase one had finished, so its result stands: the phase number is 1, and the DLL procedure
  // added by the closing steps is in the table.
  EXPECT_EQ(1, l.a.AnalysisPhase);
  EXPECT_NE(0, l.Proc("GetTickCount"));
  for (int32_t p = 1; p <= l.a.ProcCount; ++p) {
    // A stop in phase two must not leave some procedures marked live, because the unmarked rest
    // could then be taken for dead code.
    EXPECT_FALSE(l.a.Procs[p].IsLive) << l.a.Procs[p].Name;
    EXPECT_EQ(0, l.a.Procs[p].Complexity)
        << l.a.Procs[p].Name;  // no base, and no decision read yet
  }
}

// Supplies a fault that fires once at a named analysis step. The hook is installed outside the
// test object but captures a pointer to it, so TearDown clears it before the object goes away;
// otherwise a later test would call into a destroyed fixture.
class FaultHookTest : public ::testing::Test {
 protected:
  void TearDown() override { SetAnalysisFaultHook(nullptr); }
  // Throws once when the named step starts.
  void FailOnce(const std::string& step) {
    // Resetting the flag arms the fault again, which lets one test call FailOnce for two separate
    // runs.
    failed_ = false;
    SetAnalysisFaultHook([this, step](const char* s) {
      // The flag is set before the throw, so the same step passes when it is entered again.
      // Without it, answering Retry would meet the same error every time.
      if (!failed_ && step == s) {
        failed_ = true;
        throw std::runtime_error("disk on fire");
      }
    });
  }
  bool failed_ = false;
};

TEST_F(FaultHookTest, ClosingStepFailureDumpsFourListsAndRetryCompletes) {
  TempDir t;
  WriteFormProject(t);
  Loaded l;
  RecordingHost host;
  // The queued answer goes to the error box. Retry runs the failed step again, and since the fault
  // is spent the analysis reaches phase 2.
  host.answers.push_back(MsgResult::Retry);
  FailOnce("SetIdentTypes");
  Analyse(l, t, "Proj.vbp", host);
  EXPECT_EQ(2, l.a.AnalysisPhase);
  std::string state = t.File("state");
  ASSERT_EQ(1u, host.messages.size());
  // A recorded message has the error text before the bar and the sentence that names the failed
  // step after it.
  EXPECT_EQ("disk on fire|An error occurred in SetIdentTypes. Dumped 4 files named err*.lst in " +
                state + ". Please send these files to the author for debugging.",
            host.messages[0]);
  // Written when the failure happened: after ProcessDLLProcs, before phase 2.
  std::string procs = ReadAll(t.File("state/errproc.lst"));
  EXPECT_NE(std::string::npos, procs.find("Form_Load\r\n"));
  // Finding the DLL procedure proves that ProcessDLLProcs had run before the lists were dumped.
  EXPECT_NE(std::string::npos, procs.find("GetTickCount\r\n"));
  std::string gprocs = ReadAll(t.File("state/errgproc.lst"));
  // This list holds lower-case names, unlike errproc.lst. Compute is public and present, while
  // Form_Load is private to its form and must be absent.
  EXPECT_NE(std::string::npos, gprocs.find("compute\r\n"));
  EXPECT_EQ(std::string::npos, gprocs.find("form_load"));
  std::string decls = ReadAll(t.File("state/errpdecl.lst"));
  EXPECT_NE(std::string::npos, decls.find("Private Sub Form_Load\r\n"));
  EXPECT_NE(std::string::npos, decls.find("Public Function Compute\r\n"));
  // The Declare in Module1 has no scope keyword, and the list shows it as Public.
  EXPECT_NE(std::string::npos, decls.find("Public Function GetTickCount\r\n"));
  std::string idents = ReadAll(t.File("state/errident.lst"));
  // The exact comparison also proves that locals such as n and x are left out. The two names have
  // the same order by declaration and by alphabet, so this does not show whether the table was
  // already sorted.
  EXPECT_EQ("gCount\r\nmOnly\r\n", idents);
}

TEST_F(FaultHookTest, PhaseTwoFailureNamesUnknownProcedureAndAbortStops) {
  TempDir t;
  WriteFormProject(t);
  Loaded l;
  RecordingHost host;
  host.answers.push_back(MsgResult::Abort);
  FailOnce("AnalyzeFilePhase2");
  Analyse(l, t, "Proj.vbp", host);
  // Abort ends the run with the phase one result kept. As after a user stop, no procedure may be
  // marked live.
  EXPECT_EQ(1, l.a.AnalysisPhase);
  ASSERT_EQ(1u, host.messages.size());
  // In this phase the box does not use the hook's step name, AnalyzeFilePhase2, but speaks of an
  // unknown procedure. The lists are still dumped, in contrast to a failure while phase one reads
  // the files.
  EXPECT_NE(std::string::npos,
            host.messages[0].find("|An error occurred in unknown procedure. Dumped 4 files"));
  EXPECT_TRUE(fs::exists(t.File("state/errident.lst")));
  for (int32_t p = 1; p <= l.a.ProcCount; ++p) EXPECT_FALSE(l.a.Procs[p].IsLive);
}

TEST_F(FaultHookTest, PhaseOneFailureAsksWithoutListsAndIgnoreGoesOn) {
  TempDir t;
  WriteFormProject(t);
  Loaded l;
  RecordingHost host;  // answers Ignore
  // The first file read is Form1.frm, so the single fault falls on it and the other two files are
  // read normally.
  FailOnce("ReadSourceLines");
  Analyse(l, t, "Proj.vbp", host);
  ASSERT_EQ(1u, host.messages.size());
  EXPECT_EQ("disk on fire|An error occurred during analysis phase 1.", host.messages[0]);
  // No lists are dumped for this failure, so the state folder must not have been created.
  EXPECT_FALSE(fs::exists(t.File("state")));
  // The first file was passed over; the rest of the analysis ran.
  EXPECT_EQ(2, l.a.AnalysisPhase);
  EXPECT_EQ(0, l.Proc("Form_Load"));
  EXPECT_NE(0, l.Proc("Compute"));

  Loaded aborted;
  RecordingHost host2;
  host2.answers.push_back(MsgResult::Abort);
  // The second run repeats the fault with Abort. Where Ignore lost one file and went on, Abort
  // ends the run at the first file, before any procedure enters the table.
  FailOnce("ReadSourceLines");
  Analyse(aborted, t, "Proj.vbp", host2);
  EXPECT_EQ(0, aborted.a.AnalysisPhase);
  EXPECT_EQ(0, aborted.a.ProcCount);
}

// Every corpus project is analysed to the end without a crash.
TEST(RunAnalysis, EveryCorpusProjectCompletes) {
  fs::path corpus = KORVALIN_CORPUS_DIR;
  if (!fs::exists(corpus)) GTEST_SKIP() << "no corpus";
  int analysed = 0;
  for (const std::string& project : test::ProjectFilesUnder(corpus)) {
    Analysis a;
    a.Env.DataDirectory = KORVALIN_SOURCE_DATA_DIR;
    a.ProjectInfo.ProjectPath = project;
    NullHost host;
    // A project file that cannot be read is passed over and not counted, so it does not fail the
    // test by itself.
    if (!ReadProjectFile(a, host)) continue;
    RunAnalysis(a, host);
    EXPECT_EQ(2, a.AnalysisPhase) << project;
    ++analysed;
  }
  // The lower bound keeps the test from passing when the corpus folder exists but is nearly empty
  // or most of its projects are skipped.
  EXPECT_GT(analysed, 40);
}

// On real projects the hash indexes give exactly what the ordered searches
// give, for every name in every scope.
TEST(RunAnalysis, HashIndexesAgreeWithOrderedLookupsOnTheCorpus) {
  fs::path corpus = KORVALIN_CORPUS_DIR;
  if (!fs::exists(corpus)) GTEST_SKIP() << "no corpus";
  for (const char* project :
       {"vb3/zebra/RAC.MAK", "vb4/deepskies/DSWIN.MAK", "vb3/spgnews/SPGNEWS.MAK"}) {
    fs::path path = corpus / project;
    if (!fs::exists(path)) continue;
    Analysis a;
    a.Env.DataDirectory = KORVALIN_SOURCE_DATA_DIR;
    a.ProjectInfo.ProjectPath = path.string();
    NullHost host;
    ASSERT_TRUE(ReadProjectFile(a, host));
    RunAnalysis(a, host);
    ASSERT_EQ(2, a.AnalysisPhase) << project;
    LookupIndexes idx;
    // The indexes are built after the analysis has completed, so both kinds of lookup answer from
    // the same finished tables.
    BuildLookupIndexes(a, idx);
    // Names are lowered before each lookup. Mixing identifiers, locals and procedures means that
    // each global lookup also meets names of the wrong kind, where both sides must agree on a
    // miss, and the last name is meant to be unknown everywhere.
    std::vector<std::string> names;
    for (int32_t i = 1; i <= a.GlobalIdentCount; ++i)
      names.push_back(LowerCase(a.GlobalIdents[i].Name));
    for (int32_t i = 1; i <= a.LocalIdentCount; ++i)
      names.push_back(LowerCase(a.LocalIdents[i].Name));
    for (int32_t p = 1; p <= a.ProcCount; ++p) names.push_back(LowerCase(a.Procs[p].Name));
    names.push_back("nosuchname");
    for (const std::string& n : names) {
      // ASSERT ends the test at the first difference, which avoids a flood of failures from one
      // broken index. Where a name occurs more than once, both sides must choose the same record.
      ASSERT_EQ(FindGlobalProc(a, n), idx.GlobalProc(n)) << n;
      ASSERT_EQ(FindPublicIdent(a, n), idx.PublicIdent(n)) << n;
    }
    for (int32_t f = 1; f <= a.FileCount; ++f) {
      int32_t first = 0, last = 0;
      FileProcRange(a, f, first, last);
      // Each file is asked for every module-level name of the project, not just its own, so a hash
      // entry that leaks from one file into another shows up as a difference.
      for (int32_t i = 1; i <= a.GlobalIdentCount; ++i) {
        std::string n = LowerCase(a.GlobalIdents[i].Name);
        ASSERT_EQ(FindModuleIdent(a, n, f), idx.ModuleIdent(f, n)) << n;
      }
      // The check on p guards against a file without procedures, whose range may keep the initial
      // 0; index 0 is not a valid record.
      for (int32_t p = first; p > 0 && p <= last; ++p) {
        std::string n = LowerCase(a.Procs[p].Name);
        ASSERT_EQ(FindModuleProc(a, n, first, last), idx.ModuleProc(f, n)) << n;
      }
    }
    for (int32_t p = 1; p <= a.ProcCount; ++p)
      for (int32_t i = a.Procs[p].FirstLocal; i > 0 && i <= a.Procs[p].LastLocal; ++i) {
        std::string n = LowerCase(a.LocalIdents[i].Name);
        ASSERT_EQ(FindLocalIdent(a, n, p), idx.LocalIdent(a, p, n)) << n;
      }
  }
}

// A VB6 project: a form first, Sub Main as the start-up object, a WithEvents
// variable, a class implementing an interface, a user control, a callback.
void WriteVB6Project(const TempDir& t, bool vb6_keys) {
  // One set of source files serves two project versions. Apart from the added keys the project is
  // the same, so a different verdict comes from the version rules and not from the code analysed.
  std::vector<std::string> keys = {"Type=Exe", "Form=Main.frm", "Module=Start; Start.bas",
                                   "Class=CSource; CSource.cls", "Class=IFoo; IFoo.cls",
                                   "Class=CFoo; CFoo.cls", "Startup=\"Sub Main\""};
  // With these keys the project is expected to be taken as version 6, and without them as version
  // 4. Gauge.ctl is written in both cases but belongs to the project only here.
  if (vb6_keys) {
    keys.push_back("UserControl=Gauge.ctl");
    keys.push_back("CompilationType=0");
    keys.push_back("Retained=0");
  }
  t.Write("P.vbp", CrLf(keys));
  t.Write("Main.frm", CrLf({"VERSION 5.00", "Begin VB.Form frmMain ",
                            "   Begin VB.CommandButton cmdGo ", "   End",
                            "   Begin P.Gauge Gauge1 ", "   End",
                            "   Begin VB.Menu mnuUseConductiveCoatingCorrectionForElectronAbsorption ",
                            "   End", "End",
                            "Attribute VB_Name = \"frmMain\"", "Private WithEvents mSrc As CSource",
                            "Attribute mSrc.VB_VarHelpID = -1", "Private Sub Form_Load()",
                            "End Sub", "Private Sub cmdGo_Click()", "End Sub",
                            "Private Sub mSrc_Changed()", "End Sub", "Private Sub mOther_Changed()",
                            "End Sub", "Private Sub Gauge1_Moved()", "End Sub",
                            "Private Sub mnuUseConductiveCoatingCorrectionForElectronAbsorption_Click()",
                            "End Sub"}));
  // Orphan has no caller but takes the address of OnTimer and calls Register. This separates the
  // two kinds of reference: the address keeps its target live, the call does not.
  t.Write("Start.bas",
          CrLf({"Attribute VB_Name = \"Start\"", "Public Sub Main()", "    Init", "End Sub",
                "Private Sub Init()", "End Sub", "Public Sub Orphan()",
                "    Register AddressOf OnTimer", "End Sub", "Public Sub OnTimer(ByVal h As Long)",
                "End Sub", "Public Sub Register(ByVal p As Long)", "End Sub"}));
  // The class header ends with a line break, so the lines from CrLf can be appended directly.
  const std::string header = "VERSION 1.0 CLASS\r\nBEGIN\r\n  MultiUse = -1  'True\r\nEND\r\n";
  t.Write("CSource.cls", header + CrLf({"Attribute VB_Name = \"CSource\"", "Public Event Changed()",
                                        "Public Sub Fire()", "    RaiseEvent Changed", "End Sub"}));
  t.Write("IFoo.cls", header + CrLf({"Attribute VB_Name = \"IFoo\"", "Public Sub Run()", "End Sub"}));
  t.Write("CFoo.cls", header + CrLf({"Attribute VB_Name = \"CFoo\"", "Implements IFoo",
                                     "Private Sub IFoo_Run()", "End Sub", "Private Sub Helper()",
                                     "End Sub", "Private Sub Class_Initialize()", "End Sub"}));
  t.Write("Gauge.ctl",
          CrLf({"VERSION 5.00", "Begin VB.UserControl Gauge ", "End",
                "Attribute VB_Name = \"Gauge\"", "Public Property Get Value() As Long",
                "Attribute Value.VB_UserMemId = 0", "End Property",
                "Private Sub UserControl_Paint()", "End Sub", "Private Sub Secret()", "End Sub",
                "Friend Sub Inner()", "End Sub"}));
  // A second project in the same folder, a library without a start-up object. Its entry points can
  // come only from its classes, one of them exposed and the other not.
  t.Write("L.vbp", CrLf({"Type=OleDll", "Class=CApi; CApi.cls", "Class=CHidden; CHidden.cls",
                         "Startup=\"(None)\"", "CompilationType=0"}));
  t.Write("CApi.cls", header + CrLf({"Attribute VB_Name = \"CApi\"", "Attribute VB_Exposed = True",
                                     "Public Function Total() As Long", "End Function",
                                     "Friend Sub Internal()", "End Sub", "Private Sub Priv()",
                                     "End Sub"}));
  t.Write("CHidden.cls", header + CrLf({"Attribute VB_Name = \"CHidden\"",
                                        "Attribute VB_Exposed = False", "Public Sub Open()",
                                        "End Sub"}));
}

TEST(RunAnalysis, VB6EntryPoints) {
  struct Case {
    const char* project;
    const char* name;
    bool dead_vb6;  // in the VB6 project
    bool dead_vb4;  // the same files under a VB4 project file
  };
  // Each row gives the expected verdict under both versions. The start-up setting, AddressOf,
  // WithEvents and Implements make a procedure live only under version 6; under version 4 the root
  // is the first form's Form_Load, which leaves Main and Init dead. For the L.vbp rows dead_vb4 is
  // not consulted, because that project is analysed only as version 6.
  const Case cases[] = {
      {"P.vbp", "Main", false, true},             // Startup="Sub Main", not the first form
      {"P.vbp", "Init", false, true},             // called by Main
      {"P.vbp", "OnTimer", false, true},          // AddressOf, even in a dead procedure
      {"P.vbp", "Orphan", true, true},            //
      {"P.vbp", "Register", true, true},          // called only by a dead procedure
      {"P.vbp", "Form_Load", false, false},       //
      {"P.vbp", "cmdGo_Click", false, false},     // a control
      {"P.vbp", "Gauge1_Moved", false, false},    // a user control on the form
      // A name longer than 64 characters is kept whole (VB4: cut, not found).
      {"P.vbp", "mnuUseConductiveCoatingCorrectionForElectronAbsorption_Click", false, false},
      {"P.vbp", "mSrc_Changed", false, true},     // a WithEvents variable
      {"P.vbp", "mOther_Changed", true, true},    // no such variable
      {"P.vbp", "Fire", true, true},              // nobody calls it
      {"P.vbp", "Run", true, true},               // the interface's own member
      {"P.vbp", "IFoo_Run", false, true},         // Implements IFoo
      {"P.vbp", "Helper", true, true},            //
      {"P.vbp", "Class_Initialize", false, false},
      {"P.vbp", "Value", false, false},              // a user control's public member
      {"P.vbp", "UserControl_Paint", false, false},  //
      {"P.vbp", "Secret", true, false},              //
      {"P.vbp", "Inner", true, false},               // Friend: not called from outside
      {"L.vbp", "Total", false, false},              // a public class of an ActiveX DLL
      {"L.vbp", "Internal", true, false},            //
      {"L.vbp", "Priv", true, false},                //
      {"L.vbp", "Open", true, false},                // a class that is not public
  };
  for (bool vb6 : {true, false}) {
    TempDir t;
    WriteVB6Project(t, vb6);
    Loaded p, l;
    RecordingHost host;
    Analyse(p, t, "P.vbp", host);
    // In the version 4 round l stays empty, and the loop below passes over its rows before looking
    // anything up in it.
    if (vb6) Analyse(l, t, "L.vbp", host);
    EXPECT_FLOAT_EQ(vb6 ? 6.0f : 4.0f, p.a.ProjectInfo.VBVersion);
    for (const Case& c : cases) {
      if (!vb6 && std::string(c.project) == "L.vbp") continue;
      const Loaded& which = std::string(c.project) == "L.vbp" ? l : p;
      const int32_t proc = which.Proc(c.name);
      // Without the UserControl key the four procedures of Gauge.ctl are not in the table. Their
      // rows have dead_vb4 set to false, which lets them be skipped here, while a missing
      // procedure that was expected to be dead still fails.
      if (!vb6 && proc == 0 && !c.dead_vb4) continue;  // the user control is VB6 only
      ASSERT_NE(0, proc) << c.name;
      EXPECT_EQ(vb6 ? c.dead_vb6 : c.dead_vb4, IsDeadProc(which.a, proc))
          << c.name << (vb6 ? " (VB6)" : " (VB4)");
    }
    if (vb6) {
      // The member attribute line names Value without using it; the event
      // is raised.
      ASSERT_EQ(1, p.a.EventCount);
      // The raise is counted although Fire, which contains it, is itself dead.
      EXPECT_EQ(1, p.a.Events[1].RaiseCount);
    }
  }
}

// A type library inside a DLL is listed from its Reference line; a Declare
// into that DLL makes the listed file the project's DLL, not a second row.
TEST(RunAnalysis, DeclareIntoAReferencedLibrary) {
  TempDir t;
  // The file name on disk is in capitals while the project and the Declare write it in lower case,
  // so the match has to ignore case.
  t.Write("lib/VBSCRIPT.DLL");
  t.Write("P.vbp", CrLf({"Type=Exe",
                         "Reference=*\\G{3F4DACA7-160D-11D2-A8E9-00104B365C9F}#5.5#0#"
                         "lib\\vbscript.dll\\3#Microsoft VBScript Regular Expressions 5.5",
                         "Module=M; M.bas"}));
  t.Write("M.bas", CrLf({"Attribute VB_Name = \"M\"",
                         "Declare Function Probe Lib \"lib\\vbscript.dll\" () As Long",
                         "Sub Main()", "    Debug.Print Probe()", "End Sub"}));
  Loaded l;
  RecordingHost host;
  Analyse(l, t, "P.vbp", host);
  // The count of 2 is the library and M.bas. A third row would mean that the Declare had added the
  // library again.
  ASSERT_EQ(2, l.a.FileCount);
  // The path keeps the spelling of the Reference line, not that of the disk, with the backslash
  // turned into a slash and the trailing \3 dropped.
  EXPECT_EQ(t.File("lib/vbscript.dll"), l.a.Files[1].Path);
  EXPECT_TRUE(l.a.Files[1].IsDLL);
  EXPECT_FALSE(l.a.Files[1].IsSource);
  EXPECT_EQ(t.File("M.bas"), l.a.Files[2].Path);
}

}  // namespace
}  // namespace korvalin
