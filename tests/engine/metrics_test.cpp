// Complexity and loop nesting, counted word by word in phase 2, and the
// counts of the project summary.
#include "engine/metrics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/name_indexes.h"
#include "engine/resolver.h"

namespace korvalin {
namespace {

// One module with one procedure P (and a second one Q after it); the lines
// are analysed as phase 2 reads P's body, then the base is added.
struct Measured {
  // The figure after the base is added, so a body without any decision gives 1, not 0.
  int32_t complexity;
  int32_t depth;
};

// Runs phase 2 on tables filled by hand: one source file, its declarations record and P, with no
// project read from disk. P's position in the table is kept in proc, because the counts are read
// back from the table's record and not from the local p.
Measured Measure(const std::vector<std::string>& lines) {
  Analysis a;
  NullHost host;
  FileRecord f;
  f.Path = "m.bas";
  f.IsSource = true;
  f.ModuleName = "M";
  a.Files.push_back(f);
  a.FileCount = 1;
  ProcRecord decl;
  decl.Name = "(declarations)";
  decl.IsDeclarations = true;
  decl.FileIdx = 1;
  // Files[1] is the record just pushed: slot 0 of the tables holds no record, so indexes such as
  // FileIdx start at 1.
  a.Files[1].FirstProc = AppendProc(a, decl);
  ProcRecord p;
  p.Name = "P";
  p.FileIdx = 1;
  int32_t proc = AppendProc(a, p);
  // The lookup indexes are built from the tables, so the records and the sort have to come first.
  SortGlobalIdents(a);
  LookupIndexes idx;
  BuildLookupIndexes(a, idx);
  MatchRecorder rec{&a, &host, {}, {}};
  Resolver r;
  r.A = &a;
  r.Idx = &idx;
  r.Recorder = &rec;
  BeginFile(r, 1);
  BeginProcedure(r, proc);
  // One resolver takes the lines in turn, so a loop opened on one line is still open on the next.
  // The lines are put in lower case first, which lets the cases below keep the usual Basic
  // spelling.
  for (const std::string& line : lines) AnalyzeLine(r, LowerCase(line));
  FinishComplexity(a);
  return {a.Procs[proc].Complexity, a.Procs[proc].MaxLoopDepth};
}

TEST(Complexity, EachCountingRule) {
  struct Case {
    std::vector<std::string> lines;
    int32_t complexity;
    int32_t depth;
  };
  // Each total is the base of 1 plus the decisions. If and ElseIf give 3, as Else adds nothing;
  // two Case values give 3, as Select Case and Case Else add nothing. While, Do and For nested on
  // separate lines give 4 at depth 3, but two For statements on one line add 1 together and reach
  // depth 1. The For of an Open statement is no loop.
  const Case cases[] = {
      {{"x = 1"}, 1, 0},
      {{"If a Then b Else c"}, 2, 0},
      {{"If a Then", "x = 1", "ElseIf b Then", "x = 2", "Else", "x = 3", "End If"}, 3, 0},
      {{"Select Case x", "Case 1", "Case 2", "Case Else", "End Select"}, 3, 0},
      {{"Do While x", "Exit Do", "Loop"}, 2, 1},
      {{"Do", "x = x + 1", "Loop While x < 3"}, 2, 1},  // Loop While counts once
      {{"For i = 1 To 3: For j = 1 To 3: Next: Next"}, 2, 1},
      {{"Open f For Input As #1"}, 1, 0},
      {{"While a", "Do", "For i = 1 To 2", "Next", "Loop", "Wend"}, 4, 3},
      {{"s = \"Then\" ' Then", "Rem Then", "x = 1: Rem If a Then"}, 1, 0},  // comments
      {{"If x Then Exit For"}, 2, 0},
      {{"Exit Do"}, 1, 0},  // a Do right after Exit is not a loop
      {{"For i = 1 To 2", "Next", "Next", "Next", "For j = 1 To 2", "Next"},
       3,
       1},  // depth never below 0
  };
  // No two cases begin with the same line, so the first line is enough to tell which one failed; a
  // new case needs a first line of its own.
  for (const Case& c : cases) {
    Measured m = Measure(c.lines);
    EXPECT_EQ(c.complexity, m.complexity) << c.lines[0];
    EXPECT_EQ(c.depth, m.depth) << c.lines[0];
  }
}

TEST(Complexity, BaseOnlyForBasicProcedures) {
  Analysis a;
  a.Procs.resize(4);
  a.ProcCount = 3;
  a.Procs[1].IsDeclarations = true;
  // Starting above zero shows that the declarations record is set to 0 and not just passed over: 4
  // becomes 0, while the ordinary procedure goes from 2 to 3.
  a.Procs[1].Complexity = 4;
  a.Procs[2].Complexity = 2;
  a.Procs[3].IsDLL = true;
  FinishComplexity(a);
  EXPECT_EQ(0, a.Procs[1].Complexity);
  EXPECT_EQ(3, a.Procs[2].Complexity);
  EXPECT_EQ(0, a.Procs[3].Complexity);
}

TEST(ProjectSummary, CountsByTheirDefinitions) {
  Analysis a;
  a.ProjectInfo.ModuleCount = 2;
  // The count is kept apart from the vector, so it has to be raised with each record pushed.
  auto file = [&](const std::string& path, bool source, bool form, bool binary, int32_t lines) {
    FileRecord f;
    f.Path = path;
    f.IsSource = source;
    f.IsForm = form;
    f.SavedAsBinary = binary;
    f.CodeLines = lines;
    a.Files.push_back(f);
    ++a.FileCount;
  };
  file("/p/a.frm", true, true, false, 30);
  file("/p/b.bas", true, false, true, 0);
  file("/p/GRID.VBX", false, false, false, 0);
  file("/p/x.ocx", false, false, false, 0);
  file("/p/USER.EXE", false, false, false, 0);
  // The lambda has no argument for this flag. It marks USER.EXE, which leaves 5 - 1 = 4 files
  // opened on load.
  a.Files[5].IsDLL = true;
  a.TotalBytes = 1234;
  auto proc = [&](bool decl, bool dll, bool global, bool function, bool live, int32_t cc) {
    ProcRecord p;
    p.IsDeclarations = decl;
    p.IsDLL = dll;
    p.IsGlobal = global;
    p.IsFunction = function;
    p.IsLive = live;
    p.Complexity = cc;
    a.Procs.push_back(p);
    ++a.ProcCount;
  };
  proc(true, false, false, false, false, 0);  // declarations
  proc(false, false, true, true, true, 1);
  proc(false, false, false, false, false, 12);  // dead
  proc(false, false, true, false, true, 57);
  proc(false, true, true, true, false, 0);  // DLL, dead
  // Table and count come in by reference, so one helper fills both the global and the local
  // identifiers. In param, 1 is ByRef, 2 is ByVal and 0 is no parameter.
  auto ident = [&](std::vector<IdentRec>& table, int32_t& count, bool global, bool constant,
                   uint8_t param, int reads, int assigns) {
    IdentRec v;
    v.IsGlobal = global;
    v.IsConst = constant;
    v.ParamKind = param;
    v.ReadCount = reads;
    v.AssignCount = assigns;
    table.push_back(v);
    ++count;
  };
  ident(a.GlobalIdents, a.GlobalIdentCount, true, false, 0, 0, 2);  // dead (only assigned)
  ident(a.GlobalIdents, a.GlobalIdentCount, true, true, 0, 1, 0);
  ident(a.GlobalIdents, a.GlobalIdentCount, false, false, 0, 3, 0);
  ident(a.LocalIdents, a.LocalIdentCount, false, false, 1, 0,
        1);  // ByRef param: never counted dead
  ident(a.LocalIdents, a.LocalIdentCount, false, false, 2, 0,
        0);                                                       // ByVal param: never counted dead
  ident(a.LocalIdents, a.LocalIdentCount, false, true, 0, 0, 0);  // dead local constant
  ident(a.LocalIdents, a.LocalIdentCount, false, false, 0, 1, 0);
  a.Controls.resize(4);
  a.ControlCount = 3;

  ProjectSummaryCounts c = CountProjectSummary(a);
  EXPECT_EQ(5, c.Files);
  EXPECT_EQ(1, c.DLLFiles);
  EXPECT_EQ(2, c.VBXAndOCXFiles);
  EXPECT_EQ(2, c.SourceFiles);
  EXPECT_EQ(4, c.FilesOpenedOnLoad);
  EXPECT_EQ(1, c.BinaryFiles);
  EXPECT_EQ(1, c.Forms);
  EXPECT_EQ(3, c.Controls);
  EXPECT_EQ(5, c.Procedures);
  // The private procedure of complexity 12 and the DLL one. The declarations record is not live
  // either, but it does not count as dead.
  EXPECT_EQ(2, c.DeadProcedures);
  EXPECT_EQ(1, c.DLLProcedures);
  // The declarations record is included: 5 - 1 DLL procedure = 4. It is among the Subs too, 5 - 2
  // functions = 3.
  EXPECT_EQ(4, c.BasicProcedures);
  EXPECT_EQ(3, c.GlobalProcedures);
  EXPECT_EQ(2, c.PrivateProcedures);
  EXPECT_EQ(2, c.Functions);
  EXPECT_EQ(3, c.Subs);
  EXPECT_EQ(7, c.ProceduresModulesForms);
  EXPECT_EQ(7, c.TotalIdents);
  EXPECT_EQ(2, c.DeadIdents);
  EXPECT_EQ(1, c.GlobalVariables);
  EXPECT_EQ(1, c.GlobalConstants);
  EXPECT_EQ(1, c.ModuleVariables);
  EXPECT_EQ(0, c.ModuleConstants);
  EXPECT_EQ(4, c.ProcLevelIdents);
  EXPECT_EQ(2, c.Parameters);
  EXPECT_EQ(1, c.ProcLevelConstants);
  EXPECT_EQ(1, c.ProcLevelVariables);
  EXPECT_EQ(7 + 2 + 1 + 3, c.TotalIdentifiers);
  EXPECT_EQ(30, c.LinesOfCode);
  EXPECT_EQ(1234, c.BytesOfCode);
  EXPECT_DOUBLE_EQ(15.0, c.LinesPerModule);
  // 30 lines over the 4 Basic procedures, declarations included; the DLL procedure is not in the
  // divisor.
  EXPECT_DOUBLE_EQ(7.5, c.LinesPerProcedure);
  // The complexities 1, 12 and 57. The zeros of the declarations and the DLL procedure stay out,
  // or the average below would be 70 / 5 and not 70 / 3.
  EXPECT_EQ(3, c.MeasuredProcedures);
  EXPECT_EQ(1, c.ComplexityClasses[0]);
  EXPECT_EQ(1, c.ComplexityClasses[2]);
  EXPECT_EQ(1, c.ComplexityClasses[10]);  // 57: "50 or more"
  EXPECT_DOUBLE_EQ(70.0 / 3, c.AverageComplexity);
}

}  // namespace
}  // namespace korvalin

