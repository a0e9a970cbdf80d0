// Projects in other code pages, run through korvalin-cli: small projects in
// Windows-1252, Windows-1250 and Shift-JIS whose bytes the tests write, and
// the corpus projects written in them. The expected text is the projects'
// own letters in UTF-8, as their code charts give them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using korvalin::test::OnPath;
using korvalin::test::ReadAll;
using korvalin::test::ShellQuote;

struct Result {
  int rc = -1;
  std::string out;
  std::string err;
};

// Croatian (Windows-1250): ć š č đ in comments, č in a name.
const std::string kCroatianModule =
    "' Vra\xE6"
    "a \x9Airinu pri grafi\xE8kom ispisu; me\xF0uzbroj, \x9Aifra\r\n"
    "Function Ra\xE8unaj (ulaz As Integer) As Integer\r\n"
    "    Ra\xE8unaj = ulaz * 2\r\n"
    "End Function\r\n";
// Japanese (Shift-JIS): ' メッセージの送信 / Sub 送信 () / Dim データ As Integer. The
// trail bytes of データ are "f", "[" and "^"; of 送信 "M".
const std::string kJapaneseModule =
    "' \x83\x81\x83\x62\x83\x5A\x81\x5B\x83\x57\x82\xCC\x91\x97\x90\x4D\r\n"
    "Sub \x91\x97\x90\x4D ()\r\n"
    "    Dim \x83\x66\x81\x5B\x83\x5E As Integer\r\n"
    "    \x83\x66\x81\x5B\x83\x5E = 1\r\n"
    "End Sub\r\n";
// German (Windows-1252): ö ß ü Ä.
const std::string kGermanModule =
    "' Gr\xF6\xDF"
    "e f\xFCr \xC4nderung\r\n"
    "Function Gr\xF6\xDF"
    "e (x As Integer) As Integer\r\n"
    "    Gr\xF6\xDF"
    "e = x\r\n"
    "End Function\r\n";

class CodePageCli : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir_ / "empty.ini") << "";
    Project("hr", kCroatianModule);
    Project("jp", kJapaneseModule);
    Project("de", kGermanModule);
  }
  void Project(const std::string& name, const std::string& module) {
    tmp_.Write(name + "/M.BAS", module);
    tmp_.Write(name + "/P.MAK", "M.BAS\r\nTitle=\"" + name + "\"\r\n");
  }
  std::string P(const std::string& name) const { return (dir_ / name / "P.MAK").string(); }

  Result Run(const std::string& args, const std::string& ini = "empty.ini") {
    const std::string cmd =
        "cd " + ShellQuote(dir_.string()) + " && env HOME=" + ShellQuote(dir_.string()) +
        " WINEPREFIX=" + ShellQuote((dir_ / "nowine").string()) + " SOURCE_DATE_EPOCH=0 " +
        ShellQuote(KORVALIN_CLI_PATH) + " --ini " + ShellQuote((dir_ / ini).string()) + " " + args +
        " >" + ShellQuote((dir_ / "out").string()) + " 2>" + ShellQuote((dir_ / "err").string());
    Result r;
    const int status = std::system(cmd.c_str());
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadAll(dir_ / "out");
    r.err = ReadAll(dir_ / "err");
    return r;
  }

  korvalin::test::TempDir tmp_{"korvalin_code_page"};
  fs::path dir_ = tmp_.Path();
};

const std::string kRule(60, '-');

TEST_F(CodePageCli, SummarySaysThePageUnlessItIsWindows1252) {
  struct Case {
    const char* project;
    const char* page_line;  // "" for none
  };
  const Case cases[] = {
      {"hr", "Code page 1250 (Central European)\n"},
      {"jp", "Code page 932 (Japanese Shift-JIS)\n"},
      {"de", ""},
  };
  for (const Case& c : cases) {
    const Result r = Run("report summary " + ShellQuote(P(c.project)));
    ASSERT_EQ(0, r.rc) << r.err;
    EXPECT_EQ(0u, r.out.find(kRule +
                             "\nProject: P.MAK\tProject summary\n\n"
                             "Project created in Visual Basic 3.0\n" +
                             c.page_line + kRule + "\n"))
        << c.project << "\n"
        << r.out.substr(0, 300);
  }
}

