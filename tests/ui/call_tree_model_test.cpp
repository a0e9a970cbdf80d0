#include "ui/call_tree_model.h"

#include <gtest/gtest.h>

#include "ui/viewer_fixture.h"

namespace korvalin {
namespace {

class CallTreeModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(viewer_test::AnalyseTestProject(a, "call_tree"));
    ASSERT_EQ(2, a.AnalysisPhase);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(viewer_test::TempProjectDir("call_tree"), ec);
  }
  int32_t Proc(const char* name) { return viewer_test::ProcNamed(a, name); }
  int32_t File(const char* module) { return viewer_test::FileOfModule(a, module); }
  bool AnyMark() const {
    for (const FileRecord& f : a.Files)
      if (f.OnCallPath) return true;
    for (const ProcRecord& p : a.Procs)
      if (p.OnCallPath) return true;
    return false;
  }
  Analysis a;
};

// Items as "indent:text", one per item.
std::vector<std::string> Lines(const std::vector<TreeItem>& items) {
  std::vector<std::string> out;
  for (const TreeItem& t : items) out.push_back(std::to_string(t.Indent) + ":" + t.Text);
  return out;
}

TEST_F(CallTreeModelTest, SelectedProcedureTreeCutsMutualRecursionAndNamesOtherFiles) {
  const CallTree tree = BuildCallTree(a, CallTreeKind::SelectedProcedure, Proc("Alpha"));
  EXPECT_EQ("Procedure Call Tree: Alpha", tree.Caption);
  EXPECT_FALSE(tree.IsFileTree);
  EXPECT_FALSE(tree.TooLarge);
  // Alpha's call of itself is not in its call list; Beta's call back into
  // the path is cut short; Helper lives in another file.
  const std::vector<std::string> expected = {
      "0:Module1",
      "1:Alpha",
      "2:Beta",
      "3:Alpha <recursive call>",
      "3:Helper (Module2.bas)",
      "4:Tools",
      "2:Helper (Module2.bas)",
      "3:Tools",
  };
  EXPECT_EQ(expected, Lines(tree.Items));
  EXPECT_FALSE(AnyMark());
}

TEST_F(CallTreeModelTest, SelectedFileTreeListsEveryProcedureOfTheFile) {
  const CallTree tree = BuildCallTree(a, CallTreeKind::SelectedFile, File("Module2"));
  EXPECT_EQ("Procedure Call Tree: Module2.bas", tree.Caption);
  const std::vector<std::string> expected = {
      "0:Module2", "1:Helper", "2:Tools", "1:Tools", "1:Clock", "2:GetTickCount (USER)",
  };
  EXPECT_EQ(expected, Lines(tree.Items));
}

TEST_F(CallTreeModelTest, AllProceduresTreeHasAFileItemPerFile) {
  const CallTree tree = BuildCallTree(a, CallTreeKind::AllProcedures, 0);
  EXPECT_EQ("Procedure Call Tree", tree.Caption);
  const std::vector<std::string> lines = Lines(tree.Items);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ("0:Test.vbp", lines[0]);
  EXPECT_EQ("1:Module1", lines[1]);
  EXPECT_EQ("2:Main", lines[2]);
  EXPECT_EQ("3:Alpha", lines[3]);
  // Every file of a procedure gets one level-1 item, the library too.
  std::vector<std::string> files;
  for (const std::string& l : lines)
    if (l.rfind("1:", 0) == 0) files.push_back(l);
  const std::vector<std::string> expected_files = {"1:Module1", "1:Module2", "1:CThing", "1:user"};
  EXPECT_EQ(expected_files, files);
  EXPECT_FALSE(AnyMark());
}

TEST_F(CallTreeModelTest, FileTreeFollowsUsesAndStopsAtARepeatedFile) {
  const CallTree tree = BuildCallTree(a, CallTreeKind::FileTree, 0);
  EXPECT_EQ("File Call Tree", tree.Caption);
  EXPECT_TRUE(tree.IsFileTree);
  // Module1 uses Module2 (calls of Helper); Module2 uses Module1 (gCount)
  // and the library (GetTickCount).
  const std::vector<std::string> expected = {
      "0:Test.vbp", "1:Module1", "2:Module2", "3:Module1 <recursive call>",
      "3:user",     "1:Module2", "2:Module1", "3:Module2 <recursive call>",
      "2:user",     "1:CThing",
  };
  EXPECT_EQ(expected, Lines(tree.Items));
}

