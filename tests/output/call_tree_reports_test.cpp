// The call-tree reports on the hand-built project: DoWork and Helper call
// each other, both forms' procedures call DoWork, MODULE1.BAS uses the
// library user.exe.
#include <gtest/gtest.h>

#include "output/report_test_support.h"

namespace korvalin {
namespace {

using testing_reports::Append;
using testing_reports::Heading;
using testing_reports::Join;
using testing_reports::RunReport;
using testing_reports::SmallProject;

// Tells whether a file or a procedure still carries the mark of a walk. Records count from 1, so
// both loops include the count itself. Tests call it after a report, since a mark left behind
// could make a later walk see a cycle that is not there.
bool AnyMark(const Analysis& a) {
  for (int32_t f = 1; f <= a.FileCount; ++f)
    if (a.Files[f].OnCallPath) return true;
  for (int32_t p = 1; p <= a.ProcCount; ++p)
    if (a.Procs[p].OnCallPath) return true;
  return false;
}

TEST(FileCallTree, CyclesEndAtTheFirstRepeatedFile) {
  Analysis a = SmallProject();
  // In this project file 1 is Form1, 2 is module1.bas and 3 is user.exe. Module1 now uses Form1,
  // which closes a cycle, and the library, which shows that the walk goes on after the repeated
  // file.
  a.Files[2].Uses = {1, 3};
  a.Files[1].OnCallPath = true;  // a stale mark from an interrupted walk
  std::vector<std::string> e = Heading("Project: DEMO.MAK", "File call tree");
  Append(e, {"", "Form1", "- module1.bas", "  -- Form1 <recursive call>", "  -- user.exe", "",
             "module1.bas", "- Form1", "  -- module1.bas <recursive call>", "- user.exe"});
  // If the stale mark were not cleared first, Form1 would be reported as recursive at the root and
  // its branch would be missing.
  EXPECT_EQ(Join(e), RunReport([&](Channel& ch, OutputHost& h) { FileCallTreeReport(ch, h, a); }));
  EXPECT_FALSE(AnyMark(a));
}

TEST(FileCallTree, IndentGrowsWithTheSquareOfTheDepth) {
  // A chain of eight modules, each using the next.
  Analysis a;
  a.ProjectInfo.ProjectPath = "/p/CHAIN.MAK";
  for (int i = 1; i <= 8; ++i) {
    FileRecord f;
    f.Path = "/p/M" + std::to_string(i) + ".BAS";
    f.ModuleName = "M" + std::to_string(i);
    f.IsSource = i == 1;  // one root keeps the tree short
    // Uses holds file numbers. The pushes land at 1 to 8 because a new Analysis already has an
    // entry at index 0. The last module uses nothing and ends the chain.
    if (i < 8) f.Uses = {i + 1};
    a.Files.push_back(f);
  }
  a.FileCount = 8;
  // An odd depth always gives a half: depth 3 gives 4.5 and 4 blanks, depth 7 gives 24.5 and 24
  // blanks. The even neighbour is the lower one each time.
  std::vector<std::string> e = Heading("Project: CHAIN.MAK", "File call tree");
  // d * d / 2 with halves to even: 0, 2, 4, 8, 12, 18, 24 blanks.
  Append(e, {"", "M1", "- M2", "  -- M3", "    --- M4", "        ---- M5", "            ----- M6",
             "                  ------ M7", "                        ------- M8"});
  EXPECT_EQ(Join(e), RunReport([&](Channel& ch, OutputHost& h) { FileCallTreeReport(ch, h, a); }));
}

TEST(FileCallTree, AnOverlongTreeIsCutAfterItsLineLimit) {
  Analysis a;
  a.ProjectInfo.ProjectPath = "/p/CHAIN.MAK";
  for (int i = 1; i <= 5; ++i) {
    FileRecord f;
    f.Path = "/p/M" + std::to_string(i) + ".BAS";
    f.ModuleName = "M" + std::to_string(i);
    f.IsSource = true;
    if (i < 5) f.Uses = {i + 1};
    a.Files.push_back(f);
  }
  a.FileCount = 5;
  std::vector<std::string> e = Heading("Project: CHAIN.MAK", "File call tree");
  Append(e, {"", "M1", "- M2", "  -- M3", "<truncated>"});
  // The limit of 3 covers M1, M2 and M3. The heading, the empty line and the marker do not count.
  // The roots M2 to M5, which would follow, are dropped as well.
  EXPECT_EQ(Join(e),
            RunReport([&](Channel& ch, OutputHost& h) { FileCallTreeReport(ch, h, a, 3); }));
  // The cut comes in the middle of the walk, with files still on the path; their marks have to be
  // cleared all the same.
  EXPECT_FALSE(AnyMark(a));

  Analysis p = SmallProject();
  std::vector<std::string> procs = Heading("Project: DEMO.MAK", "Call tree");
  Append(procs, {"", "Form1", "- Form_Load", " -- DoWork (module1.bas)", "<truncated>"});
  // Here the limit of 2 counts procedure lines: Form_Load and DoWork use it up, while the file
  // line Form1 is not counted.
  EXPECT_EQ(Join(procs), RunReport([&](Channel& ch, OutputHost& h) {
              ProcCallTreeReport(ch, h, p, ProcTreeScope::AllProcedures, 0, 2);
            }));
  EXPECT_FALSE(AnyMark(p));
}

TEST(FileCallTree, FilesThatUseNothingAreBoldRoots) {
  Analysis a = SmallProject();
  a.Files[1].Uses.clear();
  a.Files[2].Uses.clear();
  Channel ch;
  ch.Destination = kDestEnhanced;
  RecordingOutputHost host;
  FileCallTreeReport(ch, host, a);
  std::vector<std::string> bold;
  // Lines are stored from index 1. The size is cast to a signed type before 1 is taken off, so an
  // empty store gives -1 and no pass instead of a huge count.
  for (int32_t i = 1; i <= static_cast<int32_t>(host.enhanced_lines[1].size()) - 1; ++i) {
    const EnhancedLine& l = host.enhanced_lines[1][static_cast<size_t>(i)];
    // The report's heading is bold too, so the text is compared as well.
    if (l.Bold && (l.Text == "Form1" || l.Text == "module1.bas")) bold.push_back(l.Text);
  }
  EXPECT_EQ((std::vector<std::string>{"Form1", "module1.bas"}), bold);
}

TEST(ProcCallTree, AllProcedures) {
  Analysis a = SmallProject();
  // The mark on a procedure is set by hand to check that the report clears it before walking.
  a.Procs[6].OnCallPath = 1;  // stale
  std::vector<std::string> e = Heading("Project: DEMO.MAK", "Call tree");
  Append(e, {"",
             "Form1",
             "- Form_Load",
             " -- DoWork (module1.bas)",
             "   --- Helper",
             "      ---- DoWork <recursive call>",
             "- Command1_Click",
             " -- DoWork (module1.bas)",
             "   --- Helper",
             "      ---- DoWork <recursive call>",
             "",
             "module1.bas",
             "- DoWork",
             " -- Helper",
             "   --- DoWork <recursive call>",
             "- Helper",
             " -- DoWork",
             "   --- Helper <recursive call>",
             "- Unused",
             "",
             "user.exe",
             "- GetTickCount"});
  // A call into another file names that file, so DoWork has "(module1.bas)" under Form_Load but
  // not under Helper. DoWork is expanded again below Command1_Click, since only a procedure on the
  // current path counts as recursive.
  EXPECT_EQ(Join(e), RunReport([&](Channel& ch, OutputHost& h) {
              EXPECT_TRUE(ProcCallTreeReport(ch, h, a, ProcTreeScope::AllProcedures));
            }));
  EXPECT_FALSE(AnyMark(a));
}

TEST(ProcCallTree, SelectedFileAndSelectedProcedure) {
  Analysis a = SmallProject();
  std::vector<std::string> file = Heading("Project: DEMO.MAK", "Call tree");
  Append(file, {"File: module1.bas", "- DoWork", " -- Helper", "   --- DoWork <recursive call>",
                "- Helper", " -- DoWork", "   --- Helper <recursive call>", "- Unused"});
  // The selected number is read by scope: here 2 is a file number, below 5 is the procedure number
  // of DoWork.
  EXPECT_EQ(Join(file), RunReport([&](Channel& ch, OutputHost& h) {
              ProcCallTreeReport(ch, h, a, ProcTreeScope::SelectedFile, 2);
            }));
  // The root of a selected procedure names its own file.
  std::vector<std::string> proc = Heading("Project: DEMO.MAK", "Call tree");
  Append(proc, {"Procedure: DoWork", "- DoWork (module1.bas)", " -- Helper",
                "   --- DoWork <recursive call>"});
  EXPECT_EQ(Join(proc), RunReport([&](Channel& ch, OutputHost& h) {
              ProcCallTreeReport(ch, h, a, ProcTreeScope::SelectedProcedure, 5);
            }));
  EXPECT_FALSE(AnyMark(a));
}

TEST(ProcCallTree, BoldLevelByScope) {
  struct Case {
    ProcTreeScope scope;
    int32_t selected;
    const char* root;
    bool bold;
  } cases[] = {{ProcTreeScope::SelectedFile, 2, "- DoWork", true},
               {ProcTreeScope::SelectedProcedure, 5, "- DoWork (module1.bas)", false}};
  for (const Case& c : cases) {
    // A new project, channel and host for each case keep the lines of one report out of the next.
    Analysis a = SmallProject();
    Channel ch;
    ch.Destination = kDestEnhanced;
    RecordingOutputHost host;
    ProcCallTreeReport(ch, host, a, c.scope, c.selected);
    // Without this flag a report that lacked the root line would pass, because the bold check
    // inside the loop would not run.
    bool found = false;
    for (const EnhancedLine& l : host.enhanced_lines[1]) {
      if (l.Text == c.root) {
        found = true;
        EXPECT_EQ(c.bold, l.Bold != 0) << c.root;
      }
      // Calls below the root are plain in both scopes.
      if (l.Text == " -- Helper") {
        EXPECT_EQ(0, l.Bold);
      }
    }
    EXPECT_TRUE(found) << c.root;
  }
}

TEST(ProcCallTree, SelectedScopesRefuseWithAMessage) {
  struct Case {
    ProcTreeScope scope;
    int32_t selected;
    int phase;
    bool binary;
    const char* message;
  } cases[] = {
      {ProcTreeScope::SelectedFile, 2, 1, false,
       "|The analysis has not ended yet... Please be patient!"},
      {ProcTreeScope::SelectedProcedure, 5, 1, false,
       "|The analysis has not ended yet... Please be patient!"},
      {ProcTreeScope::SelectedFile, 3, 2, false, "|File user.exe is not a basic file."},
      {ProcTreeScope::SelectedFile, 2, 2, true, "|File MODULE1.BAS was not saved in text format."},
  };
  // The first two selections are valid ones and are refused because of the phase alone. In phase 2
  // the refusal comes from the file: a library, or a module flagged as saved in binary form.
  for (const Case& c : cases) {
    Analysis a = SmallProject();
    a.AnalysisPhase = c.phase;
    a.Files[2].SavedAsBinary = c.binary;
    Channel ch;
    RecordingOutputHost host;
    EXPECT_FALSE(ProcCallTreeReport(ch, host, a, c.scope, c.selected));
    ASSERT_EQ(1u, host.messages.size());
    EXPECT_NE(std::string::npos, host.messages[0].find(c.message)) << host.messages[0];
    // A refusal comes before any output, so the display must not even hold a heading.
    EXPECT_TRUE(host.display_text[1].empty());
  }
}

TEST(CallTreeWindowReport, VisibleItemsWithMarkers) {
  Analysis a = SmallProject();
  // The two flags choose the marker: both set gives "-", the first alone gives "+", and neither
  // gives blanks. The item at level 0 has both set and still gets no marker.
  const std::vector<OutlineItem> items = {{0, true, true, "module1.bas"},
                                          {1, true, false, "DoWork"},
                                          {1, true, true, "Helper"},
                                          {2, false, false, "DoWork"}};
  std::vector<std::string> e = Heading("Project: DEMO.MAK", "Procedure Call Tree: MODULE1.BAS");
  Append(e, {"", "  module1.bas", "  + DoWork", "  - Helper", "      DoWork"});
  EXPECT_EQ(Join(e), RunReport([&](Channel& ch, OutputHost& h) {
              CallTreeWindowReport(ch, h, a, "Procedure Call Tree: MODULE1.BAS", items);
            }));
}

}  // namespace
}  // namespace korvalin
