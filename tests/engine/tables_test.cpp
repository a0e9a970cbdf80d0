/*
 * Checks the routines that fill the Analysis tables, and the sorting, declaration text and letter
 * folding that work on their contents. Tests start from an empty Analysis or from two files with
 * one procedure each, add records, and read the tables back directly. Slot 0 of a table is a
 * placeholder, so real indexes start at 1 and 0 can mean "none" or "refused". Two rules recur: a
 * full table warns once instead of failing, and lists of calls and file dependencies hold no
 * repeats and no self entries.
 */
#include "engine/tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_host.h"

namespace korvalin {
namespace {

using Strings = std::vector<std::string>;

// An analysis with two files and a procedure in each.
Analysis TwoFiles() {
  Analysis a;
  for (int i = 0; i < 2; ++i) {
    // The vector already holds slot 0, so the first new record lands at index 1. FileCount is
    // separate from the vector's size and has to be raised along with it.
    a.Files.emplace_back();
    ++a.FileCount;
    ProcRecord p;
    p.Name = "P" + std::to_string(i + 1);
    p.FileIdx = i + 1;
    AppendProc(a, p);
  }
  return a;
}

TEST(ResetAnalysis, EmptiesTablesKeepsEnvironmentLimitsAndReferenceFlag) {
  // Fields are first given values other than their defaults, so that a field which the reset
  // clears can be told from one it leaves alone.
  Analysis a = TwoFiles();
  a.Env.WindowsDirectory = "/win";
  a.LocalIdentLimit = 10;
  a.RefLimit = 20;
  a.LocalIdentMessageShown = true;
  a.RefMessageShown = true;
  a.UserBreak = true;
  a.TotalLines = 5;
  a.AnalysisPhase = 2;
  a.ProjectInfo.ProductName = "X";
  ResetAnalysis(a);
  EXPECT_EQ(0, a.FileCount);
  EXPECT_EQ(0, a.ProcCount);
  EXPECT_EQ(1u, a.Files.size());  // slot 0 only
  EXPECT_EQ(1u, a.Procs.size());
  EXPECT_EQ("/win", a.Env.WindowsDirectory);
  EXPECT_EQ(10, a.LocalIdentLimit);
  EXPECT_EQ(20, a.RefLimit);
  EXPECT_FALSE(a.LocalIdentMessageShown);
  // The two flags differ: the message for local identifiers may come once per analysis, the one
  // for references once per run, so only the latter flag survives.
  EXPECT_TRUE(a.RefMessageShown);
  EXPECT_FALSE(a.UserBreak);
  EXPECT_EQ(0, a.TotalLines);
  EXPECT_EQ(0, a.AnalysisPhase);
  EXPECT_EQ("", a.ProjectInfo.ProductName);
}

TEST(AddGlobalIdent, KeywordFlagsAndFileRange) {
  // Letter case and a trailing blank in the keyword make no difference. The two flags are
  // independent: "global" or "public" sets the first, "const" the second, and "private const"
  // gives a constant that is not global.
  struct Case {
    const char* keyword;
    bool is_global;
    bool is_const;
  } cases[] = {{"global ", true, false},      {"Public", true, false},
               {"global const ", true, true}, {"PUBLIC CONST", true, true},
               {"const ", false, true},       {"private const ", false, true},
               {"dim ", false, false},        {"Private", false, false}};
  Analysis a = TwoFiles();
  for (const Case& c : cases) {
    int32_t idx = AddGlobalIdent(a, 2, c.keyword, "x", "", "");
    EXPECT_EQ(c.is_global, a.GlobalIdents[idx].IsGlobal) << c.keyword;
    EXPECT_EQ(c.is_const, a.GlobalIdents[idx].IsConst) << c.keyword;
    EXPECT_EQ(idx, a.GlobalIdents[idx].OrigIndex);
  }
  // All eight cases were added to file 2, so its range starts at 1 and has length 8, while file 1
  // stays empty.
  EXPECT_EQ(1, a.Files[2].FirstModuleIdent);
  EXPECT_EQ(8, a.Files[2].ModuleIdentCount);
  EXPECT_EQ(0, a.Files[1].ModuleIdentCount);
}

TEST(StoreName, NamesAreCutToTheirFieldWidth) {
  Analysis a = TwoFiles();
  // Each text here is longer than its field: 70 characters are cut to 64 and the suffix's 65 to
  // 60. The type name loses its trailing blanks.
  std::string long_name(70, 'n');
  int32_t g = AddGlobalIdent(a, 1, "dim", long_name, std::string(65, 'b'), "T  ");
  EXPECT_EQ(std::string(64, 'n'), a.GlobalIdents[g].Name);
  EXPECT_EQ(std::string(60, 'b'), a.GlobalIdents[g].NameSuffix);
  EXPECT_EQ("T", a.GlobalIdents[g].TypeName);
  // The same 80 characters end up at two lengths, 64 in Name and 72 in DisplayName, so the display
  // name cannot be a copy of the name already cut.
  int32_t c = AddControl(a, 1, "CommandButton", std::string(80, 'c'));
  EXPECT_EQ(std::string(64, 'c'), a.Controls[c].Name);
  EXPECT_EQ(std::string(72, 'c'), a.Controls[c].DisplayName);
}

TEST(AddLocalIdent, LimitMessageOncePerAnalysis) {
  Analysis a = TwoFiles();
  a.LocalIdentLimit = 32767;
  RecordingHost host;
  // The limit itself is still allowed: number 32767 gets an index, and only the next one is
  // refused with 0.
  for (int i = 0; i < 32767; ++i) ASSERT_NE(0, AddLocalIdent(a, host, "v", 1));
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(0, AddLocalIdent(a, host, "over", 2));
  EXPECT_EQ(0, AddLocalIdent(a, host, "over", 2));
  EXPECT_EQ(Strings{"Out of memory|Local identifier table exhausted (>32767 identifiers). "
                    "Analysis will be incomplete."},
            host.messages);
  EXPECT_EQ(32767, a.LocalIdentCount);
  EXPECT_EQ(1, a.Procs[1].FirstLocal);
  EXPECT_EQ(32767, a.Procs[1].LastLocal);
  EXPECT_EQ(0, a.Procs[2].FirstLocal);  // nothing changed for the refused ones

  // A new analysis shows the message again.
  ResetAnalysis(a);
  a.Files.emplace_back();
  a.FileCount = 1;
  a.LocalIdentLimit = 1;
  ProcRecord p;
  p.Name = "P";
  AppendProc(a, p);
  AddLocalIdent(a, host, "a", 1);
  AddLocalIdent(a, host, "b", 1);
  // The host was not reset, so its list still holds the first message. The new text names the
  // current limit, 1.
  EXPECT_EQ(2u, host.messages.size());
  EXPECT_EQ(
      "Out of memory|Local identifier table exhausted (>1 identifiers). Analysis will be "
      "incomplete.",
      host.messages[1]);
}

TEST(AddReference, FullTableStillCountsAndWarnsOncePerRun) {
  Analysis a = TwoFiles();
  a.RefLimit = 32767;
  RecordingHost host;
  int32_t g = AddGlobalIdent(a, 1, "dim", "g", "", "");
  int32_t l = AddLocalIdent(a, host, "l", 1);
  // As the checks below show, the flag after the procedure picks the local or global table, and
  // the last one picks the read or the assignment count.
  for (int i = 0; i < 32767; ++i) AddReference(a, host, 1, false, g, true);
  EXPECT_EQ(32767, a.RefCount);
  AddReference(a, host, 1, false, g, true);
  AddReference(a, host, 1, true, l, false);
  EXPECT_EQ(32767, a.RefCount);
  // 32767 stored references plus the one that found the table full. The counters on the
  // identifiers go on although RefCount stands still, so they can be higher than the number of
  // stored references.
  EXPECT_EQ(32768, a.GlobalIdents[g].ReadCount);
  EXPECT_EQ(1, a.LocalIdents[l].AssignCount);
  EXPECT_EQ(Strings{"Out of memory|Identifier reference table exhausted (>32767 identifiers). "
                    "Analysis will be incomplete."},
            host.messages);
  // The flag outlives the analysis: no second message in this run.
  ResetAnalysis(a);
  // With a limit of 0 the very first reference overflows, which would bring up a second message
  // had the reset cleared the flag.
  a.RefLimit = 0;
  // After the reset there are no files or procedures, so slot 0 stands in for both.
  AddGlobalIdent(a, 0, "dim", "h", "", "");
  AddReference(a, host, 0, false, 1, true);
  EXPECT_EQ(1u, host.messages.size());
}

TEST(AddCall, NoSelfCallsNoDuplicatesNoCap) {
  Analysis a;
  for (int i = 0; i < 60; ++i) {
    ProcRecord p;
    p.Name = "P" + std::to_string(i);
    AppendProc(a, p);
  }
  // The call of procedure 1 to itself is dropped. Callees 2 to 60 make 59 entries, and the
  // repeated 2 at the end adds nothing.
  AddCall(a, 1, 1);
  for (int32_t callee = 2; callee <= 60; ++callee) AddCall(a, 1, callee);
  AddCall(a, 1, 2);
  ASSERT_EQ(59, a.Procs[1].CallCount());
  EXPECT_EQ(2, a.Procs[1].Calls.front());
  EXPECT_EQ(60, a.Procs[1].Calls.back());  // the 51st and later callees are kept
}

TEST(AddFileDependency, BothListsDistinctNoSelf) {
  Analysis a = TwoFiles();
  // The first index uses the second: (1, 2) puts 2 into Uses of file 1 and 1 into UsedBy of file
  // 2. The call in the other direction then fills the remaining two lists.
  AddFileDependency(a, 1, 1);
  AddFileDependency(a, 1, 2);
  AddFileDependency(a, 1, 2);
  AddFileDependency(a, 2, 1);
  EXPECT_EQ(std::vector<int32_t>{2}, a.Files[1].Uses);
  EXPECT_EQ(std::vector<int32_t>{2}, a.Files[1].UsedBy);
  EXPECT_EQ(std::vector<int32_t>{1}, a.Files[2].Uses);
  EXPECT_EQ(std::vector<int32_t>{1}, a.Files[2].UsedBy);
}

// Long lists: a module used by every file, and a file using every module.
// Repeats are dropped and the order stays first met first, also when a list
// is changed outside AddFileDependency (emptied, or appended to directly).
TEST(AddFileDependency, LongListsStayDistinctInFirstMetOrder) {
  constexpr int32_t kFiles = 300;
  Analysis a;
  for (int32_t f = 1; f <= kFiles; ++f) {
    a.Files.emplace_back();
    ++a.FileCount;
  }
  std::vector<int32_t> descending, ascending;
  for (int32_t f = kFiles; f >= 2; --f) descending.push_back(f);
  for (int32_t f = 2; f <= kFiles; ++f) ascending.push_back(f);
  // The first pass enters the files from 300 down to 2, the second offers all of them again
  // upwards. The lists must keep the first pass's order, so sorting them or moving repeats to the
  // end would show up.
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t f : pass == 0 ? descending : ascending) {
      AddFileDependency(a, 1, f);
      // The reverse call makes file 1's UsedBy grow as long as its Uses, so both kinds of list are
      // tested at length.
      AddFileDependency(a, f, 1);
    }
  }
  EXPECT_EQ(descending, a.Files[1].Uses);
  EXPECT_EQ(descending, a.Files[1].UsedBy);
  for (int32_t f = 2; f <= kFiles; ++f) {
    EXPECT_EQ(std::vector<int32_t>{1}, a.Files[f].Uses);
    EXPECT_EQ(std::vector<int32_t>{1}, a.Files[f].UsedBy);
  }

