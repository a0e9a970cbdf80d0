/*
 * Checks that a project file becomes the right file table and project settings, and that the
 * command-line dump shows the same data. Most tests write a small project into a temporary folder,
 * read it through ReadFiles and compare the list of files in order. A recording host stands in for
 * the user interface, so rows, counters and messages can be compared as text. The last tests run
 * the real program and look at its JSON, error output and exit status.
 */
#include "engine/project_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/path_routines.h"
#include "support/recording_host.h"
#include "support/test_files.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::CrLf;
using test::TempDir;

// Reads the project and lists the files as "name[ class]" relative to the
// temporary folder.
std::vector<std::string> ReadFiles(Analysis& a, RecordingHost& host, const TempDir& tmp,
                                   const std::string& project) {
  // The path has to be set before the read, since relative names in the project are taken from its
  // folder.
  a.ProjectInfo.ProjectPath = tmp.Path() + "/" + project;
  EXPECT_TRUE(ReadProjectFile(a, host));
  std::vector<std::string> files;
  // Goes by FileCount from 1, as slot 0 is not a file.
  for (int32_t f = 1; f <= a.FileCount; ++f) {
    std::string p = a.Files[f].Path;
    // Searching backwards from position 0 matches only at the start, so this tests for a prefix. A
    // file outside the temporary folder keeps its full path, as /VB/THREED.VBX does below.
    if (p.rfind(tmp.Path() + "/", 0) == 0) p = p.substr(tmp.Path().size() + 1);
    if (a.Files[f].IsClass) p += " class";
    if (!a.Files[f].IsSource) p += " nosource";
    files.push_back(p);
  }
  return files;
}

using Strings = std::vector<std::string>;

// The listing shows three rules at once. FORM1 gets its .frx right after it because that file
// exists, while FORM2 has none and gets no row. THREED.VBX is listed although it is missing, with
// its unmapped drive dropped. NotAFile.bas stands after the blank line and the keys, where lines
// no longer name files.
TEST(ReadProjectFile, LinePerFileFormat) {
  TempDir tmp;
  tmp.Write("p/FORM1.FRM");
  tmp.Write("p/FORM1.FRX");
  tmp.Write("p/FORM2.FRM");
  tmp.Write("common/util.bas");
  tmp.Write("p/APP.MAK",
            "FORM1.FRM\r\nFORM2.FRM\r\n..\\common\\util.bas\r\nC:\\VB\\THREED.VBX\r\n\r\n"
            "ProjWinSize=152,402,248,215\r\nTitle=\"My App\"\r\nIconForm=Form1\r\n"
            "NotAFile.bas\r\n");
  Analysis a;
  RecordingHost host;
  EXPECT_EQ((Strings{"p/FORM1.FRM", "p/FORM1.frx nosource", "p/FORM2.FRM", "common/util.bas",
                     "/VB/THREED.VBX nosource"}),
            ReadFiles(a, host, tmp, "p/APP.MAK"));
  EXPECT_EQ("My App", a.ProjectInfo.Title);
  EXPECT_TRUE(a.ProjectInfo.HasTitle);
  EXPECT_EQ("Form1", a.ProjectInfo.IconForm);
  EXPECT_FLOAT_EQ(3.0f, a.ProjectInfo.VBVersion);
  EXPECT_EQ(tmp.Path() + "/p/APP.MAK", a.ProjectInfo.ProjectPath);
  EXPECT_EQ(Strings{"ShowProjectTitle My App"}, host.CallsStartingWith("ShowProjectTitle"));
  // The counter is reported as files are added, so the last call has to carry the final number:
  // four lines plus the one companion.
  EXPECT_EQ("SetCounter 0 5", host.CallsStartingWith("SetCounter 0").back());
}

