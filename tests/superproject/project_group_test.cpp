#include "superproject/project_group.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/analysis.h"
#include "engine/project_reader.h"
#include "support/recording_host.h"
#include "support/test_files.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::CrLf;
using test::ReadAll;
using test::TempDir;
using Strings = std::vector<std::string>;

std::vector<std::string> Texts(const std::vector<SuperRow>& rows) {
  std::vector<std::string> out;
  for (const SuperRow& r : rows) out.push_back(r.Text);
  return out;
}

TEST(ParseProjectGroup, KeysPathsAndTheStartUpProject) {
  struct Case {
    const char* text;
    bool ok;
    Strings named;
    Strings projects;  // relative to the group's folder "/g"
    int32_t startup;
  } cases[] = {
      {"VBGROUP 5.0\r\nStartupProject=Shapes.vbp\r\nProject=ShapeLib.vbp\r\n",
       true,
       {"Shapes.vbp", "ShapeLib.vbp"},
       {"/g/Shapes.vbp", "/g/ShapeLib.vbp"},
       1},
      // LF alone, the start-up project after the others, a folder in DOS form.
      {"VBGROUP 5.0\nProject=A.vbp\nStartupProject=sub\\B.vbp\n",
       true,
       {"A.vbp", "sub\\B.vbp"},
       {"/g/A.vbp", "/g/sub/B.vbp"},
       2},
      {"VBGROUP 5.0\r\nProject=..\\contrib\\dll\\Tls.vbp\r\n",
       true,
       {"..\\contrib\\dll\\Tls.vbp"},
       {"/contrib/dll/Tls.vbp"},
       0},
      // Keys in any case, blanks, quotes; blank lines before the header.
      {"\r\n  vbgroup 5.0\r\n  project = \"x.vbp\" \r\n", true, {"x.vbp"}, {"/g/x.vbp"}, 0},
      // The same project twice (case ignored) is one member; the start-up
      // line names the first.
      {"VBGROUP 5.0\r\nProject=a.vbp\r\nStartupProject=A.VBP\r\n",
       true,
       {"a.vbp"},
       {"/g/a.vbp"},
       1},
      // Other keys, empty values and noise are passed over.
      {"VBGROUP 5.0\r\nOther=1\r\nProject=\r\nnoise\r\nProject=c.vbp",
       true,
       {"c.vbp"},
       {"/g/c.vbp"},
       0},
      {"VBGROUP 5.0\r\n", true, {}, {}, 0},
      // No group.
      {"Type=Exe\r\nProject=a.vbp\r\n", false, {}, {}, 0},
      {"VBGROUPS 5.0\r\nProject=a.vbp\r\n", false, {}, {}, 0},
      {"", false, {}, {}, 0},
  };
  EnvironmentPaths env;
  for (const Case& c : cases) {
    ProjectGroup g;
    std::string err;
    EXPECT_EQ(c.ok, ParseProjectGroup(c.text, env, "/g", g, &err)) << c.text;
    EXPECT_EQ(c.ok, err.empty()) << c.text;
    EXPECT_EQ(c.named, g.Named) << c.text;
    EXPECT_EQ(c.projects, g.Projects) << c.text;
    EXPECT_EQ(c.startup, g.Startup) << c.text;
  }
}

TEST(ParseProjectGroup, AtMostFiftyProjects) {
  std::string text = "VBGROUP 5.0\r\n";
  for (int i = 1; i <= 53; ++i) text += "Project=p" + std::to_string(i) + ".vbp\r\n";
  text += "StartupProject=p52.vbp\r\n";
  ProjectGroup g;
  ASSERT_TRUE(ParseProjectGroup(text, EnvironmentPaths(), "/g", g, nullptr));
  EXPECT_EQ(50u, g.Projects.size());
  EXPECT_EQ("p50.vbp", g.Named.back());
  // p51..p53 and the start-up line's p52 again.
  EXPECT_EQ(4, g.Dropped);
  EXPECT_EQ(0, g.Startup);
}

