#include "persistence/open_project.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/analysis.h"
#include "engine/name_indexes.h"
#include "engine/project_reader.h"
#include "support/recording_host.h"
#include "support/test_files.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;

class TestDialogs : public OpenProjectHost {
 public:
  std::string answer;
  std::vector<OpenProjectDialog> shown;
  std::string ShowOpenProjectDialog(const OpenProjectDialog& dialog) override {
    shown.push_back(dialog);
    return answer;
  }
};

class OpenProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_.Path = dir_ + "/cfg/KORVALIN.INI";
    Put("M.BAS", "Attribute VB_Name = \"M\"\r\nSub Main ()\r\nEnd Sub\r\n");
  }
  void Put(const std::string& name, const std::string& text) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
  }
  std::string P(const std::string& name) const { return dir_ + "/" + name; }

  test::TempDir tmp_{"korvalin-open"};
  std::string dir_ = tmp_.Path();
  Settings settings_;
  RecordingHost host_;
  TestDialogs dialogs_;
};

TEST_F(OpenProjectTest, ChoiceOfTheProjectFile) {
  Put("APP.VBP", "Module=M; M.BAS\r\n");
  Put("APP.MAK", "M.BAS\r\n");
  Put("ONLY.MAK", "M.BAS\r\n");
  struct Case {
    std::string chosen;
    std::string project;
    std::string analysis;
    bool use_saved;
  };
  const Case cases[] = {
      {P("APP.ANL"), P("APP.VBP"), P("APP.ANL"), true},
      {P("app.anl"), P("APP.VBP"), P("app.anl"), true},
      {P("ONLY.ANL"), P("ONLY.MAK"), P("ONLY.ANL"), true},
      {P("APP"), P("APP.VBP"), "", false},
      {P("ONLY"), P("ONLY.MAK"), "", false},
      {P("APP.MAK"), P("APP.MAK"), "", false},
      {P("APP.VBP"), P("APP.VBP"), "", false},
      {P("other.txt"), P("other.txt"), "", false},
  };
  for (const Case& c : cases) {
    ProjectChoice choice = ChooseProjectFile(c.chosen);
    EXPECT_EQ(c.project, choice.ProjectFile) << c.chosen;
    EXPECT_EQ(c.analysis, choice.AnalysisFile) << c.chosen;
    EXPECT_EQ(c.use_saved, choice.UseSaved) << c.chosen;
  }
  // A folder with a dot in its name does not give an extension.
  fs::create_directories(dir_ + "/v1.2");
  Put("v1.2/X.MAK", "M.BAS\r\n");
  EXPECT_EQ(P("v1.2/X.MAK"), ChooseProjectFile(P("v1.2/X")).ProjectFile);
}

TEST_F(OpenProjectTest, HeaderMessages) {
  Put("APP.VBP", "Module=M; M.BAS\r\n");
  struct Case {
    const char* first_line;
    const char* message;  // "" for none
    bool loading;
  };
  const Case cases[] = {
      {"Analysis 2.1\r\n#END FILES\r\n", "", true},
      {"Analysis-2.5\r\n#END FILES\r\n", "", true},
      {"Analysis 2.0\r\n", kAnalysisOldVersionMessage, false},
      {"Analysis\r\n", kAnalysisOldVersionMessage, false},
      {"Project 3.0\r\n", kAnalysisCorruptMessage, false},
      {"\r\nAnalysis 2.1\r\n", kAnalysisCorruptMessage, false},
      {"", kAnalysisCorruptMessage, false},
  };
  for (const Case& c : cases) {
    Put("APP.ANL", c.first_line);
    host_.messages.clear();
    Analysis a;
    a.Env.DataDirectory = KORVALIN_SOURCE_DATA_DIR;
    PreparedProject p;
    ASSERT_TRUE(OpenProject(a, host_, nullptr, settings_, false, P("APP.ANL"), &p));
    EXPECT_EQ(c.loading, p.Saved.Loading) << c.first_line;
    EXPECT_EQ(2, a.AnalysisPhase) << "the project is analysed either way";
    if (*c.message == '\0') {
      EXPECT_TRUE(host_.messages.empty()) << c.first_line;
    } else {
      ASSERT_EQ(1u, host_.messages.size()) << c.first_line;
      EXPECT_NE(std::string::npos, host_.messages[0].find(c.message));
    }
  }
}

