/*
 * Checks how ParseCommandLine sorts a list of words into slash switches, double-dash options and a
 * project file, with the second argument as the folder for relative names. Mistakes come back as
 * text in Error while the other words are still taken, so a result can hold both an error and a
 * project. The cases also fix the value a field keeps when its option is absent or wrong.
 */
#include "persistence/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace korvalin {
namespace {

TEST(CommandLineTest, SwitchesInAnyCaseAndTheProjectFile) {
  CommandLine cl = ParseCommandLine({"/usedebugwin", "app.vbp"}, "/home/u/vb");
  // UseDebugWin turns DebugWin on as well; the second command line below shows that the reverse
  // does not hold.
  EXPECT_TRUE(cl.UseDebugWin);
  EXPECT_TRUE(cl.DebugWin);
  EXPECT_EQ("/home/u/vb/app.vbp", cl.ProjectFile);

  cl = ParseCommandLine({"/NoUser32", "/NOSHELL32", "/notmp32", "/Ctl3D", "/NOCTL3D", "/DebugWin"},
                        "/w");
  EXPECT_TRUE(cl.NoUser32);
  EXPECT_TRUE(cl.NoShell32);
  EXPECT_TRUE(cl.NoTmp32);
  EXPECT_TRUE(cl.Ctl3D);
  EXPECT_TRUE(cl.NoCtl3D);
  EXPECT_TRUE(cl.DebugWin);
  EXPECT_FALSE(cl.UseDebugWin);
  EXPECT_EQ("", cl.ProjectFile);
}

TEST(CommandLineTest, ProjectPaths) {
  struct Case {
    std::vector<std::string> words;
    const char* project;
  };
  // The last project named wins, and dot segments are removed from the path. A leading slash alone
  // does not make a switch: /abs/dir/app.vbp is a project, while /FOO is passed over.
  const Case cases[] = {
      {{"../other/APP.MAK"}, "/home/u/other/APP.MAK"},
      {{"/abs/dir/app.vbp"}, "/abs/dir/app.vbp"},
      {{"first.vbp", "second.vbp"}, "/home/u/vb/second.vbp"},
      {{"./sub/./x.mak"}, "/home/u/vb/sub/x.mak"},
      {{"/FOO", "app.vbp", "/bar"}, "/home/u/vb/app.vbp"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.project, ParseCommandLine(c.words, "/home/u/vb").ProjectFile);
  }
}

TEST(CommandLineTest, UnknownSwitchesAreIgnored) {
  CommandLine cl = ParseCommandLine({"/FOO", "/x"}, "/w");
  // Ignored switches keep their spelling and order, and they leave Error out of it: they are
  // listed, not reported as mistakes.
  EXPECT_EQ((std::vector<std::string>{"/FOO", "/x"}), cl.IgnoredSwitches);
  EXPECT_EQ("", cl.ProjectFile);
  EXPECT_FALSE(cl.NoUser32 || cl.NoShell32 || cl.DebugWin || cl.UseDebugWin);
}

// A word beginning with "--" that is no option of the program is a mistake
// the user is told of, not a project; a file of that name is still opened.
TEST(CommandLineTest, UnknownOptionsAreErrors) {
  for (const char* word : {"--help-me", "--verbose", "--"}) {
    const CommandLine cl = ParseCommandLine({word, "a.vbp"}, "/nowhere");
    EXPECT_EQ(std::string("unknown option ") + word + " (korvalin --help lists the options).",
              cl.Error);
    // The unknown option does not stop the parse, so the word after it is still the project.
    EXPECT_EQ("/nowhere/a.vbp", cl.ProjectFile);
  }
  const CommandLine cl = ParseCommandLine({"--ini"}, "/nowhere");
  EXPECT_EQ("--ini needs the name of a settings file.", cl.Error);
  const std::string here = testing::TempDir();
  const std::string odd = here + "/--odd.vbp";
  // An empty file is enough, since the word is told from an option by the file being there.
  FILE* f = std::fopen(odd.c_str(), "w");
  ASSERT_NE(nullptr, f);
  std::fclose(f);
  const CommandLine named = ParseCommandLine({"--odd.vbp"}, here);
  EXPECT_EQ("", named.Error);
  // The temporary folder's name may end in a slash, which would give a double one in odd;
  // normalizing makes the two spellings comparable.
  EXPECT_EQ(std::filesystem::path(odd).lexically_normal().string(), named.ProjectFile);
  std::remove(odd.c_str());
}

TEST(CommandLineTest, SettingsFileOption) {
  EXPECT_EQ("/w/my.ini", ParseCommandLine({"--ini", "my.ini", "a.vbp"}, "/w").IniFile);
  EXPECT_EQ("/etc/k.ini", ParseCommandLine({"--ini=/etc/k.ini"}, "/w").IniFile);
  // With no word after it the option is an error, but the project named earlier is kept.
  CommandLine cl = ParseCommandLine({"a.vbp", "--ini"}, "/w");
  EXPECT_FALSE(cl.Error.empty());
  EXPECT_EQ("/w/a.vbp", cl.ProjectFile);
}

TEST(CommandLineTest, CodePageOption) {
  struct Case {
    std::vector<std::string> words;
    int page;
    bool error;
  };
  // A page that is refused leaves CodePage at 0, the same as no option, so Error is what tells the
  // two apart. The text 12x is refused whole, not read as 12.
  const Case cases[] = {
      {{"--code-page", "1250", "a.vbp"}, 1250, false},
      {{"a.vbp", "--code-page=932"}, 932, false},
      {{"a.vbp"}, 0, false},
      {{"--code-page", "1234", "a.vbp"}, 0, true},
      {{"--code-page", "12x"}, 0, true},
      {{"a.vbp", "--code-page"}, 0, true},
  };
  for (const Case& c : cases) {
    const CommandLine cl = ParseCommandLine(c.words, "/w");
    EXPECT_EQ(c.page, cl.CodePage) << c.words.back();
    EXPECT_EQ(c.error, !cl.Error.empty()) << c.words.back();
    if (!c.error) {
      EXPECT_EQ("/w/a.vbp", cl.ProjectFile);
    }
  }
}

TEST(CommandLineTest, ThreadsOption) {
  struct Case {
    std::vector<std::string> words;
    int32_t threads;
    bool error;
  };
  // Zero, negative and non-numeric counts are errors. A count too large is lowered to 1024
  // instead, even 99999999999, which does not fit in 32 bits.
  const Case cases[] = {
      {{"--threads", "4", "a.vbp"}, 4, false},
      {{"--threads=1"}, 1, false},
      {{"--threads=1024"}, 1024, false},
      {{}, 0, false},
      {{"--threads"}, 0, true},
      {{"--threads", "0"}, 0, true},
      {{"--threads=99999999999"}, 1024, false},
      {{"--threads", "two"}, 0, true},
      {{"--threads=-2"}, 0, true},
  };
  for (const Case& c : cases) {
    const CommandLine cl = ParseCommandLine(c.words, "/w");
    // back() must not be called on an empty vector, and one case has no words.
    EXPECT_EQ(c.threads, cl.Threads) << (c.words.empty() ? "" : c.words.back());
    EXPECT_EQ(c.error, !cl.Error.empty()) << (c.words.empty() ? "" : c.words.back());
  }
  // The count is no project file.
  EXPECT_EQ("/w/a.vbp", ParseCommandLine({"--threads", "4", "a.vbp"}, "/w").ProjectFile);
}

}  // namespace
}  // namespace korvalin