TEST(ReadProjectGroup, FoundInAnyCaseAndBounded) {
  TempDir t;
  t.Write("Group/Shapes.VBG", "VBGROUP 5.0\r\nProject=Shapes.vbp\r\n");
  ProjectGroup g;
  std::string err;
  ASSERT_TRUE(ReadProjectGroup(t.File("group/shapes.vbg"), EnvironmentPaths(), g, &err)) << err;
  EXPECT_EQ((Strings{t.File("group/Shapes.vbp")}), g.Projects);
  EXPECT_EQ(t.File("group/shapes.vbg"), g.GroupFile);

  // A group file is small: one byte over the bound is refused unread.
  std::string big = "VBGROUP 5.0\r\n";
  big.resize(static_cast<size_t>(kMaxGroupFileBytes) + 1, ' ');
  t.Write("big.vbg", big);
  EXPECT_FALSE(ReadProjectGroup(t.File("big.vbg"), EnvironmentPaths(), g, &err));
  EXPECT_EQ("larger than a project group can be (1 MiB)", err);
  big.resize(static_cast<size_t>(kMaxGroupFileBytes));
  t.Write("big.vbg", big);
  EXPECT_TRUE(ReadProjectGroup(t.File("big.vbg"), EnvironmentPaths(), g, &err));

  EXPECT_FALSE(ReadProjectGroup(t.File("missing.vbg"), EnvironmentPaths(), g, &err));
  EXPECT_EQ("No such file or directory", err);
  EXPECT_FALSE(ReadProjectGroup(t.Path(), EnvironmentPaths(), g, &err));
  EXPECT_EQ("Is a directory", err);
}

TEST(GroupDataFile, BesideTheProjectOrUniqueInTheFolder) {
  EXPECT_EQ("/p/one/One.sud", GroupDataFile("/p/one/One.vbp", "", {}));
  EXPECT_EQ("/d/Project1.sud", GroupDataFile("/p/a/Project1.vbp", "/d", {}));
  EXPECT_EQ("/d/Project1.sud", GroupDataFile("/p/a/Project1.vbp", "/d/", {}));
  EXPECT_EQ("/d/Project1-2.sud", GroupDataFile("/p/b/Project1.vbp", "/d", {"/d/project1.SUD"}));
  EXPECT_EQ("/d/Project1-3.sud",
            GroupDataFile("/p/c/Project1.vbp", "/d", {"/d/Project1.sud", "/d/Project1-2.sud"}));
  EXPECT_TRUE(IsProjectGroupFile("/p/Shapes.VBG"));
  EXPECT_FALSE(IsProjectGroupFile("/p/Shapes.vbp"));
  EXPECT_FALSE(IsProjectGroupFile("/p/vbg"));
}

// Two projects that share Util.bas, and a third that is missing:
//   One.vbp: Main.bas (Sub Main calls Helper), Util.bas (Helper, Spare)
//   Two.vbp: Util.bas, Start.bas (Sub Main calls Spare)
// Helper is live in one only, Spare in two only.
struct TwoProjectGroup {
  TempDir t;
  std::string group;
  TwoProjectGroup() {
    t.Write("common/Util.bas", CrLf({"Attribute VB_Name = \"Util\"", "Public Sub Helper()",
                                     "End Sub", "Public Sub Spare()", "End Sub"}));
    t.Write("one/One.vbp",
            CrLf({"Type=Exe", "Module=Main; Main.bas", "Module=Util; ..\\common\\Util.bas"}));
    t.Write("one/Main.bas",
            CrLf({"Attribute VB_Name = \"Main\"", "Sub Main()", "    Helper", "End Sub"}));
    t.Write("two/TWO.VBP",
            CrLf({"Type=Exe", "Module=Util; ..\\common\\Util.bas", "Module=Start; Start.bas"}));
    t.Write("two/Start.bas",
            CrLf({"Attribute VB_Name = \"Start\"", "Sub Main()", "    Spare", "End Sub"}));
    group = t.Write("G.vbg", CrLf({"VBGROUP 5.0", "StartupProject=one\\One.vbp",
                                   "Project=gone\\Gone.vbp", "Project=two\\Two.vbp"}));
  }
};

