// korvalin-cli super-data, super, constants, archive-list and frx, run as a
// user runs them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using korvalin::test::ReadAll;
using korvalin::test::ShellQuote;
using korvalin::test::TempDir;

using Result = korvalin::test::CommandResult;

// The command goes through the shell with its error stream dropped, so the result's out holds
// standard output alone. Tests that check messages call RunCommand themselves with their own
// redirection. The arguments are pasted in as they are, so a path has to pass through ShellQuote
// first.
Result Cli(const std::string& arguments) {
  return korvalin::test::RunCommand(std::string(KORVALIN_CLI_PATH) + " " + arguments +
                                    " 2>/dev/null");
}

const std::string kPhoneBook = std::string(KORVALIN_EXAMPLES_DIR) + "/vb3/PHONEBK.MAK";

// Looks for the project file alone, not for the forms and modules beside it. A test that reads the
// phone book calls this first and skips itself where the examples are not installed.
bool HaveSamples() {
  return fs::exists(kPhoneBook);
}

TEST(CliSuperData, WritesTheSample) {
  if (!HaveSamples()) GTEST_SKIP() << "samples missing";
  TempDir dir;
  Result r =
      Cli("super-data --output " + ShellQuote(dir.File("pb.sud")) + " " + ShellQuote(kPhoneBook));
  ASSERT_EQ(0, r.status);
  std::string text = ReadAll(dir.File("pb.sud"));
  // A find result of 0 means the text begins with this. The second line is the project's path in
  // normalised form, so the expected path is normalised too; KORVALIN_EXAMPLES_DIR may hold parts
  // such as "..".
  EXPECT_EQ(0u, text.find("Super Project v1.0\r\n" +
                          fs::path(kPhoneBook).lexically_normal().string() + "\r\n"));
  // CenterForm is called from the three forms' Form_Load; DumpEntries and the
  // declared GetTickCount from nowhere.
  EXPECT_NE(std::string::npos, text.find("\r\nPHONEBK.BAS, phonebk.bas\r\n"));
  // A procedure row is the name, a flag that is -1 when something calls it and 0 when nothing
  // does, and the count of callers. A number has a blank or a minus sign before it and a blank
  // after it, which is why the commas look uneven.
  EXPECT_NE(std::string::npos, text.find("\r\nCenterForm,-1 , 3 \r\n"));
  EXPECT_NE(std::string::npos, text.find("\r\nDumpEntries, 0 , 0 \r\n"));
  EXPECT_NE(std::string::npos, text.find("\r\nGetTickCount, 0 , 0 \r\n#END FILE\r\n"));
  // "#END FILE" and its line end are 9 + 2 = 11 characters, so the last marker must also be the
  // very end of the file.
  EXPECT_EQ(text.size() - 11, text.rfind("#END FILE\r\n"));

  // The two statuses differ: 1 when the command is well formed but the project cannot be read, 2
  // when the command line itself is wrong, as below where --output is not given.
  EXPECT_EQ(1, Cli("super-data --output " + ShellQuote(dir.File("x.sud")) + " " +
                   ShellQuote(dir.File("missing.mak")))
                   .status);
  EXPECT_EQ(2, Cli("super-data " + ShellQuote(kPhoneBook)).status);
}

// Builds the text of a data file: the four header lines, then the sections as given. The caller
// closes its own sections with "#END FILE". The project's name reaches the listings without folder
// or extension and in lower case, so ALPHA.MAK shows as alpha.
std::string Sud(const std::string& project, const std::string& sections) {
  return "Super Project v1.0\r\nC:\\VB\\" + project +
         "\r\n2026-05-06 07:08:09\r\n#START FILES\r\n" + sections;
}

