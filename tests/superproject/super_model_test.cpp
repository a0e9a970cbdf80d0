/*
 * Checks what a Super Project does as a whole: adding and removing members, listing modules or
 * procedures, saving and opening the list of members, asking before changes are lost, and
 * reporting. The fixtures write data files into a temporary folder and add them in a fixed order,
 * which sets the member numbers. BuildSuperList then turns the shared tables into tab-separated
 * rows according to ListOption and the two filters, and the tests compare those rows. The final
 * group mixes members in different code pages and follows their names from the file bytes to the
 * list and the report.
 */
#include "superproject/super_model.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/code_page.h"
#include "support/recording_host.h"
#include "support/recording_output_host.h"
#include "support/test_files.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;
using test::TempDir;

// A data file: project name and sections "FILE.BAS:Proc=-1,Other=0;MAIN.FRM:".
std::string DataFile(const std::string& project, const std::string& date,
                     const std::vector<std::pair<std::string, std::vector<std::string>>>& files) {
  // The project name goes into the path on the second line, from which the member's name is taken
  // in lower case. The procedure strings are copied as they are, so a caller must give the full
  // line with its blanks, such as "Shared,-1 , 1 ". The module name is the file name in lower
  // case, which is why procedure rows show "utils.bas".
  std::string text = "Super Project v1.0\r\nC:\\VB\\" + project + ".MAK\r\n" + date +
                     " 12:00:00\r\n#START FILES\r\n";
  for (const auto& [file, procs] : files) {
    text += file + ", " + LowerCase(file) + "\r\n";
    for (const std::string& p : procs) text += p + "\r\n";
    text += "#END FILE\r\n";
  }
  return text;
}

// The text of a row holds its columns separated by tabs, so one string compares a whole row.
std::vector<std::string> Texts(const std::vector<SuperRow>& rows) {
  std::vector<std::string> out;
  for (const SuperRow& r : rows) out.push_back(r.Text);
  return out;
}

// Three members; UTILS.BAS is in alpha and gamma.
struct ThreeMembers {
  TempDir dir;
  RecordingHost host;
  SuperModel m;
  std::string a, b, c;
  ThreeMembers() {
    // Shared is live in alpha and dead in gamma, Nowhere is dead in both. The pair tells "dead
    // everywhere" from "dead in one member" in the procedure list.
    a = dir.Write("alpha.sud", DataFile("ALPHA", "2026-03-04",
                                        {{"UTILS.BAS", {"Shared,-1 , 1 ", "Nowhere, 0 , 0 "}},
                                         {"AMAIN.FRM", {"Form_Load,-1 , 0 "}}}));
    b = dir.Write("beta.sud", DataFile("BETA", "2026-03-05", {{"BMAIN.FRM", {"Idle, 0 , 0 "}}}));
    // The date is in month/day/year form on purpose; the project list must show it as 1999-12-31.
    c = dir.Write("gamma.sud", DataFile("GAMMA", "12/31/1999",
                                        {{"UTILS.BAS", {"Shared, 0 , 0 ", "Nowhere, 0 , 0 "}}}));
    // The order of adding gives alpha number 1, beta 2 and gamma 3, which RemoveProject and the
    // order of names in a row depend on.
    for (const std::string& f : {a, b, c}) AddProject(m, host, f);
  }
};

// With nothing to count, no percentage is formed and the reuse label stands alone. The strings are
// compared exactly, including the blank after "Procedure reuse:" that the module label does not
// have.
TEST(SuperModel, NoMembers) {
  SuperModel m;
  SuperListView v = BuildSuperList(m);
  EXPECT_TRUE(v.Rows.empty());
  EXPECT_EQ("0 modules", v.ModuleCount);
  EXPECT_EQ("Module reuse:", v.ModuleReuse);
  EXPECT_EQ("Usage", v.Heading1);
  EXPECT_EQ("Used in projects", v.Heading2);
  m.ListOption = 1;
  v = BuildSuperList(m);
  EXPECT_EQ("0 procedures", v.ModuleCount);
  EXPECT_EQ("Procedure reuse: ", v.ModuleReuse);
  EXPECT_EQ("Module", v.Heading1);
  EXPECT_EQ("<New Super Project>", SuperProjectNameText(m));
}