  a.Files[1].UsedBy.push_back(kFiles + 1);  // entered directly
  // File 301 needs a record of its own, because the next call writes to its Uses list.
  a.FileCount = kFiles + 1;
  a.Files.emplace_back();
  AddFileDependency(a, kFiles + 1, 1);
  // The call finds 301 already in the list, where it was put by hand, so the size is 299 + 1 and
  // not 299 + 2.
  EXPECT_EQ(descending.size() + 1, a.Files[1].UsedBy.size());

  // After the clearing, whatever was remembered about the old contents must no longer count, or 5,
  // 3 and 9 would be dropped as repeats.
  a.Files[1].Uses.clear();
  for (int32_t f : {5, 3, 5, 3, 9}) AddFileDependency(a, 1, f);
  EXPECT_EQ((std::vector<int32_t>{5, 3, 9}), a.Files[1].Uses);
  for (int32_t f : descending) AddFileDependency(a, 1, f);
  ASSERT_EQ(descending.size(), a.Files[1].Uses.size());
  EXPECT_EQ(5, a.Files[1].Uses[0]);
  // The list begins 5, 3, 9, and the descending run then adds what is lacking. Its first number,
  // 300, therefore lands at index 3.
  EXPECT_EQ(kFiles, a.Files[1].Uses[3]);
}