// The desktop program may hand RunAnalysis the analysis file itself: the
// header messages come all the same.
TEST_F(OpenProjectTest, RunAnalysisWithAPathGivesTheHeaderMessages) {
  Put("APP.VBP", "Module=M; M.BAS\r\n");
  Put("APP.ANL", "Analysis 1.9\r\n");
  Analysis a;
  a.Env.DataDirectory = KORVALIN_SOURCE_DATA_DIR;
  a.ProjectInfo.ProjectPath = P("APP.VBP");
  ASSERT_TRUE(ReadProjectFile(a, host_));
  RunAnalysis(a, host_, P("APP.ANL"));
  ASSERT_EQ(1u, host_.messages.size());
  EXPECT_EQ(std::string("Korvalin|") + kAnalysisOldVersionMessage, host_.messages[0]);
  EXPECT_EQ(2, a.AnalysisPhase);
}

TEST_F(OpenProjectTest, MissingAnalysisFileIsReportedAndTheProjectAnalysed) {
  Put("APP.VBP", "Module=M; M.BAS\r\n");
  Analysis a;
  a.Env.DataDirectory = KORVALIN_SOURCE_DATA_DIR;
  PreparedProject p;
  ASSERT_TRUE(OpenProject(a, host_, nullptr, settings_, false, P("APP.anl"), &p));
  EXPECT_FALSE(p.Saved.Loading);
  ASSERT_EQ(1u, host_.messages.size());
  EXPECT_NE(std::string::npos, host_.messages[0].find("Reanalyzing the project from scratch."));
  EXPECT_EQ(2, a.AnalysisPhase);
}

TEST_F(OpenProjectTest, UnreadableProjectOpensNoAnalysisFile) {
  Put("GONE.ANL", "Project 3.0\r\n");  // would give a message if it were read
  Analysis a;
  PreparedProject p;
  EXPECT_FALSE(OpenProject(a, host_, nullptr, settings_, false, P("GONE.ANL"), &p));
  EXPECT_FALSE(p.ProjectRead);
  for (const std::string& m : host_.messages) EXPECT_EQ(std::string::npos, m.find("corrupt"));
  EXPECT_EQ(0, a.AnalysisPhase);
}

TEST_F(OpenProjectTest, DialogStartsInProjectDirectoryAndSavesIt) {
  Put("APP.VBP", "Module=M; M.BAS\r\n");
  fs::create_directories(dir_ + "/else");
  WriteSetting(settings_, "General", "ProjectDirectory", dir_ + "/else");
  dialogs_.answer = P("APP.VBP");
  Analysis a;
  ASSERT_TRUE(OpenProject(a, host_, &dialogs_, settings_, false, ""));
  ASSERT_EQ(1u, dialogs_.shown.size());
  const OpenProjectDialog& d = dialogs_.shown[0];
  EXPECT_EQ("Open Project", d.Title);
  EXPECT_EQ("vbp", d.DefaultExtension);
  EXPECT_EQ("Project files|*.vbp;*.mak;*.vbg|All files|*.*", d.Filter);
  EXPECT_EQ(0x1804, d.Flags);
  EXPECT_EQ(dir_ + "/else", d.InitialDirectory);
  EXPECT_EQ(dir_, ReadSettingText(settings_, "General", "ProjectDirectory", ""));
  EXPECT_EQ(P("APP.VBP"), a.ProjectInfo.ProjectPath);
  EXPECT_EQ(2, a.AnalysisPhase);
}

TEST_F(OpenProjectTest, ProjectDirectoryThatIsGoneGivesTheCurrentFolder) {
  EXPECT_EQ(fs::current_path().string(), ProjectDirectory(settings_));
  WriteSetting(settings_, "General", "ProjectDirectory", dir_ + "/gone");
  EXPECT_EQ(fs::current_path().string(), ProjectDirectory(settings_));
  SaveProjectDirectory(settings_, dir_ + "/APP.VBP");
  EXPECT_EQ(dir_, ProjectDirectory(settings_));
}

TEST_F(OpenProjectTest, CancelledDialogChangesNothing) {
  Put("APP.VBP", "Module=M; M.BAS\r\n");
  Analysis a;
  ASSERT_TRUE(OpenProject(a, host_, nullptr, settings_, false, P("APP.VBP")));
  int32_t files = a.FileCount;
  dialogs_.answer = "";
  PreparedProject p;
  EXPECT_FALSE(OpenProject(a, host_, &dialogs_, settings_, false, "", &p));
  EXPECT_TRUE(p.Cancelled);
  EXPECT_EQ(files, a.FileCount);
  EXPECT_EQ(2, a.AnalysisPhase);
  EXPECT_FALSE(fs::exists(settings_.Path));
}

