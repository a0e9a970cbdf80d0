// The main window's rules, checked without a display.
#include "ui/main_window_logic.h"

#include <gtest/gtest.h>

namespace korvalin {
namespace {

// Two forms, a module saved in binary, a DLL and a picture file, with the
// procedure table grouped by file (declarations first), DLL procedures last.
Analysis TwoFileProject() {
  // Files and procedures are numbered from 1 in the order they are added here, so 0 can stand for
  // none. The tests below use these numbers as plain literals.
  Analysis a;
  auto add_file = [&](const char* path, bool source, bool binary, bool dll) {
    FileRecord f;
    f.Path = path;
    f.IsSource = source;
    f.SavedAsBinary = binary;
    f.IsDLL = dll;
    a.Files.push_back(f);
    a.FileCount++;
    // The count after the push serves as the file's number. Indexing a.Files with it reaches this
    // record only if the vector already holds an entry at index 0 before the first call.
    return a.FileCount;
  };
  auto add_proc = [&](const char* name, int32_t file, bool decl, uint8_t prop = kNotProperty) {
    ProcRecord p;
    p.Name = name;
    p.FileIdx = file;
    p.IsDeclarations = decl;
    p.PropertyKind = prop;
    a.Procs.push_back(p);
    a.ProcCount++;
    // Zero means no procedure yet, so only the first record of a file sets FirstProc. MAIN.FRM
    // gets 1 from its declarations, and Form_Load as 2 leaves that alone. The count must already
    // be raised at this point, or the number would be one too low.
    if (a.Files[file].FirstProc == 0) a.Files[file].FirstProc = a.ProcCount;
    return a.ProcCount;
  };
  // The order of these calls fixes the file numbers, so a new file belongs at the end. Files 5 to
  // 12 have all three flags false and differ only in their path, which leaves the name alone to
  // tell them apart in the file information test.
  const int32_t main = add_file("/p/MAIN.FRM", true, false, false);        // 1
  const int32_t util = add_file("/p/sub/Util.cls", true, false, false);    // 2
  add_file("/p/OLD.BAS", true, true, false);                               // 3
  const int32_t dll = add_file("/w/system/USER.DLL", false, false, true);  // 4
  add_file("/p/MAIN.FRX", false, false, false);                            // 5
  add_file("/p/APP.RES", false, false, false);                             // 6
  add_file("/w/GRID.VBX", false, false, false);                            // 7
  add_file("/w/MSCOMM.OCX", false, false, false);                          // 8
  add_file("/p/MISSING.BAS", false, false, false);                         // 9
  add_file("/p/README.DOC", false, false, false);                          // 10
  add_file("/w/system/STDOLE2.TLB", false, false, false);                  // 11
  add_file("/w/system/dao350.olb", false, false, false);                   // 12
  // Records of one file stay next to each other, because the procedure list shows a file name only
  // where the file changes. Procedures 4 and 5 share the name Value and differ only in their
  // property kind.
  add_proc("(declarations)", main, true);                                  // 1
  add_proc("Form_Load", main, false);                                      // 2
  add_proc("(declarations)", util, true);                                  // 3
  add_proc("Value", util, false, kPropertyGet);                            // 4
  add_proc("Value", util, false, kPropertyLet);                            // 5
  add_proc("GetTickCount", dll, false);                                    // 6
  // The helper has just stored 6 here. With the field back at zero, the DLL case of
  // GridProcForFile can reach its expected 6 only through the procedure table.
  a.Files[dll].FirstProc = 0;  // a DLL file has no FirstProc of its own
  return a;
}

// Each row is a file part, a tab and the procedure name. The file part stays empty while the file
// is the same as in the row before, and the property suffix keeps the two Value rows apart.
TEST(ProcListRows, FileNameOnFirstRecordOfEachFileTabsAfter) {
  const Analysis a = TwoFileProject();
  const std::vector<GridRow> rows = ProcListRows(a);
  // This has to stop the test on a mismatch, because the loop indexes the six expected strings by
  // the number of rows returned.
  ASSERT_EQ(6u, rows.size());
  const char* expected[] = {"MAIN.FRM\t(declarations)", "\tForm_Load",
                            "Util.cls\t(declarations)", "\tValue [Property Get]",
                            "\tValue [Property Let]",   "USER.DLL\tGetTickCount"};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(expected[i], rows[i].Text) << i;
    EXPECT_EQ(static_cast<int32_t>(i + 1), rows[i].Proc) << "item data is the procedure index";
  }
}

TEST(MenuEnabledRules, ItemsFollowThePhase) {
  // One row names a menu, one of its items and whether that item is enabled in phases 0, 1 and 2.
  struct Case {
    const char* menu;
    const char* item;
    bool phase0, phase1, phase2;
  };
  // Items turn on from phase 1, in phase 2 only, or in every phase. With an otherwise default
  // context mReportLocalDef stays off in all three.
  const Case cases[] = {
      {"mFile", "mFileSaveAnalysis", false, true, true},
      {"mFile", "mFileConstants", false, false, true},
      {"mFile", "mFileExportSite", false, false, true},
      {"mView", "mViewFile", false, true, true},
      {"mView", "mViewIdents", false, true, true},
      {"mView", "mViewComplexity", false, false, true},
      {"mView", "mViewCallTree", false, false, true},
      {"mReport", "mReportProcedure", false, true, true},
      {"mReport", "mProjectListVars", false, true, true},
      {"mReport", "mReportDLLs", false, true, true},
      {"mReport", "mReportProject", false, true, true},
      {"mReport", "mReportFileTree", false, false, true},
      {"mReport", "mNeedlessGlobals", false, false, true},
      {"mReport", "mProjectProblems", true, true, true},
      {"mReport", "mProjectListFiles", true, true, true},
      {"mReport", "mReportLocalDef", false, false, false},
      {"mTools", "mSaveSuperProject", false, false, true},
  };
  for (const Case& c : cases) {
    for (int phase = 0; phase <= 2; ++phase) {
      // A fresh context for each phase keeps everything but the phase at its default, so a
      // difference in the result comes from the phase alone.
      MenuContext ctx;
      ctx.Phase = phase;
      const auto rules = MenuEnabledRules(c.menu, ctx);
      // A missing item ends the test here with its name. Without this check, at() would throw on
      // the absent key.
      ASSERT_TRUE(rules.count(c.item)) << c.item;
      const bool want = phase == 0 ? c.phase0 : phase == 1 ? c.phase1 : c.phase2;
      EXPECT_EQ(want, rules.at(c.item)) << c.item << " phase " << phase;
    }
  }
}

// The first two checks show that phase 2 alone is not enough for either item. One grid line
// already suffices for the later ones.
TEST(MenuEnabledRules, FindNeedsProcedureLinesAndHypertextFollowsItsButton) {
  MenuContext ctx;
  ctx.Phase = 2;
  EXPECT_FALSE(MenuEnabledRules("mView", ctx).at("mProjectFind"));
  EXPECT_FALSE(MenuEnabledRules("mView", ctx).at("mProjectHypertext"));
  ctx.GridLines = 1;
  ctx.HypertextButton = true;
  EXPECT_TRUE(MenuEnabledRules("mView", ctx).at("mProjectFind"));
  EXPECT_TRUE(MenuEnabledRules("mView", ctx).at("mProjectHypertext"));
}

// Codes 0 and 5 share index 0 while 1 to 4 keep their own number, so an index of 0 does not tell
// which of the two displays is meant.
TEST(OutputSwitchIndex, EnhancedDisplayShowsAsDisplay) {
  EXPECT_EQ(0, OutputSwitchIndex(5));
  for (int code = 0; code <= 4; ++code) EXPECT_EQ(code, OutputSwitchIndex(code));
}

// The result is the procedure to select next, and 0 means that the selection stays as it is.
TEST(GridProcForFile, ListsFollowEachOther) {
  const Analysis a = TwoFileProject();
  struct Case {
    int32_t file, selected, expected;
    const char* why;
  };
  // For file 1 with procedure 2 selected, record 2 belongs to file 1, so the answer is 0. For file
  // 2 the same selection belongs elsewhere, so the answer is that file's first record, 3.
  const Case cases[] = {
      {1, 0, 1, "nothing selected: the file's declarations line"},
      {1, 2, 0, "a procedure of that file is selected: unchanged"},
      {2, 2, 3, "another file: its first procedure record"},
      {4, 1, 6, "a DLL: its first procedure record"},
      {3, 1, 0, "a binary module: unchanged"},
      {5, 1, 0, "a picture file: unchanged"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, GridProcForFile(a, c.file, c.selected)) << c.why;
}

// Property procedures are mentioned for version 4.0 but not for 3.0. The caller passes the version
// as a float.
TEST(CounterExplanation, ProceduresTextDependsOnLanguageVersion) {
  EXPECT_EQ("Procedures: The number of subs and functions in your project.",
            CounterExplanation(Counter::Procedures, 3.0f));
  EXPECT_EQ(
      "Procedures: The number of subs and functions in your project, including property subs "
      "and functions.",
      CounterExplanation(Counter::Procedures, 4.0f));
  EXPECT_EQ(
      "Var & const references: The number of variable and constant references + "
      "assignments.",
      CounterExplanation(Counter::Refs, 3.0f));
}

// For a file that can be reported on, mode 1 forces the report, mode -1 forces the window, and
// mode 0 follows the report option. The text stays empty unless the kind is a message.
TEST(DecideFileInfo, ByKindOfFileAndMode) {
  const Analysis a = TwoFileProject();
  struct Case {
    int32_t file;
    int mode;
    bool report_option;
    FileInfoKind kind;
    const char* text;
  };
  // The mode does not override a message: file 12 is asked for with mode 1 and still gets the type
  // library text. Files 11 and 12 also show that the extension counts in either case. Files 9 and
  // 10 carry the same flags, so only .BAS against .DOC decides between not analyzed yet and no
  // information.
  const Case cases[] = {
      {1, 1, false, FileInfoKind::Report, ""},
      {1, -1, true, FileInfoKind::Window, ""},
      {1, 0, true, FileInfoKind::Report, ""},
      {1, 0, false, FileInfoKind::Window, ""},
      {4, 0, true, FileInfoKind::Report, ""},
      {3, 0, true, FileInfoKind::Message,
       "Please switch to Visual Basic, save this file in text format and try again."},
      {5, 0, true, FileInfoKind::PictureList, ""},
      {6, 0, true, FileInfoKind::Message, "Sorry, no information available on resource files!"},
      {7, 0, true, FileInfoKind::Message, "Sorry, no information available on VBX or OCX files!"},
      {8, 0, true, FileInfoKind::Message, "Sorry, no information available on VBX or OCX files!"},
      {9, 0, true, FileInfoKind::Message, "This file has not been analyzed yet."},
      {10, 0, true, FileInfoKind::Message, "Sorry, no information available on this file!"},
      {11, 0, true, FileInfoKind::Message,
       "Sorry, no information available on type libraries (TLB or OLB files)!"},
      {12, 1, false, FileInfoKind::Message,
       "Sorry, no information available on type libraries (TLB or OLB files)!"},
  };
  for (const Case& c : cases) {
    const FileInfoAction act = DecideFileInfo(a, c.file, c.mode, c.report_option);
    EXPECT_EQ(c.kind, act.Kind) << "file " << c.file << " mode " << c.mode;
    EXPECT_EQ(c.text, act.Text) << "file " << c.file;
  }
}

// The arguments after the analysis are the procedure and then the file, with 0 for none. Procedure
// 4 lies in file 2, which beats the file 1 passed with it. Messages name the file without its
// folder.
TEST(DecideHypertext, ProcedureBeforeFileAndTheMessages) {
  const Analysis a = TwoFileProject();
  EXPECT_EQ(2, DecideHypertext(a, 4, 1).File) << "the selected procedure's file wins";
  EXPECT_EQ(1, DecideHypertext(a, 0, 1).File);
  EXPECT_EQ("Cannot show hypertext, file OLD.BAS was not saved in text format.",
            DecideHypertext(a, 0, 3).Message);
  EXPECT_EQ("Cannot show hypertext, file MAIN.FRX is not a Basic file.",
            DecideHypertext(a, 0, 5).Message);
  EXPECT_EQ("Select a file or a procedure to see and press the Hypertext button again.",
            DecideHypertext(a, 0, 0).Message);
}

// Minutes are not capped at 59: 3661 seconds are 61 times 60 plus 1, which gives 61:01.
TEST(FormatElapsed, MinutesAndSeconds) {
  EXPECT_EQ("00:00", FormatElapsed(0));
  EXPECT_EQ("00:59", FormatElapsed(59));
  EXPECT_EQ("01:05", FormatElapsed(65));
  EXPECT_EQ("61:01", FormatElapsed(3661)) << "an hour does not wrap to 01:01";
}

// The width is value times full width over the maximum: 25 of 100 on 400 pixels gives 100. A value
// of 150 would give 600 and is held at 400, and a maximum of 0 gives 0 instead of a division by
// zero.
TEST(GaugeFillWidth, ProportionalAndClamped) {
  EXPECT_EQ(0, GaugeFillWidth(0, 100, 400));
  EXPECT_EQ(100, GaugeFillWidth(25, 100, 400));
  EXPECT_EQ(400, GaugeFillWidth(150, 100, 400));
  EXPECT_EQ(0, GaugeFillWidth(10, 0, 400)) << "no scale yet";
}

// An empty path gives the bare program name without the dash.
TEST(WindowCaption, ProjectFileNameWithoutFolder) {
  EXPECT_EQ("Korvalin 3.0", WindowCaption(""));
  EXPECT_EQ("Korvalin 3.0 - INVENTRY.VBP", WindowCaption("/home/u/vb/INVENTRY.VBP"));
}

}  // namespace
}  // namespace korvalin

