// The static web site: every link of the sites of the samples and of corpus
// projects resolves; project text is escaped and converted to UTF-8; call
// trees stay linear in the call graph; the folder protocol never touches a
// user's file; the pages work in a real browser (headless Chromium).
#include "site/site_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/analysis.h"
#include "engine/engine_host.h"
#include "engine/project_reader.h"
#include "engine/text_routines.h"
#include "support/test_files.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;
using test::RunCommand;
using test::ShellQuote;
using test::TempDir;

void WriteCrLf(const fs::path& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& l : lines) out << l << "\r\n";
}

bool Analyse(Analysis& a, const fs::path& project) {
  NullHost host;
  ResetAnalysis(a);
  a.Env.DataDirectory = KORVALIN_SOURCE_DATA_DIR;
  a.ProjectInfo.ProjectPath = project.string();
  if (!ReadProjectFile(a, host)) return false;
  RunAnalysis(a, host);
  return true;
}

// Every value of attribute `attr` (written attr="...") in a page.
std::vector<std::string> AttrValues(const std::string& html, const std::string& attr) {
  std::vector<std::string> out;
  const std::string key = " " + attr + "=\"";
  for (size_t pos = html.find(key); pos != std::string::npos; pos = html.find(key, pos)) {
    pos += key.size();
    const size_t end = html.find('"', pos);
    if (end == std::string::npos) break;
    out.push_back(html.substr(pos, end - pos));
    pos = end;
  }
  return out;
}

// The link checker: every href, src and form action names a file of the site
// and, after "#", an id of that page. Returns one line per broken link, and
// one per page that is not UTF-8 or reaches out to the network.
std::vector<std::string> CheckLinks(const std::string& dir, size_t* links_checked = nullptr) {
  std::map<std::string, std::string> pages;  // name -> content
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) pages[e.path().filename().string()] = ReadAll(e.path().string());
  std::map<std::string, std::set<std::string>> ids;
  for (const auto& [name, html] : pages) {
    if (name.size() < 5 || name.substr(name.size() - 5) != ".html") continue;
    for (const std::string& id : AttrValues(html, "id")) ids[name].insert(id);
  }
  std::vector<std::string> broken;
  size_t checked = 0;
  for (const auto& [name, html] : pages) {
    if (name.size() < 5 || name.substr(name.size() - 5) != ".html") continue;
    if (!IsValidUtf8(html)) broken.push_back(name + ": not UTF-8");
    std::vector<std::string> targets = AttrValues(html, "href");
    for (const std::string& s : AttrValues(html, "src")) targets.push_back(s);
    for (const std::string& s : AttrValues(html, "action")) targets.push_back(s);
    for (const std::string& href : targets) {
      ++checked;
      if (href.find(':') != std::string::npos || href.rfind("//", 0) == 0) {
        broken.push_back(name + ": outside link " + href);
        continue;
      }
      const size_t hash = href.find('#');
      const std::string page = hash == std::string::npos ? href : href.substr(0, hash);
      const std::string target = page.empty() ? name : page;
      if (!pages.count(target)) {
        broken.push_back(name + ": no page " + href);
        continue;
      }
      if (hash != std::string::npos && !ids[target].count(href.substr(hash + 1)))
        broken.push_back(name + ": no anchor " + href);
    }
  }
  if (!pages.count("index.html")) broken.push_back("no index.html");
  if (links_checked) *links_checked = checked;
  return broken;
}

std::string Cli() {
  return KORVALIN_CLI_PATH;
}

// ---- Link checker over real projects ------------------------------------------

struct SiteCase {
  const char* project;  // below the examples folder, or "corpus:" below the corpus
  const char* limit;    // an option that limits the pages, or ""
};