TEST(CliSuper, ListsSavesOpensAndReports) {
  TempDir dir;
  std::string a = dir.Write("a.sud", Sud("ALPHA.MAK",
                                         "UTILS.BAS, utils\r\nShared,-1 , 1 \r\nDead, 0 , 0 \r\n"
                                         "#END FILE\r\nA.FRM, frmA\r\nForm_Load,-1 , 0 \r\n"
                                         "#END FILE\r\n"));
  std::string b = dir.Write("b.sud", Sud("BETA.VBP",
                                         "UTILS.BAS, utils\r\nShared, 0 , 0 \r\nDead, 0 , 0 \r\n"
                                         "#END FILE\r\n"));
  std::string sup = dir.File("all.sup");
  // UTILS.BAS is in both projects and A.FRM in one, so 1 of 2 modules is reused, 50%. The saved
  // file is just the two data file paths in the order they were added, one to a line.
  Result r = Cli("super --add " + ShellQuote(a) + " --add " + ShellQuote(b) + " --save " +
                 ShellQuote(sup));
  ASSERT_EQ(0, r.status);
  EXPECT_EQ("A.FRM\t1\talpha\nUTILS.BAS\t2\talpha, beta\n2 modules\nModule reuse: 50%\n", r.out);
  EXPECT_EQ(a + "\r\n" + b + "\r\n", ReadAll(sup));

  // Dead is flagged 0 in both projects. Shared is called in ALPHA but not in BETA, so its row
  // names alpha alone. Form_Load has no callers yet is live, because its flag is -1. Dead and
  // Shared occur in two projects and Form_Load in one: 2 of 3, rounded to 67%.
  r = Cli("super --open " + ShellQuote(sup) + " --procedures");
  EXPECT_EQ(
      "Dead\tutils\t*** DEAD ***\nForm_Load\tfrmA\talpha\nShared\tutils\talpha\n3 procedures\n"
      "Procedure reuse: 67%\n",
      r.out);
  // The filter cuts the rows and their count to 1, while the percentage still comes from the full
  // list of three procedures.
  r = Cli("super --open " + ShellQuote(sup) + " --procedures --dead-only");
  EXPECT_EQ("Dead\tutils\t*** DEAD ***\n1 procedures\nProcedure reuse: 67%\n", r.out);
  // Whichever member goes, UTILS.BAS is left in a single project, so nothing is shared and the
  // filtered list is empty. Modules still exist behind the filter, so a figure of 0% is printed.
  r = Cli("super --open " + ShellQuote(sup) + " --shared-only --remove 1");
  EXPECT_EQ("0 modules\nModule reuse: 0%\n", r.out);

  // Both projects are back, since the --remove above changed the list in memory and not the saved
  // file. The shared-only filter must reach the report as well, which is why A.FRM may not appear.
  r = Cli("super --open " + ShellQuote(sup) + " --shared-only --report");
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.out.find("Super Project Report\n"));
  EXPECT_NE(std::string::npos, r.out.find("\nUTILS.BAS\t2\talpha, beta\n"));
  // The report on standard output has plain line feeds, unlike the data and Super Project files,
  // which end their lines with CR and LF.
  EXPECT_EQ(std::string::npos, r.out.find('\r'));
  EXPECT_EQ(std::string::npos, r.out.find("A.FRM"));

  // Bad input: no member to remove, a file that is not a data file, an
  // empty Super Project file.
  EXPECT_EQ(2, Cli("super --remove 1").status);
  // A data file that cannot be taken gives status 1, but the listing is still printed. With no
  // modules at all there is nothing to divide by, so no figure follows "Module reuse:", in
  // contrast to the 0% of a list emptied by a filter.
  r = Cli("super --add " + ShellQuote(dir.Write("bad.sud", "hello\r\n")));
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("0 modules\nModule reuse:\n", r.out);
  // An empty Super Project file is a valid list of no members and ends with 0; a file that does
  // not exist, below, ends with 1.
  r = Cli("super --open " + ShellQuote(dir.Write("empty.sup", "")));
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("0 modules\nModule reuse:\n", r.out);
  EXPECT_EQ(1, Cli("super --open " + ShellQuote(dir.File("missing.sup"))).status);
}

TEST(CliSuper, AddFindsADataFileNamedInAnotherCase) {
  TempDir dir;
  dir.Write("ONE.sud", Sud("ONE.MAK", "UTILS.BAS, utils\r\nShared,-1 , 1 \r\n#END FILE\r\n"));
  // The shell changes into the folder first, so the name is resolved as a relative path, with both
  // its stem and its extension in the wrong case for the disk. Standard error is joined to the
  // output, so a stray warning would break the exact comparison below.
  const Result r = korvalin::test::RunCommand("cd " + ShellQuote(dir.Path()) + " && " +
                                              KORVALIN_CLI_PATH + " super --add ./one.SUD 2>&1");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("UTILS.BAS\t1\tone\n1 modules\nModule reuse: 0%\n", r.out);
}