TEST_F(CallTreeModelTest, ChecksRefuseDeclarationsAndNonBasicFiles) {
  struct Case {
    CallTreeKind kind;
    int32_t selected;
    const char* message;
    bool exclamation;
  };
  int32_t library = 0;
  for (int32_t f = 1; f <= a.FileCount; ++f)
    if (a.Files[f].IsDLL) library = f;
  ASSERT_GT(library, 0);
  const Case cases[] = {
      {CallTreeKind::SelectedProcedure, 1, "Cannot show a call tree for a declarations section",
       false},
      {CallTreeKind::SelectedProcedure, Proc("Alpha"), "", false},
      {CallTreeKind::SelectedFile, library, "File USER is not a basic file.", true},
      {CallTreeKind::SelectedFile, File("Module1"), "", false},
      {CallTreeKind::FileTree, 0, "", false},
  };
  for (const Case& c : cases) {
    bool exclamation = false;
    EXPECT_EQ(c.message, CallTreeCheck(a, c.kind, c.selected, exclamation)) << c.selected;
    EXPECT_EQ(c.exclamation, exclamation) << c.selected;
  }
  a.AnalysisPhase = 1;
  bool exclamation = false;
  EXPECT_EQ("The analysis has not ended yet... Please be patient!",
            CallTreeCheck(a, CallTreeKind::SelectedProcedure, Proc("Alpha"), exclamation));
  EXPECT_EQ("The analysis has not ended yet... Please be patient!",
            CallTreeCheck(a, CallTreeKind::SelectedFile, File("Module1"), exclamation));
  a.Files[File("Module1")].SavedAsBinary = true;
  a.AnalysisPhase = 2;
  EXPECT_EQ("File Module1.bas was not saved in text format.",
            CallTreeCheck(a, CallTreeKind::SelectedFile, File("Module1"), exclamation));
  EXPECT_TRUE(exclamation);
}

TEST_F(CallTreeModelTest, TooLargeStopsAtTheCapacityAndLeavesNoMarks) {
  const CallTree all = BuildCallTree(a, CallTreeKind::AllProcedures, 0, 5);
  EXPECT_TRUE(all.TooLarge);
  EXPECT_EQ(5u, all.Items.size());
  EXPECT_EQ(
      "Call tree too large. For large projects, use call tree reports from the Report menu "
      "instead, or view the tree for the selected file only.",
      all.TooLargeText);
  EXPECT_FALSE(AnyMark());
  const CallTree one = BuildCallTree(a, CallTreeKind::SelectedProcedure, Proc("Alpha"), 3);
  EXPECT_TRUE(one.TooLarge);
  EXPECT_EQ(
      "Call tree too large. For large projects, use call tree reports from the Report menu "
      "instead.",
      one.TooLargeText);
  EXPECT_FALSE(AnyMark());
  // Stale marks of an interrupted build do not disturb the next one.
  a.Procs[Proc("Beta")].OnCallPath = 1;
  EXPECT_EQ(8u, BuildCallTree(a, CallTreeKind::SelectedProcedure, Proc("Alpha")).Items.size());
}

// The reports' bounds hold in the window: the byte bound counts each item's
// text, its indent and a line end; "Show each subtree once" writes a
// subtree already in the tree as one item.
TEST_F(CallTreeModelTest, TheReportsByteBoundAndShowEachSubtreeOnce) {
  // 9 + 8 + 8 + 27 + 25 + 11 + 24 + 10 bytes for the eight items above.
  CallTree tree = BuildCallTree(a, CallTreeKind::SelectedProcedure, Proc("Alpha"),
                                kOutlineCapacity, {122, false});
  EXPECT_FALSE(tree.TooLarge);
  EXPECT_EQ(8u, tree.Items.size());
  EXPECT_EQ(122, tree.Bytes);
  tree = BuildCallTree(a, CallTreeKind::SelectedProcedure, Proc("Alpha"), kOutlineCapacity,
                       {121, false});
  EXPECT_TRUE(tree.TooLarge);
  EXPECT_EQ(7u, tree.Items.size());
  EXPECT_EQ(
      "The call tree was cut off at 121 bytes, the most a call tree may hold (setting [Output] "
      "MaxReportBytes). For a smaller tree, turn on \"Show each subtree once\" in the Options "
      "menu.",
      tree.TooLargeText);
  EXPECT_FALSE(AnyMark());
  EXPECT_EQ(
      "The call tree was cut off at 64 MiB, the most a call tree may hold (setting [Output] "
      "MaxReportBytes). For a smaller tree, view the tree of the selected file or procedure, or "
      "turn on \"Show each subtree once\" in the Options menu.",
      TooManyBytesMessage(CallTreeKind::AllProcedures, int64_t{64} << 20));

  // Helper's subtree is in the tree under Beta; Tools calls nothing, so it
  // is never "see above".
  tree = BuildCallTree(a, CallTreeKind::SelectedProcedure, Proc("Alpha"), kOutlineCapacity,
                       {0, true});
  EXPECT_FALSE(tree.TooLarge);
  const std::vector<std::string> once = {
      "0:Module1",
      "1:Alpha",
      "2:Beta",
      "3:Alpha <recursive call>",
      "3:Helper (Module2.bas)",
      "4:Tools",
      "2:Helper (see above) (Module2.bas)",
  };
  EXPECT_EQ(once, Lines(tree.Items));
  EXPECT_FALSE(AnyMark());
}