TEST(ReadProjectFile, DefaultsAndQuotes) {
  TempDir tmp;
  // The lines end in a line feed alone here, unlike in the other format test, and must be split
  // just the same.
  tmp.Write("LF.MAK", "A.BAS\nTitle=\"\nIconForm=\"F\"\n");
  Analysis a;
  RecordingHost host;
  EXPECT_EQ(Strings{"A.BAS"}, ReadFiles(a, host, tmp, "LF.MAK"));
  EXPECT_EQ("\"", a.ProjectInfo.Title);  // fewer than 2 characters: taken as it is
  EXPECT_EQ("F", a.ProjectInfo.IconForm);

  tmp.Write("NoTitle.mak", "A.BAS\r\n");
  // The same analysis is used again, so this also shows that a second read replaces the files, the
  // title and HasTitle of the first. Without a Title key the title is the project file's name
  // without its extension.
  EXPECT_EQ(Strings{"A.BAS"}, ReadFiles(a, host, tmp, "NoTitle.mak"));
  EXPECT_EQ("NoTitle", a.ProjectInfo.Title);
  EXPECT_FALSE(a.ProjectInfo.HasTitle);
}

// Names are listed as the project spells them, not as the disk does: main.frx is found for
// MAIN.FRM and listed as MAIN.frx. COMDLG16.OCX lies beside the project and is taken there, while
// MSOUTL16.OCX is found only in the system folder. Keys below the bracketed section line are still
// read, or the title would be P.
TEST(ReadProjectFile, KeyPerLineFormatDecidedByContent) {
  TempDir tmp;
  tmp.Write("p/Main.frm");
  tmp.Write("p/main.frx");
  tmp.Write("p/COMDLG16.OCX");
  tmp.Write("sys/MSOUTL16.OCX");
  // A .MAK whose first line holds "=" is read in the key-per-line format.
  tmp.Write("p/P.MAK",
            "Type=Exe\r\nForm=MAIN.FRM\r\nModule=Utils; ..\\common\\UTIL.BAS\r\n"
            "Class=CAccount; account.cls\r\n"
            "Object={F9043C88-F6F2-101A-A3C9-08002B2F49FB}#1.2#0; COMDLG16.OCX\r\n"
            "Object={0713E8A2-850A-101B-AFC0-4210102A8DA7}#1.0#0; MSOUTL16.OCX\r\n"
            "ResFile32=\"APP.RES\"\r\n[MS Transaction Server]\r\n"
            "Title=\"Accounts\"\r\nIconForm=\"frmMain\"\r\nMajorVer=1\r\nRevisionVer=7\r\n"
            "VersionProductName=\"Korvalin Test\"\r\nHelpFile=\"\"\r\n");
  Analysis a;
  a.Env.SystemDirectory = tmp.Path() + "/sys";
  RecordingHost host;
  EXPECT_EQ((Strings{"p/MAIN.FRM", "p/MAIN.frx nosource", "common/UTIL.BAS", "p/account.cls class",
                     "p/COMDLG16.OCX nosource", "sys/MSOUTL16.OCX nosource", "p/APP.RES nosource"}),
            ReadFiles(a, host, tmp, "p/P.MAK"));
  EXPECT_FLOAT_EQ(4.0f, a.ProjectInfo.VBVersion);
  EXPECT_EQ("Accounts", a.ProjectInfo.Title);
  EXPECT_EQ("frmMain", a.ProjectInfo.IconForm);
  EXPECT_EQ("Korvalin Test", a.ProjectInfo.ProductName);
  // The minor version has no key in this project, and its place between the dots stays empty.
  EXPECT_EQ("1..7", a.ProjectInfo.VersionText);
}

