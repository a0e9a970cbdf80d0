// The project-wide reports on a small project built by hand; every expected
// line is worked out from the records of SmallProject().
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/liveness.h"
#include "output/report_test_support.h"

namespace korvalin {
namespace {

using testing_reports::Append;
using testing_reports::Heading;
using testing_reports::Join;
using testing_reports::RunReport;
using testing_reports::SmallProject;

// Runs the reports on freshly built Analysis values and compares the text that comes back. Tests
// start from SmallProject() or an empty Analysis and change a few records. RunReport then hands a
// plain-display Channel and a recording host to a lambda and returns the lines without the footer,
// while Heading, Append and Join build the expected text in the same form. Some tests compare the
// whole report, others search for a block or the tail. The enhanced-display and Rich Text tests
// set up their own Channel, because they check styling and file structure. Records sit at index 1
// and up, with slot 0 a placeholder.
TEST(SharedNames, DisplayNames) {
  Analysis a = SmallProject();
  EXPECT_EQ("Form1", FileDisplayName(a, 1));
  // File 2 has no module name, so the display name falls back to the file name in lower case.
  // FileNameOfFile on the next line keeps the case of the path, and reports use both forms.
  EXPECT_EQ("module1.bas", FileDisplayName(a, 2));
  EXPECT_EQ("MODULE1.BAS", FileNameOfFile(a, 2));
  // Index 0 is the placeholder record and must give an empty name.
  EXPECT_EQ("", FileDisplayName(a, 0));
  struct Case {
    uint8_t kind;
    const char* expected;
  } cases[] = {{0, "Value"},
               {1, "Value [Property Get]"},
               {2, "Value [Property Let]"},
               {3, "Value [Property Set]"}};
  for (const Case& c : cases) {
    ProcRecord p;
    p.Name = "Value";
    p.PropertyKind = c.kind;
    EXPECT_EQ(c.expected, ProcedureDisplayName(p));
  }
}

TEST(SharedNames, DeadIdentifier) {
  struct Case {
    uint8_t param_kind;
    int reads, assigns;
    bool dead;
  } cases[] = {{0, 0, 0, true},  {0, 0, 3, true}, {0, 1, 0, false},
               {1, 0, 1, false},  // a ByRef parameter that is assigned returns a value
               {1, 0, 0, true},  {2, 0, 1, true}};
  // An identifier without reads is dead even when it is assigned, as {0, 0, 3} shows. Only kind 1
  // (ByRef) is kept alive by an assignment; the ByVal case {2, 0, 1} stays dead because the caller
  // never sees the value.
  for (const Case& c : cases) {
    IdentRec i;
    i.ParamKind = c.param_kind;
    i.ReadCount = c.reads;
    i.AssignCount = c.assigns;
    EXPECT_EQ(c.dead, IsDeadIdent(i)) << int(c.param_kind) << " " << c.reads << " " << c.assigns;
  }
}

// 0.25 is the telling case: it is exact in binary, so printf with "%.1f" rounds the tie to even
// and gives 0.2 under the usual rounding mode, where 0.3 is wanted. 4.0 / 7 and 14.8 are averages
// that the summary of the small project prints.
TEST(SharedNames, OneDecimalRoundsHalvesAwayFromZero) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{0, "0.0"},       {0.25, "0.3"},  {0.75, "0.8"},
               {4.0 / 7, "0.6"}, {14.8, "14.8"}, {3, "3.0"}};
  for (const Case& c : cases) EXPECT_EQ(c.text, FormatOneDecimal(c.value)) << c.value;
}