namespace korvalin {
namespace {

// The figures the summary prints beside the counts: the table sizes of the
// program the project was written for and the kilobyte averages.
TEST(ProjectSummary, TableSizesAndKilobyteAverages) {
  Analysis a;
  a.ProjectInfo.ModuleCount = 2;
  FileRecord source;
  source.Path = "C:\\X.BAS ";  // 8 characters once trimmed: 12
  source.IsSource = true;
  a.Files.push_back(source);
  a.FileCount = 1;
  ProcRecord basic;
  basic.Name = "Main";  // not a DLL procedure: not in the table
  ProcRecord dll;
  dll.Name = "Beep ";  // 4 + 4
  dll.IsDLL = true;
  a.Procs.push_back(basic);
  a.Procs.push_back(basic);
  a.Procs.push_back(dll);
  a.ProcCount = 3;
  IdentRec global;
  global.Name = a.Texts.Store("ab");  // 2 + 4
  global.IsGlobal = true;
  IdentRec module_level;
  module_level.Name = a.Texts.Store("hidden");  // module-level: not in the table
  a.GlobalIdents.push_back(global);
  a.GlobalIdents.push_back(module_level);
  a.GlobalIdentCount = 2;
  // One local identifier beside the two of the global table makes the 3 in the name table's size
  // below.
  a.LocalIdents.resize(2);
  a.LocalIdentCount = 1;
  a.ControlCount = 5;
  a.TotalBytes = 5 * 1024 + 1023;  // 5 whole kilobytes

  const ProjectSummaryCounts c = CountProjectSummary(a);
  // An entry costs its trimmed name plus 4. If Main and hidden were entered, they would add 8 for
  // each Main and 10 for hidden.
  EXPECT_EQ(12 + 8 + 6, c.GlobalSymbolTableSize);
  EXPECT_EQ(3 + 1 + 1, c.ProjectNameTableSize);  // idents + source file + DLL procedure
  EXPECT_EQ(2, c.GlobalTableIdents);
  // The bytes are cut to whole kilobytes before the division: 5 / 2 = 2.5, where 6143 bytes
  // divided exactly would give almost 3.
  EXPECT_DOUBLE_EQ(2.5, c.KilobytesPerModule);
  EXPECT_DOUBLE_EQ(2.5, c.KilobytesPerProcedure);  // two Basic procedures
}

}  // namespace
}  // namespace korvalin