TEST(SiteLinks, EveryLinkOfEverySiteResolves) {
  const std::string corpus = KORVALIN_CORPUS_DIR;
  const SiteCase cases[] = {
      {"vb3/PHONEBK.MAK", ""},
      {"vb4/INVENTRY.VBP", ""},
      // Pages cut at their own limit or at the site's: their anchors stay.
      {"vb4/INVENTRY.VBP", " --max-page-bytes 4000"},
      {"vb4/INVENTRY.VBP", " --max-bytes 30000"},
      {"corpus:vb3/rplite/RP11.MAK", ""},
      {"corpus:vb3/zebra/RAC.MAK", ""},
  };
  for (const SiteCase& c : cases) {
    SCOPED_TRACE(c.project);
    std::string project = c.project;
    if (project.rfind("corpus:", 0) == 0) {
      project = corpus + "/" + project.substr(7);
      if (!fs::exists(project)) {
        ADD_FAILURE() << "corpus project missing: " << project;
        continue;
      }
    } else {
      project = std::string(KORVALIN_EXAMPLES_DIR) + "/" + project;
    }
    TempDir tmp("korvalin-site");
    const std::string out = tmp.File("site");
    std::string cmd =
        ShellQuote(Cli()) + " html " + ShellQuote(project) + " --output " + ShellQuote(out);
    cmd += c.limit;
    const auto r = RunCommand(cmd + " 2>/dev/null");
    ASSERT_EQ(0, r.status) << r.out;
    size_t checked = 0;
    const std::vector<std::string> broken = CheckLinks(out, &checked);
    EXPECT_TRUE(broken.empty()) << broken.size() << " broken, first: " << broken.front();
    EXPECT_GT(checked, 50u);
    const std::string index = ReadAll(out + "/index.html");
    if (*c.limit) {
      EXPECT_NE(std::string::npos, index.find("reached their size limit"));
    } else {
      EXPECT_EQ(std::string::npos, index.find("reached their size limit"));
    }
  }
}

// ---- Escaping ---------------------------------------------------------------------

TEST(SiteText, HtmlTextEscapesAndConvertsWindows1252) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a<b>&c", "a&lt;b&gt;&amp;c"},
      {"\"x\" 'y'", "&quot;x&quot; &#39;y&#39;"},
      {"caf\xE9", "caf\xC3\xA9"},              // é
      {"\x80 \x9C", "\xE2\x82\xAC \xC5\x93"},  // € œ
      {"\x81", "\xEF\xBF\xBD"},                // unassigned in Windows-1252
      {"a\x01"
       "b\tc",
       "a\xEF\xBF\xBD"
       "b\tc"},
      {"</script>", "&lt;/script&gt;"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, HtmlText(c.in)) << c.in;
}

TEST(SiteText, HtmlTextConvertsTheProjectsCodePage) {
  struct Case {
    int page;
    const char* in;
    const char* out;
  } cases[] = {
      {1250, "Ra\xE8uni <\x9A>", "Ra\xC4\x8Duni &lt;\xC5\xA1&gt;"},  // č š
      // ソ and ア: trail bytes "\\" and "A" belong to their lead bytes.
      {932, "\x83\x5C\x83\x41&", "\xE3\x82\xBD\xE3\x82\xA2&amp;"},
      {932, "\x83\"", "\xEF\xBF\xBD&quot;"},  // a lead byte without its trail byte
      {932, "\xB1\x01", "\xEF\xBD\xB1\xEF\xBF\xBD"},  // half-width ｱ, a control character
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, HtmlText(c.in, c.page)) << c.page << " " << c.in;
}

// A project in Windows-1250 and one in Shift-JIS: the pages show their
// letters, and a Shift-JIS word whose trail bytes look like ASCII letters or
// "\\" is written whole, outside a link as inside one.
TEST(SiteText, PagesShowTheTextOfTheProjectsCodePage) {
  struct Case {
    int page;
    std::vector<std::string> module;
    std::vector<std::string> expected;  // UTF-8, each somewhere in the site
  } cases[] = {
      {1250,
       {"Attribute VB_Name = \"Ra\xE8un\"", "' Ra\xE8uni i \x9Aifre", "Sub Ra\xE8unaj()",
        "    MsgBox \"\x8Euto\"", "End Sub"},
       {"&#39; Ra\xC4\x8Duni i \xC5\xA1ifre", "Ra\xC4\x8Dunaj", "&quot;\xC5\xBDuto&quot;"}},
      {932,
       // ' ソフト / Sub アイ() / ソフト (an unknown name) / MsgBox "テスト"
       {"Attribute VB_Name = \"M\"", "' \x83\x5C\x83\x74\x83\x67", "Sub \x83\x41\x83\x43()",
        "    \x83\x5C\x83\x74\x83\x67", "    MsgBox \"\x83\x65\x83\x58\x83\x67\"", "End Sub"},
       {"&#39; \xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88", "\xE3\x82\xA2\xE3\x82\xA4",
        "    \xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88\n",
        "&quot;\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88&quot;"}},
  };
  for (const Case& c : cases) {
    TempDir tmp("korvalin-site-page");
    const fs::path dir = fs::path(tmp.Path()) / "p";
    fs::create_directories(dir);
    WriteCrLf(dir / "P.vbp", {"Module=M; M.BAS", "Name=\"P\""});
    WriteCrLf(dir / "M.BAS", c.module);
    Analysis a;
    NullHost host;
    a.Env.DataDirectory = KORVALIN_SOURCE_DATA_DIR;
    a.ProjectInfo.ProjectPath = (dir / "P.vbp").string();
    ASSERT_TRUE(ReadProjectFile(a, host));
    a.ProjectInfo.CodePage = c.page;
    RunAnalysis(a, host);
    const std::string out = tmp.File("site");
    const SiteResult r = WriteSite(a, out);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_TRUE(CheckLinks(out).empty()) << c.page;
    std::string all;
    for (const auto& e : fs::directory_iterator(out)) all += ReadAll(e.path().string());
    EXPECT_EQ(std::string::npos, all.find("\xEF\xBF\xBD")) << c.page;
    for (const std::string& text : c.expected)
      EXPECT_NE(std::string::npos, all.find(text)) << c.page << ": " << text;
  }
}