// The sample group: the standard EXE (its start-up project) and the ActiveX
// DLL, nothing shared between them. In the DLL, the exposed class's public
// members are live, Rounded through RectangleArea and LibVersion through
// Version; the private Unused and the module's Orphan are called by nothing.
TEST(CliSuper, TheSampleGroup) {
  const std::string group = std::string(KORVALIN_EXAMPLES_DIR) + "/vb6/Shapes.vbg";
  if (!fs::exists(group)) GTEST_SKIP() << "samples missing";
  TempDir data;
  // --data-dir sends the generated .sud files to the temporary folder; by default they are written
  // beside the projects, which here would be in the examples folder.
  Result r = Cli("super --group " + ShellQuote(group) + " --data-dir " + ShellQuote(data.Path()));
  ASSERT_EQ(0, r.status);
  // Rows are sorted without regard to case, so frmMain.frm stands between CTicker.cls and
  // IShape.cls, and ucGauge.ctl before USER32. The library counts as one of the nine modules.
  EXPECT_EQ(
      "CAreaCalc.cls\t1\tshapelib\nCCircle.cls\t1\tshapes\nCTicker.cls\t1\tshapes\n"
      "frmMain.frm\t1\tshapes\nIShape.cls\t1\tshapes\nmodLib.bas\t1\tshapelib\n"
      "modMain.bas\t1\tshapes\nucGauge.ctl\t1\tshapes\nUSER32\t1\tshapes\n9 modules\n"
      "Module reuse: 0%\n",
      r.out);
  // The data files keep the case of the project names, though the listing shows those names in
  // lower case.
  EXPECT_TRUE(fs::exists(data.File("Shapes.sud")));
  EXPECT_TRUE(fs::exists(data.File("ShapeLib.sud")));
  // The data folder now holds the .sud files of the run before, so this also checks that a second
  // run over them succeeds.
  r = Cli("super --group " + ShellQuote(group) + " --data-dir " + ShellQuote(data.Path()) +
          " --procedures");
  ASSERT_EQ(0, r.status);
  // The line feeds at both ends of a row make it match a whole line, so a longer name that ends
  // the same way cannot satisfy it.
  for (const char* row :
       {"\nLibVersion\tmodLib\tshapelib\n", "\nOrphan\tmodLib\t*** DEAD ***\n",
        "\nRectangleArea\tCAreaCalc\tshapelib\n", "\nRounded\tCAreaCalc\tshapelib\n",
        "\nUnused\tCAreaCalc\t*** DEAD ***\n", "\nVersion [Property Get]\tCAreaCalc\tshapelib\n"})
    EXPECT_NE(std::string::npos, r.out.find(row)) << row;
  // The members in the group's order, the report of the same list.
  r = Cli("super --group " + ShellQuote(group) + " --data-dir " + ShellQuote(data.Path()) +
          " --format json");
  EXPECT_NE(std::string::npos, r.out.find("\"Name\": \"shapes\""));
  EXPECT_LT(r.out.find("\"Name\": \"shapes\""), r.out.find("\"Name\": \"shapelib\""));
  // The bare word "report" after the options asks for the same report as --report does.
  r = Cli("super --group " + ShellQuote(group) + " --data-dir " + ShellQuote(data.Path()) +
          " report");
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.out.find("Super Project Report\n"));
  EXPECT_NE(std::string::npos, r.out.find("\nUSER32\t1\tshapes\n"));
}