// One folding for the whole program: the ASCII capitals and the Latin-1
// capitals À..Þ (not ×) gain 32, every other byte stays.
TEST(FoldLower, EveryByteOfTheCharacterSet) {
  for (int c = 0; c < 256; ++c) {
    const bool capital = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
    // Both sides are compared as char. Where char is signed, bytes from 0x80 up are negative, and
    // an int such as 0xC9 + 32 = 233 would not equal the folded byte.
    EXPECT_EQ(static_cast<char>(capital ? c + 32 : c), FoldLower(static_cast<char>(c))) << c;
    if (capital) {
      // The way back is checked only for letters that have a capital; other bytes have no partner
      // 32 lower.
      EXPECT_EQ(static_cast<char>(c), FoldUpper(static_cast<char>(c + 32))) << c;
    }
  }
  EXPECT_EQ('a', FoldLower('A'));
  EXPECT_EQ('\xE9', FoldLower('\xC9'));  // É -> é
  EXPECT_EQ('\xD7', FoldLower('\xD7'));  // × stays
}

TEST(DeclarationText, PrefixesByVersion) {
  struct Case {
    float version;
    IdentRec rec;
    const char* expected;
  };
  Analysis texts;  // keeps the records' texts
  // The record refers to texts kept in the store above, so that Analysis has to live as long as
  // the cases do.
  auto ident = [&texts](const char* name, const char* suffix, const char* type, bool is_const,
                        bool is_global, uint8_t param) {
    IdentRec r;
    r.Name = texts.Texts.Store(name);
    r.NameSuffix = texts.Texts.Store(suffix);
    r.TypeName = texts.Texts.Store(type);
    r.IsConst = is_const;
    r.IsGlobal = is_global;
    r.ParamKind = param;
    return r;
  };
  // Version 3 writes Global where version 4 writes Public, and leaves a private constant without a
  // prefix; private variables get Private in both. The suffix is a constant's value after the
  // equals sign, but for a variable the array bounds right behind the name. ParamKind 1 gives
  // ByRef and 2 gives ByVal, in place of any visibility word.
  const Case cases[] = {
      {3.0f, ident("MAX", "10", "", true, true, 0), "Global Const MAX = 10"},
      {4.0f, ident("MAX", "10", "", true, true, 0), "Public Const MAX = 10"},
      {3.0f, ident("LIMIT", "5", "", true, false, 0), "Const LIMIT = 5"},
      {4.0f, ident("LIMIT", "5", "", true, false, 0), "Private Const LIMIT = 5"},
      {3.0f, ident("g", "", "String", false, true, 0), "Global g As String"},
      {4.0f, ident("g", "", "String", false, true, 0), "Public g As String"},
      {3.0f, ident("a", "(1 To 10)", "Integer", false, false, 0), "Private a(1 To 10) As Integer"},
      {4.0f, ident("n", "", "", false, false, 0), "Private n"},
      {4.0f, ident("s", "", "String", false, false, 2), "Parameter ByVal s As String"},
      {3.0f, ident("r", "", "", false, false, 1), "Parameter ByRef r"},
  };
  for (const Case& c : cases) {
    Analysis a;
    // Only the version is set in this Analysis. Names and types come from the record, whose texts
    // belong to the other one.
    a.ProjectInfo.VBVersion = c.version;
    EXPECT_EQ(c.expected, DeclarationText(a, c.rec));
  }
}