TEST_F(CodePageCli, ProcedureDetailsFoundByTheirRealNameAndShownInUtf8) {
  struct Case {
    const char* project;
    const char* typed;  // the name as a user types it (UTF-8)
    const char* comment;
    const char* header;
  };
  const Case cases[] = {
      {"hr", "Ra\xC4\x8Dunaj",
       "' Vra\xC4\x87"
       "a \xC5\xA1irinu pri grafi\xC4\x8Dkom ispisu; me\xC4\x91uzbroj, \xC5\xA1ifra",
       "Function Ra\xC4\x8Dunaj (ulaz As Integer) As Integer"},
      {"jp", "\xE9\x80\x81\xE4\xBF\xA1",  // 送信
       "' \xE3\x83\xA1\xE3\x83\x83\xE3\x82\xBB\xE3\x83\xBC\xE3\x82\xB8\xE3\x81\xAE\xE9\x80\x81"
       "\xE4\xBF\xA1",
       "Sub \xE9\x80\x81\xE4\xBF\xA1 ()"},
      {"de",
       "gr\xC3\xB6\xC3\x9F"
       "e",
       "' Gr\xC3\xB6\xC3\x9F"
       "e f\xC3\xBCr \xC3\x84nderung",
       "Function Gr\xC3\xB6\xC3\x9F"
       "e (x As Integer) As Integer"},
  };
  for (const Case& c : cases) {
    const Result r =
        Run("report proc-details " + ShellQuote(c.typed) + " " + ShellQuote(P(c.project)));
    ASSERT_EQ(0, r.rc) << c.project << " " << r.err;
    EXPECT_EQ(0u, r.out.find(std::string(c.comment) + "\n" + c.header + "\n"))
        << c.project << "\n"
        << r.out;
  }
}

TEST_F(CodePageCli, DoubleByteNamesStayWhole) {
  // データ is one local of 送信; its trail byte "[" does not open a bracketed
  // name that would hide the rest of the line.
  const Result r = Run("dump " + ShellQuote(P("jp")));
  ASSERT_EQ(0, r.rc) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("\"CodePage\": 932,")) << r.out.substr(0, 200);
  EXPECT_NE(
      std::string::npos,
      r.out.find("{\"Name\":\"\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF\",\"TypeName\":\"Integer\""))
      << r.out;
  EXPECT_NE(std::string::npos, r.out.find("{\"Name\":\"\xE9\x80\x81\xE4\xBF\xA1\",")) << r.out;
  // A Windows-1252 project's document has no CodePage key.
  EXPECT_EQ(std::string::npos, Run("dump " + ShellQuote(P("de"))).out.find("CodePage"));
}

TEST_F(CodePageCli, TheCommandLineAndTheSettingsNameThePage) {
  // --code-page before or after the command; the hr project's function is
  // Računaj in Windows-1250 and Raèunaj read as Windows-1252.
  const std::string hr = " " + ShellQuote(P("hr"));
  const std::string cp1252_name = ShellQuote("ra\xC3\xA8unaj");
  const std::string cp1250_name = ShellQuote("ra\xC4\x8Dunaj");
  struct Case {
    std::string args;
    int rc;
    const char* comment_start;  // how the first comment line begins
  };
  const Case cases[] = {
      {"--code-page 1252 report proc-details " + cp1252_name + hr, 0,
       "' Vra\xC3\xA6"
       "a \xC5\xA1"},
      {"report proc-details " + cp1252_name + hr + " --code-page 1252", 0,
       "' Vra\xC3\xA6"
       "a \xC5\xA1"},
      {"report proc-details " + cp1250_name + hr + " --code-page 1250", 0,
       "' Vra\xC4\x87"
       "a \xC5\xA1"},
      {"report proc-details " + cp1250_name + hr, 0,
       "' Vra\xC4\x87"
       "a \xC5\xA1"},
      {"report proc-details " + cp1252_name + hr, 2, ""},  // no such procedure
  };
  for (const Case& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(c.rc, r.rc) << c.args << " " << r.err;
    if (c.rc == 0) {
      EXPECT_EQ(0u, r.out.find(c.comment_start)) << c.args << "\n" << r.out;
    }
  }
  // [CodePages] by the project file's path; the command line over it.
  std::ofstream(dir_ / "pages.ini") << "[CodePages]\n" << P("de") << "=1250\n";
  const Result de = Run("report summary " + ShellQuote(P("de")), "pages.ini");
  EXPECT_NE(std::string::npos, de.out.find("Code page 1250 (Central European)\n")) << de.out;
  const Result de1252 = Run("--code-page 1252 report summary " + ShellQuote(P("de")), "pages.ini");
  EXPECT_EQ(std::string::npos, de1252.out.find("Code page")) << de1252.out;
  const Result bad = Run("--code-page 1234 report summary " + ShellQuote(P("de")));
  EXPECT_EQ(2, bad.rc);
  EXPECT_EQ(0u, bad.err.find("error: ")) << bad.err;
}