TEST(SuperModel, ModuleListCountsUsersAndReuse) {
  ThreeMembers t;
  EXPECT_TRUE(t.m.Modified);
  EXPECT_EQ(
      (std::vector<std::string>{"alpha\t2026-03-04", "beta\t2026-03-05", "gamma\t1999-12-31"}),
      Texts(ProjectListRows(t.m)));
  // The rows are sorted by file name and not in the order of reading, where UTILS.BAS came first.
  // One module of three has more than one user, which gives 33%.
  SuperListView v = BuildSuperList(t.m);
  EXPECT_EQ((std::vector<std::string>{"AMAIN.FRM\t1\talpha", "BMAIN.FRM\t1\tbeta",
                                      "UTILS.BAS\t2\talpha, gamma"}),
            Texts(v.Rows));
  EXPECT_EQ("3 modules", v.ModuleCount);
  EXPECT_EQ("Module reuse: 33%", v.ModuleReuse);

  t.m.OnlySharedModules = true;
  v = BuildSuperList(t.m);
  EXPECT_EQ(std::vector<std::string>{"UTILS.BAS\t2\talpha, gamma"}, Texts(v.Rows));
  EXPECT_EQ("1 modules", v.ModuleCount);
  EXPECT_EQ("Module reuse: 33%", v.ModuleReuse);  // of all modules, not of the rows shown
}

// A procedure is marked dead when no member has it live: Shared is shown with alpha alone, Nowhere
// with the mark. Reuse counts procedures by the users of their module, live or not, so the two of
// UTILS.BAS out of four make 50%.
TEST(SuperModel, ProcedureListMarksDeadAndFilters) {
  ThreeMembers t;
  t.m.ListOption = 1;
  SuperListView v = BuildSuperList(t.m);
  EXPECT_EQ(
      (std::vector<std::string>{"Form_Load\tamain.frm\talpha", "Idle\tbmain.frm\t*** DEAD ***",
                                "Nowhere\tutils.bas\t*** DEAD ***", "Shared\tutils.bas\talpha"}),
      Texts(v.Rows));
  EXPECT_EQ("4 procedures", v.ModuleCount);
  EXPECT_EQ("Procedure reuse: 50%", v.ModuleReuse);

  t.m.DeadOnly = true;
  EXPECT_EQ((std::vector<std::string>{"Idle\tbmain.frm\t*** DEAD ***",
                                      "Nowhere\tutils.bas\t*** DEAD ***"}),
            Texts(BuildSuperList(t.m).Rows));
  // Both filters apply together. Idle is dead too, but BMAIN.FRM has one user, so only Nowhere
  // passes.
  t.m.OnlySharedModules = true;
  EXPECT_EQ(std::vector<std::string>{"Nowhere\tutils.bas\t*** DEAD ***"},
            Texts(BuildSuperList(t.m).Rows));
  // Back to modules: the dead-only check stays set and applies again later.
  t.m.ListOption = 0;
  // The single row is UTILS.BAS, left by the filter for shared modules.
  EXPECT_EQ(1u, BuildSuperList(t.m).Rows.size());
  t.m.ListOption = 1;
  EXPECT_EQ("1 procedures", BuildSuperList(t.m).ModuleCount);
}

// The halves decide the rule: 1 of 8 is 12.5 and becomes 13, 1 of 200 is 0.5 and becomes 1.
// Rounding halves to even would give 12 and 0. One of 201 lies just under a half and becomes 0.
TEST(SuperModel, WholePercentRoundsHalvesUp) {
  struct Case {
    int64_t part, whole;
    const char* text;
  } cases[] = {{0, 5, "0%"},   {1, 3, "33%"},  {2, 3, "67%"}, {1, 8, "13%"},
               {1, 200, "1%"}, {1, 201, "0%"}, {5, 5, "100%"}};
  for (const Case& c : cases) EXPECT_EQ(c.text, WholePercent(c.part, c.whole));
}

