// korvalin-cli report: run as a program on the bundled phone book sample
// (examples/vb3) and on the corpus. Expected texts are worked out from the
// sample's sources: FIND.FRM, PHONEBK.BAS and PHONEBK.FRM.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using korvalin::test::CrLf;
using korvalin::test::Lf;
using korvalin::test::OnPath;
using korvalin::test::ProjectFilesUnder;
using korvalin::test::ReadAll;
using korvalin::test::ShellQuote;

struct Result {
  int rc = -1;
  std::string out;
  std::string err;
};

class CliReport : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(dir_ / "empty.ini") << ""; }

  // Runs korvalin-cli with a settings file of its own, no Wine prefix and a
  // fixed date.
  Result Run(const std::string& args) {
    const std::string cmd =
        "cd " + ShellQuote(dir_.string()) + " && env HOME=" + ShellQuote(dir_.string()) +
        " WINEPREFIX=" + ShellQuote((dir_ / "nowine").string()) + " SOURCE_DATE_EPOCH=0 " +
        ShellQuote(KORVALIN_CLI_PATH) + " --ini " + ShellQuote((dir_ / "empty.ini").string()) +
        " " + args + " >" + ShellQuote((dir_ / "out").string()) + " 2>" +
        ShellQuote((dir_ / "err").string());
    Result r;
    const int status = std::system(cmd.c_str());
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadAll(dir_ / "out");
    r.err = ReadAll(dir_ / "err");
    return r;
  }

  static std::string PhoneBook() { return std::string(KORVALIN_EXAMPLES_DIR) + "/vb3/PHONEBK.MAK"; }
  static std::string Sample(const char* name) {
    return std::string(KORVALIN_EXAMPLES_DIR) + "/vb3/" + name;
  }

  korvalin::test::TempDir tmp_{"korvalin_cli_report"};
  fs::path dir_ = tmp_.Path();
};

const std::string kRule(60, '-');

const std::string kFooter = "Korvalin 3.0.05 (16-bit) - Thursday, January 1, 1970";

// Lines of a text without page breaks and empty lines, each run of blanks
// one blank, none at the ends (a reader's paragraph spacing and its spelling
// of consecutive blanks are its own).
std::vector<std::string> NonEmptyLines(std::string text) {
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  for (size_t at; (at = text.find("\xE2\x80\x86")) != std::string::npos;) text.replace(at, 3, " ");
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' ||
                             line.back() == '\f')) {
      line.pop_back();
    }
    while (!line.empty() && (line.front() == '\f' || line.front() == ' ')) line.erase(0, 1);
    for (size_t at; (at = line.find("  ")) != std::string::npos;) line.erase(at, 1);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// A text report's lines as a rich text reader shows them: headings without
// their rule, their two parts on lines of their own.
std::vector<std::string> AsRichTextLines(const std::vector<std::string>& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != std::string(60, '-')) {
      out.push_back(text[i]);
      continue;
    }
    if (++i == text.size()) break;
    const size_t tab = text[i].find('\t');
    out.push_back(text[i].substr(0, tab));
    if (tab != std::string::npos && tab + 1 < text[i].size())
      out.push_back(text[i].substr(tab + 1));
  }
  return out;
}

std::string Padded(const std::string& name) {
  return "- " + name + std::string(64 - name.size(), ' ');
}

TEST_F(CliReport, FileDetailsOfTheFindForm) {
  // No title block. The declarations section of a form starts at its
  // VERSION line, a statement, so no source lines are shown. FIND.FRM uses
  // FindEntry (PHONEBK.BAS), MessageBeep (the User library, not found here),
  // MB_ICONEXCLAMATION (CONSTANT.TXT) and frmMain, in that order; PHONEBK.FRM
  // shows frmFind.
  const Result r = Run("report file-details find.frm " + PhoneBook());
  ASSERT_EQ(0, r.rc) << r.err;
  EXPECT_EQ(Lf({kRule,
                  "frmFind\t",
                  "",
                  Sample("FIND.FRM"),
                  "Private LastFound As Integer",
                  "",
                  "Called by:",
                  "- phonebk.frm",
                  "",
                  "Calls:",
                  "- phonebk.bas",
                  "- user",
                  "- constant.txt",
                  "- phonebk.frm",
                  "",
                  "Controls on Form frmFind",
                  "- TextBox txtFindWhat",
                  "- Frame fraMatch",
                  "  - OptionButton optMatch",
                  "  - OptionButton optMatch",
                  "- CommandButton cmdFindNext",
                  "- CommandButton cmdCancel",
                  "- Label lblFindWhat",
                  "",
                  "",
                  "",
                  kFooter}),
            r.out);
}