// Each kind of form-like file has a companion extension of its own: .frm has .frx, .ctl has .ctx,
// .pag has .pgx and .dsr has .dca. Doc.dob has no companion on disk and so stands alone in the
// list.
TEST(ReadProjectFile, VB5FileKindsCompanionsAndKeys) {
  TempDir tmp;
  for (const char* name :
       {"p/Main.frm", "p/main.frx", "p/Gauge.ctl", "p/Gauge.ctx", "p/Page.pag", "p/Page.pgx",
        "p/Doc.dob", "p/Connect.dsr", "p/Connect.dca", "p/help.txt", "p/STDOLE2.TLB"})
    tmp.Write(name);
  tmp.Write("p/P.vbp",
            "Type=OleDll\r\n"
            "Reference=*\\G{00020430-0000-0000-C000-000000000046}#2.0#0#STDOLE2.TLB#OLE "
            "Automation\r\n"
            "Form=Main.frm\r\nUserControl=Gauge.ctl\r\nPropertyPage=Page.pag\r\n"
            "UserDocument=Doc.dob\r\nDesigner=Connect.dsr\r\nRelatedDoc=help.txt\r\n"
            "Startup=\"Sub Main\"\r\nName=\"Gauges\"\r\nCompilationType=0\r\n");
  Analysis a;
  RecordingHost host;
  // The companion of each form-like file follows it; a related document is
  // listed, not source; the referenced type library is listed where its line is.
  EXPECT_EQ((Strings{"p/STDOLE2.TLB nosource", "p/Main.frm", "p/Main.frx nosource", "p/Gauge.ctl",
                     "p/Gauge.ctx nosource", "p/Page.pag", "p/Page.pgx nosource", "p/Doc.dob",
                     "p/Connect.dsr", "p/Connect.dca nosource", "p/help.txt nosource"}),
            ReadFiles(a, host, tmp, "p/P.vbp"));
  // Type by itself would mean 4; CompilationType and the newer file kinds raise the version to 5.
  EXPECT_FLOAT_EQ(5.0f, a.ProjectInfo.VBVersion);
  EXPECT_EQ("OleDll", a.ProjectInfo.ProjectType);
  EXPECT_EQ("Sub Main", a.ProjectInfo.Startup);
  EXPECT_EQ("Gauges", a.ProjectInfo.ProjectName);
}

TEST(ReferencePathCandidates, TheReferenceLinesParts) {
  // The start that the well-formed lines share. What follows it is the version, a number, the path
  // and the description, separated by "#".
  const std::string guid = "*\\G{00020430-0000-0000-C000-000000000046}";
  struct Case {
    std::string value;
    Strings candidates;
  } cases[] = {
      {guid + "#2.0#0#..\\..\\WINDOWS\\system32\\stdole2.tlb#OLE Automation",
       {"..\\..\\WINDOWS\\system32\\stdole2.tlb",
        "..\\..\\WINDOWS\\system32\\stdole2.tlb#OLE Automation"}},
      // A library inside a DLL: the resource number, then the file itself.
      {guid + "#5.5#0#C:\\Windows\\vbscript.dll\\3#Regular Expressions 5.5",
       {"C:\\Windows\\vbscript.dll\\3", "C:\\Windows\\vbscript.dll",
        "C:\\Windows\\vbscript.dll\\3#Regular Expressions 5.5"}},
      // No description: the rest is the path.
      {guid + "#1.0#0#typelib\\typelib.tlb", {"typelib\\typelib.tlb"}},
      // A "#" in a folder's name: each cut, the shortest first.
      {guid + "#1.0#409#C:\\My#Libs\\x.tlb#Desc",
       {"C:\\My", "C:\\My#Libs\\x.tlb", "C:\\My#Libs\\x.tlb#Desc"}},
      // Trailing blanks of the path are not the file's.
      {guid + "#1.0#0#lib.tlb  #Desc", {"lib.tlb", "lib.tlb  #Desc"}},
      // A reference to another project of the group, and damaged lines.
      {"*\\A..\\MovieBusiness\\MovieBusiness.vbp", {}},
      {"*\\G{00020430-0000#2.0#0#x.tlb#D", {}},
      {"*\\G00020430#2.0#0#x.tlb#D", {}},
      {guid + "#2.0", {}},
      {guid + "#2.0#0", {}},
      {guid + "#2.0#0#", {}},
      {"", {}},
      {"*\\", {}},
  };
  // The order of the candidates is part of the result, since the caller may try them from first to
  // last.
  for (const Case& c : cases) EXPECT_EQ(c.candidates, ReferencePathCandidates(c.value)) << c.value;
  // However many "#" a line holds, a few cuts are tried.
  std::string many = guid + "#1.0#0#";
  // A thousand possible cuts, of which 8 are returned: the limit keeps a damaged line from causing
  // a long series of file lookups.
  for (int i = 0; i < 1000; ++i) many += "a#";
  EXPECT_EQ(8u, ReferencePathCandidates(many).size());
}

