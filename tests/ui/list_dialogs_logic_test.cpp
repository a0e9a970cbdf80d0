// The rules of the list and search dialogs, without a display.
#include "ui/list_dialogs_logic.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/test_files.h"
#include "ui/analysis_fixture.h"

namespace korvalin {
namespace {

std::vector<std::string> Texts(const std::vector<DialogListRow>& rows) {
  std::vector<std::string> out;
  for (const DialogListRow& r : rows) out.push_back(r.Text);
  return out;
}

std::vector<int32_t> Items(const std::vector<DialogListRow>& rows) {
  std::vector<int32_t> out;
  for (const DialogListRow& r : rows) out.push_back(r.ItemData);
  return out;
}

TEST(LikeMatch, PatternRules) {
  struct Case {
    const char* text;
    const char* pattern;
    bool match;
  };
  const Case cases[] = {
      {"abc", "a*", true},
      {"abc", "*c", true},
      {"abc", "a?c", true},
      {"abc", "a?", false},
      {"a1", "a#", true},
      {"ab", "a#", false},
      {"b", "[a-c]", true},
      {"d", "[a-c]", false},
      {"d", "[!a-c]", true},
      {"b", "[!a-c]", false},
      {"x", "[xyz]", true},
      {"*", "[*]", true},
      {"a", "[*]", false},
      {"ab", "[ab", false},
      {"ab", "[ab*", false},
      {"", "*", true},
      {"", "", true},
      {"a", "", false},
      {"abcabd", "*abd", true},
      {"aaa", "a*a*a", true},
      {"aa", "a*a*a", false},
      {"form_load", "form*", true},
      {"myform", "form*", false},
      {"myform", "*form*", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.match, LikeMatch(c.text, c.pattern)) << c.text << " Like " << c.pattern;
}

TEST(FindProcRows, SearchTextIsAPrefixInAnyCase) {
  const Analysis a = HandBuiltAnalysis();
  EXPECT_EQ(FindPattern("PaR"), "par*");
  // Both spellings, in table order; the name first, the file name after a tab.
  EXPECT_EQ(Texts(FindProcRows(a, "PAR")),
            (std::vector<std::string>{"ParseLine\tUTIL.BAS", "parseHeader\tUTIL.BAS"}));
  EXPECT_EQ(Items(FindProcRows(a, "par")), (std::vector<int32_t>{6, 7}));
  // A leading asterisk finds the rest anywhere in the name.
  EXPECT_EQ(Texts(FindProcRows(a, "*line")), (std::vector<std::string>{"ParseLine\tUTIL.BAS"}));
  // Property procedures show their kind; declarations sections and DLL
  // procedures are found like any other record.
  EXPECT_EQ(Texts(FindProcRows(a, "value")),
            (std::vector<std::string>{"Value [Property Get]\tUTIL.BAS",
                                      "Value [Property Let]\tUTIL.BAS"}));
  EXPECT_EQ(Items(FindProcRows(a, "(")), (std::vector<int32_t>{1, 5}));
  EXPECT_EQ(Texts(FindProcRows(a, "gett")), (std::vector<std::string>{"GetTickCount\tKERNEL"}));
  EXPECT_TRUE(FindProcRows(a, "zz").empty());
}

TEST(FindProcRows, EmptyTextListsEveryProcedure) {
  const Analysis a = HandBuiltAnalysis();
  const std::vector<DialogListRow> rows = FindProcRows(a, "");
  ASSERT_EQ(rows.size(), 13u);
  for (int32_t i = 0; i < 13; ++i) EXPECT_EQ(rows[i].ItemData, i + 1);
}

TEST(FindProcRows, WildcardsAndLatinLetters) {
  const Analysis a = HandBuiltAnalysis();
  EXPECT_EQ(Items(FindProcRows(a, "total#")), (std::vector<int32_t>{10}));
  EXPECT_EQ(Items(FindProcRows(a, "tota?2")), (std::vector<int32_t>{10}));
  EXPECT_EQ(Items(FindProcRows(a, "[fg]")), (std::vector<int32_t>{2, 4, 13}));
  // Names and the search text are folded with the Latin-1 letters.
  EXPECT_EQ(Items(FindProcRows(a, "\xE4nderew")), (std::vector<int32_t>{12}));
}

TEST(ProcListThreshold, ValueLimitedToOneToThousand) {
  struct Case {
    const char* text;
    int32_t threshold;
  };
  const Case cases[] = {
      {"10", 10},      {"0", 1},       {"", 1},        {"abc", 1},
      {"-5", 1},       {"1000", 1000}, {"1001", 1000}, {"99999999999999999999", 1000},
      {" 7", 7},       {"12abc", 12},  {"+3", 3},      {"2.5", 2},
      {"3.5", 4},      {"1e2", 100},   {"1e", 1},      {".", 1},
      {"1e999", 1000},
  };
  for (const Case& c : cases) EXPECT_EQ(c.threshold, ProcListThreshold(c.text)) << c.text;
}

TEST(ProcListRows, ComplexityAtLeastThresholdSortedByText) {
  const Analysis a = HandBuiltAnalysis();
  // Declarations sections and the DLL procedure never appear; equal values
  // sort by name ignoring case (alpha before Command1_Click).
  EXPECT_EQ(Texts(ProcListRows(a, ProcListMode::Complexity, 10)),
            (std::vector<std::string>{" 10\tFillGrid (Form1)", " 12\talpha (Util)",
                                      " 12\tCommand1_Click (Form1)", " 25\tParseLine (Util)"}));
  EXPECT_EQ(Items(ProcListRows(a, ProcListMode::Complexity, 10)),
            (std::vector<int32_t>{4, 11, 3, 6}));
  EXPECT_EQ(ProcListRows(a, ProcListMode::Complexity, 1).size(), 10u);
  EXPECT_TRUE(ProcListRows(a, ProcListMode::Complexity, 26).empty());
}

TEST(ProcListRows, LoopDepthAtLeastThreshold) {
  const Analysis a = HandBuiltAnalysis();
  EXPECT_EQ(Texts(ProcListRows(a, ProcListMode::Loops, 2)),
            (std::vector<std::string>{"  2\tCommand1_Click (Form1)", "  3\tFillGrid (Form1)"}));
  EXPECT_EQ(ProcListCountText(2), "2 procedures");
  EXPECT_EQ(ProcListCountText(0), "0 procedures");
}

TEST(ProcListModeCaptions, EachModeHasItsOwnCaptions) {
  const ProcListCaptions c = ProcListModeCaptions(ProcListMode::Complexity);
  EXPECT_EQ(c.Caption, "Cyclomatic Complexity");
  EXPECT_EQ(c.MinLabel1, "&Procedures with complexity >=");
  EXPECT_EQ(c.MinLabel2, "");
  EXPECT_EQ(c.MinText, "10");
  EXPECT_EQ(c.HelpContext, 260);
  const ProcListCaptions l = ProcListModeCaptions(ProcListMode::Loops);
  EXPECT_EQ(l.Caption, "Nested loops");
  EXPECT_EQ(l.MinLabel1, "&Procedures with at least");
  EXPECT_EQ(l.MinLabel2, "nested loops:");
  EXPECT_EQ(l.MinText, "2");
  EXPECT_EQ(l.HelpContext, 390);
}

TEST(AliveDeadPairRule, NeverBothOff) {
  struct Case {
    bool alive, dead, changed_alive;
    bool want_alive, want_dead;
  };
  const Case cases[] = {
      {false, true, true, false, true},    // used off, unused still on: stays
      {false, false, false, true, false},  // then unused off: used comes back
      {false, false, true, false, true},   // used off while unused is off
      {true, true, true, true, true},
  };
  for (const Case& c : cases) {
    bool alive = c.alive, dead = c.dead;
    ApplyAliveDeadPairRule(alive, dead, c.changed_alive);
    EXPECT_EQ(alive, c.want_alive);
    EXPECT_EQ(dead, c.want_dead);
  }
}

TEST(DialogColours, DullGrayReplacesTheDesignColour) {
  EXPECT_EQ(DialogBackground({0, 128, 128}, false), (Rgb{0, 128, 128}));
  EXPECT_EQ(DialogBackground({0, 128, 128}, true), (Rgb{192, 192, 192}));
  EXPECT_EQ(DialogPanelBackground(false), (Rgb{255, 255, 224}));
  EXPECT_EQ(DialogPanelBackground(true), (Rgb{192, 192, 192}));
}

class OutputFileTypeTest : public ::testing::Test {
 protected:
  void SetUp() override { settings_.Path = dir_.File("KORVALIN.INI"); }
  void WriteIni(const std::string& text) {
    std::ofstream(settings_.Path, std::ios::binary) << text;
  }

  test::TempDir dir_{"korvalin-dialogs"};
  Settings settings_;
};

TEST_F(OutputFileTypeTest, MissingOrOutOfRangeReadsText) {
  EXPECT_EQ(ReadOutputFileType(settings_), 0);
  WriteIni("[Output]\r\nFile type=7\r\n");
  EXPECT_EQ(ReadOutputFileType(settings_), 0);
  WriteIni("[output]\r\nfile TYPE=1\r\n");
  EXPECT_EQ(ReadOutputFileType(settings_), 1);
}

TEST_F(OutputFileTypeTest, WrittenFormatIsReadBack) {
  ASSERT_TRUE(WriteOutputFileType(settings_, 2));
  EXPECT_EQ(ReadOutputFileType(settings_), 2);
  std::ifstream in(settings_.Path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("File type=2"), std::string::npos) << text;
}

// The bundled VB4 sample, worked out by hand from its sources.
TEST(DialogListsOnSample, InventoryFindAndLists) {
  Analysis a;
  if (!AnalyseExample("vb4/INVENTRY.VBP", a)) GTEST_SKIP() << "the sample could not be analysed";
  EXPECT_EQ(Texts(FindProcRows(a, "*item")),
            (std::vector<std::string>{"LoadItems\tINVENTRY.BAS", "SaveItems\tINVENTRY.BAS",
                                      "FindItem\tINVENTRY.BAS", "TraceItems\tINVENTRY.BAS",
                                      "lstItems_DblClick\tMAIN.FRM",
                                      "mnuItemReorder_Click\tMAIN.FRM", "NewItem\tMAIN.FRM"}));
  EXPECT_EQ(
      Texts(FindProcRows(a, "code")),
      (std::vector<std::string>{"Code [Property Get]\tITEM.CLS", "Code [Property Let]\tITEM.CLS"}));
  // SortedCodes: For Each, For, Do While with "If ... Then Exit Do" inside
  // the For; ValidateCode: three If ... Then, a For and a Select Case with
  // two clauses.
  EXPECT_EQ(Texts(ProcListRows(a, ProcListMode::Complexity, 5)),
            (std::vector<std::string>{"  5\tSortedCodes (modInventory)",
                                      "  6\tValidateCode (modInventory)"}));
  EXPECT_EQ(Texts(ProcListRows(a, ProcListMode::Loops, 2)),
            (std::vector<std::string>{"  2\tSortedCodes (modInventory)"}));
}

}  // namespace
}  // namespace korvalin

namespace korvalin {
namespace {

// Columns sized for their widest cell or heading (plus the gap), never
// narrower than designed, never wider than the limit. Widths worked out by
// hand: gap 4, limit 100.
TEST(FitColumnsTest, WidestEntryUpToTheLimit) {
  struct Case {
    const char* what;
    std::vector<std::vector<int>> widths;
    std::vector<int> headings;
    std::vector<int> designed;
    std::vector<int> starts;
  };
  const Case cases[] = {
      {"designed stops hold short cells", {{10, 5, 5}}, {}, {50, 80}, {0, 50, 80}},
      {"a long name widens its column", {{70, 5, 5}, {20, 5, 5}}, {}, {50, 80}, {0, 74, 104}},
      {"a very long name stops at the limit", {{400, 5, 5}}, {}, {50, 80}, {0, 100, 130}},
      {"a heading wider than every cell", {{10, 5}}, {60, 9}, {30}, {0, 64}},
      {"no designed stops: content alone", {{12, 30, 7}}, {}, {}, {0, 16, 50}},
      {"a row with fewer cells", {{10}, {10, 40, 3}}, {}, {20, 30}, {0, 20, 64}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FitColumns(c.widths, c.headings, c.designed, 4, 100), c.starts) << c.what;
}

// Columns fitted to a list's width: as designed while the lines fit so,
// else the designed stops shrink evenly (the last column kept a gap clear of
// the edge when there is room for it), and only when the cells' own widths
// are too wide the widest are held to a limit, never below the least. Cells
// 20, 20 and 50 wide (or 300, 20, 50), gap 5, stops 100 and 200: the starts
// worked out by hand.
TEST(FitColumnsTest, ToTheListsWidth) {
  struct Case {
    const char* what;
    std::vector<std::vector<int>> widths;
    int text_width;
    std::vector<int> starts;
  };
  const Case cases[] = {
      {"room for the designed stops", {{20, 20, 50}}, 300, {0, 100, 200}},
      // The lines end 195 at the most: the second stop 145, the first half of it.
      {"the designed stops give way", {{20, 20, 50}}, 200, {0, 72, 145}},
      // 102 wide: the cells' own 100 fit, a gap beside them does not.
      {"no room for a gap at the edge", {{20, 20, 50}}, 102, {0, 26, 52}},
      // The first column held to 200 - 50 - 25 = 125.
      {"a long name cut to what the others leave", {{300, 20, 50}}, 200, {0, 125, 150}},
      {"never below the least limit", {{300, 20, 50}}, 100, {0, 40, 65}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FitColumnsToWidth(c.widths, {}, {100, 200}, 5, c.text_width, 40), c.starts) << c.what;
  // A heading counts as a cell; the last column's widest cell ends the line.
  EXPECT_EQ(FitColumnsToWidth({{20, 20, 50}}, {10, 10, 80}, {100, 200}, 5, 200, 40),
            (std::vector<int>{0, 57, 115}));
  EXPECT_EQ(NeededTextWidth({{300, 20, 50}, {10, 30, 60}}, {}, 5), 305 + 35 + 60);
  EXPECT_EQ(LastColumnEnd({{10, 20, 50}}, {0, 0, 70}, {0, 15, 40}), 110);
}

TEST(FitColumnsTest, LineIsCutWhereACellReachesTheNextColumn) {
  const std::vector<int> starts = {0, 50, 80};
  EXPECT_FALSE(LineIsCut({46, 26, 20}, starts, 4, 120));
  EXPECT_TRUE(LineIsCut({47, 10, 10}, starts, 4, 120));     // into the gap before column 2
  EXPECT_TRUE(LineIsCut({10, 27, 10}, starts, 4, 120));     // column 2 into column 3
  EXPECT_TRUE(LineIsCut({10, 10, 41}, starts, 4, 120));     // the last past the right edge
  EXPECT_TRUE(LineIsCut({10, 10, 10, 5}, starts, 4, 120));  // a column with no place
  EXPECT_FALSE(LineIsCut({10, 10, 10, 0}, starts, 4, 120));
}

}  // namespace
}  // namespace korvalin
