/*
 * Checks both directions of the Super Project data format: the writer that turns a finished
 * Analysis into text, and the reader that merges such text into SuperTables. The writer tests work
 * on a small hand-built Analysis and compare its output exactly. The reader tests put files into a
 * temporary folder, read them, call RecomputeUsage and compare Describe's one-string picture of
 * the tables, so member numbers, module order and per-member values are checked together. The last
 * test feeds the reader several hundred damaged copies of a good file and checks the table sizes
 * and indexes instead of the text.
 */
#include "superproject/super_data.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/recording_host.h"
#include "support/test_files.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;
using test::TempDir;

// Returns the new file's number, counted from 1. FileCount must rise with each push_back, because
// procedures refer to their file by this number.
int32_t AddTestFile(Analysis& a, const std::string& path, bool source, const std::string& module) {
  FileRecord f;
  f.Path = path;
  f.IsSource = source;
  f.ModuleName = module;
  a.Files.push_back(f);
  return ++a.FileCount;
}

// Returns the procedure's number, which SampleAnalysis uses both as an index into Procs and as an
// entry in Calls. Slot 0 is therefore a placeholder and the first procedure added is number 1.
int32_t AddTestProc(Analysis& a, int32_t file, const std::string& name, bool live,
                    uint8_t property = kNotProperty) {
  ProcRecord p;
  p.Name = name;
  p.FileIdx = file;
  p.IsLive = live;
  p.PropertyKind = property;
  // A leading "(" marks the pseudo-procedure for a module's declarations, so "(declarations)" sets
  // the flag and "Form_Load" does not.
  p.IsDeclarations = !name.empty() && name[0] == '(';
  a.Procs.push_back(p);
  return ++a.ProcCount;
}

// FORM1.FRM (module frmMain) with its FRX, UTILS.BAS without a module name.
Analysis SampleAnalysis() {
  Analysis a;
  a.ProjectInfo.ProjectPath = "/projects/Sample/SAMPLE.MAK";
  // SaveSuperProjectData accepts phase 2 and refuses phase 1, so the sample counts as a finished
  // analysis.
  a.AnalysisPhase = 2;
  int32_t form = AddTestFile(a, "/projects/Sample/FORM1.FRM", true, "frmMain");
  // The FRX is no source file and gets no section in the text, yet it takes number 2, which makes
  // UTILS.BAS number 3. File numbers and section order thus differ.
  AddTestFile(a, "/projects/Sample/FORM1.FRX", false, "");
  // A module name of blanks counts as none: the writer then puts the file name in lower case,
  // "utils.bas", in its place.
  int32_t utils = AddTestFile(a, "/projects/Sample/UTILS.BAS", true, "  ");
  AddTestProc(a, form, "(declarations)", true);
  int32_t load = AddTestProc(a, form, "Form_Load", true);
  int32_t helper = AddTestProc(a, utils, "Helper", true);
  // Two procedures share the name "Value". Their property kind keeps them apart, and the writer
  // adds it to the name in brackets.
  int32_t get = AddTestProc(a, utils, "Value", true, kPropertyGet);
  int32_t let = AddTestProc(a, utils, "Value", false, kPropertyLet);
  int32_t unused = AddTestProc(a, utils, "Unused", false);
  // Helper is called by three others and by itself: three callers.
  a.Procs[load].Calls = {helper, get};
  a.Procs[get].Calls = {helper};
  // The Property Let is dead, but its call still counts towards Helper's callers: Form_Load, the
  // Get and the Let make 3.
  a.Procs[let].Calls = {helper};
  a.Procs[helper].Calls = {helper};
  (void)unused;
  return a;
}