TEST(Sorting, PublicIdentsAndGlobalProcs) {
  Analysis a = TwoFiles();
  AddGlobalIdent(a, 1, "public", "zeta", "", "");
  AddGlobalIdent(a, 1, "dim", "Alpha", "", "");
  AddGlobalIdent(a, 2, "global", "alpha", "", "");
  AddGlobalIdent(a, 1, "global", "ALPHA", "", "");
  AddGlobalIdent(a, 2, "public const",
                 "\xC9"
                 "tat",
                 "", "");  // Latin-1 capital E acute
  AddGlobalIdent(a, 2, "public", "beta", "", "");
  // Copies the public identifiers into their own table, in order of their folded names. "Alpha"
  // was added with "dim" and stays out. OrigIndex in each copy leads back to the full table, so
  // the first "alpha" shows 3, its place among all identifiers. The accented name comes last
  // because its folded first byte, 0xE9, is above that of "z".
  SortGlobalIdents(a);
  Strings names;
  for (int32_t i = 1; i <= a.PublicIdentCount; ++i)
    names.push_back(a.PublicIdents[i].Name + "@" + std::to_string(a.PublicIdents[i].OrigIndex));
  // Equal names keep their table order; only public identifiers are copied.
  EXPECT_EQ((Strings{"alpha@3", "ALPHA@4", "beta@6", "zeta@1",
                     "\xC9"
                     "tat@5"}),
            names);

  for (const char* n : {"Zed", "apple", "Mango"}) {
    ProcRecord p;
    p.Name = n;
    // AppendProc returns the new record's index, which is what the name index needs. The two
    // procedures from TwoFiles were never entered there, so the final count is 3.
    AddGlobalProcName(a, AppendProc(a, p));
  }
  SortGlobalProcs(a);
  // Sorting goes by the folded name. Comparing the names as written would put Mango and Zed before
  // apple, since ASCII capitals come before small letters.
  EXPECT_EQ("apple", a.GlobalProcIndex[1].LowerName);
  EXPECT_EQ("mango", a.GlobalProcIndex[2].LowerName);
  EXPECT_EQ("zed", a.GlobalProcIndex[3].LowerName);
  EXPECT_EQ(3, a.GlobalProcCount);
}