TEST_F(CliReport, FileDetailsOfAVersion4Class) {
  // The class is named by its VB_Name; its declarations section starts at
  // the VERSION line. Module-level names by name, variables before the
  // constant. The three other source files name CItem in declarations
  // (Dim item As CItem), in table order. The footer names the project's
  // title and version.
  const std::string project = std::string(KORVALIN_EXAMPLES_DIR) + "/vb4/INVENTRY.VBP";
  const Result r = Run("report file-details item.cls " + project);
  ASSERT_EQ(0, r.rc) << r.err;
  EXPECT_EQ(Lf({kRule,
                  "CItem\t",
                  "",
                  std::string(KORVALIN_EXAMPLES_DIR) + "/vb4/ITEM.CLS",
                  "Private mCode As String",
                  "Private mDirty As Boolean",
                  "Private mHistory As Collection",
                  "Private mName As String",
                  "Private mPrice As Currency",
                  "Private mQuantity As Integer",
                  "Private Const ERR_BAD_QUANTITY = vbObjectError + 1001",
                  "",
                  "Called by:",
                  "- inventry.bas",
                  "- main.frm",
                  "- detail.frm",
                  "",
                  "",
                  "",
                  kFooter + " - Inventory v1.2.7"}),
            r.out);
}

TEST_F(CliReport, ProcedureDetailsOfAddEntry) {
  const Result r = Run("report proc-details ADDENTRY " + PhoneBook());
  ASSERT_EQ(0, r.rc) << r.err;
  EXPECT_EQ(Lf({"' Adds an entry at the end of the list.  Returns its number.",
                  "Function AddEntry (ByVal LastName As String, ByVal FirstName As String, ByVal "
                  "Phone As String, ByVal Category As Integer) As Integer",
                  "Called by:", Padded("cmdAdd_Click") + "\tPHONEBK.FRM", Padded("LoadEntries"),
                  "Calls:", Padded("FormatPhone"), "", "", "", kFooter}),
            r.out);
}

// Names in the project are Windows-1252; the command line types them in
// UTF-8, in any case.
TEST_F(CliReport, ProcedureNamedInUtf8FindsItsWindows1252Name) {
  tmp_.Write("P.VBP",
             "Module=Modul1; M\xD6"
             "DUL1.BAS\r\n");
  tmp_.Write(
      "M\xC3\x96"
      "DUL1.BAS",
      CrLf({"Sub Main ()",
            "  Gr\xF6\xDF"
            "e",
            "End Sub",
            "Sub Gr\xF6\xDF"
            "e ()",
            "End Sub"}));
  const Result r =
      Run("report proc-details 'gr\xC3\xB6\xC3\x9F"
          "e' " +
          (dir_ / "P.VBP").string());
  ASSERT_EQ(0, r.rc) << r.err;
  EXPECT_EQ(0u, r.out.find("Sub Gr\xC3\xB6\xC3\x9F"
                           "e ()\nCalled by:\n"))
      << r.out;
}

TEST_F(CliReport, ProcedureTreesOfOneFileAndOfOneProcedure) {
  const std::vector<std::string> title = {kRule, "Project: PHONEBK.MAK\tCall tree", ""};
  std::vector<std::string> file = title;
  for (const char* l :
       {"File: frmFind", "- cmdCancel_Click", "- cmdFindNext_Click", " -- FindEntry (phonebk.bas)",
        " -- MessageBeep (user)", "- Form_Load", " -- CenterForm (phonebk.bas)", "- optMatch_Click",
        "- txtFindWhat_Change", "", "", kFooter.c_str()}) {
    file.push_back(l);
  }
  Result r = Run("report proc-tree --file FIND.FRM " + PhoneBook());
  ASSERT_EQ(0, r.rc) << r.err;
  EXPECT_EQ(Lf(file), r.out);

  std::vector<std::string> proc = title;
  for (const char* l : {"Procedure: SortEntries", "- SortEntries (phonebk.bas)",
                        " -- CompareEntries", "", "", kFooter.c_str()}) {
    proc.push_back(l);
  }
  r = Run("report proc-tree --proc sortentries " + PhoneBook());
  ASSERT_EQ(0, r.rc) << r.err;
  EXPECT_EQ(Lf(proc), r.out);
}

TEST_F(CliReport, UsageErrorsAndUnreadableProjects) {
  struct Case {
    std::string args;
    int rc;
  } cases[] = {
      {"report nosuch " + PhoneBook(), 2},
      {"report summary", 2},
      {"report summary --format rtf " + PhoneBook(), 2},
      {"report summary --format write " + PhoneBook(), 2},
      {"report summary --format pdf --output x " + PhoneBook(), 2},
      {"report file-details nosuch.frm " + PhoneBook(), 2},
      {"report file-details " + PhoneBook(), 2},
      {"report proc-tree --file FIND.FRM --proc Form_Load " + PhoneBook(), 2},
      {"report summary " + (fs::temp_directory_path() / "no_such_project.mak").string(), 1},
  };
  for (const Case& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(c.rc, r.rc) << c.args << "\n" << r.err;
    EXPECT_TRUE(r.out.empty()) << c.args;
    EXPECT_FALSE(r.err.empty()) << c.args;
  }
}