// The separator decides the order of the parts: slashes mean month first, dots mean day first. A
// year of two digits such as 95 becomes 1995, and the time is dropped. Text that gives no valid
// date comes back unchanged, including month 13 and numbers of eleven digits, which do not fit in
// 32 bits.
TEST(SuperModel, SavedDateAsYearMonthDay) {
  struct Case {
    const char* saved;
    const char* shown;
  } cases[] = {{"2026-12-21 10:11:12", "2026-12-21"},
               {"12/21/2026 10:11:12 AM", "2026-12-21"},
               {"1/2/95 9:00", "1995-01-02"},
               {"21.12.2026", "2026-12-21"},
               {"yesterday", "yesterday"},
               {"", ""},
               {"13/45/2026", "13/45/2026"},
               {"99999999999/1/2026", "99999999999/1/2026"},
               {"1.99999999999.2026", "1.99999999999.2026"}};
  for (const Case& c : cases) EXPECT_EQ(c.shown, FormatSavedDate(c.saved)) << c.saved;
}

// Adding a member again moves it to the end instead of doubling it. The names in a row follow the
// member order, so UTILS.BAS now lists gamma before alpha.
TEST(SuperModel, AddingTheSameFileTwiceKeepsOneMember) {
  ThreeMembers t;
  AddProject(t.m, t.host, t.a);
  EXPECT_EQ(
      (std::vector<std::string>{"beta\t2026-03-05", "gamma\t1999-12-31", "alpha\t2026-03-04"}),
      Texts(ProjectListRows(t.m)));
  EXPECT_EQ("UTILS.BAS\t2\tgamma, alpha", Texts(BuildSuperList(t.m).Rows)[2]);
}

// Members count from 1, so 0 means that none is selected: the user is told and nothing is removed.
TEST(SuperModel, RemoveNeedsASelection) {
  ThreeMembers t;
  EXPECT_FALSE(RemoveProject(t.m, t.host, 0));
  EXPECT_EQ(std::vector<std::string>{"|Select a project first!"}, t.host.messages);
  // The fixture's adds have already set Modified. It is cleared here so that the check below
  // proves the removal sets it.
  t.m.Modified = false;
  EXPECT_TRUE(RemoveProject(t.m, t.host, 3));
  EXPECT_TRUE(t.m.Modified);
  EXPECT_EQ((std::vector<std::string>{"AMAIN.FRM\t1\talpha", "BMAIN.FRM\t1\tbeta",
                                      "UTILS.BAS\t1\talpha"}),
            Texts(BuildSuperList(t.m).Rows));
  // With gamma gone UTILS.BAS has one user left, so none of the three modules is shared.
  EXPECT_EQ("Module reuse: 0%", BuildSuperList(t.m).ModuleReuse);
}

// A Super Project file holds no analysis data, just the path of each member's data file, one per
// line in member order. Opening it reads those files again, so a data file deleted in the meantime
// costs that member and no more.
TEST(SuperModel, SaveAndOpenRoundTrip) {
  ThreeMembers t;
  std::string sup = t.dir.File("all.sup");
  EXPECT_FALSE(SaveSuperProject(t.m, t.host));  // no name yet: the window does Save As
  EXPECT_TRUE(SaveSuperProjectAs(t.m, t.host, sup));
  EXPECT_FALSE(t.m.Modified);
  EXPECT_EQ(t.a + "\r\n" + t.b + "\r\n" + t.c + "\r\n", ReadAll(sup));
  EXPECT_EQ("all.sup", SuperProjectNameText(t.m));
  // Nothing but the file is left beside it.
  EXPECT_EQ(4, std::distance(fs::directory_iterator(fs::path(sup).parent_path()),
                             fs::directory_iterator()));

  fs::remove(t.b);
  // A fresh model shows that the members come from the file and not from what t.m still holds.
  SuperModel m;
  EXPECT_TRUE(OpenSuperProject(m, t.host, sup));
  EXPECT_FALSE(m.Modified);  // a missing member is skipped silently
  EXPECT_EQ((std::vector<std::string>{"alpha\t2026-03-04", "gamma\t1999-12-31"}),
            Texts(ProjectListRows(m)));
  EXPECT_EQ(sup, m.SuperFileName);
  EXPECT_TRUE(t.host.messages.empty());

  // A Super Project file written where case did not matter.
  std::string upper = t.dir.Write("upper.sup", t.dir.File("GAMMA.SUD") + "\r\n");
  // Opening replaces the members m already had. The listed name GAMMA.SUD is matched to gamma.sud
  // on disk, and DataFile keeps the name found there, so a later save would write the real
  // spelling.
  ASSERT_TRUE(OpenSuperProject(m, t.host, upper));
  EXPECT_EQ(std::vector<std::string>{"gamma\t1999-12-31"}, Texts(ProjectListRows(m)));
  EXPECT_EQ(t.c, m.Tables.SuperProjects[1].DataFile);
}