namespace korvalin {
namespace {

// One tab stop for the whole text: the widest cell before a tab plus two,
// held between 8 and 40 characters. Worked out by hand.
TEST(PlainDisplayTabStopTest, FollowsTheWidestCell) {
  struct Case {
    const char* text;
    int stop;
  };
  // Only text followed by a tab counts, so the first case stays at 8 despite its 14 characters.
  // The case with umlauts gives 5 + 2 = 7, raised to 8, whereas counting bytes would give 7 + 2 =
  // 9. Its literal is split because the following e would be read as part of the hex escape. The
  // last cell has 46 characters, and 48 is cut to 40.
  const Case cases[] = {
      {"no tabs at all", 8},
      {"Files:\t24\r\nSource lines:\t10669\r\n", 15},  // "Source lines:" 13 + 2
      {"a\tb\tc\r\nlonger name\tx\r\n", 13},           // "longer name" 11 + 2
      {"Gr\xC3\xBC\xC3\x9F"
       "e\tx\n",
       8},  // 5 characters, not 7 bytes
      {"Zwergen_Kriegsger\xC3\xA4t_Kosten_Berechnung_und_mehr\t1\n", 40},
  };
  for (const Case& c : cases) EXPECT_EQ(PlainDisplayTabStop(c.text), c.stop) << c.text;
}

}  // namespace

// The summary is empty for no files and switches between file and files at one. The details put a
// line break between entries but none after the last.
TEST(UnreadableSourcesTest, SummaryCountsAndDetailsNameEachFile) {
  const std::vector<UnreadableSource> none;
  const std::vector<UnreadableSource> one = {{"MAIN.FRM", "not found"}};
  const std::vector<UnreadableSource> two = {{"MAIN.FRM", "not found"},
                                             {"UTIL.BAS", "Permission denied"}};
  EXPECT_EQ(UnreadableSourcesSummary(none), "");
  EXPECT_EQ(UnreadableSourcesSummary(one), "1 file of the project could not be read");
  EXPECT_EQ(UnreadableSourcesSummary(two), "2 files of the project could not be read");
  EXPECT_EQ(UnreadableSourcesDetails(two), "MAIN.FRM: not found\nUTIL.BAS: Permission denied");
}

}  // namespace korvalin