// A group whose second project is missing: a warning naming it, the other
// project read, its data file beside it; an error only when nothing could
// be read, and usage errors for options that do not go together.
TEST(CliSuper, AGroupWithAMissingProject) {
  TempDir dir;
  dir.Write("one/One.vbp", "Type=Exe\r\nModule=One; One.bas\r\n");
  dir.Write("one/One.bas", "Attribute VB_Name = \"One\"\r\nSub Main()\r\nEnd Sub\r\n");
  // The group writes the path with a backslash and in another case than the disk, ONE\one.vbp for
  // one/One.vbp, so the first project is found only if both differences are bridged.
  const std::string group =
      dir.Write("G.vbg", "VBGROUP 5.0\r\nStartupProject=ONE\\one.vbp\r\nProject=Gone.vbp\r\n");
  const std::string err = dir.File("err.txt");
  // The redirection empties err.txt at the start of each run, so the file holds the messages of
  // the latest run alone and must be read before run is called again.
  auto run = [&](const std::string& args) {
    return korvalin::test::RunCommand(std::string(KORVALIN_CLI_PATH) + " " + args + " 2>" +
                                      ShellQuote(err));
  };
  Result r = run("super --group " + ShellQuote(group));
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("One.bas\t1\tone\n1 modules\nModule reuse: 0%\n", r.out);
  EXPECT_EQ(
      "warning: The project Gone.vbp of the group G.vbg was not found; the other projects are "
      "read.\n",
      ReadAll(err));
  // Without --data-dir the data file is written beside its project, here in the folder one.
  EXPECT_EQ(0u, ReadAll(dir.File("one/One.sud")).find("Super Project v1.0\r\n"));
  // --strict is placed before the command and turns the same warning into status 1.
  EXPECT_EQ(1, run("--strict super --group " + ShellQuote(group)).status);
  // Saved as a Super Project file, it lists the data file.
  r = run("super --group " + ShellQuote(group) + " --output " + ShellQuote(dir.File("g.sup")));
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(dir.File("one/One.sud") + "\r\n", ReadAll(dir.File("g.sup")));

  dir.Write("none.vbg", "VBGROUP 5.0\r\nProject=Gone.vbp\r\n");
  EXPECT_EQ(1, run("super --group " + ShellQuote(dir.File("none.vbg"))).status);
  // A real project file given as the group is told apart by its first line, which is "Type=Exe"
  // and not VBGROUP.
  r = run("super --group " + ShellQuote(dir.File("one/One.vbp")));
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("error: --group " + dir.File("one/One.vbp") +
                ": not a project group (its first line is not VBGROUP)\n",
            ReadAll(err));
  EXPECT_EQ(1, run("super --group " + ShellQuote(dir.File("missing.vbg"))).status);
  // Usage errors come before any file is opened: x.sup is not made by this test, and an absent
  // file would give 1, not 2.
  EXPECT_EQ(2, run("super --group " + ShellQuote(group) + " --open x.sup").status);
  EXPECT_EQ(2, run("super --data-dir " + ShellQuote(dir.Path())).status);
  // The options are well formed here, so a data folder that does not exist is a failure, status 1,
  // and not a usage error.
  EXPECT_EQ(1, run("super --group " + ShellQuote(group) + " --data-dir " +
                   ShellQuote(dir.File("nowhere")))
                   .status);
  // Writing the list over the group file it was read from is refused as a usage error, even though
  // the file itself is readable.
  EXPECT_EQ(2, run("super --group " + ShellQuote(group) + " --output " + ShellQuote(group)).status);
  // After all these runs, including the one that took this project for a group, the project file
  // still has its first contents.
  EXPECT_EQ("Type=Exe\r\nModule=One; One.bas\r\n", ReadAll(dir.File("one/One.vbp")));
}

// Messages about one of several projects say which: a group's member that
// misses a file, a data file added that is none.
TEST(CliSuper, MessagesAboutAMemberNameIt) {
  TempDir dir;
  dir.Write("one/One.vbp", "Type=Exe\r\nModule=One; One.bas\r\nModule=Gone; Gone.bas\r\n");
  dir.Write("one/One.bas", "Attribute VB_Name = \"One\"\r\nSub Main()\r\nEnd Sub\r\n");
  dir.Write("two/Two.vbp", "Type=Exe\r\nModule=Two; Two.bas\r\n");
  dir.Write("two/Two.bas", "Attribute VB_Name = \"Two\"\r\nSub Main()\r\nEnd Sub\r\n");
  // The project with the missing file is put second, so a message that named the first project or
  // the start-up project would be noticed.
  const std::string group =
      dir.Write("G.vbg", "VBGROUP 5.0\r\nStartupProject=two\\Two.vbp\r\nProject=one\\One.vbp\r\n");
  const std::string err = dir.File("err.txt");
  Result r = korvalin::test::RunCommand(std::string(KORVALIN_CLI_PATH) + " super --group " +
                                        ShellQuote(group) + " 2>" + ShellQuote(err));
  EXPECT_EQ(0, r.status);
  // The whole of the error stream is compared, so the complete project Two must cause no message.
  // A member is named by its file name, while the bad data file below is named by the path as
  // given.
  EXPECT_EQ("warning: One.vbp: 1 file the project names is missing: Gone.bas\n", ReadAll(err));

  const std::string bad = dir.Write("bad.sud", "hello\r\n");
  r = korvalin::test::RunCommand(std::string(KORVALIN_CLI_PATH) + " super --add " +
                                 ShellQuote(bad) + " 2>" + ShellQuote(err));
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("error: " + bad + ": Not a Super Project data file.\n", ReadAll(err));
}

// A version 3 project whose module uses two of the five constants.
struct ConstantsProject {
  // The path in project points into this folder, so the two are kept in one struct and live
  // equally long.
  TempDir dir;
  std::string project;
  ConstantsProject() {
    dir.Write("CONSTANT.TXT",
              "' Constants\r\nGlobal Const ONE = 1\r\nGlobal Const TWO = 2\r\n"
              "Global Const THREE = 3\r\nGlobal Const FOUR = 4\r\nGlobal Const FIVE = 5\r\n");
    dir.Write(
        "MAIN.BAS",
        "Sub Main ()\r\n    Dim x As Integer\r\n    x = TWO + FIVE\r\n    Print x\r\nEnd Sub\r\n");
    project = dir.Write("CALC.MAK", "MAIN.BAS\r\nCONSTANT.TXT\r\n");
  }
};

