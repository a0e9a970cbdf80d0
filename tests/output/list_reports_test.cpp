// The list and detail reports on the hand-built project, with a module file
// written by the test so that the declarations and comments come from disk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "output/report_test_support.h"
#include "support/test_files.h"

namespace korvalin {
namespace {

using testing_reports::Append;
using testing_reports::Heading;
using testing_reports::Join;
using testing_reports::RunReport;
using testing_reports::SmallProject;

// Checks the text of the procedure, file, variable and local-definition reports against expected
// lines written out in full. Each test prepares an Analysis, by hand or from SmallProject, then
// lets a report write through a Channel to an OutputHost; RunReport returns the resulting text,
// which is compared with lines glued together by Join. Tests about fonts and printing use a
// RecordingOutputHost directly, because plain text shows neither. Comments and headers are read
// from this module text at each procedure's FilePos, so a changed byte here moves positions and
// changes several expected lists.
const char kModule[] =
    "' Module comment 1\r\n"
    "' Module comment 2\r\n"
    "\r\n"
    "Option Explicit\r\n"
    "Global gCount As Integer\r\n"
    "\r\n"
    "' Adds one.\r\n"
    "' Three comment lines\r\n"
    "' above the header.\r\n"
    "Function DoWork (n As Integer) As Integer\r\n"
    "  ' inside comment\r\n"
    "\tAttribute DoWork.VB_Description = \"x\"\r\n"
    "\r\n"
    "  DoWork = n + 1\r\n"
    "End Function\r\n";

// Builds a caller or callee row: a dash, a blank and the name filled up to 64 characters. "Helper"
// has 6 letters, so 58 blanks follow and the row is 66 characters long. A name must not exceed 64
// characters, since the subtraction is unsigned and would wrap to a huge count.
std::string Padded(const std::string& name) {
  return "- " + name + std::string(64 - name.size(), ' ');
}

// Gives each test its own directory, module file and project, so a test may change a_ without
// affecting the next one. File 2 and procedure 5 are tied to the text on disk; the form keeps a
// path that does not exist.
class ListReports : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = tmp_.File("MODULE1.BAS");
    // Binary mode keeps CR LF as two bytes on every platform, so offsets computed from kModule fit
    // the file. The unnamed stream is closed at the end of the statement, which puts the text on
    // disk before a report reads it.
    std::ofstream(path_, std::ios::binary) << kModule;
    a_ = SmallProject();
    a_.Files[2].Path = path_;
    // FilePos counts from 1 while find counts from 0. The text before "' Adds one." is 87 bytes
    // long, so the value is 88. It points at the first comment above the header, not at the header
    // itself, which is how the leading comments get into the report.
    a_.Procs[5].FilePos = static_cast<int32_t>(std::string(kModule).find("' Adds one.")) + 1;
  }

  test::TempDir tmp_{"korvalin_list_reports"};
  std::string path_;
  Analysis a_;
};

// The copied source ends before "DoWork = n + 1", the first statement of the body. The empty line
// ahead of "Called by:" is the module's own blank line, not a separator of the report. A file name
// follows a caller from another file; Helper shares the module with DoWork and gets none.
TEST_F(ListReports, ProcedureDetailsWithCommentsCallersAndCallees) {
  std::vector<std::string> e = {"' Adds one.",
                                "' Three comment lines",
                                "' above the header.",
                                "Function DoWork (n As Integer) As Integer",
                                "  ' inside comment",
                                "\tAttribute DoWork.VB_Description = \"x\"",
                                "",
                                "Called by:",
                                Padded("Form_Load") + "\tFORM1.FRM",
                                Padded("Command1_Click") + "\tFORM1.FRM",
                                Padded("Helper"),
                                "Calls:",
                                Padded("Helper"),
                                ""};
  EXPECT_EQ(Join(e),
            RunReport([&](Channel& ch, OutputHost& h) { ProcDetailsReport(ch, h, a_, 5); }));
}