TEST(CaseFolding, KnowsLatin1Letters) {
  // The literals are split because "a" is a hexadecimal digit and would be taken into the escape
  // before it. The multiplication and division signs differ by 32 just like a letter pair, yet
  // both must stay as they are.
  EXPECT_EQ(
      "num pe\xE7"
      "as \xE0\xFE\xD7\xF7",
      LowerCase("NUM PE\xC7"
                "AS \xC0\xDE\xD7\xF7"));
  // The last two bytes stay although each has a byte 32 below it: 0xF7 is the division sign, and
  // 0xFF is a small letter whose capital is not in Latin-1.
  EXPECT_EQ(
      "M\xD3"
      "DULO \xD7\xF7\xFF",
      UpperCase("m\xF3"
                "dulo \xD7\xF7\xFF"));
  EXPECT_TRUE(
      EqualsNoCase("Cmd_A\xF1"
                   "adir",
                   "CMD_A\xD1"
                   "ADIR"));
  // Only the sign of the result is checked here, as the size of the difference is not part of the
  // rule. Zero means equal apart from letter case.
  EXPECT_LT(CompareNoCase("abc", "ABD"), 0);
  EXPECT_EQ(0, CompareNoCase("Abc", "aBC"));
  EXPECT_EQ("a b", Trim("  a b  "));
  EXPECT_EQ("  a b", TrimRight("  a b  "));
}

}  // namespace
}  // namespace korvalin