TEST(SiteText, OnlyTheExportsOwnNamesArePageNames) {
  for (const char* good : {"index.html", "site.js", "src3-ITEM_CLS.html", "src12-.html"})
    EXPECT_TRUE(IsSitePageName(good)) << good;
  for (const char* bad :
       {"", ".korvalin-site", "../index.html", "a/index.html", "notes.txt", "mine.html",
        "src-x.html", "srcx-a.html", "src3-a.b.html", "src3-a b.html", "src3-a/../b.html"})
    EXPECT_FALSE(IsSitePageName(bad)) << bad;
}

// A project whose title, file name, strings and comments hold markup, and
// whose names hold Latin-1 letters.
fs::path WriteHostileProject(const fs::path& dir) {
  fs::create_directories(dir);
  WriteCrLf(dir / "Hostile.vbp", {"Module=M<u>; a\"<b>&x.bas", "Startup=\"Sub Main\"", "Name=\"H\"",
                                  "Title=\"<script>alert(3)</script>\""});
  WriteCrLf(dir / "a\"<b>&x.bas",
            {"Attribute VB_Name = \"M<u>\"", "Option Explicit", "Public g\xE9t As String", "",
             "Sub Main()", "    g\xE9t = \"<script>alert(1)</script>\"",
             "    ' </pre><script>alert(2)</script> & \"q\"", "    Caf\xE9", "End Sub", "",
             "Sub Caf\xE9()", "    Debug.Print g\xE9t", "End Sub"});
  return dir / "Hostile.vbp";
}

TEST(SiteText, HostileProjectTextIsEscaped) {
  TempDir tmp("korvalin-site");
  Analysis a;
  ASSERT_TRUE(Analyse(a, WriteHostileProject(fs::path(tmp.Path()) / "p")));
  const std::string out = tmp.File("site");
  const SiteResult r = WriteSite(a, out);
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_TRUE(CheckLinks(out).empty());
  std::string all;
  for (const auto& e : fs::directory_iterator(out)) {
    const std::string name = e.path().filename().string();
    if (name.size() > 5 && name.substr(name.size() - 5) == ".html") {
      const std::string html = ReadAll(e.path().string());
      // The only script element is the site's own.
      size_t scripts = 0;
      for (size_t p = html.find("<script"); p != std::string::npos; p = html.find("<script", p + 1))
        ++scripts;
      EXPECT_EQ(1u, scripts) << name;
      EXPECT_EQ(std::string::npos, html.find("<u>")) << name;
      EXPECT_EQ(std::string::npos, html.find("<b>&")) << name;
      all += html;
    }
  }
  EXPECT_NE(std::string::npos, all.find("&lt;script&gt;alert(1)&lt;/script&gt;"));
  EXPECT_NE(std::string::npos, all.find("&lt;/pre&gt;&lt;script&gt;alert(2)"));
  EXPECT_NE(std::string::npos, all.find("&lt;script&gt;alert(3)&lt;/script&gt;"));
  EXPECT_NE(std::string::npos, all.find("a&quot;&lt;b&gt;&amp;x.bas"));
  // The procedure name in UTF-8, as a link with the viewer's hover text.
  EXPECT_NE(std::string::npos, all.find("title=\"Sub Caf\xC3\xA9\">Caf\xC3\xA9</a>"));
}