TEST(CliConstants, BothActions) {
  ConstantsProject p;
  std::string out = p.dir.File("USED.BAS");
  // The source is named in lower case here and in upper case in the project, so the match must
  // ignore case.
  Result r = Cli("constants --from constant.txt --output " + ShellQuote(out) + " " +
                 ShellQuote(p.project));
  ASSERT_EQ(0, r.status);
  std::string text = ReadAll(out);
  size_t body = text.find("the project\r\n\r\n");
  // This has to stop the test: the marker is 15 characters long, and adding that to npos would
  // wrap round to 14, so the comparison would start in the middle of the header.
  ASSERT_NE(std::string::npos, body);
  // The comparison runs to the end of the file, so nothing may follow the two constants, and the
  // source's own comment line is not carried over.
  EXPECT_EQ("Global Const TWO = 2\r\nGlobal Const FIVE = 5\r\n",
            text.substr(body + std::string("the project\r\n\r\n").size()));
  // The header states the program's name and version, so this text has to change together with
  // them.
  EXPECT_EQ(0u, text.find("' This module has been automatically generated by Korvalin 3.0.05 "
                          "(16-bit)\r\n' Project:     CALC.MAK\r\n"));
  // The header gives the file's name as the project has it, not the lower-case form from the
  // command line.
  EXPECT_NE(std::string::npos, text.find("\r\n' Source file: CONSTANT.TXT\r\n"));

  // The output of the first run is replaced without --force, since it is not a file of the
  // project. Unused declarations now stay in their places as comments.
  r = Cli("constants --from CONSTANT.TXT --comment-unused --output " + ShellQuote(out) + " " +
          ShellQuote(p.project));
  ASSERT_EQ(0, r.status);
  text = ReadAll(out);
  body = text.find("the project\r\n\r\n");
  EXPECT_EQ(
      "' Global Const ONE = 1\r\nGlobal Const TWO = 2\r\n' Global Const THREE = 3\r\n"
      "' Global Const FOUR = 4\r\nGlobal Const FIVE = 5\r\n",
      text.substr(body + std::string("the project\r\n\r\n").size()));

  // A source that is not in the project is a usage error, 2. The next call names a good source but
  // a folder "no" that does not exist, so the write fails with 1.
  EXPECT_EQ(
      2, Cli("constants --from OTHER.TXT --output " + ShellQuote(out) + " " + ShellQuote(p.project))
             .status);
  EXPECT_EQ(1, Cli("constants --from CONSTANT.TXT --output " + ShellQuote(p.dir.File("no/x.bas")) +
                   " " + ShellQuote(p.project))
                   .status);
}

TEST(CliConstants, KeepsWhatAKeptConstantNeeds) {
  // EM_LINESCROLL is used; it needs WM_USER, which needs BASE; SPARE and
  // the string's "BASE" name nothing.
  TempDir dir;
  dir.Write("CONSTANT.TXT",
            "Global Const BASE = &H400\r\nGlobal Const WM_USER = BASE + 0\r\n"
            "Global Const SPARE = 7\r\nGlobal Const EM_LINESCROLL = WM_USER + 6\r\n"
            "Global Const LABEL = \"SPARE\"\r\n");
  // EM_LINESCROLL and LABEL are the two names used directly. LABEL keeps its own line, but the
  // word SPARE inside its string is not a reference, so the constant SPARE is still dropped.
  dir.Write("MAIN.BAS", "Sub Main ()\r\n    Print EM_LINESCROLL; LABEL\r\nEnd Sub\r\n");
  const std::string project = dir.Write("CALC.MAK", "MAIN.BAS\r\nCONSTANT.TXT\r\n");
  const std::string out = dir.File("USED.BAS");
  ASSERT_EQ(0, Cli("constants --from CONSTANT.TXT --output " + ShellQuote(out) + " " +
                   ShellQuote(project))
                   .status);
  const std::string text = ReadAll(out);
  const size_t body = text.find("the project\r\n\r\n");
  ASSERT_NE(std::string::npos, body);
  EXPECT_EQ(
      "Global Const BASE = &H400\r\nGlobal Const WM_USER = BASE + 0\r\n"
      "Global Const EM_LINESCROLL = WM_USER + 6\r\nGlobal Const LABEL = \"SPARE\"\r\n",
      text.substr(body + std::string("the project\r\n\r\n").size()));
}