// A reference is listed only if one of its candidate paths leads to a file, unlike a form or
// module, which is listed even when missing. The list follows the order of the lines, and the
// reference to another project adds no row although that project exists.
TEST(ReadProjectFile, ReferencedTypeLibrariesListedWhereTheFileExists) {
  TempDir tmp;
  tmp.Write("p/Main.frm");
  tmp.Write("p/COMDLG32.OCX");
  tmp.Write("p/TypeLib/TYPELIB.TLB");
  tmp.Write("p/lib/vbscript.dll");
  // The disk has the name in lower case and the reference line in upper case. The expected row is
  // sys/STDOLE2.TLB: the folder where it was found with the spelling of the line.
  tmp.Write("sys/stdole2.tlb");
  tmp.Write("Other/Other.vbp", "Type=OleDll\r\n");
  // The shared start of the reference lines, up to the "#" before the path.
  const std::string g = "*\\G{00020430-0000-0000-C000-000000000046}#2.0#0#";
  tmp.Write(
      "p/P.vbp",
      CrLf({"Type=Exe",
            // Found under its name in the system folder.
            "Reference=" + g + "..\\..\\WINDOWS\\system32\\STDOLE2.TLB#OLE Automation",
            // Beside the project, whatever the case.
            "Reference=" + g + "typelib\\typelib.tlb#CDecl type library",
            // Nowhere: not listed.
            "Reference=" + g + "C:\\Windows\\SysWOW64\\msxml6.dll#Microsoft XML, v6.0",
            // The DLL that holds the library.
            "Reference=" + g + "lib\\vbscript.dll\\3#Microsoft VBScript Regular Expressions",
            "Form=Main.frm", "Object={F9B3A3CA-F4F2-11D3-A4F0-00C04F61CF90}#1.2#0; COMDLG32.OCX",
            // The control's own library: listed once.
            "Reference=" + g + "COMDLG32.OCX#Common Dialog Control",
            "Reference=*\\A..\\Other\\Other.vbp"}));
  Analysis a;
  // STDOLE2.TLB is not at the relative path its line gives, so it can be found only by its bare
  // name in this folder.
  a.Env.SystemDirectory = tmp.Path() + "/sys";
  RecordingHost host;
  EXPECT_EQ((Strings{"sys/STDOLE2.TLB nosource", "p/typelib/typelib.tlb nosource",
                     "p/lib/vbscript.dll nosource", "p/Main.frm", "p/COMDLG32.OCX nosource"}),
            ReadFiles(a, host, tmp, "p/P.vbp"));
  // Without a system folder the first one is not found either.
  Analysis b;
  EXPECT_EQ((Strings{"p/typelib/typelib.tlb nosource", "p/lib/vbscript.dll nosource", "p/Main.frm",
                     "p/COMDLG32.OCX nosource"}),
            ReadFiles(b, host, tmp, "p/P.vbp"));
}

// The version is the highest one that a key of the project calls for: Retained and
// DebugStartupOption give 6, CompilationType and UserControl give 5, and a project with "=" in its
// first line but none of these gives 4. The last case has a bare file name on its first line,
// which settles the format, and with it version 3, before any key is seen.
TEST(ReadProjectFile, VBVersionFromTheKeys) {
  struct Case {
    const char* text;
    float version;
  } cases[] = {
      {"Type=Exe\r\nForm=A.frm\r\n", 4.0f},  // "Type" alone: a VB4 project
      {"Form=A.frm\r\nStartup=\"Sub Main\"\r\nName=\"P\"\r\n", 4.0f},
      {"Type=Exe\r\nCompilationType=0\r\n", 5.0f},
      {"Type=Control\r\nUserControl=U.ctl\r\n", 5.0f},
      {"Type=Exe\r\nUnattended=0\r\nRetained=0\r\n", 6.0f},
      {"Type=Exe\r\nBoundsCheck=0\r\nDebugStartupOption=0\r\n", 6.0f},
      {"Form=A.frm\r\nNoControlUpgrade=1\r\n", 4.0f},
      {"A.FRM\r\nCompilationType=0\r\n", 3.0f},  // the older format knows no such key
  };
  for (const Case& c : cases) {
    // A folder and an analysis for each case, so that no version or key is carried over from the
    // case before.
    TempDir tmp;
    tmp.Write("P.vbp", c.text);
    Analysis a;
    RecordingHost host;
    // The list is not needed here, but the call also checks that the read succeeds although A.frm
    // does not exist.
    ReadFiles(a, host, tmp, "P.vbp");
    EXPECT_FLOAT_EQ(c.version, a.ProjectInfo.VBVersion) << c.text;
  }
}