// Live is written as -1 and dead as 0, followed by the number of callers. Value's Get has 1
// caller, Form_Load, while nothing calls the Let.
TEST(SuperDataWriter, WritesTheSectionsExactly) {
  std::string text = SuperProjectDataText(SampleAnalysis(), "2026-12-21 10:11:12");
  EXPECT_EQ(
      "Super Project v1.0\r\n"
      "/projects/Sample/SAMPLE.MAK\r\n"
      "2026-12-21 10:11:12\r\n"
      "#START FILES\r\n"
      "FORM1.FRM, frmMain\r\n"
      "(declarations),-1 , 0 \r\n"
      "Form_Load,-1 , 0 \r\n"
      "#END FILE\r\n"
      "UTILS.BAS, utils.bas\r\n"
      "Helper,-1 , 3 \r\n"
      "Value [Property Get],-1 , 1 \r\n"
      "Value [Property Let], 0 , 0 \r\n"
      "Unused, 0 , 0 \r\n"
      "#END FILE\r\n",
      text);
}

// A number that is not negative gets a blank where the sign would stand, and each number gets one
// blank after it. This is why a line reads "Helper,-1 , 3 " with uneven spacing.
TEST(SuperDataWriter, PrintNumberHasBasicsBlanks) {
  struct Case {
    int64_t value;
    const char* text;
  } cases[] = {{0, " 0 "}, {3, " 3 "}, {-1, "-1 "}, {32767, " 32767 "}, {-40000, "-40000 "}};
  for (const Case& c : cases) EXPECT_EQ(c.text, PrintNumber(c.value)) << c.value;
}

// The host is shared by all three saves, so its messages add up and the second failure is
// messages[1]. The refusal in phase 1 must come before the file is opened, since no file may be
// left behind.
TEST(SuperDataWriter, RefusesAnUnfinishedAnalysisAndReportsOpenErrors) {
  TempDir dir;
  RecordingHost host;
  Analysis a = SampleAnalysis();
  a.AnalysisPhase = 1;
  EXPECT_FALSE(SaveSuperProjectData(a, host, dir.File("x.sud")));
  ASSERT_EQ(1u, host.messages.size());
  EXPECT_EQ("|Analysis not ended yet.", host.messages[0]);
  EXPECT_FALSE(fs::exists(dir.File("x.sud")));

  a.AnalysisPhase = 2;
  EXPECT_FALSE(SaveSuperProjectData(a, host, dir.File("no/such/folder/x.sud")));
  ASSERT_EQ(2u, host.messages.size());
  EXPECT_EQ("|Error writing output file " + dir.File("no/such/folder/x.sud") +
                ". (No such file or directory)",
            host.messages[1]);

  EXPECT_TRUE(SaveSuperProjectData(a, host, dir.File("x.sud")));
  std::string text = ReadAll(dir.File("x.sud"));
  // The save stamps its own time on the third line, so the test compares the text on either side
  // of it rather than the whole file.
  EXPECT_EQ(0u, text.find("Super Project v1.0\r\n/projects/Sample/SAMPLE.MAK\r\n"));
  EXPECT_NE(std::string::npos, text.find("Helper,-1 , 3 \r\n"));
}

// Renders the tables as text, one line per member, module and procedure. The columns of a
// procedure are "live/callers" for each member in order: "-1/2 0/0" means live with two callers in
// member 1, and dead or absent in member 2. The loops start at 1 because slot 0 of each table is
// unused.
std::string Describe(const SuperTables& t) {
  std::string out;
  for (int32_t k = 1; k <= t.SuperProjectCount; ++k)
    out += "member " + t.SuperProjects[k].Name + " " + t.SuperProjects[k].SavedAt + "\n";
  for (int32_t m = 1; m <= t.SuperModuleCount; ++m) {
    const SuperModuleRecord& mod = t.SuperModules[m];
    out += "module " + mod.FileName + " " + mod.ModuleName + " in";
    for (int32_t k = 1; k <= t.SuperProjectCount; ++k)
      if (IsUsedIn(mod, k)) out += " " + std::to_string(k);
    out += " usage " + std::to_string(mod.Usage) + "\n";
  }
  for (int32_t p = 1; p <= t.SuperProcCount; ++p) {
    const SuperProcRecord& proc = t.SuperProcs[p];
    out += "proc " + proc.ProcName + " @" + std::to_string(proc.Module);
    for (int32_t k = 1; k <= t.SuperProjectCount; ++k)
      out += " " + std::to_string(LiveInOf(proc, k)) + "/" + std::to_string(CallerCountOf(proc, k));
    out += "\n";
  }
  return out;
}