TEST(CallTreeDepthTest, ALongChainOfCallsStopsAtTheDeepestIndent) {
  // A chain of 3000 procedures, each calling the next.
  Analysis a;
  a.ProjectInfo.ProjectPath = "/p/Chain.vbp";
  FileRecord f;
  f.Path = "/p/Chain.bas";
  f.ModuleName = "Chain";
  f.IsSource = true;
  f.FirstProc = 1;
  a.Files.push_back(f);
  a.FileCount = 1;
  for (int32_t p = 1; p <= 3000; ++p) {
    ProcRecord r;
    r.Name = "P" + std::to_string(p);
    r.FileIdx = 1;
    if (p < 3000) r.Calls.push_back(p + 1);
    a.Procs.push_back(r);
  }
  a.ProcCount = 3000;
  a.AnalysisPhase = 2;
  const CallTree tree = BuildCallTree(a, CallTreeKind::SelectedProcedure, 1);
  EXPECT_TRUE(tree.TooLarge);
  ASSERT_EQ(static_cast<size_t>(kOutlineMaxIndent) + 1, tree.Items.size());
  EXPECT_EQ(kOutlineMaxIndent, tree.Items.back().Indent);
  for (const ProcRecord& p : a.Procs) EXPECT_EQ(0, p.OnCallPath);
}

// ---- Outline actions, on the tree of Alpha --------------------------------------

class OutlineActionsTest : public CallTreeModelTest {
 protected:
  void SetUp() override {
    CallTreeModelTest::SetUp();
    items = BuildCallTree(a, CallTreeKind::SelectedProcedure, Proc("Alpha")).Items;
    ASSERT_EQ(8u, items.size());
  }
  // The visible items as report lines: indent, marker, text.
  std::vector<std::string> Report() const {
    std::vector<std::string> out;
    for (const OutlineItem& o : ReportItems(items)) {
      std::string marker = " ";
      if (o.HasSubItems && o.Indent > 0) marker = o.Expanded ? "-" : "+";
      out.push_back(std::string(static_cast<size_t>(o.Indent) * 2, ' ') + marker + " " + o.Text);
    }
    return out;
  }
  std::string Pictures() const {
    std::string s;
    for (const TreeItem& t : items) s += static_cast<char>('0' + t.Picture);
    return s;
  }
  std::vector<TreeItem> items;
};

TEST_F(OutlineActionsTest, StartsWithTheRootOpenAndEverythingElseClosed) {
  const std::vector<std::string> expected = {"  Module1", "  + Alpha"};
  EXPECT_EQ(expected, Report());
  // Root open folder; Alpha closed folder; items at level 2 and deeper are
  // documents unless they have sub-items, which makes them folders.
  EXPECT_EQ("10020202", Pictures());
}

TEST_F(OutlineActionsTest, ExpandShowsAllAndCollapseKeepsTheRoot) {
  ExpandAllItems(items);
  const std::vector<std::string> expanded = {
      "  Module1",
      "  - Alpha",
      "    - Beta",
      "        Alpha <recursive call>",
      "      - Helper (Module2.bas)",
      "          Tools",
      "    - Helper (Module2.bas)",
      "        Tools",
  };
  EXPECT_EQ(expanded, Report());
  EXPECT_EQ("11121212", Pictures());
  CollapseAllItems(items);
  const std::vector<std::string> collapsed = {"  Module1", "  + Alpha"};
  EXPECT_EQ(collapsed, Report());
  EXPECT_TRUE(items[0].Expanded);
  EXPECT_EQ("10020202", Pictures());
  // A collapsed root hides everything, and Expand leaves it so.
  ToggleItem(items, 0);
  EXPECT_EQ(std::vector<std::string>{"  Module1"}, Report());
  ExpandAllItems(items);
  EXPECT_EQ(std::vector<std::string>{"  Module1"}, Report());
}

TEST_F(OutlineActionsTest, StarTogglesTheWholeSubtree) {
  ToggleSubtree(items, 2);  // Beta: collapsed, so it and its sub-items open
  EXPECT_TRUE(items[2].Expanded);
  EXPECT_TRUE(items[4].Expanded);
  EXPECT_FALSE(items[1].Expanded);  // Alpha is not part of it
  EXPECT_FALSE(items[6].Expanded);  // nor the sibling after the subtree
  ToggleSubtree(items, 2);
  EXPECT_FALSE(items[2].Expanded);
  EXPECT_FALSE(items[4].Expanded);
  // On the root the new state is the opposite of the first item below it.
  ToggleSubtree(items, 0);
  for (const TreeItem& t : items) EXPECT_TRUE(t.Expanded) << t.Text;
  ToggleSubtree(items, 0);
  for (const TreeItem& t : items) EXPECT_FALSE(t.Expanded) << t.Text;
}

TEST_F(OutlineActionsTest, VisibilityFollowsEveryAncestor) {
  SetItemExpanded(items, 1, true);
  SetItemExpanded(items, 4, true);  // Helper under Beta, while Beta is closed
  const std::vector<bool> visible = VisibleItems(items);
  const std::vector<bool> expected = {true, true, true, false, false, false, true, false};
  EXPECT_EQ(expected, visible);
}

}  // namespace
}  // namespace korvalin