TEST(ReadProjectFile, NoVersionKeysLeaveVersionTextEmpty) {
  TempDir tmp;
  tmp.Write("P.VBP", "Module=M; M.BAS\n");
  Analysis a;
  RecordingHost host;
  ReadFiles(a, host, tmp, "P.VBP");
  // With none of the version keys present the text is empty, not a pair of bare dots.
  EXPECT_EQ("", a.ProjectInfo.VersionText);
  EXPECT_EQ("P", a.ProjectInfo.Title);
}

// A missing file and a folder with a project's name fail in the same way: the read returns false,
// shows one message and leaves no files from the project before.
TEST(ReadProjectFile, FailuresKeepWhatWasRead) {
  TempDir tmp;
  fs::create_directories(tmp.Path() + "/Folder.mak");
  struct Case {
    const char* project;
  } cases[] = {{"missing.mak"}, {"Folder.mak"}};
  for (const Case& c : cases) {
    Analysis a;
    a.Files.emplace_back();  // left over from an earlier project
    // The count is 1 before the call, so the 0 expected below shows that the old list is cleared
    // even when the project cannot be read.
    a.FileCount = 1;
    RecordingHost host;
    a.ProjectInfo.ProjectPath = tmp.Path() + "/" + c.project;
    EXPECT_FALSE(ReadProjectFile(a, host)) << c.project;
    EXPECT_EQ(0, a.FileCount) << c.project;
    ASSERT_EQ(1u, host.messages.size()) << c.project;
  }
}

TEST(ReadProjectFile, EmptyAndGarbageProjects) {
  TempDir tmp;
  tmp.Write("empty.mak", "");
  std::string garbage;
  // The factor is odd, so the low byte runs through all 256 values before it repeats. The text
  // holds every byte, zeros and line ends included, and is the same on each run.
  for (int i = 0; i < 4096; ++i) garbage.push_back(static_cast<char>((i * 7919) % 256));
  tmp.Write("garbage.vbp", garbage);
  Analysis a;
  RecordingHost host;
  EXPECT_TRUE(ReadFiles(a, host, tmp, "empty.mak").empty());
  EXPECT_EQ("empty", a.ProjectInfo.Title);
  ReadFiles(a, host, tmp, "garbage.vbp");  // whatever it names, it must not crash
  // Strange content is not an error to the user: neither the empty project nor the garbage brings
  // up a message.
  EXPECT_TRUE(host.messages.empty());
}

// A row holds the name, the date and the size, separated by tabs. AddFile returns the new file's
// index, which is also the number of its row, and a file that is missing still gets both.
TEST(AddFile, FileListRows) {
  TempDir tmp;
  std::string small = tmp.Write("Small.bas", std::string(1536, 'x'));  // 1.5 kB rounds to 2
  std::string tiny = tmp.Write("TINY.BAS", std::string(100, 'x'));
  std::time_t t = 946684800 + 12 * 3600;  // 2000-01-01 noon UTC
  struct timespec times[2] = {{t, 0}, {t, 0}};
  // Sets the access and the modification time, so that the date in the row is known in advance.
  utimensat(AT_FDCWD, small.c_str(), times, 0);
  std::tm tm_local{};
  // The expected date is worked out in local time, as the row shows it, so the test holds in
  // whatever time zone it runs.
  localtime_r(&t, &tm_local);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &tm_local);

  Analysis a;
  RecordingHost host;
  EXPECT_EQ(1, AddFile(a, host, tmp.Path() + "/SMALL.BAS"));
  EXPECT_EQ(2, AddFile(a, host, tiny));
  EXPECT_EQ(3, AddFile(a, host, tmp.Path() + "/GONE.FRM"));
  EXPECT_EQ(4, AddFile(a, host, "KERNEL"));
  EXPECT_EQ(5, AddFile(a, host, "USER"));
  Strings rows = host.CallsStartingWith("FileListAdd");
  ASSERT_EQ(5u, rows.size());
  EXPECT_EQ("FileListAdd 1 SMALL.BAS\t" + std::string(date) + "\t2 kB", rows[0]);
  // This file was written just now and its date depends on the day, so only the text before and
  // after the date is compared. The first part is 23 characters with its tab, the last 5. 100
  // bytes round down to 0 kB.
  EXPECT_EQ("FileListAdd 2 TINY.BAS\t", rows[1].substr(0, 23));
  EXPECT_EQ("\t0 kB", rows[1].substr(rows[1].size() - 5));
  EXPECT_EQ("FileListAdd 3 GONE.FRM\tNot found\t", rows[2]);
  // KERNEL has neither a date nor "Not found", while USER, which is just as absent, is reported as
  // not found: KERNEL is treated apart.
  EXPECT_EQ("FileListAdd 4 KERNEL\t\t", rows[3]);
  EXPECT_EQ("FileListAdd 5 USER\tNot found\t", rows[4]);
  EXPECT_EQ("SetCounter 0 5", host.CallsStartingWith("SetCounter 0").back());
  EXPECT_TRUE(a.Files[5].IsSource);  // a bare name is Basic source by its extension
  EXPECT_EQ(tmp.Path() + "/SMALL.BAS", a.Files[1].Path);  // the path as given
}