TEST(ProjectSummary, Version3ProjectEveryLine) {
  Analysis a = SmallProject();
  std::vector<std::string> e = Heading("Project: DEMO.MAK", "Project summary");
  Append(e, {"Project created in Visual Basic 3.0"});
  Append(e, Heading("Files"));
  // The library counts among the 3 files but not among the 2 source files.
  Append(e, {"Files: 3", "DLL files: 1", "VBX and OCX files: 0",
             "Source files: 2 (max approx. 400)", "Files saved as binary: 0"});
  Append(e, Heading("Forms and controls"));
  // The form has a control record of its own, so Form1, Frame1 and Command1 make 3.
  Append(e, {"Forms: 1 (max 230)", "Controls: 3"});
  Append(e, Heading("Procedures"));
  // The total of 8 includes the two declarations records, and with them the 7 Basic and 6 private
  // ones. They are not live either, yet the dead count is 2: Unused and GetTickCount. DoWork and
  // GetTickCount are both the 2 global procedures and the 2 functions.
  Append(e, {"Procedures: 8", "Dead procedures: 2", "", "Procedures, Basic: 7",
             "Procedures, DLL:   1", "", "Procedures, Global:  2", "Procedures, Private: 6", "",
             "Subs: 6", "Functions: 2", "", "Procedures + modules + forms: 10 (max 5200)"});
  Append(e, Heading("Variables and constants"));
  // gCount, MAX_ITEMS and mName are the 3 outside procedures; i is the local variable, and x, y
  // and Index are the parameters. The dead count is 3 here while the problem report totals 4 for
  // the same records, so the two figures must not be expected to agree.
  Append(e, {"Total variables and constants: 7", "- Dead variables and constants: 3", "",
             "Global and module-level variables and constants: 3", "- Global variables: 1",
             "- Global constants: 1", "- Module-level variables: 1", "- Module-level constants: 0",
             "", "Procedure-level variables and constants: 4", "- Procedure-level constants: 0",
             "- Procedure-level variables: 1", "- Procedure parameters: 3"});
  Append(e, Heading("Global symbol table"));
  Append(e, {"Global symbol table size (approx): 0 kB (max 64 kB)"});
  Append(e, Heading("Code size"));
  // 40 + 20 lines. 5000 bytes are 4.88 kB and are cut to 4, and the averages below start from that
  // whole number, not from the bytes. Lines per procedure are cut as well: 60 / 7 = 8.57 gives 8.
  Append(e, {"Lines of code: 60", "Bytes of code: 4 kB", ""});
  // 60 lines / 2 modules, 4 kB / 2, 60 / 7 Basic procedures, 4 kB / 7 = 0.57.
  Append(e, {"Averages", "Lines of code per module: 30", "Bytes of code per module: 2.0 kB", "",
             "Lines of code per procedure: 8", "Bytes of code per procedure: 0.6 kB"});
  // Declarations and the DLL procedure carry complexity 0 and stay out, or the first row would
  // show 6. The average is (1 + 12 + 57 + 3 + 1) / 5 = 14.8.
  Append(e, Heading("Procedural cyclomatic complexity"));
  // Complexities 1, 12, 57, 3, 1: three in 0-4, one in 10-14, 57 counts as 50 and above.
  Append(e, {"Complexity  Procedures", "  0 -  4       3", "  5 -  9       0", " 10 - 14       1",
             " 15 - 19       0", " 20 - 24       0", " 25 - 29       0", " 30 - 34       0",
             " 35 - 39       0", " 40 - 44       0", " 45 - 49       0", " 50 -          1", "",
             "Average complexity: 14.8", "",
             "Recommended procedural cyclomatic complexity is under 10"});
  EXPECT_EQ(Join(e),
            RunReport([&](Channel& ch, OutputHost& h) { ProjectSummaryReport(ch, h, a); }));
}