TEST_F(CodePageCli, RichTextNamesThePageAndAReaderShowsTheLetters) {
  const Result hr = Run("report proc-details " + ShellQuote("Ra\xC4\x8Dunaj") +
                        " --format rtf --output hr.rtf " + ShellQuote(P("hr")));
  ASSERT_EQ(0, hr.rc) << hr.err;
  const Result jp = Run("report proc-list --format rtf --output jp.rtf " + ShellQuote(P("jp")));
  ASSERT_EQ(0, jp.rc) << jp.err;
  const Result de = Run("report proc-list --format rtf --output de.rtf " + ShellQuote(P("de")));
  ASSERT_EQ(0, de.rc) << de.err;
  const std::string hr_rtf = ReadAll(dir_ / "hr.rtf");
  EXPECT_EQ(0u, hr_rtf.find("{\\rtf1\\ansi\\ansicpg1250\\deff1\\deftab720\r\n{\\fonttbl\r\n"
                            "  {\\f1\\froman\\fcharset238 Times New Roman;}\r\n"));
  EXPECT_NE(std::string::npos, hr_rtf.find("' Vra\\'e6a \\'9airinu pri grafi\\'e8kom"));
  // 送信 is \'91\'97\'90\'4d: its trail byte "M" is escaped with it.
  const std::string jp_rtf = ReadAll(dir_ / "jp.rtf");
  EXPECT_EQ(0u, jp_rtf.find("{\\rtf1\\ansi\\ansicpg932\\deff1"));
  EXPECT_NE(std::string::npos, jp_rtf.find("Sub \\'91\\'97\\'90\\'4d ()"));
  // Windows-1252 as it always was: no page named, bytes unchanged.
  const std::string de_rtf = ReadAll(dir_ / "de.rtf");
  EXPECT_EQ(0u, de_rtf.find("{\\rtf1\\ansi\\deff1\\deftab720\r\n"));
  EXPECT_NE(std::string::npos, de_rtf.find("Function Gr\xF6\xDF"
                                           "e (x"));

  if (!OnPath("soffice")) GTEST_SKIP() << "soffice is not on PATH";
  const std::string command = "cd " + ShellQuote(dir_.string()) +
                              " && soffice '-env:UserInstallation=file://" +
                              (dir_ / "profile").string() +
                              "' --headless --convert-to txt:Text --outdir txt hr.rtf jp.rtf de.rtf"
                              " >/dev/null 2>&1";
  ASSERT_EQ(0, std::system(command.c_str()));
  EXPECT_NE(std::string::npos, ReadAll(dir_ / "txt/hr.txt")
                                   .find("' Vra\xC4\x87"
                                         "a \xC5\xA1irinu pri grafi\xC4\x8Dkom ispisu; "
                                         "me\xC4\x91uzbroj, \xC5\xA1ifra"));
  EXPECT_NE(std::string::npos,
            ReadAll(dir_ / "txt/jp.txt").find("Sub \xE9\x80\x81\xE4\xBF\xA1 ()"));
  EXPECT_NE(std::string::npos, ReadAll(dir_ / "txt/de.txt")
                                   .find("Function Gr\xC3\xB6\xC3\x9F"
                                         "e (x As Integer)"));
}