TEST_F(ListReports, ProcedureDetailsOptionsAndKinds) {
  // The three options switch comments, callers and callees in that order. With comments off the
  // header is the short "Function DoWork" without parameters, instead of the source line.
  // Procedure 8 is a Declare and shows its whole declaration, and procedure 4 is the declarations
  // section of the module.
  struct Case {
    int32_t proc;
    ReportOptions options;
    std::vector<std::string> lines;
  } cases[] = {
      {5, {false, false, true}, {"Function DoWork", "Calls:", Padded("Helper"), ""}},
      {6, {false, true, false}, {"Sub Helper", "Called by:", Padded("DoWork"), ""}},
      {8, {}, {"Declare Function GetTickCount Lib \"User\" () As Long", "", ""}},
      // A declarations section shows its leading comments up to the first statement.
      {4, {}, {"' Module comment 1", "' Module comment 2", "", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Join(c.lines), RunReport([&](Channel& ch, OutputHost& h) {
                ProcDetailsReport(ch, h, a_, c.proc, c.options);
              }))
        << c.proc;
  }
  // Procedures are numbered from 1, so index 0 stands for no procedure and gives an empty report
  // without even a heading.
  EXPECT_EQ("", RunReport([&](Channel& ch, OutputHost& h) { ProcDetailsReport(ch, h, a_, 0); }));
}

TEST_F(ListReports, ProcedureHeaderIsBoldAndCommentsItalic) {
  Channel ch;
  ch.Destination = kDestEnhanced;
  RecordingOutputHost host;
  ProcDetailsReport(ch, host, a_, 5);
  // Counts the lines that were found. Without it the test would pass when neither text appears,
  // because the expectations inside the loop would not run.
  int checked = 0;
  for (const EnhancedLine& l : host.enhanced_lines[1]) {
    if (l.Text == "Function DoWork (n As Integer) As Integer") {
      EXPECT_TRUE(l.Bold && !l.Italic);
      ++checked;
    }
    if (l.Text == "' Three comment lines") {
      EXPECT_TRUE(!l.Bold && l.Italic);
      ++checked;
    }
  }
  EXPECT_EQ(2, checked);
}

// Only the leading comments are taken from the module on disk. The declarations come from the
// analysis records: "Global Const MAX_ITEMS = 10" is expected although kModule has no such line.
// For the same reason the form still lists "Private mName" without a file to read.
TEST_F(ListReports, FileDetailsOfAModuleAndOfAForm) {
  std::vector<std::string> module = Heading("module1.bas");
  Append(module, {path_, "' Module comment 1", "' Module comment 2", "", "Global gCount As Integer",
                  "Global Const MAX_ITEMS = 10", "", "Called by:", "- form1.frm", "",
                  "Calls:", "- user.exe", ""});
  EXPECT_EQ(Join(module),
            RunReport([&](Channel& ch, OutputHost& h) { FileDetailsReport(ch, h, a_, 2); }));

  // The form's file is not on disk: no source lines. Its controls are
  // indented two blanks per level below the form.
  std::vector<std::string> form = Heading("Form1");
  Append(form, {"/p/FORM1.FRM", "Private mName", "", "Calls:", "- module1.bas", "",
                "Controls on Form Form1", "- Frame Frame1", "  - CommandButton Command1", ""});
  EXPECT_EQ(Join(form),
            RunReport([&](Channel& ch, OutputHost& h) { FileDetailsReport(ch, h, a_, 1); }));

  // Two independent changes are checked in one run: the binary flag adds a suffix to the path
  // line, and a running analysis leaves out the call section. The previous run of the same form
  // did print "Calls:", so its absence here is due to the context.
  a_.Files[1].SavedAsBinary = true;
  ReportContext running;
  running.AnalysisRunning = true;
  const std::string text =
      RunReport([&](Channel& ch, OutputHost& h) { FileDetailsReport(ch, h, a_, 1, running); });
  EXPECT_NE(std::string::npos, text.find("\n/p/FORM1.FRM (Binary)\n"));
  EXPECT_EQ(std::string::npos, text.find("Calls:"));
}

TEST(FileList, ByNameFollowsTheMainWindowListAndByTypeGroupsExtensions) {
  Analysis a;
  a.ProjectInfo.ProjectPath = "/p/L.MAK";
  for (const char* path : {"/p/b.bas", "/p/A.FRM", "/p/a.bas", "/p/C.frm", "/p/d"}) {
    FileRecord f;
    f.Path = path;
    a.Files.push_back(f);
  }
  a.FileCount = 5;
  // The result holds file numbers counted from 1, in the order a.bas, A.FRM, b.bas, C.frm, d.
  // Letter case is ignored; a plain byte comparison would put A.FRM and C.frm first.
  EXPECT_EQ((std::vector<int32_t>{3, 2, 1, 4, 5}), FileListOrder(a));

  std::vector<std::string> by_name = Heading("Project: L.MAK", "File list");
  Append(by_name, {"", "/p/a.bas", "/p/A.FRM", "/p/b.bas", "/p/C.frm", "/p/d"});
  EXPECT_EQ(Join(by_name),
            RunReport([&](Channel& ch, OutputHost& h) { FileListReport(ch, h, a, {}); }));

  // Files without an extension come first, then .bas, then .frm in either case, each group closed
  // by an empty line. Inside a group the record order stays: b.bas is file 1 and a.bas file 3, so
  // b.bas is printed first, unlike in the list by name.
  std::vector<std::string> by_type = Heading("Project: L.MAK", "File list");
  Append(by_type, {"", "/p/d", "", "/p/b.bas", "/p/a.bas", "", "/p/A.FRM", "/p/C.frm", ""});
  EXPECT_EQ(Join(by_type), RunReport([&](Channel& ch, OutputHost& h) {
              FileListReport(ch, h, a, FileListChoice{true, false});
            }));
}

// The missing file is marked in the second column, while KERNEL leaves that column empty although
// it is no file on disk either. The optional text adds a tab and a fourth column, which is why the
// first row ends after its second tab.
TEST(FileList, RowTextOfAMissingFileAndOfTheKernel) {
  Analysis a;
  FileRecord f;
  f.Path = "/nowhere/GONE.BAS";
  a.Files.push_back(f);
  // The same record can be reused because push_back has stored a copy; changing the path leaves
  // the first entry as it was.
  f.Path = "KERNEL";
  a.Files.push_back(f);
  a.FileCount = 2;
  EXPECT_EQ("GONE.BAS\tNot found\t", FileListRowText(a, 1));
  EXPECT_EQ("KERNEL\t\t\tText", FileListRowText(a, 2, "Text"));
}

// The second flag of FileListChoice asks for details and the first, left false, keeps the order by
// name. Only the order of the headings is compared here.
TEST_F(ListReports, FileListWithDetailsUsesTheFileDetails) {
  const std::string text = RunReport([&](Channel& ch, OutputHost& h) {
    FileListReport(ch, h, a_, FileListChoice{false, true});
  });
  // FORM1.FRM, MODULE1.BAS, user.exe: each starts with its heading.
  const size_t form = text.find(Join(Heading("Form1")));
  const size_t module = text.find(Join(Heading("module1.bas")));
  const size_t library = text.find(Join(Heading("user.exe")));
  EXPECT_TRUE(form != std::string::npos && form < module && module < library) << text;
}

// DoWork and Helper call each other, so each stands under both "Called by:" and "Calls:" of the
// other. Unused has neither and gets no empty sections. Two empty lines follow the last procedure
// of the form, one closing the procedure and one the file; the last file has just the first.
TEST(ProcList, EveryProcedureWithoutComments) {
  Analysis a = SmallProject();
  ReportOptions options;
  std::vector<std::string> e = Heading("Project: DEMO.MAK", "Procedure list");
  Append(e, {"", ""});
  Append(e, Heading("Form1"));
  Append(e, {"Sub Form_Load", "Calls:", Padded("DoWork") + "\tMODULE1.BAS", "",
             "Sub Command1_Click", "Calls:", Padded("DoWork") + "\tMODULE1.BAS", "", ""});
  Append(e, Heading("module1.bas"));
  Append(e, {"Function DoWork", "Called by:", Padded("Form_Load") + "\tFORM1.FRM",
             Padded("Command1_Click") + "\tFORM1.FRM", Padded("Helper"), "Calls:", Padded("Helper"),
             "", "Sub Helper", "Called by:", Padded("DoWork"), "Calls:", Padded("DoWork"), "",
             "Sub Unused", "", "Function GetTickCount", ""});
  ProcListChoice choice;
  choice.Comments = false;
  EXPECT_EQ(Join(e), RunReport([&](Channel& ch, OutputHost& h) {
              ProcListReport(ch, h, a, choice, options);
            }));
  // Comments were switched off through the choice, not the options. The report has to leave the
  // caller's options as they were, or one list without comments would change the reports that use
  // them later.
  EXPECT_TRUE(options.ShowComments && options.ShowCallers && options.ShowCallees);
}

TEST(ProcList, UsedOrUnusedOnlyAndPageBreaksBetweenFiles) {
  Analysis a = SmallProject();
  ReportOptions options;
  // The last two flags select used and unused procedures. Form_Load and Command1_Click have no
  // callers in the project, yet they are not listed as unused, so the form keeps only its heading.
  ProcListChoice dead_only{false, false, false, false, true};
  std::vector<std::string> e = Heading("Project: DEMO.MAK", "Procedure list");
  Append(e, {"", ""});
  Append(e, Heading("Form1"));
  Append(e, {""});
  Append(e, Heading("module1.bas"));
  Append(e, {"Sub Unused", "", "Function GetTickCount", ""});
  EXPECT_EQ(Join(e), RunReport([&](Channel& ch, OutputHost& h) {
              ProcListReport(ch, h, a, dead_only, options);
            }));

  // Nothing listed: the file headings stay, with a page break between the
  // two files on the printer.
  Channel ch;
  ch.Destination = kDestPrinter;
  RecordingOutputHost host;
  ProcListReport(ch, host, a, ProcListChoice{true, true, true, false, false}, options);
  int pages = 0;
  std::string printed;
  // The calls are counted one by one, then joined into a single string so that find can compare
  // their positions. One page break for two files means none before the first or after the last.
  for (const std::string& call : host.printer.calls) {
    if (call == "NewPage") ++pages;
    printed += call + "\n";
  }
  EXPECT_EQ(1, pages);
  EXPECT_NE(std::string::npos, printed.find("Print [Form1]"));
  EXPECT_NE(std::string::npos, printed.find("Print [module1.bas]"));
  EXPECT_LT(printed.find("Print [Form1]"), printed.find("NewPage"));
  EXPECT_LT(printed.find("NewPage"), printed.find("Print [module1.bas]"));
}

// The procedure list reads a source file once for all of its procedures,
// and each procedure still shows its own declarations and comments.
TEST(ProcList, CommentsOfEveryProcedureFromOneReadingOfItsFile) {
  // Appends a real Helper to the module so that two procedures have text of their own. All
  // positions below are taken from this longer string, which is also what the file system returns.
  const std::string module =
      std::string(kModule) + "\r\n' Calls back.\r\nSub Helper ()\r\nEnd Sub\r\n";
  auto fs = std::make_shared<MemoryFileSystem>();
  fs->AddFile("/p/MODULE1.BAS", module);
  Analysis a = SmallProject();
  a.Fs = fs;
  a.Procs[5].FilePos = static_cast<int32_t>(module.find("' Adds one.")) + 1;
  a.Procs[6].FilePos = static_cast<int32_t>(module.find("' Calls back.")) + 1;
  // Unused has no text in the module, so it is placed on "End Function". That line then serves as
  // its header, and copying goes on through the blank line and "' Calls back." until it meets "Sub
  // Helper ()", which explains the odd last lines of the expected list.
  a.Procs[7].FilePos = static_cast<int32_t>(module.find("End Function")) + 1;
  ReportOptions options;
  const std::string text = RunReport([&](Channel& ch, OutputHost& h) {
    ProcListReport(ch, h, a, ProcListChoice{}, options);
  });
  const std::vector<std::string> do_work = {"' Adds one.",
                                            "' Three comment lines",
                                            "' above the header.",
                                            "Function DoWork (n As Integer) As Integer",
                                            "  ' inside comment",
                                            "\tAttribute DoWork.VB_Description = \"x\"",
                                            "",
                                            "Called by:",
                                            Padded("Form_Load") + "\tFORM1.FRM",
                                            Padded("Command1_Click") + "\tFORM1.FRM",
                                            Padded("Helper"),
                                            "Calls:",
                                            Padded("Helper"),
                                            "",
                                            // Helper, then Unused (its header is the line it starts at).
                                            "' Calls back.",
                                            "Sub Helper ()",
                                            "Called by:",
                                            Padded("DoWork"),
                                            "Calls:",
                                            Padded("DoWork"),
                                            "",
                                            "End Function",
                                            "",
                                            "' Calls back.",
                                            ""};
  EXPECT_NE(std::string::npos, text.find(Join(do_work))) << text;
  // DoWork, Helper and Unused all take lines from this file, so reading it anew for each procedure
  // would give a count above 1.
  EXPECT_EQ(1, fs->ReadCount("/p/MODULE1.BAS"));
}

TEST(GlobalVariablesList, SortedByNameAndByFile) {
  Analysis a = SmallProject();
  IdentRec list;
  // The texts are stored before the analysis is copied, so that the copy can resolve them too. The
  // list by file below uses the original, which has no gList.
  list.Name = a.Texts.Store("gList");
  list.NameSuffix = a.Texts.Store("(1 To 10)");
  list.TypeName = a.Texts.Store("String");
  list.IsGlobal = true;
  list.FileIdx = 2;
  Analysis sorted = a;
  sorted.GlobalIdents.push_back(list);
  // The count is kept beside the vector and has to be raised with it, so that the added variable
  // is covered.
  sorted.GlobalIdentCount = 4;
  // The list by name, chosen by the last argument 0, splits variables from constants and leaves
  // out the form's private mName. The suffix "(1 To 10)" goes between the name and the type.
  std::vector<std::string> by_name = Heading("Project: DEMO.MAK", "Global variables and constants");
  Append(by_name, Heading("Global variables:"));
  Append(by_name, {"gCount As Integer\tMODULE1.BAS", "gList(1 To 10) As String\tMODULE1.BAS", ""});
  Append(by_name, Heading("Global constants:"));
  Append(by_name, {"MAX_ITEMS = 10\tMODULE1.BAS"});
  EXPECT_EQ(Join(by_name), RunReport([&](Channel& ch, OutputHost& h) {
              GlobalVariablesReport(ch, h, sorted, 0);
            }));

  // With argument 1 the private variable is included and each line shows its scope word.
  // MODULE1.BAS precedes FORM1.FRM although the form is file 1, so the groups do not follow the
  // file numbers.
  std::vector<std::string> by_file = Heading("Project: DEMO.MAK", "Variables and constants");
  Append(by_file, {""});
  Append(by_file, Heading("FILE: MODULE1.BAS"));
  Append(by_file, {"Global gCount As Integer", "Global Const MAX_ITEMS = 10", ""});
  Append(by_file, Heading("FILE: FORM1.FRM"));
  Append(by_file, {"Private mName"});
  EXPECT_EQ(Join(by_file),
            RunReport([&](Channel& ch, OutputHost& h) { GlobalVariablesReport(ch, h, a, 1); }));
}

TEST(VarWindowReport, TitleFilterLinesEntriesAndCount) {
  Analysis a = SmallProject();
  // The seventh flag sorts by name when true. The first row sets the other six, giving the texts
  // that name both kinds; the second and third rows set opposite halves, so every heading line
  // changes between them.
  struct Case {
    VarWindowState state;
    const char* title;
    const char* scope;
    const char* liveness;
    const char* sort;
  } cases[] = {
      {{true, true, true, true, true, true, true},
       "Variables and constants",
       "Global and module-level definitions",
       "Live and dead definitions",
       "Sorted by name"},
      {{true, false, true, false, true, false, false},
       "Constants",
       "Global definitions only",
       "Live definitions only",
       "Sorted by file"},
      {{false, true, false, true, false, true, true},
       "Variables",
       "Module-level definitions only",
       "Dead definitions only",
       "Sorted by name"},
  };
  // The flag picks the local list over the global one, and the number is the record's index there:
  // global 2 is MAX_ITEMS, local 3 is the parameter y. The same entries are expected in every
  // case, even the constant under the title "Variables", because the state only words the heading
  // and does not filter. The count text is printed as passed in.
  const std::vector<VarWindowEntry> entries = {{false, 2}, {true, 3}};
  for (const Case& c : cases) {
    std::vector<std::string> e = Heading("Project: DEMO.MAK", c.title);
    Append(e, {c.scope, c.liveness, c.sort, "", "Global Const MAX_ITEMS = 10\tmodule1.bas",
               "Parameter ByVal y As Long\tmodule1.bas", "", "2 items"});
    EXPECT_EQ(Join(e), RunReport([&](Channel& ch, OutputHost& h) {
                VarWindowReport(ch, h, a, c.state, entries, "2 items");
              }));
  }
}

TEST(LocalDefinitions, GroupedByFileAndProcedureWithDeadMarks) {
  Analysis a = SmallProject();
  // One read makes i live, so its line ends with the tab and no mark; the other locals in the list
  // are marked "Dead".
  a.LocalIdents[1].ReadCount = 1;
  // The property kind replaces the word Sub in Helper's header with "Property Let".
  a.Procs[6].PropertyKind = kPropertyLet;
  const std::vector<std::string> e = {"-",
                                      "MODULE1.BAS",
                                      "Public Function DoWork",
                                      "Private i As Integer\t",
                                      "Private Property Let Helper",
                                      "Parameter ByRef x\tDead",
                                      "Parameter ByVal y As Long\tDead",
                                      "-",
                                      "FORM1.FRM",
                                      "Private Sub Command1_Click",
                                      "Parameter ByVal Index As Integer\tDead"};
  EXPECT_EQ(Join(e),
            RunReport([&](Channel& ch, OutputHost& h) { LocalDefinitionsReport(ch, h, a); }));
}

}  // namespace
}  // namespace korvalin