TEST(ProjectSummary, Version4ProjectShowsClassesAndNameTable) {
  Analysis a = SmallProject();
  a.ProjectInfo.VBVersion = 4.0f;
  // A class module is still one of the 2 source files; it is counted a second time on its own
  // line.
  a.Files[2].IsClass = true;
  const std::string text =
      RunReport([&](Channel& ch, OutputHost& h) { ProjectSummaryReport(ch, h, a); });
  std::vector<std::string> files = {"Source files: 2 (max approx. 400)", "Class modules: 1",
                                    "Files opened on project load: 2 (max 384)"};
  // The next heading is part of the searched block, so an extra line after the file counts, such
  // as the one for binary files, breaks the match.
  Append(files, Heading("Forms and controls"));
  EXPECT_NE(std::string::npos, text.find(Join(files))) << text;
  // 3 + 4 identifiers, 2 source files, 1 DLL procedure, 3 controls.
  std::vector<std::string> names = {"- Procedure parameters: 3"};
  Append(names, Heading("Number of identifiers"));
  Append(names, {"Total number of identifiers: 13 (max 32000)"});
  Append(names, Heading("Project name table"));
  Append(names, {"Project name table size (approx): 0 kB (max 32 kB)"});
  Append(names, Heading("Code size"));
  EXPECT_NE(std::string::npos, text.find(Join(names))) << text;
  // These two belong to the version 3 layout, and the name table takes the place of the symbol
  // table.
  EXPECT_EQ(std::string::npos, text.find("Files saved as binary"));
  EXPECT_EQ(std::string::npos, text.find("Global symbol table"));
}

TEST(ProjectSummary, SymbolTableRoundsHalfAKilobyteUp) {
  // One file and nothing else: the total is the path length + 4.
  struct Case {
    size_t path_length;
    const char* line;
  } cases[] = {{507, "Global symbol table size (approx): 0 kB (max 64 kB)"},
               {508, "Global symbol table size (approx): 1 kB (max 64 kB)"},
               {1531, "Global symbol table size (approx): 1 kB (max 64 kB)"},
               {1532, "Global symbol table size (approx): 2 kB (max 64 kB)"}};
  // The edges lie at half a kilobyte: 507 + 4 = 511 gives 0 and 508 + 4 = 512 gives 1; 1531 + 4 =
  // 1535 still gives 1 and 1532 + 4 = 1536 gives 2.
  for (const Case& c : cases) {
    Analysis a;
    a.ProjectInfo.ProjectPath = "/p/X.MAK";
    FileRecord f;
    // The extension takes 4 of the characters, so the whole path has exactly path_length.
    f.Path = std::string(c.path_length - 4, 'a') + ".DLL";
    f.IsDLL = true;
    a.Files.push_back(f);
    a.FileCount = 1;
    const std::string text =
        RunReport([&](Channel& ch, OutputHost& h) { ProjectSummaryReport(ch, h, a); });
    // The newlines on both sides make this a match of the whole line.
    EXPECT_NE(std::string::npos, text.find("\n" + std::string(c.line) + "\n")) << c.path_length;
  }
}

TEST(ProjectSummary, EmptyProjectHasZeroAveragesAndNoComplexity) {
  Analysis a;
  a.ProjectInfo.ProjectPath = "/p/EMPTY.MAK";
  // With phase 2 reached, the missing complexity section comes from having no procedures and not
  // from an unfinished analysis.
  a.AnalysisPhase = 2;
  const std::string text =
      RunReport([&](Channel& ch, OutputHost& h) { ProjectSummaryReport(ch, h, a); });
  // The divisors are zero here, and the averages must come out as 0 in their usual formats. Since
  // this is the tail of the text, a complexity heading after it would fail the comparison.
  const std::string tail =
      Join({"Averages", "Lines of code per module: 0", "Bytes of code per module: 0.0 kB", "",
            "Lines of code per procedure: 0", "Bytes of code per procedure: 0.0 kB"});
  // Without this check a shorter text would make the unsigned subtraction wrap around, and substr
  // would throw instead of reporting a failed test.
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(tail, text.substr(text.size() - tail.size())) << text;
}

TEST(ProjectSummary, ComplexityWhileAnalysisRunsOrBeforePhase2) {
  Analysis a = SmallProject();
  const std::string tail =
      Join(Heading("Procedural cyclomatic complexity")) + "\n" + "Analysis not complete yet";
  // The records still say phase 2, so this run shows that the running flag alone holds back the
  // complexity table.
  ReportContext running;
  running.AnalysisRunning = true;
  std::string text =
      RunReport([&](Channel& ch, OutputHost& h) { ProjectSummaryReport(ch, h, a, running); });
  EXPECT_EQ(tail, text.substr(text.size() - tail.size()));
  a.AnalysisPhase = 1;  // stopped during phase 2: complexities without their base
  text = RunReport([&](Channel& ch, OutputHost& h) { ProjectSummaryReport(ch, h, a); });
  EXPECT_EQ(tail, text.substr(text.size() - tail.size()));
  // Dead counts need phase 2 too. Their lines are left out altogether, since a 0 would read as a
  // result.
  EXPECT_EQ(std::string::npos, text.find("Dead procedures"));
  EXPECT_EQ(std::string::npos, text.find("- Dead variables"));
}