// Runs korvalin-cli with the arguments; returns its exit status and fills
// the standard output and standard error.
int RunCli(const std::string& args, std::string& out, std::string& err,
           const std::string& env = "") {
  // The process number in the name keeps test programs that run at the same time from writing to
  // one another's file.
  std::string err_file =
      fs::temp_directory_path() / ("korvalin-cli-err-" + std::to_string(getpid()));
  // Standard error goes to the file and standard output comes back in the result, so the two can
  // be checked apart. The arguments are put into the command as they are; a caller whose path
  // holds blanks has to quote it.
  test::CommandResult r = test::RunCommand((env.empty() ? std::string() : "env " + env + " ") +
                                           KORVALIN_CLI_PATH + " " + args + " 2>" + err_file);
  out = r.out;
  // Has to be read before the file is removed.
  err = test::ReadAll(err_file);
  fs::remove(err_file);
  return r.status;
}

TEST(DumpCommand, PrintsEveryTableAsJson) {
  std::string out, err;
  ASSERT_EQ(0,
            RunCli(std::string("dump ") + KORVALIN_FIXTURES_DIR + "/dump_basic/DUMP.MAK", out, err))
      << err;
  // The ordered type keeps the keys as they were printed. The plain JSON type sorts them by name,
  // and the comparison of the sequence below would then say nothing about the output.
  nlohmann::ordered_json doc = nlohmann::ordered_json::parse(out);
  Strings keys;
  for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ((Strings{"Program", "LayoutVersion", "ProjectInfo", "Files", "Procs", "GlobalIdents", "LocalIdents", "PublicIdents",
                     "Refs", "DLLProcs", "Controls", "GlobalProcIndex", "FreqKeywords",
                     "AnalysisPhase", "UserBreak", "TotalLines", "TotalBytes"}),
            keys);
  // Compares only the start, so that a change of the program's version does not break the test.
  EXPECT_EQ(0u, doc["Program"].get<std::string>().rfind("korvalin-cli ", 0));
  EXPECT_EQ(1, doc["LayoutVersion"]);
  EXPECT_EQ("Dump Test", doc["ProjectInfo"]["Title"]);
  EXPECT_EQ(true, doc["ProjectInfo"]["HasTitle"]);
  // Slot 0 is left out: the first file is the form.
  const auto& files = doc["Files"];
  ASSERT_EQ(3u, files.size());  // MAIN.FRM, util.bas, USER (from the Declare)
  EXPECT_EQ("frmMain", files[0]["FormName"]);
  EXPECT_EQ(true, files[0]["IsForm"]);
  EXPECT_TRUE(files[0]["Uses"].is_array());
  // Indexes inside the records still count from 1, while the JSON arrays start at 0: FirstProc 1
  // is the record at doc["Procs"][0], the declarations checked further down.
  EXPECT_EQ(1, files[0]["FirstProc"]);
  EXPECT_EQ(true, files[2]["IsDLL"]);
  EXPECT_EQ(false, files[2]["IsSource"]);
  // The Windows-1252 name arrives as UTF-8.
  bool found = false;
  // The search goes by name and not by position. The literal is in two pieces because d is a
  // hexadecimal digit and would join the escape before it.
  for (const auto& g : doc["GlobalIdents"])
    found |= g["Name"] ==
             "M\xC3\xB3"
             "dulo";
  EXPECT_TRUE(found);
  const auto& dll = doc["DLLProcs"];
  ASSERT_EQ(1u, dll.size());
  EXPECT_EQ("GetTickCount", dll[0]["Proc"]["Name"]);
  EXPECT_TRUE(dll[0]["Proc"]["Calls"].is_array());
  EXPECT_EQ("Declare Function GetTickCount Lib \"User\" () As Long", dll[0]["DeclText"]);
  const auto& controls = doc["Controls"];
  ASSERT_EQ(2u, controls.size());
  // An element of a control array shows its index in parentheses, and Level 1 puts it directly
  // below the form.
  EXPECT_EQ("cmdGo(0)", controls[1]["DisplayName"]);
  EXPECT_EQ(1, controls[1]["Level"]);
  EXPECT_EQ("(declarations of form frmMain)", doc["Procs"][0]["Name"]);
  EXPECT_EQ(false, doc["UserBreak"]);
  EXPECT_EQ(doc["TotalLines"], 5 + 9);
}