// The code page: the command line's, else the settings' entry for the
// project file, else the one the bytes show, else Windows-1252.
TEST_F(OpenProjectTest, CodePageOfTheProject) {
  // Croatian comments in Windows-1250 (ć š č đ).
  Put("HR.BAS",
      "' Vra\xE6"
      "a \x9Airinu pri grafi\xE8kom ispisu, me\xF0uzbroj; \x9Aifra\r\n"
      "Sub Main ()\r\nEnd Sub\r\n");
  Put("HR.MAK", "HR.BAS\r\n");
  Put("APP.VBP", "Module=M; M.BAS\r\n");
  struct Case {
    const char* project;
    int command_line;     // a.Env.CodePage
    const char* setting;  // [CodePages] entry for the project, "" for none
    int page;
  };
  const Case cases[] = {
      {"HR.MAK", 0, "", 1250},         // from the bytes
      {"APP.VBP", 0, "", 1252},        // nothing says otherwise
      {"APP.VBP", 0, "932", 932},      // the setting
      {"HR.MAK", 0, "1252", 1252},     // the setting over the bytes
      {"HR.MAK", 0, "77", 1250},       // no code page: passed over
      {"HR.MAK", 1251, "1252", 1251},  // the command line over everything
  };
  for (const Case& c : cases) {
    std::filesystem::remove(settings_.Path);
    if (*c.setting) WriteSetting(settings_, "CodePages", P(c.project), c.setting);
    Analysis a;
    a.Env.CodePage = c.command_line;
    ASSERT_TRUE(OpenProject(a, host_, nullptr, settings_, false, P(c.project))) << c.project;
    EXPECT_EQ(c.page, a.ProjectInfo.CodePage) << c.project << " " << c.setting;
  }
}

// The files of a project whose names go beyond ASCII are found on disk by the
// project's code page: named in the settings, or shown by the project file's
// bytes (the file's own text cannot be read before it is found).
TEST_F(OpenProjectTest, FilesAreFoundByTheProjectsCodePage) {
  Put("Ra\xC4\x8Duni.bas", "Attribute VB_Name = \"R\"\r\nSub Zbroji ()\r\nEnd Sub\r\n");
  // RAČUNI.BAS; Šibenik, žiro, Žepče, šifre in the title.
  Put("HR.MAK", "RA\xC8UNI.BAS\r\nTitle=\"\x8Aibenik \x9Eiro \x8Eep\xE8e \x9Aifre\"\r\n");
  Put("PLAIN.MAK", "RA\xC8UNI.BAS\r\n");
  struct Case {
    const char* project;
    const char* setting;  // [CodePages] entry, "" for none
    int page;
    bool found;
  };
  const Case cases[] = {
      {"HR.MAK", "", 1250, true},         // the bytes say 1250
      {"PLAIN.MAK", "1250", 1250, true},  // the setting says so
      {"PLAIN.MAK", "", 1252, false},     // nothing does: RAÈUNI.BAS is another name
  };
  for (const Case& c : cases) {
    std::filesystem::remove(settings_.Path);
    if (*c.setting) WriteSetting(settings_, "CodePages", P(c.project), c.setting);
    Analysis a;
    RecordingHost host;
    ASSERT_TRUE(OpenProject(a, host, nullptr, settings_, false, P(c.project))) << c.project;
    EXPECT_EQ(c.page, a.ProjectInfo.CodePage) << c.project;
    ASSERT_EQ(1, a.FileCount) << c.project;
    EXPECT_EQ(c.found, a.Fs->Exists(a.Files[1].Path)) << c.project;
    EXPECT_EQ(c.found, FindGlobalProc(a, "zbroji") != 0) << c.project;
    // The main window's row names the file once, with its size when found.
    EXPECT_EQ(1u, host.CallsStartingWith("FileListAdd 1 ").size()) << c.project;
    EXPECT_EQ(c.found ? 0u : 1u,
              host.CallsStartingWith("FileListAdd 1 RA\xC8UNI.BAS\tNot found").size())
        << c.project;
  }
}

}  // namespace
}  // namespace korvalin