TEST(ProblemReport, EverySectionOfACompleteAnalysis) {
  Analysis a = SmallProject();
  std::vector<std::string> e = Heading("Project: DEMO.MAK", "Problem report");
  Append(e, Heading("Basic Files Saved As Binary"));
  Append(e, {"None"});
  Append(e, Heading("Files Without Option Explicit"));
  Append(e, {"MODULE1.BAS"});
  Append(e, Heading("Dead Procedures"));
  // GetTickCount belongs to file 3, the library, but is listed under the file that declares it,
  // with the library in parentheses. The declarations records are not live and still do not
  // appear.
  Append(e, {"Unused\tmodule1.bas", "GetTickCount\tmodule1.bas (user.exe)", "", "Total: 2"});
  Append(e, Heading("Dead Variables and Constants"));
  // Index, the parameter of the event procedure Command1_Click, is not listed;
  // x is a ByRef parameter that is assigned.
  Append(e, {"Excluding event parameters", "", "Form1", "(declarations)",
             "Private mName\tUsed only in assignment", "", "module1.bas", "(declarations)",
             "Global Const MAX_ITEMS = 10\t", "DoWork",
             "Private i As Integer\tUsed only in assignment", "Helper",
             "Parameter ByVal y As Long\tUsed only in assignment", "", "Total: 4"});
  // MAX_ITEMS has no type either but is a constant, so only mName and x are listed.
  Append(e, Heading("Variables with no type"));
  Append(e, {"(Implicit variants)", "", "Form1", "(declarations)", "Private mName", "",
             "module1.bas", "Helper", "Parameter ByRef x", "", "Total: 2"});
  Append(e, Heading("Procedures with Cyclomatic Complexity >= 10"));
  Append(e, {"Command1_Click (12)\tForm1", "DoWork (57)\tmodule1.bas"});
  Append(e, Heading("Minimizable Forms Without Specified Icon"));
  Append(e, {"Form1"});
  // The last two headings have no body: the heading is the message, and it is absent when the icon
  // or title is given. The title check goes by HasTitle, as the project has a Title text here and
  // is still reported.
  Append(e, Heading("EXE file icon not specified"));
  Append(e, Heading("EXE file title not specified"));
  EXPECT_EQ(Join(e), RunReport([&](Channel& ch, OutputHost& h) { ProblemReport(ch, h, a); }));
}

TEST(ProblemReport, ADLLProcedureDeclaredTwiceNamesEachDeclaringFile) {
  Analysis a = SmallProject();
  // The copy differs in declaring file and in the trailing comment of its text, which is how the
  // checks below tell the two declarations apart.
  DLLProcRecord second = a.DLLProcs[1];
  second.DeclFile = 1;
  second.DeclText = "Declare Function GetTickCount Lib \"User\" () As Long ' form";
  a.DLLProcs.push_back(second);
  a.DLLProcCount = 2;
  // Both procedure records have the same name and the same library, so only their order can pair
  // record 8 with the first declaration and record 9 with the second.
  a.Procs.push_back(a.Procs[8]);
  a.ProcCount = 9;
  const std::string text = RunReport([&](Channel& ch, OutputHost& h) { ProblemReport(ch, h, a); });
  EXPECT_NE(std::string::npos,
            text.find("GetTickCount\tmodule1.bas (user.exe)\nGetTickCount\tForm1 (user.exe)\n\n"
                      "Total: 3"))
      << text;
  // Looking up record 9 by name alone would find the first declaration, whose text lacks the
  // trailing comment.
  EXPECT_EQ(Join({"Declare Function GetTickCount Lib \"User\" () As Long ' form", "", ""}),
            RunReport([&](Channel& ch, OutputHost& h) { ProcDetailsReport(ch, h, a, 9); }));
}