TEST(SuperDataReader, ReadsWhatTheWriterWrote) {
  TempDir dir;
  RecordingHost host;
  std::string sud =
      dir.Write("sample.sud", SuperProjectDataText(SampleAnalysis(), "2026-12-21 10:11:12"));
  SuperTables t;
  // The result is the number the member received, here 1, while 0 means that nothing was read. The
  // "(declarations)" line the writer put out does not become a procedure.
  EXPECT_EQ(1, ReadSuperProjectData(t, host, sud));
  RecomputeUsage(t);
  EXPECT_EQ(
      "member sample 2026-12-21 10:11:12\n"
      "module FORM1.FRM frmMain in 1 usage 1\n"
      "module UTILS.BAS utils.bas in 1 usage 1\n"
      "proc Form_Load @1 -1/0\n"
      "proc Helper @2 -1/3\n"
      "proc Value [Property Get] @2 -1/1\n"
      "proc Value [Property Let] @2 0/0\n"
      "proc Unused @2 0/0\n",
      Describe(t));
  EXPECT_EQ(sud, t.SuperProjects[1].DataFile);
  EXPECT_EQ("/projects/Sample/SAMPLE.MAK", t.SuperProjects[1].ProjectFile);
  EXPECT_TRUE(host.messages.empty());
}

// A module is found by its file name with case ignored, and the spelling read first stays. After
// both reads "utils.bas" of beta has joined UTILS.BAS of alpha, and "helper" has joined Helper.
// The member's name comes from the project path on the second line, not from the name of the data
// file: a.sud gives "alpha".
TEST(SuperDataReader, MembersShareModulesByFileNameAndRereadReplaces) {
  TempDir dir;
  RecordingHost host;
  std::string a =
      dir.Write("a.sud",
                "Super Project v1.0\r\nC:\\A\\ALPHA.MAK\r\n2026-01-02 03:04:05\r\n"
                "#START FILES\r\nUTILS.BAS, utils.bas\r\nHelper,-1 , 2 \r\n#END FILE\r\n");
  // The same file in another folder, written in another case, with LF ends.
  std::string b = dir.Write("b.sud",
                            "Super Project v1.0\nD:\\B\\Beta.vbp\n2026-01-03 00:00:00\n"
                            "#START FILES\nutils.bas, Utils\nhelper, 0 , 0 \nOther,-1 , 1 \n"
                            "#END FILE\nMAIN.FRM, frmMain\n#END FILE\n");
  SuperTables t;
  ReadSuperProjectData(t, host, a);
  ReadSuperProjectData(t, host, b);
  RecomputeUsage(t);
  EXPECT_EQ(
      "member alpha 2026-01-02 03:04:05\n"
      "member beta 2026-01-03 00:00:00\n"
      "module UTILS.BAS utils.bas in 1 2 usage 2\n"
      "module MAIN.FRM frmMain in 2 usage 1\n"
      "proc Helper @1 -1/2 0/0\n"
      "proc Other @1 0/0 -1/1\n",
      Describe(t));

  // Reading a again: the earlier member goes, the file is read as the last.
  EXPECT_EQ(2, ReadSuperProjectData(t, host, a));
  RecomputeUsage(t);
  EXPECT_EQ(
      "member beta 2026-01-03 00:00:00\n"
      "member alpha 2026-01-02 03:04:05\n"
      "module utils.bas Utils in 1 2 usage 2\n"
      "module MAIN.FRM frmMain in 1 usage 1\n"
      "proc helper @1 0/0 -1/2\n"
      "proc Other @1 -1/1 0/0\n",
      Describe(t));
  // The same file named by a relative path is the same member.
  std::string cwd = fs::current_path().string();
  // The relative name only finds a.sud while its folder is the current one. The old folder is
  // restored right after the read, because the current directory belongs to the whole process and
  // later tests share it.
  fs::current_path(fs::path(a).parent_path());
  ReadSuperProjectData(t, host, "a.sud");
  fs::current_path(cwd);
  EXPECT_EQ(2, t.SuperProjectCount);
  EXPECT_TRUE(host.messages.empty());
}