// A project in a folder whose name the page holds only in part: the text
// report shows the path in UTF-8, RTF writes the page's letters as the page
// does and the others as \uN?.
TEST_F(CodePageCli, PathsInRichTextByThePageAndUnicode) {
  const std::string folder =
      "Gr\xC3\xB6\xC3\x9F"
      "e \xC5\x82\xC3\xB3"
      "d\xC5\xBA";  // Größe łódź
  tmp_.Write(folder + "/de/M.BAS", kGermanModule);
  tmp_.Write(folder + "/de/P.MAK", "M.BAS\r\n");
  tmp_.Write(folder + "/hr/M.BAS", kCroatianModule);
  tmp_.Write(folder + "/hr/P.MAK", "M.BAS\r\n");
  tmp_.Write(folder + "/jp/M.BAS", kJapaneseModule);
  tmp_.Write(folder + "/jp/P.MAK", "M.BAS\r\n");
  struct Case {
    const char* project;
    const char* rtf_path;  // the folder as RTF text
  };
  const Case cases[] = {
      {"de",
       "Gr\xF6\xDF"
       "e \\u322?\xF3"
       "d\\u378?"},
      {"hr",
       "Gr\\'f6\\'df"
       "e \\'b3\\'f3"
       "d\\'9f"},
      // Shift-JIS holds none of these letters.
      {"jp", "Gr\\u246?\\u223?e \\u322?\\u243?d\\u378?"},
  };
  for (const Case& c : cases) {
    const std::string project = ShellQuote((dir_ / folder / c.project / "P.MAK").string());
    const Result text = Run("report file-list --details " + project);
    ASSERT_EQ(0, text.rc) << text.err;
    EXPECT_NE(std::string::npos, text.out.find(folder + "/" + c.project + "/M.BAS\n")) << text.out;
    const std::string rtf_name = std::string(c.project) + "-paths.rtf";
    const Result rtf =
        Run("report file-list --details --format rtf --output " + rtf_name + " " + project);
    ASSERT_EQ(0, rtf.rc) << rtf.err;
    EXPECT_NE(
        std::string::npos,
        ReadAll(dir_ / rtf_name).find(std::string(c.rtf_path) + "/" + c.project + "/M.BAS\\par"))
        << ReadAll(dir_ / rtf_name);
  }
  if (!OnPath("soffice")) GTEST_SKIP() << "soffice is not on PATH";
  const std::string command = "cd " + ShellQuote(dir_.string()) +
                              " && soffice '-env:UserInstallation=file://" +
                              (dir_ / "profile").string() +
                              "' --headless --convert-to txt:Text --outdir txt de-paths.rtf "
                              "hr-paths.rtf jp-paths.rtf >/dev/null 2>&1";
  ASSERT_EQ(0, std::system(command.c_str()));
  EXPECT_NE(std::string::npos, ReadAll(dir_ / "txt/de-paths.txt").find(folder + "/de/M.BAS"));
  EXPECT_NE(std::string::npos, ReadAll(dir_ / "txt/hr-paths.txt").find(folder + "/hr/M.BAS"));
  EXPECT_NE(std::string::npos, ReadAll(dir_ / "txt/jp-paths.txt").find(folder + "/jp/M.BAS"));
}