TEST(ProblemReport, BeforeTheAnalysisAndWithIconAndTitle) {
  Analysis a = SmallProject();
  a.AnalysisPhase = 0;
  // The binary flag is reported even at phase 0, while the sections below wait: Option Explicit,
  // missing types and form icons for phase 1; dead code and complexity for phase 2.
  a.Files[2].SavedAsBinary = true;
  a.ProjectInfo.HasTitle = true;
  ReportContext ctx;
  ctx.DefaultProjectIcon = false;
  std::vector<std::string> e = Heading("Project: DEMO.MAK", "Problem report");
  Append(e, Heading("Basic Files Saved As Binary"));
  Append(e, {"MODULE1.BAS"});
  Append(e, Heading("Files Without Option Explicit"));
  Append(e, {"Analysis phase 1 not ended yet"});
  Append(e, Heading("Dead Procedures"));
  Append(e, {"Analysis phase 2 not ended yet"});
  Append(e, Heading("Dead Variables and Constants"));
  Append(e, {"Excluding event parameters", "Analysis phase 2 not ended yet"});
  Append(e, Heading("Variables with no type"));
  Append(e, {"(Implicit variants)", "Analysis phase 1 not ended yet"});
  Append(e, Heading("Procedures with Cyclomatic Complexity >= 10"));
  Append(e, {"Analysis phase 2 not ended yet"});
  Append(e, Heading("Minimizable Forms Without Specified Icon"));
  Append(e, {"Analysis phase 1 not ended yet"});
  EXPECT_EQ(Join(e), RunReport([&](Channel& ch, OutputHost& h) { ProblemReport(ch, h, a, ctx); }));
}

TEST(ProblemReport, UntypedVariablesOfEventProceduresAreListed) {
  // Only the dead-identifier section leaves event procedures out.
  Analysis a = SmallProject();
  // Local 4 is Index, the parameter of Command1_Click.
  a.LocalIdents[4].TypeName.clear();
  const std::string text = RunReport([&](Channel& ch, OutputHost& h) { ProblemReport(ch, h, a); });
  EXPECT_NE(std::string::npos,
            text.find("(Implicit variants)\n\nForm1\n(declarations)\nPrivate mName\n"
                      "Command1_Click\nParameter ByVal Index\n\nmodule1.bas"))
      << text;
  // Rows of the dead-identifier section have a tab after the declaration and rows of the untyped
  // section do not, so the tab shows which section a row came from.
  EXPECT_EQ(std::string::npos, text.find("Parameter ByVal Index\t"));
}

TEST(ProblemReport, FormIconRules) {
  struct Case {
    const char* first_control_type;
    const char* picture;
    bool min_button;
    bool listed;
  } cases[] = {
      {"Form", "", true, true},           {"Form", "0", true, true},
      {"Form", "FORM1.FRX", true, false}, {"MDIForm", "", true, true},
      {"Frame", "FORM1.FRX", true, true},  // first record is not the form: listed too
      {"Form", "", false, false},
  };
  // An empty picture and "0" both count as no icon. A form without a minimize button is not
  // listed, whatever its picture.
  for (const Case& c : cases) {
    Analysis a = SmallProject();
    a.Controls[1].TypeName = c.first_control_type;
    a.Controls[1].PictureFile = c.picture;
    a.Files[1].HasMinButton = c.min_button;
    ReportContext ctx;
    ctx.DefaultProjectIcon = false;
    const std::string text =
        RunReport([&](Channel& ch, OutputHost& h) { ProblemReport(ch, h, a, ctx); });
    const std::string section = Join(Heading("Minimizable Forms Without Specified Icon"));
    const size_t at = text.find(section);
    ASSERT_NE(std::string::npos, at);
    // The section text ends with the start of its empty line, so one more character skips that
    // line's newline and leaves the first entry, or "None", in front.
    const std::string after = text.substr(at + section.size() + 1);
    EXPECT_EQ(c.listed ? "Form1" : "None", after.substr(0, after.find('\n')))
        << c.first_control_type << " " << c.picture;
  }
}