// The site builds a file's records one after the other from one read of the
// file; each page is the one the viewer builds for the record alone.
TEST(SiteText, RecordsBuiltFromOneReadEqualTheViewersPages) {
  Analysis a;
  ASSERT_TRUE(Analyse(a, std::string(KORVALIN_EXAMPLES_DIR) + "/vb4/INVENTRY.VBP"));
  ViewerIndexes indexes;
  const LookupIndexes* idx = indexes.Get(a);
  ASSERT_NE(nullptr, idx);
  size_t compared = 0;
  for (int32_t f = 1; f <= a.FileCount; ++f) {
    if (!CanShowHypertext(a, f)) continue;
    SourceText held;
    // In file order, then a record before the last one (the walk starts again).
    std::vector<int32_t> order;
    for (int32_t p = a.Files[f].FirstProc; p > 0 && p <= a.ProcCount && a.Procs[p].FileIdx == f;
         ++p)
      order.push_back(p);
    if (order.size() > 2) order.push_back(order[1]);
    for (int32_t p : order) {
      const HyperPage alone = BuildHyperPage(a, idx, p, Highlight{});
      const HyperPage shared = BuildHyperPage(a, idx, p, Highlight{}, &held);
      EXPECT_EQ(alone.FirstLine, shared.FirstLine) << p;
      EXPECT_EQ(alone.Lines, shared.Lines) << p;
      ASSERT_EQ(alone.Links.size(), shared.Links.size()) << p;
      for (size_t i = 0; i < alone.Links.size(); ++i) {
        EXPECT_EQ(alone.Links[i].Column, shared.Links[i].Column);
        EXPECT_EQ(alone.Links[i].Target, shared.Links[i].Target);
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, 40u);
}

// ---- Call trees -------------------------------------------------------------------

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST(SiteTrees, RepeatedSubtreesLinkToTheirFirstOccurrence) {
  TempDir tmp("korvalin-site");
  const fs::path dir = fs::path(tmp.Path()) / "p";
  fs::create_directories(dir);
  WriteCrLf(dir / "T.vbp", {"Module=M; m.bas", "Startup=\"Sub Main\""});
  // Main -> A, B; A -> D; B -> D; D -> Main (back into the path). Then a
  // ladder P1 .. P30 where Pi calls Pi+1 and Pi+2: written in full its tree
  // would have millions of lines.
  std::vector<std::string> lines = {"Attribute VB_Name = \"M\"",
                                    "Sub Main()",
                                    "    A",
                                    "    B",
                                    "End Sub",
                                    "Sub A()",
                                    "    D",
                                    "End Sub",
                                    "Sub B()",
                                    "    D",
                                    "End Sub",
                                    "Sub D()",
                                    "    Main",
                                    "End Sub"};
  for (int i = 1; i <= 30; ++i) {
    lines.push_back("Sub P" + std::to_string(i) + "()");
    if (i < 30) lines.push_back("    P" + std::to_string(i + 1));
    if (i < 29) lines.push_back("    P" + std::to_string(i + 2));
    lines.push_back("End Sub");
  }
  WriteCrLf(dir / "m.bas", lines);
  Analysis a;
  ASSERT_TRUE(Analyse(a, dir / "T.vbp"));
  int32_t main = 0, d = 0;
  for (int32_t p = 1; p <= a.ProcCount; ++p) {
    if (a.Procs[p].Name == "Main") main = p;
    if (a.Procs[p].Name == "D") d = p;
  }
  ASSERT_GT(main, 0);
  ASSERT_GT(d, 0);
  const std::string out = tmp.File("site");
  const SiteResult r = WriteSite(a, out);
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_TRUE(CheckLinks(out).empty());
  const std::string tree = ReadAll(out + "/proc-tree.html");
  const std::string d_id = "id=\"tp" + std::to_string(d) + "\"";
  EXPECT_EQ(1u, Count(tree, d_id));
  // Reached again from B, and as a root of its own.
  EXPECT_EQ(2u, Count(tree, "href=\"#tp" + std::to_string(d) + "\">(shown above)"));
  EXPECT_EQ(1u, Count(tree, "href=\"#tp" + std::to_string(main) + "\">&lt;recursive call&gt;"));
  // One expanded node per procedure that calls something: Main, A, B, D and
  // P1 .. P29, under the one file node.
  EXPECT_EQ(4u + 29u + 1u, Count(tree, "<details"));
  EXPECT_LT(tree.size(), 60000u);
  // No tree page marks anything in the tables.
  for (int32_t p = 1; p <= a.ProcCount; ++p) EXPECT_EQ(0, a.Procs[p].OnCallPath);
}

// ---- The folder -------------------------------------------------------------------

class SiteFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path dir = fs::path(tmp_.Path()) / "p";
    ASSERT_TRUE(Analyse(a_, WriteHostileProject(dir)));
  }
  TempDir tmp_{"korvalin-site"};
  Analysis a_;
};