// The corpus projects written in Windows-1250 and Shift-JIS.
TEST_F(CodePageCli, CorpusProjectsInTheirPages) {
  const std::string corpus = KORVALIN_CORPUS_DIR;
  if (!fs::exists(corpus + "/vb3/zebra/RAC.MAK")) GTEST_SKIP() << "no corpus";
  struct Case {
    const char* project;
    const char* page_line;
    const char* proc;     // "" for no procedure
    const char* letters;  // in the procedure's details
  };
  const Case cases[] = {
      // Title="Računi"; 'Vraća širinu kolone pri grafičkom ispisu ...
      {"vb3/zebra/RAC.MAK", "Code page 1250 (Central European)", "DajSirinuKolone",
       "'Vra\xC4\x87"
       "a \xC5\xA1irinu kolone pri grafi\xC4\x8Dkom ispisu tako da stane heading\n"
       "Function DajSirinuKolone (sir%, head$) As Long\n"},
      // Czech only in strings and captions.
      {"vb4/jooky/Tmm.vbp", "Code page 1250 (Central European)", "", ""},
      // ' メッセージの送信 / ' 戻り値: -1 DISCONNECT
      {"vb3/spgnews/SPGNEWS.MAK", "Code page 932 (Japanese Shift-JIS)", "AutoSendFile",
       "' \xE3\x83\xA1\xE3\x83\x83\xE3\x82\xBB\xE3\x83\xBC\xE3\x82\xB8\xE3\x81\xAE\xE9\x80\x81"
       "\xE4\xBF\xA1\n' \xE6\x88\xBB\xE3\x82\x8A\xE5\x80\xA4: -1 DISCONNECT\n"},
  };
  for (const Case& c : cases) {
    const std::string project = ShellQuote(corpus + "/" + c.project);
    const Result summary = Run("report summary " + project);
    ASSERT_EQ(0, summary.rc) << summary.err;
    EXPECT_NE(std::string::npos, summary.out.find(std::string("Visual Basic ") +
                                                  (c.project[2] == '3' ? "3.0" : "4.0") + "\n" +
                                                  c.page_line + "\n"))
        << c.project;
    if (!*c.proc) continue;
    const Result details = Run(std::string("report proc-details ") + c.proc + " " + project);
    ASSERT_EQ(0, details.rc) << details.err;
    EXPECT_NE(std::string::npos, details.out.find(c.letters)) << c.project << "\n" << details.out;
  }
}