// DoWork stays out because the form calls it, and MAX_ITEMS because it is dead.
TEST(NeedlessGlobals, PublicUsedOnlyInItsOwnFile) {
  Analysis a = SmallProject();
  a.Procs[6].IsGlobal = true;  // Helper: called only by DoWork in its own file
  a.Procs[2].IsGlobal = true;  // Form_Load: the start-up procedure, never listed
  a.Refs[1].Proc = 5;          // gCount now read only in its own module
  std::vector<std::string> e = Heading("Project: DEMO.MAK", "Needless globals");
  Append(e, {"This report lists procedures, constants and variables",
             "declared global, but used only module-level (private),", "excluding any dead ones.",
             "", "Procedures", "Helper\tmodule1.bas", "Variables and Constants",
             "Global gCount As Integer\tmodule1.bas"});
  EXPECT_EQ(Join(e),
            RunReport([&](Channel& ch, OutputHost& h) { NeedlessGlobalsReport(ch, h, a); }));
}

// In the unchanged project the form calls DoWork and reads gCount. The other globals, MAX_ITEMS
// and GetTickCount, are dead and therefore excluded, which leaves "None" twice.
TEST(NeedlessGlobals, NoneWhenEverythingIsUsedAcrossFiles) {
  Analysis a = SmallProject();
  std::vector<std::string> e = Heading("Project: DEMO.MAK", "Needless globals");
  Append(e, {"This report lists procedures, constants and variables",
             "declared global, but used only module-level (private),", "excluding any dead ones.",
             "", "Procedures", "None", "Variables and Constants", "None"});
  EXPECT_EQ(Join(e),
            RunReport([&](Channel& ch, OutputHost& h) { NeedlessGlobalsReport(ch, h, a); }));
}

TEST(DLLReport, CompleteIncompleteAndNone) {
  {
    Analysis a = SmallProject();
    std::vector<std::string> e = Heading("Project: DEMO.MAK", "DLL report");
    // The empty line stands where an incomplete analysis prints its notice.
    Append(e, {""});
    Append(e, Heading("user.exe"));
    Append(e, {"Called by the following files:", "MODULE1.BAS", "",
               "Procedures in this DLL\tDeclared in file", "GetTickCount\tMODULE1.BAS", "  Dead"});
    EXPECT_EQ(Join(e), RunReport([&](Channel& ch, OutputHost& h) { DLLReport(ch, h, a); }));
  }
  {
    Analysis a = SmallProject();
    a.AnalysisPhase = 1;
    // An alias line appears only when the exported name differs from the declared one; in the
    // block above they are equal. Phase 1 also removes the callers and the "Dead" mark.
    a.DLLProcs[1].ExportName = "GetTickCountA";
    std::vector<std::string> e = Heading("Project: DEMO.MAK", "DLL report");
    Append(e, {"Analysis not complete yet, dependencies and 'dead state' not reported", ""});
    Append(e, Heading("user.exe"));
    Append(e, {"", "Procedures in this DLL\tDeclared in file", "GetTickCount\tMODULE1.BAS",
               "  Alias GetTickCountA"});
    EXPECT_EQ(Join(e), RunReport([&](Channel& ch, OutputHost& h) { DLLReport(ch, h, a); }));
  }
  {
    Analysis a = SmallProject();
    a.Files[2].UsedBy.clear();
    a.Files[3].UsedBy.clear();
    // Slot 0 must stay, so the table shrinks to one record and not to none. The library file and
    // procedure 8 remain in their tables, and the report still says that nothing is declared.
    a.DLLProcs.resize(1);
    a.DLLProcCount = 0;
    std::vector<std::string> e = Heading("Project: DEMO.MAK", "DLL report");
    Append(e, {"", "No DLL procedures declared in this project"});
    EXPECT_EQ(Join(e), RunReport([&](Channel& ch, OutputHost& h) { DLLReport(ch, h, a); }));
  }
}