TEST(CliConstants, KeepsTypeDeclarationCharacters) {
  // Names with their characters as declared; the string's "'" is no comment.
  TempDir dir;
  // The third line declares two constants at once and must come out as two lines, each with its
  // own "Global Const". The variables S$ and N%(10) are mixed in to check that they are kept in
  // the same order, with the array bounds intact.
  dir.Write("CONSTANT.TXT",
            "' Types as declared\r\nGlobal Const L& = 100000\r\n"
            "Global Const RATE! = 1.5, TITLE$ = \"Sum: 'x'\"\r\nGlobal S$\r\n"
            "Global Const PLAIN = 2\r\nGlobal N%(10)\r\nGlobal Const UNUSED& = 7\r\n");
  dir.Write("MAIN.BAS",
            "Sub Main ()\r\n    S$ = TITLE$\r\n    Print L&; RATE!; S$; PLAIN; N%(1)\r\n"
            "End Sub\r\n");
  const std::string project = dir.Write("T.MAK", "MAIN.BAS\r\nCONSTANT.TXT\r\n");
  const std::string out = dir.File("USED.BAS");
  ASSERT_EQ(0, Cli("constants --from CONSTANT.TXT --comment-unused --output " + ShellQuote(out) +
                   " " + ShellQuote(project))
                   .status);
  const std::string text = ReadAll(out);
  const size_t body = text.find("the project\r\n\r\n");
  ASSERT_NE(std::string::npos, body);
  EXPECT_EQ(
      "Global Const L& = 100000\r\nGlobal Const RATE! = 1.5\r\n"
      "Global Const TITLE$ = \"Sum: 'x'\"\r\nGlobal S$\r\nGlobal Const PLAIN = 2\r\n"
      "Global N%(10)\r\n' Global Const UNUSED& = 7\r\n",
      text.substr(body + std::string("the project\r\n\r\n").size()));
}

TEST(CliArchiveList, RowsAndListFile) {
  if (!HaveSamples()) GTEST_SKIP() << "samples missing";
  TempDir dir;
  // The program prints normalised paths, so the folder is brought to the same form before it is
  // compared.
  std::string folder = fs::path(kPhoneBook).parent_path().lexically_normal().string();
  Result r =
      Cli("archive-list --output " + ShellQuote(dir.File("pb.lst")) + " " + ShellQuote(kPhoneBook));
  ASSERT_EQ(0, r.status);
  // Every file of the project but the VBX and the libraries, in the main
  // window's order (sorted by name), then the project.
  std::string listed;
  // The FRX files are listed next to their forms. The exact comparison below also proves that the
  // VBX and the libraries are left out of the list file.
  for (const char* name : {"ABOUT.FRM", "ABOUT.FRX", "CONSTANT.TXT", "FIND.FRM", "PHONEBK.BAS",
                           "PHONEBK.FRM", "PHONEBK.FRX", "PHONEBK.MAK"})
    listed += folder + "/" + name + "\n";
  EXPECT_EQ(listed, ReadAll(dir.File("pb.lst")));
  // On standard output a star marks a file that goes into the list. The VBX still has a row there,
  // and no starred row may lie under /WINDOWS.
  EXPECT_NE(std::string::npos, r.out.find("* " + folder + "/PHONEBK.FRM\n"));
  EXPECT_NE(std::string::npos, r.out.find("CMDIALOG.VBX\n"));
  EXPECT_EQ(std::string::npos, r.out.find("* /WINDOWS"));
}

TEST(CliFrx, ListsAndExtracts) {
  if (!HaveSamples()) GTEST_SKIP() << "samples missing";
  TempDir dir;
  Result r = Cli("frx PHONEBK.FRX " + ShellQuote(kPhoneBook) + " --extract " +
                 ShellQuote(dir.File("pics")));
  ASSERT_EQ(0, r.status);
  EXPECT_EQ(0u, r.out.find("Pictures in phonebk.frx\n1. frmMain.Icon\t(Icon) \t"));
  std::string icon = ReadAll(dir.File("pics/FRX1.ico"));
  ASSERT_GE(icon.size(), 6u);
  // The length 4 is needed because the literal starts with a zero byte and would otherwise be
  // taken as an empty string. An icon file opens with these bytes: a zero word, then type 1 with
  // its low byte first.
  EXPECT_EQ(std::string("\0\0\1\0", 4), icon.substr(0, 4));

  EXPECT_EQ(2, Cli("frx NOSUCH.FRX " + ShellQuote(kPhoneBook)).status);
}