TEST_F(SiteFolder, MissingAndEmptyFoldersAreFilled) {
  for (const char* name : {"new/deeper", "empty"}) {
    const std::string out = tmp_.File(name);
    if (std::string(name) == "empty") fs::create_directories(out);
    const SiteResult r = WriteSite(a_, out);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_TRUE(fs::exists(out + "/index.html"));
    EXPECT_TRUE(fs::exists(out + "/" + std::string(kSiteMarkerName)));
    // Nothing temporary is left.
    for (const auto& e : fs::directory_iterator(out)) {
      const std::string n = e.path().filename().string();
      EXPECT_TRUE(n[0] != '.' || n == kSiteMarkerName) << n;
    }
  }
}

TEST_F(SiteFolder, AFolderWithOtherFilesIsRefusedAndLeftAlone) {
  const std::string out = tmp_.File("user");
  tmp_.Write("user/notes.txt", "mine");
  std::string err;
  EXPECT_FALSE(CheckSiteFolder(out, &err));
  const SiteResult r = WriteSite(a_, out);
  EXPECT_FALSE(r.Ok);
  EXPECT_NE(std::string::npos, r.Error.find(out));
  EXPECT_EQ("mine", ReadAll(out + "/notes.txt"));
  EXPECT_EQ(1, std::distance(fs::directory_iterator(out), fs::directory_iterator()));
  // A file instead of a folder.
  tmp_.Write("plain", "x");
  EXPECT_FALSE(WriteSite(a_, tmp_.File("plain")).Ok);
  EXPECT_EQ("x", ReadAll(tmp_.File("plain")));
}

TEST_F(SiteFolder, ExportingAgainKeepsTheUsersFilesAndDropsStalePages) {
  const std::string out = tmp_.File("again");
  ASSERT_TRUE(WriteSite(a_, out).Ok);
  // The user adds files; the marker names a page of a source file the
  // project no longer has, and (tampered) a user's file and one outside.
  tmp_.Write("again/mine.txt", "mine");
  tmp_.Write("again/notes.html", "mine too");
  tmp_.Write("again/src99-GONE_BAS.html", "old");
  tmp_.Write("outside.html", "keep");
  std::string marker = ReadAll(out + "/" + kSiteMarkerName);
  marker += "src99-GONE_BAS.html\r\nnotes.html\r\n../outside.html\r\n";
  tmp_.Write(std::string("again/") + kSiteMarkerName, marker);
  const SiteResult r = WriteSite(a_, out);
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ("mine", ReadAll(out + "/mine.txt"));
  EXPECT_EQ("mine too", ReadAll(out + "/notes.html"));
  EXPECT_FALSE(fs::exists(out + "/src99-GONE_BAS.html"));
  EXPECT_EQ("keep", ReadAll(tmp_.File("outside.html")));
  EXPECT_EQ(std::string::npos, ReadAll(out + "/" + kSiteMarkerName).find("notes.html"));
  EXPECT_TRUE(CheckLinks(out).empty());
}

TEST_F(SiteFolder, APageNameTakenByAUserFileStopsTheExport) {
  const std::string out = tmp_.File("taken");
  ASSERT_TRUE(WriteSite(a_, out).Ok);
  const std::string marker = ReadAll(out + "/" + kSiteMarkerName);
  // The marker forgets procedures.html: the file there is the user's now.
  std::string without;
  size_t pos = 0;
  while (pos < marker.size()) {
    size_t end = marker.find('\n', pos);
    const std::string line = marker.substr(pos, end - pos + 1);
    if (line.find("procedures.html") == std::string::npos) without += line;
    pos = end + 1;
  }
  tmp_.Write(std::string("taken/") + kSiteMarkerName, without);
  tmp_.Write("taken/procedures.html", "user's");
  const SiteResult r = WriteSite(a_, out);
  EXPECT_FALSE(r.Ok);
  EXPECT_NE(std::string::npos, r.Error.find("procedures.html"));
  EXPECT_EQ("user's", ReadAll(out + "/procedures.html"));
  EXPECT_EQ(without, ReadAll(out + "/" + kSiteMarkerName));
}