TEST(DLLReport, DeadLibraryAndStyledOutputOnTheEnhancedDisplay) {
  Analysis a = SmallProject();
  // With no file using it, the library itself is dead, not just its procedure.
  a.Files[3].UsedBy.clear();
  Channel ch;
  ch.Destination = kDestEnhanced;
  RecordingOutputHost host;
  DLLReport(ch, host, a);
  const std::vector<EnhancedLine>& lines = host.enhanced_lines[1];
  // The "Dead" of the library is italic, the column titles bold.
  bool dead_italic = false, titles_bold = false;
  // Both flags start false, so a missing line fails the test just as a wrong style does. "Dead" is
  // compared whole, which leaves out an indented "  Dead"; the titles are matched by their
  // beginning because a second column follows.
  for (const EnhancedLine& l : lines) {
    if (l.Text == "Dead") dead_italic = l.Italic != 0;
    if (l.Text.rfind("Procedures in this DLL", 0) == 0) titles_bold = l.Bold != 0;
  }
  EXPECT_TRUE(dead_italic);
  EXPECT_TRUE(titles_bold);
}

}  // namespace
}  // namespace korvalin

namespace korvalin {
namespace {

// Every report into one RTF file, styled and unstyled: the groups the
// reports open (bold, italic, fixed text) are all closed again, and the
// document is one.
TEST(EveryReport, KeepsRichTextGroupsBalanced) {
  for (bool styled : {false, true}) {
    // The process id and the suffix keep parallel test runs and the two passes from sharing a
    // file.
    const std::string path = ::testing::TempDir() + "korvalin_every_report_" +
                             std::to_string(::getpid()) + (styled ? "_styled" : "") + ".rtf";
    std::remove(path.c_str());
    Analysis a = testing_reports::SmallProject();
    // One Channel serves all the calls below, so the later reports have to continue the document
    // that the first one began.
    Channel ch;
    ch.Destination = kDestFile;
    ch.FileFormat = kFormatRtf;
    ch.OutputFileName = path;
    ch.UseWord = styled;
    RecordingOutputHost host;
    ReportOptions options;
    ProjectSummaryReport(ch, host, a);
    ProblemReport(ch, host, a);
    NeedlessGlobalsReport(ch, host, a);
    DLLReport(ch, host, a);
    FileCallTreeReport(ch, host, a);
    ProcCallTreeReport(ch, host, a, ProcTreeScope::AllProcedures);
    FileListReport(ch, host, a, FileListChoice{true, true});
    ProcListReport(ch, host, a, ProcListChoice{}, options);
    GlobalVariablesReport(ch, host, a, 0);
    GlobalVariablesReport(ch, host, a, 1);
    VarWindowReport(ch, host, a, VarWindowState{}, {{false, 1}}, "1 item");
    LocalDefinitionsReport(ch, host, a);
    FileDetailsReport(ch, host, a, 1);
    ProcDetailsReport(ch, host, a, 8);
    EXPECT_TRUE(host.messages.empty());
    // The Channel is still alive here, so the test also relies on each report having its text in
    // the file by the time it returns.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string rtf = s.str();
    int depth = 0, lowest = 0;
    for (size_t i = 0; i < rtf.size(); ++i) {
      // A backslash takes the next character with it, so the escaped braces \{ and \} in report
      // text are not counted as groups. For a control word this skips just its first letter, which
      // does no harm.
      if (rtf[i] == '\\') {
        ++i;
      } else if (rtf[i] == '{') {
        ++depth;
      } else if (rtf[i] == '}') {
        // The lowest depth catches a group closed too early: "}{" ends at depth 0 but goes down to
        // -1 on the way.
        lowest = std::min(lowest, --depth);
      }
    }
    EXPECT_EQ(0, depth) << styled;
    EXPECT_EQ(0, lowest) << styled;
    // A missing or empty file would pass the two depth checks; this one fails it. The next check
    // searches from position 1, past the header at the start, for a second document.
    EXPECT_EQ(0u, rtf.find("{\\rtf1"));
    EXPECT_EQ(std::string::npos, rtf.find("{\\rtf1", 1));
    std::remove(path.c_str());
  }
}

}  // namespace
}  // namespace korvalin