// A saved analysis is made in the page an opening chooses, whatever chooses
// it: in Shift-JIS, ア (83 41) and ヂ (83 61) are two procedures and Main
// calls the second; read as Windows-1252 they would be "A" and "a", one name.
TEST_F(CodePageCli, ASavedAnalysisIsMadeInTheProjectsPage) {
  const std::string module =
      "' \x83\x81\x83\x62\x83\x5A\x81\x5B\x83\x57\r\n"  // メッセージ
      "Sub Main ()\r\n    \x83\x61\r\nEnd Sub\r\n"
      "Sub \x83\x41 ()\r\nEnd Sub\r\n"
      "Sub \x83\x61 ()\r\nEnd Sub\r\n";
  struct Case {
    const char* chosen_by;
    std::string args;
    std::string ini;
  };
  const Case cases[] = {
      {"detection", "", "empty.ini"},
      {"--code-page", "--code-page 932 ", "empty.ini"},
      {"[CodePages]", "", "pages.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen_by);
    Project("tb", module);
    fs::remove(dir_ / "tb" / "P.anl");
    std::ofstream(dir_ / "pages.ini") << "[CodePages]\r\n" << P("tb") << "=932\r\n";
    const Result fresh = Run(c.args + "dump " + ShellQuote(P("tb")), c.ini);
    ASSERT_EQ(0, fresh.rc) << fresh.err;
    ASSERT_NE(std::string::npos, fresh.out.find("\"Name\":\"\xE3\x83\x82\""));  // ヂ
    ASSERT_EQ(0, Run(c.args + "save-analysis " + ShellQuote(P("tb")), c.ini).rc);
    const Result loaded =
        Run(c.args + "dump " + ShellQuote((dir_ / "tb" / "P.anl").string()), c.ini);
    ASSERT_EQ(0, loaded.rc) << loaded.err;
    const std::regex up_to_date("\"UpToDate\":(true|false)");
    EXPECT_EQ(std::regex_replace(fresh.out, up_to_date, ""),
              std::regex_replace(loaded.out, up_to_date, ""));
  }
}

// A Super Project of a Croatian and a Japanese project: each member's names
// in its own page. HRV names RAČUNI.BAS (0xC8 is Č in Windows-1250), JPN
// 送信.BAS (0x91 0x97 0x90 0x4D); both have M.BAS, whose text tells their
// pages.
TEST_F(CodePageCli, SuperProjectMembersInTheirOwnPages) {
  tmp_.Write("hrv/M.BAS", kCroatianModule);
  tmp_.Write("hrv/RA\xC4\x8CUNI.BAS", "Sub Zbroj ()\r\nEnd Sub\r\n");
  tmp_.Write("hrv/HRV.MAK", "M.BAS\r\nRA\xC8UNI.BAS\r\n");
  tmp_.Write("jpn/M.BAS", kJapaneseModule);
  tmp_.Write("jpn/\xE9\x80\x81\xE4\xBF\xA1.BAS", "Sub \x83\x41 ()\r\nEnd Sub\r\n");  // ア
  tmp_.Write("jpn/JPN.MAK", "M.BAS\r\n\x91\x97\x90\x4D.BAS\r\n");
  tmp_.Write("two.vbg", "VBGROUP 5.0\r\nStartupProject=hrv\\HRV.MAK\r\nProject=jpn\\JPN.MAK\r\n");
  fs::create_directory(dir_ / "data");
  const std::string racuni = "RA\xC4\x8CUNI.BAS", posli = "\xE9\x80\x81\xE4\xBF\xA1";  // 送信

  const Result modules = Run("super --group two.vbg --data-dir data");
  ASSERT_EQ(0, modules.rc) << modules.err;
  EXPECT_EQ("M.BAS\t2\thrv, jpn\n" + racuni + "\t1\thrv\n" + posli +
                ".BAS\t1\tjpn\n3 modules\nModule reuse: 33%\n",
            modules.out);
  const Result json = Run("super --group two.vbg --data-dir data --procedures --format json");
  ASSERT_EQ(0, json.rc) << json.err;
  for (const std::string& row :
       std::vector<std::string>{
        "\"Procedure\": \"Ra\xC4\x8Dunaj\",\n      \"Module\": \"m.bas\"",
        "\"Procedure\": \"Zbroj\",\n      \"Module\": \"ra\xC4\x8Duni.bas\"",
        "\"Procedure\": \"" + posli + "\",\n      \"Module\": \"m.bas\"",
        "\"Procedure\": \"\xE3\x82\xA2\",\n      \"Module\": \"" + posli + ".bas\""})
    EXPECT_NE(std::string::npos, json.out.find(row)) << row << "\n" << json.out;

  // The data files added one by one: each member's page found as opening
  // its project finds it, or as --code-page and the settings say.
  const std::string add = "super --add data/HRV.sud --add data/JPN.sud --procedures ";
  struct Case {
    const char* chosen_by;
    std::string args;
    std::string ini;
    std::string croatian;  // the row of Računaj
  };
  std::ofstream(dir_ / "pages.ini") << "[CodePages]\r\n" << (dir_ / "hrv" / "HRV.MAK").string()
                                    << "=1252\r\n";
  const Case cases[] = {
      {"the bytes", "", "empty.ini", "Ra\xC4\x8Dunaj\tm.bas\t*** DEAD ***\n"},
      {"--code-page", "--code-page 1252 ", "empty.ini", "Ra\xC3\xA8unaj\tm.bas\t*** DEAD ***\n"},
      {"[CodePages]", "", "pages.ini", "Ra\xC3\xA8unaj\tm.bas\t*** DEAD ***\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen_by);
    const Result r = Run(c.args + add + "report", c.ini);
    ASSERT_EQ(0, r.rc) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("Super Project Report")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("\n" + c.croatian)) << r.out;
  }
  const Result report = Run(add + "report");
  EXPECT_NE(std::string::npos, report.out.find("\n" + posli + "\tm.bas\t*** DEAD ***\n"))
      << report.out;
  // Rich Text in Windows-1252, which has neither č nor 送信: by number.
  ASSERT_EQ(0, Run(add + "report --format rtf --output super.rtf").rc);
  const std::string rtf = ReadAll(dir_ / "super.rtf");
  EXPECT_EQ(std::string::npos, rtf.find("\\ansicpg")) << rtf;
  EXPECT_NE(std::string::npos, rtf.find("Ra\\u269?unaj")) << rtf;
  EXPECT_NE(std::string::npos, rtf.find("\\u-28671?\\u20449?\tm.bas")) << rtf;
}

// Two Windows-1252 members: the Super Project shows their bytes as before,
// the report keeps them as they are.
TEST_F(CodePageCli, SuperProjectOfWindows1252MembersAsBefore) {
  tmp_.Write("de1/M.BAS", kGermanModule);
  tmp_.Write("de1/DE1.MAK", "M.BAS\r\n");
  tmp_.Write("de2/M.BAS", kGermanModule);
  tmp_.Write("de2/DE2.MAK", "M.BAS\r\n");
  tmp_.Write("two.vbg", "VBGROUP 5.0\r\nProject=de1\\DE1.MAK\r\nProject=de2\\DE2.MAK\r\n");
  fs::create_directory(dir_ / "data");
  const Result r = Run("super --group two.vbg --data-dir data --procedures");
  ASSERT_EQ(0, r.rc) << r.err;
  EXPECT_EQ("Gr\xC3\xB6\xC3\x9F" "e\tm.bas\t*** DEAD ***\n1 procedures\nProcedure reuse: 100%\n",
            r.out);
  ASSERT_EQ(0, Run("super --add data/DE1.sud --add data/DE2.sud --procedures report --format "
                   "rtf --output super.rtf")
                   .rc);
  const std::string rtf = ReadAll(dir_ / "super.rtf");
  EXPECT_EQ(std::string::npos, rtf.find("\\ansicpg")) << rtf;
  EXPECT_NE(std::string::npos, rtf.find("Gr\xF6\xDF" "e\tm.bas\t*** DEAD ***")) << rtf;
}

// Keywords found byte by byte ("rem " cutting a comment off a statement,
// "addressof " before a callback) start at a character: in Shift-JIS the
// trail byte of コ (0x83 0x52) is an "R" and that of ヂ (0x83 0x61) an "a",
// and a keyword right after 表 (0x95 0x5C, a backslash for a trail byte)
// continues the name 表addressof. The same bytes read as Windows-1252 are
// letters of their own and give the results they always gave.
TEST_F(CodePageCli, KeywordsNeverStartAtATrailByte) {
  const std::string kana = "' \x83\x81\x83\x62\x83\x5A\x81\x5B\x83\x57\r\n";  // メッセージ
  tmp_.Write("kw3/M.BAS", kana + "Const K = \"\x83\x52" "em x\": Rem , L = 2\r\n");
  tmp_.Write("kw3/P.MAK", "M.BAS\r\n");
  tmp_.Write("kw6/P.vbp",
             "Type=Exe\r\nModule=Start; Start.bas\r\nStartup=\"Sub Main\"\r\nCompilationType=0\r\n");
  tmp_.Write("kw6/Start.bas", "Attribute VB_Name = \"Start\"\r\n" + kana +
                                  "Public Sub Main()\r\n    \x95\x5C" "addressof OnTimer\r\n"
                                  "    \x83\x61" "ddressOf Later\r\nEnd Sub\r\n"
                                  "Public Sub \x95\x5C" "addressof(ByVal p As Long)\r\nEnd Sub\r\n"
                                  "Public Sub OnTimer()\r\nEnd Sub\r\n");
  struct Case {
    const char* args;
    const char* project;
    std::vector<std::string> found, absent;
  };
  const Case cases[] = {
      // Shift-JIS (detected): the string ends before ": Rem", one constant.
      {"", "kw3/P.MAK", {"{\"Name\":\"K\","}, {"{\"Name\":\"L\",", "{\"Name\":\"Rem\","}},
      {"--code-page 1252 ", "kw3/P.MAK", {"{\"Name\":\"K\",", "{\"Name\":\"L\","}, {}},
      {"", "kw6/P.vbp", {"\"Callbacks\":[]"}, {}},
      {"--code-page 1252 ", "kw6/P.vbp", {"\"Callbacks\":[\"OnTimer\",\"Later\"]"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.args) + c.project);
    const Result r = Run(std::string(c.args) + "dump " + ShellQuote((dir_ / c.project).string()));
    ASSERT_EQ(0, r.rc) << r.err;
    for (const std::string& f : c.found) EXPECT_NE(std::string::npos, r.out.find(f)) << f;
    for (const std::string& f : c.absent) EXPECT_EQ(std::string::npos, r.out.find(f)) << f;
  }
}

// Reports fold names in the project's page: 送信.BAS (0x91 0x97 0x90 0x4D)
// in lower case is 送信.bas, its trail byte "M" kept (folded, 0x90 0x6D
// would be 仁).
TEST_F(CodePageCli, ReportsLowerCaseNamesInThePage) {
  tmp_.Write("jfile/M.BAS", kJapaneseModule);
  tmp_.Write("jfile/\xE9\x80\x81\xE4\xBF\xA1.BAS", "Sub \x83\x41 ()\r\nEnd Sub\r\n");
  tmp_.Write("jfile/P.MAK", "M.BAS\r\n\x91\x97\x90\x4D.BAS\r\n");
  const Result r = Run("report file-tree " + ShellQuote((dir_ / "jfile" / "P.MAK").string()));
  ASSERT_EQ(0, r.rc) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("\n\xE9\x80\x81\xE4\xBF\xA1.bas\n")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("\xE4\xBB\x81")) << r.out;  // 仁
}