class StopAt : public SiteProgress {
 public:
  explicit StopAt(int64_t step) : step_(step) {}
  bool Step(int64_t done, int64_t total) override {
    EXPECT_LE(done, total);
    return done < step_;
  }

 private:
  int64_t step_;
};

TEST_F(SiteFolder, AStoppedExportLeavesTheFolderAsItWas) {
  const std::string out = tmp_.File("stopped");
  fs::create_directories(out);
  StopAt stop(2);
  const SiteResult r = WriteSite(a_, out, SiteOptions{}, &stop);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(0, std::distance(fs::directory_iterator(out), fs::directory_iterator()));
}

// ---- In a browser -----------------------------------------------------------------

// The DOM of a page after its scripts ran, from headless Chromium; empty when
// Chromium is not installed.
std::string BrowserDom(const std::string& url, const TempDir& tmp) {
  if (!test::OnPath("chromium")) return "";
  const std::string profile = tmp.File("profile");
  fs::create_directories(profile);
  std::string cmd =
      "timeout 120 chromium --headless --disable-gpu --no-first-run "
      "--disable-background-networking --disable-component-update --disable-sync "
      "--user-data-dir=" +
      ShellQuote(profile);
  if (geteuid() == 0) cmd += " --no-sandbox";
  cmd += " --dump-dom " + ShellQuote(url) + " 2>/dev/null | head -c 4000000";
  return RunCommand(cmd).out;
}

TEST(SiteBrowser, SearchFiltersProceduresAndALinkOpensItsBranch) {
  if (!test::OnPath("chromium")) GTEST_SKIP() << "chromium is not installed (scripts/setup)";
  TempDir tmp("korvalin-site");
  const std::string out = tmp.File("site");
  const auto r = RunCommand(ShellQuote(Cli()) + " html " +
                            ShellQuote(std::string(KORVALIN_EXAMPLES_DIR) + "/vb4/INVENTRY.VBP") +
                            " --output " + ShellQuote(out) + " 2>/dev/null");
  ASSERT_EQ(0, r.status);
  // ?q= fills the search box: only names holding "describe" stay visible.
  const std::string dom = BrowserDom("file://" + out + "/procedures.html?q=describe", tmp);
  ASSERT_FALSE(dom.empty());
  std::regex item("<li data-n=\"([^\"]*)\"( hidden=\"\")?>");
  size_t shown = 0, hidden = 0;
  for (std::sregex_iterator it(dom.begin(), dom.end(), item), end; it != end; ++it) {
    const bool is_hidden = (*it)[2].matched;
    EXPECT_EQ((*it)[1].str().find("describe") == std::string::npos, is_hidden) << (*it)[1];
    (is_hidden ? hidden : shown)++;
  }
  EXPECT_GT(shown, 0u);
  EXPECT_GT(hidden, 10u);
  // A fragment into a collapsed branch opens every <details> around it.
  const std::string tree = ReadAll(out + "/proc-tree.html");
  // A procedure expanded inside another one.
  std::string outer, inner;
  const std::string open_tag = "<details id=\"";
  for (size_t p = tree.find(open_tag); p != std::string::npos && inner.empty();
       p = tree.find(open_tag, p + 1)) {
    const size_t next = tree.find(open_tag, p + 1);
    if (next != std::string::npos && next < tree.find("</details>", p)) {
      outer = tree.substr(p + open_tag.size(),
                          tree.find('"', p + open_tag.size()) - p - open_tag.size());
      inner = tree.substr(next + open_tag.size(),
                          tree.find('"', next + open_tag.size()) - next - open_tag.size());
    }
  }
  ASSERT_FALSE(inner.empty());
  const std::string tree_dom = BrowserDom("file://" + out + "/proc-tree.html#" + inner, tmp);
  EXPECT_NE(std::string::npos, tree_dom.find("<details id=\"" + outer + "\" open=\"\">")) << outer;
  EXPECT_NE(std::string::npos,
            tree_dom.find("<details id=\"" + inner + "\" open=\"\" class=\"target\">"))
      << inner;
}

}  // namespace
}  // namespace korvalin