// A wrong first line refuses the file with a message, while damage after a good first line keeps
// what was read up to there without one. "Two,-1 " cut off before its count gives -1/0. The word
// "live" where a number belongs leaves One at 0/0 and ends the reading, so Two never arrives.
TEST(SuperDataReader, BadInput) {
  TempDir dir;
  std::string big(1 << 20, 'x');
  struct Case {
    const char* name;
    std::string text;
    const char* message;  // "" for none
    std::string tables;
  } cases[] = {
      {"empty", "", "|Not a Super Project data file.", ""},
      {"garbage", std::string("\x01\x02\xff garbage\r\nmore\r\n", 20),
       "|Not a Super Project data file.", ""},
      {"signature with blanks", "Super Project v1.0 \r\nX.MAK\r\n",
       "|Not a Super Project data file.", ""},
      {"huge first line", big + "\r\n", "|Not a Super Project data file.", ""},
      {"only the head", "Super Project v1.0\r\nC:\\P\\HEAD.MAK\r\n2026-01-01\r\n#START FILES\r\n",
       "", "member head 2026-01-01\n"},
      {"cut after line 2", "Super Project v1.0\r\nC:\\P\\CUT.MAK", "", "member cut \n"},
      {"cut inside a section",
       "Super Project v1.0\r\nP.MAK\r\nd\r\n#START FILES\r\nA.BAS, a\r\nOne,-1 , 1 \r\nTwo,-1 ", "",
       "member p d\nmodule A.BAS a in 1 usage 1\nproc One @1 -1/1\nproc Two @1 -1/0\n"},
      {"a number that is none",
       "Super Project v1.0\r\nP.MAK\r\nd\r\n#START FILES\r\nA.BAS, a\r\nOne,live, 1 \r\n"
       "Two,-1 , 0 \r\n#END FILE\r\n",
       "", "member p d\nmodule A.BAS a in 1 usage 1\nproc One @1 0/0\n"},
      {"huge procedure line",
       "Super Project v1.0\r\nP.MAK\r\nd\r\n#START FILES\r\nA.BAS, a\r\n" + big +
           ",-1 , 0 \r\n#END FILE\r\nB.BAS, b\r\n#END FILE\r\n",
       "",
       "member p d\nmodule A.BAS a in 1 usage 1\nmodule B.BAS b in 1 usage 1\nproc " + big +
           " @1 -1/0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHost host;
    // Host and tables are new for each case, so a member or message of one case cannot hide in the
    // next. The file itself is overwritten each time.
    SuperTables t;
    std::string path = dir.Write("bad.sud", c.text);
    ReadSuperProjectData(t, host, path);
    RecomputeUsage(t);
    EXPECT_EQ(c.tables, Describe(t));
    if (std::string(c.message).empty())
      EXPECT_TRUE(host.messages.empty());
    else
      EXPECT_EQ(std::vector<std::string>{c.message}, host.messages);
  }

  // A file that is missing is passed over quietly with 0, unlike one that exists but has the wrong
  // first line.
  RecordingHost host;
  SuperTables t;
  EXPECT_EQ(0, ReadSuperProjectData(t, host, dir.File("missing.sud")));
  EXPECT_EQ(0, ReadSuperProjectData(t, host, dir.File("")));  // a folder
  EXPECT_EQ(0, t.SuperProjectCount);
  EXPECT_TRUE(host.messages.empty());
}

TEST(SuperDataReader, QuotedFieldsAndDeclarationLines) {
  TempDir dir;
  RecordingHost host;
  SuperTables t;
  // A comma inside quotes belongs to the field, so the module name is "mod, a". Blanks around a
  // quoted field are dropped, and the declarations line is skipped whatever its other fields hold.
  std::string path = dir.Write("q.sud",
                               "Super Project v1.0\r\nQ.MAK\r\nd\r\n#START FILES\r\n"
                               "\"A.BAS\", \"mod, a\"\r\n(declarations), anything, \"at all\"\r\n"
                               "  \"Quoted\" , -1 , 7 \r\n#END FILE\r\n");
  ReadSuperProjectData(t, host, path);
  RecomputeUsage(t);
  EXPECT_EQ("member q d\nmodule A.BAS mod, a in 1 usage 1\nproc Quoted @1 -1/7\n", Describe(t));
}

TEST(SuperDataReader, RemovingAMemberReadsTheOthersAgain) {
  TempDir dir;
  RecordingHost host;
  SuperTables t;
  for (const char* name : {"one", "two", "three"})
    ReadSuperProjectData(
        t, host,
        dir.Write(std::string(name) + ".sud", "Super Project v1.0\r\n" + std::string(name) +
                                                  ".mak\r\nd\r\n#START FILES\r\nX" + name +
                                                  ".BAS, x\r\nP,-1 , 0 \r\n#END FILE\r\n"));
  // Removing member 2 makes "three" the new member 2, and its usage and live columns move with it.
  // P stays two procedures, since equal names in different modules are not joined.
  RemoveSuperMember(t, host, 2);
  EXPECT_EQ(
      "member one d\nmember three d\n"
      "module Xone.BAS x in 1 usage 1\nmodule Xthree.BAS x in 2 usage 1\n"
      "proc P @1 -1/0 0/0\nproc P @2 0/0 -1/0\n",
      Describe(t));
}

}  // namespace
}  // namespace korvalin