// Windows-1250 has letters below 0xC0 (š 0x9A, ž 0x9E, ł 0xB3, ...): they
// are letters of names, so that šifra is not read as ifra. A Windows-1252
// project keeps its rules (0x9A is no letter of a name there).
TEST_F(CodePageCli, CentralEuropeanLettersBelow0xC0AreLettersOfNames) {
  tmp_.Write("sk/M.BAS", kCroatianModule +
                             "Function \x9Aifra (x As Integer) As Integer\r\n"
                             "    \x9Aifra = x\r\nEnd Function\r\n"
                             "Sub Main ()\r\n    x = \x9Aifra(1) + \x9Eifra\r\nEnd Sub\r\n");
  tmp_.Write("sk/P.MAK", "M.BAS\r\n");
  const std::string project = ShellQuote((dir_ / "sk" / "P.MAK").string());
  const Result central = Run("dump " + project);
  ASSERT_EQ(0, central.rc) << central.err;
  EXPECT_NE(std::string::npos, central.out.find("\"CodePage\": 1250,"));
  EXPECT_NE(std::string::npos, central.out.find("{\"Name\":\"\xC5\xA1ifra\",")) << central.out;
  EXPECT_EQ(std::string::npos, central.out.find("{\"Name\":\"ifra\","));
  const Result western = Run("--code-page 1252 dump " + project);
  ASSERT_EQ(0, western.rc) << western.err;
  EXPECT_NE(std::string::npos, western.out.find("{\"Name\":\"ifra\",")) << western.out;
}