TEST(CliFrx, AFolderThatCannotBeMadeIsAFailureWithItsReason) {
  if (!HaveSamples()) GTEST_SKIP() << "samples missing";
  TempDir dir;
  // A read-only folder refuses a new folder, except to root; /sys refuses
  // even root.
  std::string parent = dir.File("ro");
  fs::create_directory(parent);
  // Without write permission the folder can be entered and listed, but nothing can be created in
  // it.
  fs::permissions(parent, fs::perms::owner_read | fs::perms::owner_exec);
  std::string reason = "Permission denied";
  // Root is not held back by permission bits, so that case needs a place where the kernel itself
  // refuses, and the reason it gives is a different one.
  if (geteuid() == 0) {
    parent = "/sys";
    reason = "Operation not permitted";
  }
  // The order of the redirections matters: standard error first goes to where the output is
  // captured, then standard output is discarded. The other way round, both would be lost.
  const Result r = korvalin::test::RunCommand(std::string(KORVALIN_CLI_PATH) + " frx PHONEBK.FRX " +
                                              ShellQuote(kPhoneBook) + " --extract " +
                                              ShellQuote(parent + "/pics") + " 2>&1 >/dev/null");
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("error: Cannot make the folder " + parent + "/pics. (" + reason + ")\n", r.out);

  // Into the read-only folder itself: the picture cannot be written, and
  // that is said with the file and the reason (/sys refuses root a new
  // file as the read-only folder refuses anyone else).
  const std::string folder = geteuid() == 0 ? "/sys" : parent;
  // The folder exists this time, so the failure comes later, when the first picture is written,
  // and the message names that file.
  const Result into = korvalin::test::RunCommand(
      std::string(KORVALIN_CLI_PATH) + " frx PHONEBK.FRX " + ShellQuote(kPhoneBook) +
      " --extract " + ShellQuote(folder) + " 2>&1 >/dev/null");
  EXPECT_EQ(1, into.status);
  EXPECT_EQ("error: Error writing output file " + folder + "/FRX1.ico. (Permission denied)\n",
            into.out);
  // Write permission is given back so that the folder can be cleaned up. It is named through dir,
  // since parent may by now be /sys.
  fs::permissions(dir.File("ro"), fs::perms::owner_all);
}

TEST(CliFrx, DamagedFrxKeepsTheRowsBefore) {
  TempDir dir;
  // A form with two pictures; the FRX holds the first and a length that
  // runs past its end.
  dir.Write("FORM1.FRM",
            "VERSION 2.00\r\nBegin Form Form1\r\n   Caption = \"Form1\"\r\n"
            "   Icon = FORM1.FRX:0000\r\n"
            "   Begin PictureBox Picture1\r\n      Picture = FORM1.FRX:000A\r\n   End\r\n"
            "End\r\n");
  // The first record is a 4-byte length, low byte first, of 6 and then 6 bytes, so it ends at 10,
  // the 000A the second picture points to. There the length reads 65535, but the data stops at 14.
  // The explicit 14 keeps the zero bytes in the string.
  dir.Write("FORM1.FRX", std::string("\x06\0\0\0BMabcd\xff\xff\0\0", 14));
  std::string project = dir.Write("P.MAK", "FORM1.FRM\r\n");
  Result r = Cli("frx FORM1.FRX " + ShellQuote(project));
  // The row read before the damage is still printed, and the status alone tells that the listing
  // is incomplete.
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("Pictures in form1.frx\n1. Form1.Icon\t(Bitmap) \t6 bytes\n", r.out);
}

}  // namespace

