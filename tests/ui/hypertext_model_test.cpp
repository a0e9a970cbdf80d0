/*
 * Checks the model behind the hypertext viewer: its colour settings, its ring of visited
 * procedures, and the pages of text and links it builds. The page tests share one path: a fixture
 * analyses a small project, takes lookup indexes from it, and BuildHyperPage turns a procedure
 * number into lines and links. Those links then feed hit testing, descriptions, destinations and
 * reference menus. The analysis must have finished before a page is built. The last test runs the
 * same path over a large form and checks rules that hold for each link instead of exact text.
 */
#include "ui/hypertext_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/path_routines.h"
#include "output/reports.h"
#include "ui/viewer_fixture.h"

namespace korvalin {
namespace {

// ---- Colours and settings ------------------------------------------------------

TEST(HypertextColorsTest, DefaultsAndPalette) {
  const HypertextColors c = DefaultHypertextColors();
  // Both arrays are indexed by text type, so slot 3 pairs colour 12 with an underline. There are
  // ten slots, but names exist for 0 to 8 only, and TextTypeName(9) yields an empty string.
  const std::array<int, 10> colors = {0, 2, 5, 12, 5, 2, 3, 12, 6, 0};
  const std::array<bool, 10> underline = {false, true,  true,  true,  true,
                                          true,  false, false, false, false};
  EXPECT_EQ(colors, c.Color);
  EXPECT_EQ(underline, c.Underline);
  EXPECT_TRUE(c.StrikeOutDead);
  EXPECT_EQ((Rgb{0, 0, 128}), PaletteColor(1));
  EXPECT_EQ((Rgb{128, 128, 0}), PaletteColor(6));
  EXPECT_EQ((Rgb{192, 192, 192}), PaletteColor(7));
  EXPECT_EQ((Rgb{255, 0, 0}), PaletteColor(12));
  EXPECT_EQ((Rgb{255, 255, 255}), PaletteColor(15));
  EXPECT_STREQ("Normal code", TextTypeName(0));
  EXPECT_STREQ("Module name", TextTypeName(8));
  EXPECT_STREQ("", TextTypeName(9));
}

TEST(HypertextColorsTest, SettingsRoundTripInTheirStoredForms) {
  const std::filesystem::path dir = viewer_test::TempProjectDir("settings");
  std::filesystem::create_directories(dir);
  Settings s{(dir / "KORVALIN.INI").string()};
  {
    // The inner block closes the stream, which flushes the text to disk before LoadHypertextColors
    // opens the file.
    std::ofstream out(s.Path, std::ios::binary);
    out << "[Hypertext]\r\nColor1=9\r\nColor2=99\r\nUnderline0=-1\r\nUnderline1=0\r\n"
           "StrikeOutDead10=0\r\n";
  }
  HypertextColors c = LoadHypertextColors(s);
  EXPECT_EQ(9, c.Color[1]);
  EXPECT_EQ(5, c.Color[2]);  // out of range: the default
  EXPECT_TRUE(c.Underline[0]);
  EXPECT_FALSE(c.Underline[1]);
  EXPECT_TRUE(c.Underline[2]);  // missing: the default
  EXPECT_FALSE(c.StrikeOutDead);

  c.Color[8] = 13;
  c.StrikeOutDead = true;
  SaveHypertextColors(s, c);
  // The round trip alone would pass with any spelling that the loader and the saver share, so the
  // raw text is searched as well: true must be stored as -1, and false written out as 0, not left
  // out.
  EXPECT_EQ(c, LoadHypertextColors(s));
  std::ifstream in(s.Path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(std::string::npos, text.str().find("Underline0=-1"));
  EXPECT_NE(std::string::npos, text.str().find("Underline6=0"));
  EXPECT_NE(std::string::npos, text.str().find("StrikeOutDead10=-1"));
  EXPECT_NE(std::string::npos, text.str().find("Color8=13"));
  std::filesystem::remove(s.Path);
  EXPECT_EQ(DefaultHypertextColors(), LoadHypertextColors(s));
  std::filesystem::remove_all(dir);
}

TEST(HypertextColorsTest, OptionsDialogRules) {
  for (int t = 0; t < kTextTypeCount; ++t) EXPECT_EQ(t >= 1 && t <= 5, UnderlineAllowed(t)) << t;
  HypertextColors c = DefaultHypertextColors();
  // 9 differs from the default 12 of type 3, so the next checks show that NormalizeType copies the
  // colour of type 0 and clears the underline.
  c.Color[0] = 9;
  NormalizeType(c, 3);
  EXPECT_EQ(9, c.Color[3]);
  EXPECT_FALSE(c.Underline[3]);
  ResetTypeToDefault(c, 3);
  EXPECT_EQ(12, c.Color[3]);
  EXPECT_TRUE(c.Underline[3]);
  // The sample: eight lines, the dead variable struck when asked.
  const auto& sample = SampleText();
  ASSERT_EQ(8u, sample.size());
  EXPECT_EQ("DeadVar", sample[6][1].Text);
  EXPECT_TRUE(sample[6][1].Dead);
  EXPECT_EQ(8, sample[6][3].Type);
}

// ---- History -------------------------------------------------------------------

TEST(HypertextHistoryTest, SamePlaceTwiceIsOneEntryAndBackStopsAtAnEmptyOne) {
  HypertextHistory h;
  h.Push(10);
  h.Push(10);
  h.Push(11);
  // Position starts at 1 and Push moves on before it writes, so 10 lands in entry 2 and 11 in
  // entry 3. Entry 1 stays 0 and acts as the stop for Back.
  EXPECT_EQ(3, h.Position);
  EXPECT_EQ(10, h.Back());
  EXPECT_EQ(2, h.Position);
  // A successful Back empties the entry it leaves. One that finds 0 ahead of it changes nothing,
  // which is why the later Push(10) still meets 10 at entry 2.
  EXPECT_EQ(0, h.Entries[3]);
  EXPECT_EQ(0, h.Back());  // entry 1 was never filled
  EXPECT_EQ(2, h.Position);
  h.Push(10);  // the entry at the position already holds it
  EXPECT_EQ(2, h.Position);
}

TEST(HypertextHistoryTest, WrapsAfterFiftyAndOverwritesTheOldest) {
  HypertextHistory h;
  for (int32_t p = 1; p <= 51; ++p) h.Push(p);
  // Procedure p goes to entry p + 1 up to 49 in entry 50; then 50 wraps to entry 1 and 51 to entry
  // 2.
  EXPECT_EQ(2, h.Position);
  EXPECT_EQ(51, h.Entries[2]);  // procedure 1 was overwritten
  EXPECT_EQ(50, h.Entries[1]);
  int backs = 0;
  int32_t last = 0;
  // The first Back goes from entry 2 to entry 1 and returns 50, the second wraps to entry 50 and
  // returns 49, and so on down to entry 3, which holds 2.
  for (int32_t p; (p = h.Back()) != 0;) {
    ++backs;
    last = p;
  }
  // From 51 back to 2: the entry of 51, emptied on the first step, ends it.
  EXPECT_EQ(49, backs);
  EXPECT_EQ(2, last);
  h.Clear();
  EXPECT_EQ(1, h.Position);
  EXPECT_EQ(0, h.Back());
}

// ---- The viewer on the test project ---------------------------------------------

class HyperPageTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests can use a and idx
  // without checking them again. TearDown still runs.
  void SetUp() override {
    ASSERT_TRUE(viewer_test::AnalyseTestProject(a, "hypertext"));
    ASSERT_EQ(2, a.AnalysisPhase);
    idx = indexes.Get(a);
    ASSERT_NE(nullptr, idx);
  }
  void TearDown() override {
    std::error_code ec;
    // The name must match the one given in SetUp. The error_code overload reports a failed removal
    // through ec instead of throwing, so cleaning up cannot fail a test.
    std::filesystem::remove_all(viewer_test::TempProjectDir("hypertext"), ec);
  }
  int32_t Proc(const char* name) { return viewer_test::ProcNamed(a, name); }
  int32_t File(const char* module) { return viewer_test::FileOfModule(a, module); }
  // The links as "line:column:word=type", with a "!" for dead ones.
  static std::vector<std::string> Links(const HyperPage& page) {
    std::vector<std::string> out;
    for (const HyperLink& l : page.Links)
      out.push_back(std::to_string(l.Line) + ":" + std::to_string(l.Column) + ":" +
                    LinkWord(page, l) + "=" + std::to_string(l.Type) + (l.Dead ? "!" : ""));
    return out;
  }
  // Returns the first link in page order whose word matches exactly, case included, or null. The
  // pointer leads into page.Links, so it is valid only while that page lives.
  const HyperLink* Find(const HyperPage& page, const char* word) {
    for (const HyperLink& l : page.Links)
      if (LinkWord(page, l) == word) return &l;
    return nullptr;
  }
  Analysis a;
  ViewerIndexes indexes;
  // Handed out by indexes and never freed here; both tests and BuildHyperPage only read through
  // it.
  const LookupIndexes* idx = nullptr;
};

TEST_F(HyperPageTest, ListsAndCaption) {
  std::vector<std::string> files;
  for (const ListEntry& e : FileListEntries(a)) files.push_back(e.Text);
  EXPECT_EQ((std::vector<std::string>{"Module1.bas", "Module2.bas", "Thing.cls"}), files);
  std::vector<std::string> procs;
  for (const ListEntry& e : ProcListEntries(a, File("CThing"))) procs.push_back(e.Text);
  EXPECT_EQ(
      (std::vector<std::string>{"(declarations)", "Value [Property Get]", "Value [Property Let]"}),
      procs);
  // The vector is reused, so without this the rows of CThing would stand before those of Module1.
  procs.clear();
  for (const ListEntry& e : ProcListEntries(a, File("Module1"))) procs.push_back(e.Text);
  EXPECT_EQ((std::vector<std::string>{"(declarations)", "Alpha", "Beta", "Main", "Many"}), procs);
  EXPECT_EQ("Module1.bas - Alpha", HypertextCaption(a, File("Module1"), Proc("Alpha")));
  int32_t library = 0;
  for (int32_t f = 1; f <= a.FileCount; ++f)
    if (a.Files[f].IsDLL) library = f;
  EXPECT_FALSE(CanShowHypertext(a, library));
  EXPECT_TRUE(CanShowHypertext(a, File("CThing")));
}

TEST_F(HyperPageTest, ProcedureLinksByTextType) {
  const HyperPage page = BuildHyperPage(a, idx, Proc("Alpha"), Highlight{});
  ASSERT_FALSE(page.ReadFailed);
  ASSERT_EQ(9u, page.Lines.size());
  EXPECT_EQ("Sub Alpha()", page.Lines[0]);
  EXPECT_EQ("    gCount = n", page.Lines[4]);  // the tab is expanded
  EXPECT_EQ("End Sub", page.Lines[8]);
  EXPECT_EQ(12, page.FirstLine);
  // The header line is resolved too, so the procedure's own name links to
  // itself.
  const std::vector<std::string> expected = {
      "1:5:Alpha=1",   "2:9:n=6",  "3:5:n=6",     "4:8:n=6",      "4:19:Beta=1",
      "5:5:gCount=4!", "5:14:n=6", "6:5:Alpha=1", "7:5:Helper=2", "8:17:AMP=5",
  };
  EXPECT_EQ(expected, Links(page));
}

TEST_F(HyperPageTest, DeclarationsModuleNamesAndDeadIdentifiers) {
  // The declarations section is a procedure record of its own, the first of its file, so it is
  // built like any procedure.
  const HyperPage decl = BuildHyperPage(a, idx, a.Files[File("Module1")].FirstProc, Highlight{});
  // From the first code line to the line before the first procedure header.
  ASSERT_EQ(7u, decl.Lines.size());
  EXPECT_EQ("Option Explicit", decl.Lines[0]);
  ASSERT_NE(nullptr, Find(decl, "mTotal"));
  EXPECT_EQ(kModuleIdent, Find(decl, "mTotal")->Type);
  EXPECT_EQ(kPublicIdent, Find(decl, "gCount")->Type);
  EXPECT_TRUE(Find(decl, "gCount")->Dead);  // assigned, never read
  // Beta contains "mTotal = mTotal + 1", which reads the variable as well as assigning it, so it
  // is not dead.
  EXPECT_FALSE(Find(decl, "mTotal")->Dead);

  const HyperPage beta = BuildHyperPage(a, idx, Proc("Beta"), Highlight{});
  // "Module2.Helper" gives two separate links, one for the module name and one for the procedure.
  ASSERT_NE(nullptr, Find(beta, "Module2"));
  EXPECT_EQ(kModuleNameType, Find(beta, "Module2")->Type);
  EXPECT_EQ(kCrossFileProcCall, Find(beta, "Helper")->Type);

  const HyperPage clock = BuildHyperPage(a, idx, Proc("Clock"), Highlight{});
  ASSERT_NE(nullptr, Find(clock, "GetTickCount"));
  EXPECT_EQ(kDLLProcCall, Find(clock, "GetTickCount")->Type);

  // A property procedure's text runs to the line before the next record.
  const HyperPage get = BuildHyperPage(a, idx, Proc("Value"), Highlight{});
  // A lower bound, because lines between End Property and the next record also belong to the page.
  ASSERT_GE(get.Lines.size(), 3u);
  EXPECT_EQ("Public Property Get Value() As Integer", get.Lines[0]);
  EXPECT_EQ("End Property", get.Lines[2]);
}

TEST_F(HyperPageTest, HighlightMarksOnlyTheChosenIdentifier) {
  Highlight by_word;
  by_word.Word = "n";
  const HyperPage page = BuildHyperPage(a, idx, Proc("Alpha"), by_word);
  int highlighted = 0;
  for (const HyperLink& l : page.Links)
    if (l.Type == kHighlightedIdent) ++highlighted;
  EXPECT_EQ(4, highlighted);  // every n of Alpha
  EXPECT_EQ(kPublicIdent, Find(page, "gCount")->Type);

  Highlight other = by_word;
  other.IsLocal = false;
  // The word still matches, but once an identifier is given the link's target must match too, so
  // nothing on the page is marked.
  other.Ident = 1;  // a global identifier, not this n
  const HyperPage none = BuildHyperPage(a, idx, Proc("Alpha"), other);
  for (const HyperLink& l : none.Links) EXPECT_NE(kHighlightedIdent, l.Type);
}

TEST_F(HyperPageTest, ViewingChangesNothingInTheTables) {
  std::vector<int32_t> complexity, depth;
  // The copy starts at the table's slot 0, so both vectors keep the table's own numbering and can
  // be compared by p without a shift.
  for (const ProcRecord& p : a.Procs) {
    complexity.push_back(p.Complexity);
    depth.push_back(p.MaxLoopDepth);
  }
  const int32_t refs = a.RefCount;
  for (int32_t p = 1; p <= a.ProcCount; ++p) BuildHyperPage(a, idx, p, Highlight{});
  for (int32_t p = 1; p <= a.ProcCount; ++p) {
    EXPECT_EQ(complexity[static_cast<size_t>(p)], a.Procs[p].Complexity) << p;
    EXPECT_EQ(depth[static_cast<size_t>(p)], a.Procs[p].MaxLoopDepth) << p;
  }
  // A page build that recorded the references it meets would raise this count each time a page is
  // viewed.
  EXPECT_EQ(refs, a.RefCount);
}

TEST_F(HyperPageTest, HitTestAndDescriptions) {
  const HyperPage page = BuildHyperPage(a, idx, Proc("Alpha"), Highlight{});
  // "Helper" on line 7 occupies columns 5..10.
  EXPECT_EQ(-1, FindLinkAt(page, 7, 4));
  // The result is an index into page.Links, with -1 for no link. The arguments are line, then
  // column, while CellAt below hands back column, then line.
  const int helper = FindLinkAt(page, 7, 5);
  ASSERT_GE(helper, 0);
  EXPECT_EQ(helper, FindLinkAt(page, 7, 10));
  EXPECT_EQ(-1, FindLinkAt(page, 7, 11));
  int32_t column = 0, line = 0;
  // CellAt divides the point by the cell size, drops the fraction, adds the columns and lines
  // scrolled out of view, and adds 1 because page positions count from 1.
  CellAt(35, 33, 8, 16, 2, 4, column, line);
  EXPECT_EQ(7, column);  // 35 / 8 + 2 + 1
  EXPECT_EQ(7, line);    // 33 / 16 + 4 + 1
  CellAt(14.5, 0, 7.25, 16, 0, 0, column, line);
  EXPECT_EQ(3, column);  // 14.5 / 7.25 = 2, on the edge of the third cell
  EXPECT_EQ(1, line);

  const int32_t module1 = File("Module1");
  struct Case {
    const char* word;
    const char* descr;
    const char* file;
  };
  // For a procedure the file text is empty when it lies in the file being viewed, as Beta does. An
  // identifier shows its scope instead, and a public one names its file even when that is the
  // current one, as gCount does.
  const Case cases[] = {
      {"Helper", "Sub Helper", "File: Module2.bas"},
      {"Beta", "Sub Beta", ""},
      {"n", "Private n As Integer", "local"},
      {"gCount", "Public gCount As Integer", "File: Module1.bas"},
      {"AMP", "Private Const AMP = \"A&&B\"", "module-level"},
  };
  for (const Case& c : cases) {
    const HyperLink* l = Find(page, c.word);
    ASSERT_NE(nullptr, l) << c.word;
    const LinkTexts t = DescribeLink(a, *l, LinkWord(page, *l), module1);
    EXPECT_EQ(c.descr, t.Descr) << c.word;
    EXPECT_EQ(c.file, t.File) << c.word;
  }
  const HyperPage clock = BuildHyperPage(a, idx, Proc("Clock"), Highlight{});
  const HyperLink* dll = Find(clock, "GetTickCount");
  ASSERT_NE(nullptr, dll);
  EXPECT_EQ("Declare Function GetTickCount",
            DescribeLink(a, *dll, "GetTickCount", File("Module2")).Descr);
}

TEST_F(HyperPageTest, LinkDestinations) {
  const HyperPage alpha = BuildHyperPage(a, idx, Proc("Alpha"), Highlight{});
  // A procedure link leads to the procedure itself, a local to the procedure that holds it, and a
  // module-level or public variable or a module name to the declarations of its file.
  EXPECT_EQ(Proc("Helper"), LinkDestination(a, *Find(alpha, "Helper")));
  EXPECT_EQ(Proc("Alpha"), LinkDestination(a, *Find(alpha, "n")));
  EXPECT_EQ(a.Files[File("Module1")].FirstProc, LinkDestination(a, *Find(alpha, "gCount")));
  const HyperPage beta = BuildHyperPage(a, idx, Proc("Beta"), Highlight{});
  EXPECT_EQ(a.Files[File("Module2")].FirstProc, LinkDestination(a, *Find(beta, "Module2")));
  // A DLL procedure leads to the declarations holding its Declare.
  const HyperPage clock = BuildHyperPage(a, idx, Proc("Clock"), Highlight{});
  EXPECT_EQ(a.Files[File("Module2")].FirstProc, LinkDestination(a, *Find(clock, "GetTickCount")));
}

TEST_F(HyperPageTest, ReferenceMenuOffersAtMostFiftyOne) {
  const HyperPage alpha = BuildHyperPage(a, idx, Proc("Alpha"), Highlight{});
  const HyperLink* g = Find(alpha, "gCount");
  ASSERT_NE(nullptr, g);
  // The flag tells how to read Target: false means an index into the global identifiers, true a
  // local one.
  const std::vector<MenuEntry> refs = ReferenceMenu(a, false, g->Target);
  ASSERT_EQ(2u, refs.size());
  EXPECT_EQ("Assignment: Alpha\t[declared in Module1.bas] ", refs[0].Text);
  EXPECT_EQ(Proc("Alpha"), refs[0].Proc);
  EXPECT_EQ("Assignment: Helper\t[declared in Module1.bas] ", refs[1].Text);

  const HyperLink* n = Find(alpha, "n");
  const std::vector<MenuEntry> local = ReferenceMenu(a, true, n->Target);
  ASSERT_FALSE(local.empty());
  EXPECT_EQ("Reference: Alpha\t[local]", local[0].Text);  // the Dim line reads it

  // The table counts from 1, so 0 can stand for a name that was not found.
  auto global_named = [&](const char* name) {
    for (int32_t i = 1; i <= a.GlobalIdentCount; ++i)
      if (a.GlobalIdents[i].Name == name) return i;
    return 0;
  };
  const std::vector<MenuEntry> big = ReferenceMenu(a, false, global_named("gBig"));
  ASSERT_EQ(52u, big.size());  // 60 references: 51 and the note
  EXPECT_EQ("<Further references not in menu>", big.back().Text);
  // The closing note belongs to no procedure, so a caller must check for 0 before using Proc as a
  // destination.
  EXPECT_EQ(0, big.back().Proc);
  const std::vector<MenuEntry> just = ReferenceMenu(a, false, global_named("gJust"));
  ASSERT_EQ(51u, just.size());  // exactly 51: no note
  EXPECT_EQ(Proc("Many"), just.back().Proc);
}

TEST_F(HyperPageTest, CallersAndCopy) {
  const std::vector<MenuEntry> callers = CallerRows(a, Proc("Helper"));
  ASSERT_EQ(2u, callers.size());
  EXPECT_EQ("Alpha\tModule1.bas", callers[0].Text);
  EXPECT_EQ("Beta\tModule1.bas", callers[1].Text);
  EXPECT_TRUE(CallerRows(a, Proc("Main")).empty());

  std::string text;
  ASSERT_TRUE(CopyText(a, Proc("Beta"), text));
  // Lines are joined by a line feed, with none after the last.
  EXPECT_EQ("Sub Beta()\n    Alpha\n    mTotal = mTotal + 1\n    Module2.Helper\nEnd Sub", text);
}

// ---- A real 12,000-line form (8,469 lines of code after its description)
// ------------------------------------------------------

TEST(HyperPageCorpusTest, EveryRecordOfALargeFormGivesWellFormedLinks) {
  const std::string project =
      std::string(KORVALIN_CORPUS_DIR) + "/vb4/doctorlottery/Doctor Lottery.Vbp";
  if (!std::filesystem::exists(KORVALIN_CORPUS_DIR) || !std::filesystem::exists(project))
    GTEST_SKIP() << "corpus not available";
  Analysis a;
  NullHost host;
  // The data directory and the project path must be set before ReadProjectFile, and that must
  // succeed before RunAnalysis has anything to work on.
  a.Env.DataDirectory = KORVALIN_SOURCE_DATA_DIR;
  a.ProjectInfo.ProjectPath = project;
  ASSERT_TRUE(ReadProjectFile(a, host));
  RunAnalysis(a, host);
  ASSERT_EQ(2, a.AnalysisPhase);
  int32_t file = 0;
  for (int32_t f = 1; f <= a.FileCount; ++f)
    if (EqualsNoCase(FileNameOf(a.Files[f].Path), "Doctor Lottery.Frm")) file = f;
  ASSERT_GT(file, 0);
  ViewerIndexes indexes;
  const LookupIndexes* idx = indexes.Get(a);
  size_t lines = 0, links = 0;
  // The records of a file stand next to each other from FirstProc on, so the walk ends at the
  // first record of another file or at the end of the table.
  for (int32_t p = a.Files[file].FirstProc; p > 0 && p <= a.ProcCount && a.Procs[p].FileIdx == file;
       ++p) {
    const HyperPage page = BuildHyperPage(a, idx, p, Highlight{});
    ASSERT_FALSE(page.ReadFailed);
    lines += page.Lines.size();
    links += page.Links.size();
    for (size_t i = 0; i < page.Links.size(); ++i) {
      const HyperLink& l = page.Links[i];
      // The order of these checks matters: the line number is used below to index page.Lines, and
      // a failed ASSERT leaves the test before that access.
      ASSERT_GE(l.Line, 1);
      ASSERT_LE(static_cast<size_t>(l.Line), page.Lines.size());
      ASSERT_GE(l.Column, 1);
      ASSERT_GT(l.Length, 0);
      // The last column of a link is Column + Length - 1: one of 6 letters at column 5 ends at 10,
      // which must still lie within the line.
      ASSERT_LE(static_cast<size_t>(l.Column + l.Length - 1),
                page.Lines[static_cast<size_t>(l.Line) - 1].size());
      if (i > 0) {
        const HyperLink& prev = page.Links[i - 1];
        // Strictly rising positions also rule out two links that start at the same place.
        ASSERT_TRUE(prev.Line < l.Line || (prev.Line == l.Line && prev.Column < l.Column));
      }
    }
  }
  // Every code line of the form but the blank lines between procedures.
  EXPECT_GT(lines, static_cast<size_t>(a.Files[file].CodeLines) * 9 / 10);
  // The checks inside the loop pass on a page without links, so this total proves that they had
  // something to test.
  EXPECT_GT(links, 1000u);
}

}  // namespace
}  // namespace korvalin