TEST(OpenProjectGroup, EachProjectAnalysedWrittenAndReadAMissingOneNamed) {
  TwoProjectGroup p;
  ProjectGroup g;
  ASSERT_TRUE(ReadProjectGroup(p.group, EnvironmentPaths(), g, nullptr));
  SuperModel m;
  m.Modified = true;
  m.SuperFileName = "/old.sup";
  RecordingHost host;
  std::vector<std::string> analysed;
  std::unique_ptr<Analysis> a;
  auto analyse = [&](const std::string& project) -> const Analysis* {
    analysed.push_back(fs::path(project).filename().string());
    a = std::make_unique<Analysis>();
    a->Env.DataDirectory = KORVALIN_SOURCE_DATA_DIR;
    a->ProjectInfo.ProjectPath = project;
    if (!ReadProjectFile(*a, host)) return nullptr;
    RunAnalysis(*a, host);
    return a.get();
  };
  EXPECT_EQ(2, OpenProjectGroup(m, host, g, "", analyse));
  // The start-up project last; the missing one named, the others read.
  EXPECT_EQ((Strings{"TWO.VBP", "One.vbp"}), analysed);
  EXPECT_EQ((Strings{"Open project group|The project gone\\Gone.vbp of the group G.vbg was not "
                     "found; the other projects are read."}),
            host.messages);
  // Each data file beside its project; the members in the group's order.
  EXPECT_EQ(0u, ReadAll(p.t.File("one/One.sud")).find("Super Project v1.0\r\n"));
  EXPECT_EQ(0u, ReadAll(p.t.File("two/TWO.sud")).find("Super Project v1.0\r\n"));
  ASSERT_EQ(2, m.Tables.SuperProjectCount);
  EXPECT_EQ("one", m.Tables.SuperProjects[1].Name);
  EXPECT_EQ("two", m.Tables.SuperProjects[2].Name);
  EXPECT_EQ("G.vbg", SuperProjectNameText(m));
  EXPECT_FALSE(m.Modified);
  EXPECT_EQ("", m.SuperFileName);

  SuperListView v = BuildSuperList(m);
  EXPECT_EQ((Strings{"Main.bas\t1\tone", "Start.bas\t1\ttwo", "Util.bas\t2\tone, two"}),
            Texts(v.Rows));
  EXPECT_EQ("Module reuse: 33%", v.ModuleReuse);
  m.ListOption = 1;
  v = BuildSuperList(m);
  EXPECT_EQ(
      (Strings{"Helper\tUtil\tone", "Main\tMain\tone", "Main\tStart\ttwo", "Spare\tUtil\ttwo"}),
      Texts(v.Rows));
  EXPECT_EQ("Procedure reuse: 50%", v.ModuleReuse);

  // With a folder for the data files; New forgets the group.
  TempDir data;
  EXPECT_EQ(2, OpenProjectGroup(m, host, g, data.Path(), analyse));
  EXPECT_TRUE(fs::exists(data.File("One.sud")));
  EXPECT_TRUE(fs::exists(data.File("TWO.sud")));
  EXPECT_EQ(data.File("One.sud"), m.Tables.SuperProjects[1].DataFile);
  NewSuperProject(m);
  EXPECT_EQ("<New Super Project>", SuperProjectNameText(m));
}