namespace {

TEST(CliOverwrite, AFileOfTheProjectIsNotWrittenOverWithoutForce) {
  if (!HaveSamples()) GTEST_SKIP() << "samples missing";
  TempDir dir;
  // The project is copied first because the commands below aim at its own files, and the last one
  // really does overwrite a module.
  for (const auto& e : fs::directory_iterator(fs::path(kPhoneBook).parent_path()))
    fs::copy_file(e.path(), dir.File(e.path().filename().string()));
  const std::string project = ShellQuote(dir.File("PHONEBK.MAK"));
  struct Case {
    const char* command;  // FILE is replaced by the file written over
    const char* file;
    // Differs from file in the third case: the name is typed in lower case, but the contents to
    // protect are in PHONEBK.FRM.
    const char* on_disk;
  } cases[] = {
      {"constants --from PHONEBK.BAS --output FILE", "PHONEBK.BAS", "PHONEBK.BAS"},
      {"super-data --output FILE", "PHONEBK.MAK", "PHONEBK.MAK"},
      {"report summary --output FILE", "phonebk.frm", "PHONEBK.FRM"},  // the same file
      {"archive-list --output FILE", "PHONEBK.MAK", "PHONEBK.MAK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    std::string command = c.command;
    const std::string target = dir.File(c.file);
    // Replaces the first "FILE" in the text, so a new case must not have that word before the
    // placeholder.
    command.replace(command.find("FILE"), 4, ShellQuote(target));
    const std::string real = dir.File(c.on_disk);
    const std::string before = ReadAll(real);
    const Result r = korvalin::test::RunCommand(std::string(KORVALIN_CLI_PATH) + " " + command +
                                                " " + project + " 2>&1 >/dev/null");
    EXPECT_EQ(1, r.status);
    // The message repeats the name as it was typed, which in the third case is not the name on
    // disk.
    EXPECT_NE(std::string::npos, r.out.find("error: " + target + " is "));
    EXPECT_NE(std::string::npos, r.out.find("give --force"));
    EXPECT_EQ(before, ReadAll(real));
  }
  // With --force the user's word holds.
  EXPECT_EQ(0, Cli("constants --force --from PHONEBK.BAS --output " +
                   ShellQuote(dir.File("PHONEBK.BAS")) + " " + project)
                   .status);
  // Source and output are the same file here, so the module must have been read before it was
  // replaced by the generated text.
  EXPECT_EQ(0u, ReadAll(dir.File("PHONEBK.BAS")).find("' This module has been automatically"));
}

}  // namespace

namespace {

// A write that fails (a file size limit, a full device) exits 1 naming the
// file and the system's reason, and leaves the old file as it was, in every
// command that writes a file.
TEST(CliOutputs, AFailedWriteNamesTheFileAndLeavesTheOldOne) {
  if (!HaveSamples()) GTEST_SKIP() << "samples missing";
  TempDir dir;
  // The phone book in a folder with a long name: every output below is
  // longer than the 512 bytes the limit lets through.
  const std::string folder = dir.File(std::string(120, 'p'));
  fs::create_directory(folder);
  for (const auto& e : fs::directory_iterator(fs::path(kPhoneBook).parent_path()))
    fs::copy_file(e.path(), folder + "/" + e.path().filename().string());
  const std::string project = ShellQuote(folder + "/PHONEBK.MAK");
  struct Case {
    const char* command;  // FILE is replaced by the file written
    const char* file;
  } cases[] = {
      {"super-data --output FILE", "out.sud"},
      {"constants --from CONSTANT.TXT --comment-unused --output FILE", "out.bas"},
      {"archive-list --output FILE", "out.lst"},
      {"report proc-list --format rtf --append --output FILE", "out.rtf"},
  };
  // Not every system has /dev/full, so the part that needs it is left out where it cannot be
  // written to.
  const bool have_full = access("/dev/full", W_OK) == 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    auto command = [&](const std::string& file) {
      std::string line = c.command;
      line.replace(line.find("FILE"), 4, ShellQuote(file));
      return std::string(KORVALIN_CLI_PATH) + " --ini /dev/null " + line + " " + project;
    };
    const std::string file = dir.File(c.file);
    // This run succeeds and makes the old file that the limited run must leave untouched.
    ASSERT_EQ(0, korvalin::test::RunCommand(command(file) + " >/dev/null 2>&1").status);
    const std::string old = ReadAll(file);
    // Guards the test itself: an output that fitted within the limit would be written without
    // error and the checks below would mean nothing.
    ASSERT_GT(old.size(), 512u);
    // The limit holds for this shell and what it starts. Passing it raises SIGXFSZ, which by
    // default kills the process, so status 1 with a message shows that the program survives the
    // signal and sees the failed write. As echo runs last, the program's status is read from the
    // output, not from limited.status.
    const Result limited = korvalin::test::RunCommand("cd " + ShellQuote(dir.Path()) +
                                                      " && ulimit -f 1 && " + command(file) +
                                                      " 2>ERR >/dev/null; echo $?");
    EXPECT_EQ("1\n", limited.out);
    EXPECT_NE(std::string::npos, ReadAll(dir.File("ERR")).find("error: Error writing output file " +
                                                               file + ". (File too large)\n"))
        << ReadAll(dir.File("ERR"));
    EXPECT_EQ(old, ReadAll(file));
    // The output lies directly in this folder, so a temporary file left beside it by the failed
    // write would show up here.
    for (const auto& e : fs::directory_iterator(dir.Path()))
      EXPECT_EQ(std::string::npos, e.path().filename().string().find(".tmp")) << e.path();
    if (!have_full) continue;
    // Each write to /dev/full fails for want of space, which tests a second system reason and an
    // output that is a device, not a regular file.
    const Result full = korvalin::test::RunCommand(command("/dev/full") + " 2>&1 >/dev/null");
    EXPECT_EQ(1, full.status);
    EXPECT_NE(std::string::npos,
              full.out.find("error: Error writing output file /dev/full. (No space left on device)"))
        << full.out;
  }
}

}  // namespace