namespace korvalin {
namespace {

// Damaged copies of a good data file: bytes changed, cut, lines doubled. The
// reader must take each without crashing and leave consistent tables.
TEST(SuperDataReader, SurvivesDamagedFiles) {
  TempDir dir;
  const std::string good = SuperProjectDataText(SampleAnalysis(), "2026-12-21 10:11:12");
  // A fixed seed makes each run produce the same damage, so a failing round can be repeated.
  uint32_t seed = 12345;
  auto next = [&] {
    // The unsigned product wraps at 32 bits by design. The low bits of such a generator repeat
    // quickly, so the lowest 8 are dropped. From seed 12345 the first state is 3554416254 and the
    // value returned 13884438; that is divisible by 6, so round 0 makes a single edit.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) & 0xFFFFFF;
  };
  const char specials[] = {',', '"', '\r', '\n', '(', '#', ' ', '-', '0', '\0'};
  for (int round = 0; round < 400; ++round) {
    std::string text = good;
    int edits = 1 + next() % 6;
    for (int e = 0; e < edits; ++e) {
      size_t at = next() % text.size();
      switch (next() % 4) {
        case 0:
          text[at] = specials[next() % sizeof specials];
          break;
        case 1:
          text.erase(at, next() % 12);
          break;
        case 2:
          text.insert(at, text.substr(at, next() % 40));
          break;
        default:
          // A cut keeps at least 19 bytes: the 18 of "Super Project v1.0" and the CR. Shorter cuts
          // would end at the first-line check and test nothing beyond it.
          text.resize(std::max<size_t>(at, 19));
          break;
      }
    }
    RecordingHost host;
    SuperTables t;
    std::string path = dir.Write("fuzz.sud", text);
    int32_t k = ReadSuperProjectData(t, host, path);
    RecomputeUsage(t);
    ASSERT_LE(t.SuperProjectCount, 1);
    // The result agrees with the table: 0 with no member if the damage hit the first line,
    // otherwise 1 with one member.
    ASSERT_EQ(k, t.SuperProjectCount);
    // Each table has one slot more than its count, for the unused slot 0. A procedure must also
    // point to a module that exists, because code that walks the tables uses Module as an index
    // unchecked, as Describe's output suggests.
    ASSERT_EQ(static_cast<size_t>(t.SuperModuleCount + 1), t.SuperModules.size());
    ASSERT_EQ(static_cast<size_t>(t.SuperProcCount + 1), t.SuperProcs.size());
    for (int32_t p = 1; p <= t.SuperProcCount; ++p) {
      ASSERT_GE(t.SuperProcs[p].Module, 1);
      ASSERT_LE(t.SuperProcs[p].Module, t.SuperModuleCount);
    }
  }
}

}  // namespace
}  // namespace korvalin