// Saved through a symbolic link, the link stays and its target gets the
// new text with the mode it had.
TEST(SuperModel, SavedThroughALinkKeepsTheLinkAndTheMode) {
  ThreeMembers t;
  const std::string target = t.dir.Write("real/all.sup", "old\r\n");
  // Mode 0600 is narrower than what a new file usually gets, so a save that replaced the target
  // without carrying its mode over would show.
  ASSERT_EQ(0, ::chmod(target.c_str(), 0600));
  const std::string link = t.dir.File("all.sup");
  // A relative link is resolved from the folder that holds the link, so it points to the target
  // written above.
  fs::create_symlink("real/all.sup", link);
  ASSERT_TRUE(SaveSuperProjectAs(t.m, t.host, link));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(t.a + "\r\n" + t.b + "\r\n" + t.c + "\r\n", ReadAll(target));
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write,
            fs::status(target).permissions() & fs::perms::all);
  EXPECT_TRUE(t.host.messages.empty());
}

// Opening succeeds for any .sup file that can be read, even one that yields no member, and lines
// that lead to no data file are skipped. The same path listed twice gives one member. The garbage
// text needs its explicit length because it starts with a NUL byte.
TEST(SuperModel, BadSuperProjectFiles) {
  TempDir dir;
  std::string sud = dir.Write("ok.sud", DataFile("OK", "2026-01-01", {{"A.BAS", {"P,-1 , 0 "}}}));
  struct Case {
    const char* name;
    std::string text;
    int members;
  } cases[] = {
      {"empty", "", 0},
      {"garbage", std::string("\x00\x01\xfe\r\n\r\n;;;\n", 9), 0},
      {"a 1 MB line", std::string(1 << 20, 'y') + "\r\n" + sud + "\r\n", 1},
      {"LF ends and a blank line", sud + "\n\n" + sud + "\n", 1},
      {"a data file that is none", dir.File("alien.txt") + "\r\n" + sud, 1},
  };
  // The case table above holds just the path of alien.txt. The file has to exist before the loop,
  // or the case would test a missing file instead of one with the wrong first line.
  dir.Write("alien.txt", "hello\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHost host;
    SuperModel m;
    std::string sup = dir.Write("bad.sup", c.text);
    EXPECT_TRUE(OpenSuperProject(m, host, sup));
    EXPECT_EQ(c.members, m.Tables.SuperProjectCount);
    EXPECT_FALSE(m.Modified);
  }
  RecordingHost host;
  SuperModel m;
  // A missing Super Project file is an error with a message, whereas a missing member inside one
  // is passed over.
  EXPECT_FALSE(OpenSuperProject(m, host, dir.File("missing.sup")));
  EXPECT_EQ(std::vector<std::string>{"|No such file or directory"}, host.messages);
}

// Modified must survive a failed save; otherwise AskToSave would let New or Open discard the
// members without a question.
TEST(SuperModel, FailedSaveKeepsModified) {
  ThreeMembers t;
  EXPECT_FALSE(SaveSuperProjectAs(t.m, t.host, t.dir.File("no/folder/x.sup")));
  EXPECT_TRUE(t.m.Modified);
  EXPECT_EQ(std::vector<std::string>{"|No such file or directory"}, t.host.messages);
}