TEST_F(CliReport, OutputFilesOfEveryFormat) {
  const fs::path txt = dir_ / "r.txt";
  const fs::path rtf = dir_ / "r.rtf";
  const fs::path wri = dir_ / "w.wri";
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(0, Run("report dll --append --output " + txt.string() + " " + PhoneBook()).rc);
    ASSERT_EQ(0, Run("report dll --format rtf --styled-rtf --append --output " + rtf.string() +
                     " " + PhoneBook())
                     .rc);
  }
  const Result w = Run("report dll --format write --output " + wri.string() + " " + PhoneBook());
  ASSERT_EQ(0, w.rc) << w.err;
  EXPECT_TRUE(w.out.empty());

  // With --append, text files are appended to: two reports.
  const std::string text = ReadAll(txt);
  const std::string title = "Project: PHONEBK.MAK\tDLL report\r\n";
  const size_t first = text.find(title);
  ASSERT_NE(std::string::npos, first);
  EXPECT_NE(std::string::npos, text.find(title, first + 1));
  // One RTF document holding both reports.
  const std::string r = ReadAll(rtf);
  EXPECT_EQ(0u, r.find("{\\rtf1"));
  EXPECT_EQ(std::string::npos, r.find("{\\rtf1", 1));
  EXPECT_NE(std::string::npos, r.find("MessageBeep"));
  // A Write file begins with its magic number 0xBE31.
  const std::string write = ReadAll(wri);
  ASSERT_GE(write.size(), 128u);
  EXPECT_EQ('\x31', write[0]);
  EXPECT_EQ('\xBE', write[1]);

  // A real reader sees the report's lines in both files.
  if (!OnPath("soffice")) GTEST_SKIP() << "soffice is not on PATH";
  const std::string command =
      "cd " + ShellQuote(dir_.string()) + " && soffice " +
      ShellQuote("-env:UserInstallation=file://" + (dir_ / "profile").string()) +
      " --headless --convert-to txt:Text --outdir converted r.rtf w.wri "
      ">soffice.log 2>&1";
  ASSERT_EQ(0, std::system(command.c_str()));
  const std::vector<std::string> text_lines = NonEmptyLines(text);
  EXPECT_EQ(AsRichTextLines(text_lines), NonEmptyLines(ReadAll(dir_ / "converted" / "r.txt")));
  const std::vector<std::string> one_report(text_lines.begin(),
                                            text_lines.begin() + text_lines.size() / 2);
  EXPECT_EQ(one_report, NonEmptyLines(ReadAll(dir_ / "converted" / "w.txt")));
}

TEST_F(CliReport, HelpListsEveryReportAndOption) {
  // The reports and their options are listed under report only.
  for (const char* args : {"report --help", "help report"}) {
    const Result r = Run(args);
    EXPECT_EQ(0, r.rc) << args;
    for (const char* word :
         {"summary",     "problems",      "needless-globals", "dll",          "file-tree",
          "proc-tree",   "file-details",  "proc-details",     "file-list",    "proc-list",
          "vars",        "locals",        "--file",           "--proc",       "--by-type",
          "--details",   "--no-comments", "--no-callers",     "--no-callees", "--no-used",
          "--no-unused", "--by-file",     "--format",         "--styled-rtf", "--output"}) {
      EXPECT_NE(std::string::npos, r.out.find(word)) << args << ": " << word;
    }
  }
}

TEST_F(CliReport, SummaryAndProblemsOfEveryCorpusProject) {
  const std::vector<std::string> projects = ProjectFilesUnder(KORVALIN_CORPUS_DIR);
  if (projects.empty()) GTEST_SKIP() << "no corpus at " << KORVALIN_CORPUS_DIR;
  for (const std::string& p : projects) {
    for (const char* report : {"summary", "problems"}) {
      const Result r = Run(std::string("report ") + report + " " + ShellQuote(p));
      EXPECT_EQ(0, r.rc) << report << " " << p << "\n" << r.err;
      EXPECT_NE(std::string::npos, r.out.find(kFooter)) << report << " " << p;
    }
  }
}

TEST_F(CliReport, EveryReportOnTwoCorpusProjects) {
  const std::string corpus = KORVALIN_CORPUS_DIR;
  const std::vector<std::string> projects = {corpus + "/vb4/startmenu/PROJECT1.VBP",
                                             corpus + "/vb3/twoway/TWOWAY.MAK"};
  for (const std::string& p : projects) {
    if (!fs::exists(p)) GTEST_SKIP() << "no corpus project " << p;
    for (const char* report :
         {"summary", "problems", "needless-globals", "dll", "file-tree", "proc-tree", "file-list",
          "file-list --by-type --details", "proc-list", "proc-list --no-comments --no-used", "vars",
          "vars --by-file", "locals"}) {
      const Result r = Run(std::string("report ") + report + " " + ShellQuote(p));
      EXPECT_EQ(0, r.rc) << report << " " << p << "\n" << r.err;
      EXPECT_NE(std::string::npos, r.out.find("Korvalin 3.0.05 (16-bit)")) << report << " " << p;
    }
  }
}

}  // namespace