// A data file beside its project that a link planted in the project's
// folder aims elsewhere is not written through; one that stays in the
// folder is, and the link stays.
TEST(OpenProjectGroup, ALinkBesideAProjectDoesNotAimTheWriteElsewhere) {
  TwoProjectGroup p;
  const std::string victim = p.t.Write("elsewhere/victim.txt", "keep me\r\n");
  fs::create_symlink("../elsewhere/victim.txt", p.t.File("two/TWO.sud"));
  p.t.Write("one/data/One.sud", "old\r\n");
  fs::create_symlink("data/One.sud", p.t.File("one/One.sud"));
  ProjectGroup g;
  ASSERT_TRUE(ReadProjectGroup(p.group, EnvironmentPaths(), g, nullptr));
  SuperModel m;
  RecordingHost host;
  std::unique_ptr<Analysis> a;
  auto analyse = [&](const std::string& project) -> const Analysis* {
    a = std::make_unique<Analysis>();
    a->Env.DataDirectory = KORVALIN_SOURCE_DATA_DIR;
    a->ProjectInfo.ProjectPath = project;
    if (!ReadProjectFile(*a, host)) return nullptr;
    RunAnalysis(*a, host);
    return a.get();
  };
  EXPECT_EQ(1, OpenProjectGroup(m, host, g, "", analyse));
  EXPECT_EQ("keep me\r\n", ReadAll(victim));
  ASSERT_EQ(2u, host.messages.size());
  EXPECT_EQ("Open project group|" + p.t.File("two/TWO.sud") + " is a symbolic link to " +
                fs::weakly_canonical(victim).string() +
                ", outside the folder of two\\Two.vbp; its Super Project data is not written "
                "through it.",
            host.messages[1]);
  EXPECT_TRUE(fs::is_symlink(p.t.File("one/One.sud")));
  EXPECT_EQ(0u, ReadAll(p.t.File("one/data/One.sud")).find("Super Project v1.0\r\n"));
}

TEST(OpenProjectGroup, FailuresPassTheProjectOverAndStopEndsTheGroup) {
  TwoProjectGroup p;
  ProjectGroup g;
  ASSERT_TRUE(ReadProjectGroup(p.group, EnvironmentPaths(), g, nullptr));
  SuperModel m;
  RecordingHost host;
  // Not read, then not ended: nothing is written and no member is added.
  Analysis unfinished;
  unfinished.AnalysisPhase = 1;
  int calls = 0;
  EXPECT_EQ(0, OpenProjectGroup(m, host, g, "", [&](const std::string&) -> const Analysis* {
              return ++calls == 1 ? nullptr : &unfinished;
            }));
  EXPECT_EQ(2, calls);
  ASSERT_EQ(2u, host.messages.size());
  EXPECT_EQ(
      "Open project group|The analysis of one\\One.vbp did not end; the project is not "
      "read into the Super Project.",
      host.messages[1]);
  EXPECT_FALSE(fs::exists(p.t.File("one/One.sud")));

  // A Stop in the first project ends the group there.
  host.messages.clear();
  Analysis stopped;
  stopped.UserBreak = true;
  calls = 0;
  EXPECT_EQ(0, OpenProjectGroup(m, host, g, "", [&](const std::string&) -> const Analysis* {
              ++calls;
              return &stopped;
            }));
  EXPECT_EQ(1, calls);

  // A data file that cannot be written is named with the reason.
  host.messages.clear();
  Analysis done;
  done.AnalysisPhase = 2;
  done.ProjectInfo.ProjectPath = p.t.File("x.vbp");
  EXPECT_EQ(0, OpenProjectGroup(m, host, g, p.t.File("no-such-folder"),
                                [&](const std::string&) -> const Analysis* { return &done; }));
  ASSERT_EQ(3u, host.messages.size());
  EXPECT_NE(std::string::npos, host.messages[1].find(p.t.File("no-such-folder/TWO.sud")));
  EXPECT_NE(std::string::npos, host.messages[1].find("No such file or directory"));

  // An empty group says so.
  host.messages.clear();
  ProjectGroup empty;
  empty.GroupFile = p.t.File("E.vbg");
  EXPECT_EQ(0, OpenProjectGroup(m, host, empty, "", nullptr));
  EXPECT_EQ((Strings{"Open project group|The group E.vbg names no project."}), host.messages);
}

}  // namespace
}  // namespace korvalin