// Going on is allowed after No, or after Yes with a save that worked. Cancel, an empty name from
// Save As and a failed save all return false and leave Modified set.
TEST(SuperModel, AskToSave) {
  struct Case {
    const char* name;
    MsgResult answer;
    bool has_file;
    const char* save_as;  // what the Save As dialog returns
    bool goes_on;
    bool saved;
  } cases[] = {
      {"cancel keeps all", MsgResult::Cancel, false, "", false, false},
      {"no discards", MsgResult::No, false, "", true, false},
      {"yes with a file saves", MsgResult::Yes, true, "", true, true},
      {"yes asks for a name", MsgResult::Yes, false, "named.sup", true, true},
      {"yes, Save As cancelled", MsgResult::Yes, false, "", false, false},
      {"yes, save fails", MsgResult::Yes, false, "no/folder/x.sup", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ThreeMembers t;
    if (c.has_file) t.m.SuperFileName = t.dir.File("has.sup");
    // The host takes its reply from this queue, so the answer has to be there before AskToSave
    // asks.
    t.host.answers.push_back(c.answer);
    std::string save_as = *c.save_as ? t.dir.File(c.save_as) : "";
    bool asked_for_name = false;
    // The callback stands for the Save As dialog. It may run just for Yes without a file name,
    // which asked_for_name checks, and an empty string means the dialog was cancelled.
    bool goes_on = AskToSave(t.m, t.host, [&] {
      asked_for_name = true;
      return save_as;
    });
    EXPECT_EQ(c.goes_on, goes_on);
    EXPECT_EQ("|Super Project not saved. Save it now?", t.host.messages.at(0));
    EXPECT_EQ(!c.has_file && c.answer == MsgResult::Yes, asked_for_name);
    EXPECT_EQ(c.saved, !t.m.Modified);
    EXPECT_EQ(3, t.m.Tables.SuperProjectCount);  // the members stay until New or Open runs
    // AskToSave itself never clears the members. The caller runs New when told to go on, and then
    // the count falls from 3 to 0.
    if (goes_on) NewSuperProject(t.m);
    EXPECT_EQ(goes_on ? 0 : 3, t.m.Tables.SuperProjectCount);
  }

  // After Save As, New asks nothing.
  ThreeMembers t;
  ASSERT_TRUE(SaveSuperProjectAs(t.m, t.host, t.dir.File("x.sup")));
  EXPECT_TRUE(AskToSave(t.m, t.host, [] { return std::string(); }));
  EXPECT_TRUE(t.host.messages.empty());
}

// The report must apply the list's current choice and filters and keep its order: the title, then
// Idle, then Nowhere. Shared is live in alpha, so the dead-only filter keeps it out of the report
// as well.
TEST(SuperModel, ReportWritesTheRowsShown) {
  ThreeMembers t;
  t.m.ListOption = 1;
  t.m.DeadOnly = true;
  Analysis a;
  Channel ch;
  ch.Destination = kDestDisplay;
  RecordingOutputHost out;
  SuperProjectReport(t.m, a, ch, out);
  const std::string& text = out.display_text[1];
  size_t title = text.find("Super Project Report");
  size_t idle = text.find("Idle\tbmain.frm\t*** DEAD ***\r\n");
  size_t nowhere = text.find("Nowhere\tutils.bas\t*** DEAD ***\r\n");
  ASSERT_NE(std::string::npos, title) << text;
  ASSERT_NE(std::string::npos, idle) << text;
  ASSERT_NE(std::string::npos, nowhere) << text;
  EXPECT_LT(title, idle);
  EXPECT_LT(idle, nowhere);
  EXPECT_EQ(std::string::npos, text.find("Shared\t"));
}

// A Croatian member (Windows-1250) and a Japanese one (Shift-JIS) that share
// UTILS.BAS. Their names: RAČUNI.BAS and Računaj; 送信.BAS (0x91 0x97 0x90
// 0x4D: the trail byte of 信 is "M") and the procedures ア (0x83 0x41) and
// ヂ (0x83 0x61), whose trail bytes are "A" and "a": two names, not one.
struct TwoPages {
  TempDir dir;
  RecordingHost host;
  SuperModel m;
  TwoPages() {
    // 0xC8 and 0xE8 are the upper and lower case of the same letter in Windows-1250. Windows-1252
    // reads them as other letters, so the right page matters for these names.
    const std::string hr =
        "Super Project v1.0\r\nC:\\VB\\HRV.MAK\r\n2026-01-02 10:00:00\r\n#START FILES\r\n"
        "RA\xC8UNI.BAS, ra\xE8uni.bas\r\nRa\xE8unaj, 0 , 0 \r\n#END FILE\r\n"
        "UTILS.BAS, utils.bas\r\nShared,-1 , 1 \r\n#END FILE\r\n";
    // Lowering or raising case byte by byte would turn the trail byte 0x61 into 0x41 or back and
    // merge two procedures into one. Case may be ignored for whole characters only.
    const std::string jp =
        "Super Project v1.0\r\nC:\\VB\\JPN.MAK\r\n2026-01-03 10:00:00\r\n#START FILES\r\n"
        "\x91\x97\x90\x4D.BAS, \x91\x97\x90\x4D.bas\r\n"
        "\x83\x41, 0 , 0 \r\n\x83\x61, 0 , 0 \r\n\x91\x97\x90\x4D,-1 , 0 \r\n#END FILE\r\n"
        "UTILS.BAS, utils.bas\r\nShared,-1 , 1 \r\n#END FILE\r\n";
    // The chooser has to be set before the first AddProject, since a member's page is settled when
    // it is added. The search heeds case, so it matches HRV in the project path and not the file
    // name hrv.sud.
    m.ChooseCodePage = [](const std::string& project, std::string_view) {
      return project.find("HRV") != std::string::npos ? 1250 : 932;
    };
    AddProject(m, host, dir.Write("hrv.sud", hr));
    AddProject(m, host, dir.Write("jpn.sud", jp));
  }
  // Rows are bytes in the view's own code page. Converting them to UTF-8 lets the tests compare
  // characters whichever page was picked, and the two summary texts are added as the last entries.
  std::vector<std::string> Shown() const {
    const SuperListView v = BuildSuperList(m);
    std::vector<std::string> out;
    for (const SuperRow& r : v.Rows) out.push_back(ReportTextToUtf8(r.Text, v.CodePage));
    out.push_back(v.ModuleCount);
    out.push_back(v.ModuleReuse);
    return out;
  }
};

TEST(SuperModel, EachMemberInItsOwnCodePage) {
  TwoPages t;
  ASSERT_EQ(2, t.m.Tables.SuperProjectCount);
  EXPECT_EQ(1250, t.m.Tables.SuperProjects[1].CodePage);
  EXPECT_EQ(932, t.m.Tables.SuperProjects[2].CodePage);
  // Pages that differ: the rows are Windows-1252 text with the characters
  // it lacks (č, the Japanese) as foreign characters.
  EXPECT_EQ(kDefaultCodePage, BuildSuperList(t.m).CodePage);
  EXPECT_EQ((std::vector<std::string>{"RA\xC4\x8CUNI.BAS\t1\thrv", "UTILS.BAS\t2\thrv, jpn",
                                      "\xE9\x80\x81\xE4\xBF\xA1.BAS\t1\tjpn", "3 modules",
                                      "Module reuse: 33%"}),
            t.Shown());
  // All five procedures must appear, with the two that differ in the trail byte on separate rows.
  // Shared is the one procedure in a module with two users, so reuse is 1 of 5, or 20%.
  t.m.ListOption = 1;
  EXPECT_EQ((std::vector<std::string>{
                "Ra\xC4\x8Dunaj\tra\xC4\x8Duni.bas\t*** DEAD ***", "Shared\tutils.bas\thrv, jpn",
                "\xE3\x82\xA2\t\xE9\x80\x81\xE4\xBF\xA1.bas\t*** DEAD ***",
                "\xE3\x83\x82\t\xE9\x80\x81\xE4\xBF\xA1.bas\t*** DEAD ***",
                "\xE9\x80\x81\xE4\xBF\xA1\t\xE9\x80\x81\xE4\xBF\xA1.bas\tjpn", "5 procedures",
                "Procedure reuse: 20%"}),
            t.Shown());
  // Removing the first member reads the other again in its page.
  ASSERT_TRUE(RemoveProject(t.m, t.host, 1));
  // The Japanese member is now number 1 and has kept its page. With a single page left the list
  // needs no common one and is in 932 itself, so row 1, after Shared, still converts to the same
  // character.
  EXPECT_EQ(932, t.m.Tables.SuperProjects[1].CodePage);
  EXPECT_EQ(932, BuildSuperList(t.m).CodePage);
  EXPECT_EQ("\xE3\x82\xA2\t\xE9\x80\x81\xE4\xBF\xA1.bas\t*** DEAD ***", t.Shown()[1]);
}

// The channel's page decides the bytes of the report, not the page of the list, which is
// Windows-1252 here because the members differ. Names have to be converted from one to the other
// on the way out.
TEST(SuperModel, TheReportIsInTheChannelsCodePage) {
  TwoPages t;
  t.m.ListOption = 1;
  t.m.DeadOnly = true;
  Analysis a;
  Channel ch;
  ch.Destination = kDestDisplay;
  ch.CodePage = 932;  // a Japanese project open in the main window
  RecordingOutputHost out;
  SuperProjectReport(t.m, a, ch, out);
  const std::string& text = out.display_text[1];
  // Shift-JIS for the Japanese; č, which it lacks, after the mark 0xFF.
  EXPECT_NE(std::string::npos, text.find("\x83\x41\t\x91\x97\x90\x4D.bas\t*** DEAD ***\r\n"))
      << text;
  // The mark 0xFF is followed by the character in UTF-8, here 0xC4 0x8D, so the letter is kept
  // although the page cannot hold it.
  EXPECT_NE(std::string::npos, text.find("Ra\xFF\xC4\x8Dunaj\tra\xFF\xC4\x8Duni.bas\t")) << text;
}

// With no ChooseCodePage set, the page is judged from the bytes of the names: the first member's
// pairs read as Shift-JIS, the second falls to the default.
TEST(SuperModel, AMembersPageWithoutAChooserIsWhatItsNamesShow) {
  TempDir dir;
  RecordingHost host;
  SuperModel m;
  // メッセージ, then a Windows-1252 member: Größe.
  AddProject(m, host,
             dir.Write("jp.sud", "Super Project v1.0\r\n/p/JP.MAK\r\n2026-01-03 10:00:00\r\n"
                                 "#START FILES\r\nM.BAS, m.bas\r\n"
                                 "\x83\x81\x83\x62\x83\x5A\x81\x5B\x83\x57, 0 , 0 \r\n"
                                 "#END FILE\r\n"));
  AddProject(m, host,
             dir.Write("de.sud", "Super Project v1.0\r\n/p/DE.MAK\r\n2026-01-03 10:00:00\r\n"
                                 "#START FILES\r\nM.BAS, m.bas\r\nGr\xF6\xDF"
                                 "e, 0 , 0 \r\n#END FILE\r\n"));
  EXPECT_EQ(932, m.Tables.SuperProjects[1].CodePage);
  EXPECT_EQ(kDefaultCodePage, m.Tables.SuperProjects[2].CodePage);
  // Only the default-page member remains, read again from its file, so nothing may be left of the
  // detour through a mixed list.
  ASSERT_TRUE(RemoveProject(m, host, 1));
  // A Windows-1252 Super Project keeps its bytes as they were.
  m.ListOption = 1;
  const SuperListView v = BuildSuperList(m);
  EXPECT_EQ(kDefaultCodePage, v.CodePage);
  ASSERT_EQ(1u, v.Rows.size());
  // The literal is split before the "e" because a hex escape takes in every hex digit that
  // follows, and "e" is one.
  EXPECT_EQ("Gr\xF6\xDF"
            "e\tm.bas\t*** DEAD ***",
            v.Rows[0].Text);
}

}  // namespace
}  // namespace korvalin