// Status 1 means that the project could not be read: nothing on standard output, and one line on
// standard error that starts with "error: ". Status 2 means a wrong command line, here no project
// or more than one.
TEST(DumpCommand, ExitStatus) {
  std::string out, err;
  EXPECT_EQ(1, RunCli("dump /no/such/project.mak", out, err));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(0u, err.rfind("error: ", 0)) << err;
  EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << err;
  EXPECT_EQ(2, RunCli("dump", out, err));
  EXPECT_EQ(2, RunCli("dump a.mak b.mak", out, err));
}

// The prefix comes only from the environment variable, and two lookups depend on it: the module on
// drive C through the link in dosdevices, and the library named in the Declare through the Windows
// system folder.
TEST(DumpCommand, WinePrefixGivesDrivesAndSystemFolders) {
  TempDir tmp;
  tmp.Write("wine/drive_c/windows/system/USER.EXE", "MZ");
  tmp.Write("wine/drive_c/VB/SHARED.BAS", "Sub Shared ()\r\nEnd Sub\r\n");
  fs::create_directories(tmp.Path() + "/wine/dosdevices");
  fs::create_directory_symlink("../drive_c", tmp.Path() + "/wine/dosdevices/c:");
  tmp.Write("proj/P.MAK", "C:\\VB\\SHARED.BAS\r\nM.BAS\r\n");
  // The Declare names only User. The dump has to complete it to User.exe, find USER.EXE whatever
  // its case, and add it after the two source files, as the third entry.
  tmp.Write("proj/M.BAS", "Declare Function GetTickCount Lib \"User\" () As Long\r\n");
  std::string out, err;
  ASSERT_EQ(0, RunCli("dump " + tmp.Path() + "/proj/P.MAK", out, err,
                      "WINEPREFIX=" + tmp.Path() + "/wine"))
      << err;
  nlohmann::json doc = nlohmann::json::parse(out);
  // The dump gives the target of the drive link, so the expected paths start from the resolved
  // folder.
  const std::string drive_c = fs::canonical(tmp.Path() + "/wine/drive_c").string();
  ASSERT_EQ(3u, doc["Files"].size());
  EXPECT_EQ(drive_c + "/VB/SHARED.BAS", doc["Files"][0]["Path"]);
  // Two code lines show that the module was opened and read through the mapped drive, not just
  // listed.
  EXPECT_EQ(2, doc["Files"][0]["CodeLines"]);
  EXPECT_EQ(drive_c + "/windows/system/User.exe", doc["Files"][2]["Path"]);
  EXPECT_EQ(true, doc["Files"][2]["IsDLL"]);
}

}  // namespace
}  // namespace korvalin