// The constants module follows a constant's value to the constants it names
// in the project's page: 受信 = 送信 + 1 keeps 送信, whose lead byte 0x91 is
// below 0xC0 (read byte by byte, the name was the trail byte "M").
TEST_F(CodePageCli, ConstantsModuleFollowsDoubleByteNames) {
  tmp_.Write("cm/CONSTS.BAS", "' \x83\x81\x83\x62\x83\x5A\x81\x5B\x83\x57\r\n"  // メッセージ
                              "Global Const \x91\x97\x90\x4D = 1\r\n"
                              "Global Const \x8E\xF3\x90\x4D = \x91\x97\x90\x4D + 1\r\n"
                              "Global Const X = 3\r\n");
  tmp_.Write("cm/M.BAS", "Sub Main ()\r\n    x = \x8E\xF3\x90\x4D\r\nEnd Sub\r\n");
  tmp_.Write("cm/P.MAK", "M.BAS\r\nCONSTS.BAS\r\n");
  const Result r =
      Run("constants --from CONSTS.BAS --output - " + ShellQuote((dir_ / "cm" / "P.MAK").string()));
  ASSERT_EQ(0, r.rc) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("\r\nGlobal Const \x91\x97\x90\x4D = 1\r\n"
                                          "Global Const \x8E\xF3\x90\x4D = \x91\x97\x90\x4D + 1\r\n"))
      << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("Global Const X")) << r.out;
}

}  // namespace
