/*
 * Tests the settings layer against real files and plain strings: parsing and rewriting INI text,
 * typed reads with defaults, window geometry, and the folders taken from settings or environment
 * variables. Profile functions work on text in memory, while the setting functions go through the
 * file named by s_.Path. Most file tests put exact bytes in place with Write, call the reader or
 * writer, and compare either the typed result or the raw bytes from Read. Some tests change
 * environment variables of the whole process, so each puts the old values back before the next one
 * runs.
 */
#include "persistence/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "support/test_files.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;

// googletest builds a new fixture object for each test, so every test gets its own temporary
// folder and never sees a file another one wrote.
class SettingsTest : public ::testing::Test {
 protected:
  // Only the path is set here. The cfg folder does not exist until Write or a setting writer makes
  // it, which the tests for a missing file and for the first write depend on.
  void SetUp() override { s_.Path = dir_ + "/cfg/KORVALIN.INI"; }
  // The folder goes with tmp_, once the file is writable again.
  void TearDown() override {
    // The error_code overload keeps this from throwing when a test never created the file or has
    // already removed it.
    std::error_code ec;
    fs::permissions(s_.Path, fs::perms::owner_all, ec);
  }
  // Replaces the whole file. Binary mode keeps the line endings exactly as given, and the unnamed
  // stream is closed at the end of the statement, so the bytes are on file before the caller reads
  // them.
  void Write(const std::string& bytes) {
    fs::create_directories(fs::path(s_.Path).parent_path());
    std::ofstream(s_.Path, std::ios::binary) << bytes;
  }
  std::string Read() const {
    std::ifstream in(s_.Path, std::ios::binary);
    std::ostringstream b;
    b << in.rdbuf();
    return b.str();
  }

  // Must stay above dir_, whose initialiser calls tmp_.Path(): members are initialised in the
  // order they are declared.
  test::TempDir tmp_{"korvalin-settings"};
  std::string dir_ = tmp_.Path();
  Settings s_;
};

// The analysis' threads: the command line's count, else the setting, else
// the cores; a setting that is no count from 1 on is not taken.
TEST_F(SettingsTest, AnalysisThreadsFromTheCommandLineTheSettingOrTheCores) {
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
  const int32_t cores = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
  // A count of 0 stands for nothing given on the command line. A given count is capped, so 5000
  // comes back as 1024.
  EXPECT_EQ(cores, AnalysisThreads(s_, 0));
  EXPECT_EQ(3, AnalysisThreads(s_, 3));
  EXPECT_EQ(1024, AnalysisThreads(s_, 5000));
  struct Case {
    const char* stored;
    int32_t given, threads;
  };
  // With 2 stored, a given 0 yields 2 but a given 5 yields 5. Stored 0, -3 and "many" are no
  // usable counts and fall through to the cores.
  const Case cases[] = {
      {"[Options]\r\nThreads=2\r\n", 0, 2},      {"[Options]\r\nThreads=2\r\n", 5, 5},
      {"[options]\r\nthreads = 4\r\n", 0, 4},    {"[Options]\r\nThreads=0\r\n", 0, cores},
      {"[Options]\r\nThreads=-3\r\n", 0, cores}, {"[Options]\r\nThreads=many\r\n", 0, cores},
  };
  for (const Case& c : cases) {
    Write(c.stored);
    EXPECT_EQ(c.threads, AnalysisThreads(s_, c.given)) << c.stored;
  }
}

// The values the program starts with when nothing is stored.
void ExpectDefaults(const Settings& s) {
  // Each call passes its own fallback, so these checks hold only if the file supplies no value
  // that differs from it. That makes the helper usable for a missing file, a file of junk and a
  // folder in the file's place.
  EXPECT_TRUE(ReadSettingBool(s, "Options", "EnhancedDisplay", true));
  EXPECT_EQ(1, ReadSettingEnum(s, "Options", "DblClick", 1, 0, 1));
  EXPECT_FALSE(ReadSettingBool(s, "Output", "Gray", false));
  EXPECT_FALSE(ReadSettingBool(s, "Output", "WinWord", false));
  EXPECT_EQ(0, ReadSettingEnum(s, "Output", "File type", 0, 0, 2));
  EXPECT_EQ("Courier New", ReadSettingText(s, "Printer", "FontName", "Courier New"));
  EXPECT_EQ(9, ReadSettingInt(s, "Printer", "FontSize", 9));
  EXPECT_FALSE(ReadSettingBool(s, "Printer", "FontBold", false));
  for (const char* k :
       {"ShowVars", "ShowConsts", "ShowGlobal", "ShowModuleLevel", "ShowLive", "ShowDead"}) {
    EXPECT_TRUE(ReadSettingBool(s, "Variables", k, true)) << k;
  }
}

TEST_F(SettingsTest, NoFileGivesEveryDefaultAndCreatesNothing) {
  ExpectDefaults(s_);
  // Reading must not leave an empty configuration folder behind; only a write may create it.
  EXPECT_FALSE(fs::exists(fs::path(s_.Path).parent_path()));
}

TEST_F(SettingsTest, BooleanMarkers) {
  struct Case {
    const char* stored;
    const char* marker;
    bool expected;
  };
  // Only "0" and "false", trimmed and in any case, read as false; other non-empty text is true,
  // even "yes". An empty value takes the marker's default. In the non-empty rows the marker is the
  // opposite of the expected result, so a fallback cannot pass for a parsed value.
  const Case cases[] = {
      {"0", kBooleanTrue, false},       {"false", kBooleanTrue, false},
      {" FaLsE ", kBooleanTrue, false}, {"True", kBooleanFalse, true},
      {"-1", kBooleanFalse, true},      {"1", kBooleanFalse, true},
      {"yes", kBooleanFalse, true},     {"", kBooleanTrue, true},
      {"", kBooleanFalse, false},
  };
  for (const Case& c : cases) {
    Write(std::string("[Options]\r\nEnhancedDisplay=") + c.stored + "\r\n");
    // The marker passed as default also chooses the type of the result, which is why the kind is
    // checked along with the value.
    SettingValue v = ReadSetting(s_, "options", "ENHANCEDDISPLAY", c.marker);
    EXPECT_EQ(SettingValue::Kind::Boolean, v.kind);
    EXPECT_EQ(c.expected, v.Bool) << "stored '" << c.stored << "'";
  }
}

TEST_F(SettingsTest, IntegersAndRanges) {
  struct Case {
    const char* stored;
    int32_t dblclick;  // range 0..1, default 1
    int32_t fontsize;  // plain integer, default 9
  };
  // A number outside 0..1 gives the enum default, so "7" reads as 1 there and as 7 for the plain
  // integer. Text without leading digits counts as 0, not as missing: "abc" gives 0 in both
  // columns, since 0 lies within the range. "12pt" keeps its leading 12, which is again out of
  // range for the enum.
  const Case cases[] = {
      {"7", 1, 7}, {"-1", 1, -1}, {"0", 0, 0}, {"1", 1, 1}, {"abc", 0, 0}, {"12pt", 1, 12},
  };
  for (const Case& c : cases) {
    Write(std::string("[Options]\nDblClick=") + c.stored + "\n[Printer]\nFontSize=" + c.stored +
          "\n");
    EXPECT_EQ(c.dblclick, ReadSettingEnum(s_, "Options", "DblClick", 1, 0, 1)) << c.stored;
    EXPECT_EQ(c.fontsize, ReadSettingInt(s_, "Printer", "FontSize", 9)) << c.stored;
  }
  // The enum default travels as text holding the default and both bounds, with two spaces after
  // ENUM. ReadSetting takes it apart again, so a missing key with "ENUM  2, 0 TO 2" comes back as
  // the integer 2.
  EXPECT_EQ("ENUM  1, 0 TO 1", EnumDefault(1, 0, 1));
  SettingValue v = ReadSetting(s_, "Options", "Missing", "ENUM  2, 0 TO 2");
  EXPECT_EQ(SettingValue::Kind::Integer, v.kind);
  EXPECT_EQ(2, v.Int);
}

TEST_F(SettingsTest, TextValuesAreTrimmedUnquotedAndReadWhole) {
  std::string long_value(150, 'x');
  Write("[Printer]\r\nFontName =  \"Liberation Mono\"  \r\n[General]\r\nProjectDirectory=" +
        long_value + "\r\n");
  EXPECT_EQ("Liberation Mono", ReadSettingText(s_, "PRINTER", "fontname", "Courier New"));
  EXPECT_EQ(long_value, ReadSettingText(s_, "General", "ProjectDirectory", ""));
  SettingValue v = ReadSetting(s_, "Printer", "FontName", "Courier New");
  EXPECT_EQ(SettingValue::Kind::Text, v.kind);
  EXPECT_EQ("Liberation Mono", v.Text);
}

TEST(ProfileTest, LookupMatchesIgnoringCaseAndFirstSectionWins) {
  // The second section differs from the first only in case and counts as a repeat. Its keys are
  // out of reach, so Other is not found although it stands in the text.
  const std::string text =
      "; comment\r\n[general]\r\nprojectdirectory=/a\r\n[Output]\r\nGray=1\r\n"
      "[GENERAL]\r\nProjectDirectory=/b\r\nOther=2\r\n";
  std::string v;
  ASSERT_TRUE(ProfileLookup(text, "General", "ProjectDirectory", v));
  EXPECT_EQ("/a", v);
  EXPECT_FALSE(ProfileLookup(text, "General", "Other", v));
  EXPECT_FALSE(ProfileLookup(text, "Output", "; comment", v));
  EXPECT_EQ((std::vector<std::string>{"Gray"}), ProfileKeys(text, "output"));
}

TEST(ProfileTest, WriteKeepsOtherLinesAndPlacesKeys) {
  struct Case {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
  };
  // A replaced line takes the caller's spelling of the key, so gray=0 becomes Gray=1 while the
  // [output] header stays as it was. Added lines end in CRLF even where the file uses bare LF. In
  // the last case each CR or LF in the value turns into one space, so the CRLF leaves two, and the
  // text after it cannot become a section of its own.
  const Case cases[] = {
      {"replaced in place, spelling of the file kept for other lines",
       "; my settings\r\n[output]\r\ngray=0\r\nWinWord=True\r\n", "Output", "Gray", "1",
       "; my settings\r\n[output]\r\nGray=1\r\nWinWord=True\r\n"},
      {"appended after the section's last non-blank line",
       "[Output]\r\nGray=1\r\n\r\n[Printer]\r\nFontSize=9\r\n", "OUTPUT", "WinWord", "False",
       "[Output]\r\nGray=1\r\nWinWord=False\r\n\r\n[Printer]\r\nFontSize=9\r\n"},
      {"missing section appended, last line completed", "[Output]\nGray=1", "Printer", "FontName",
       "Courier New", "[Output]\nGray=1\r\n[Printer]\r\nFontName=Courier New\r\n"},
      {"empty file", "", "General", "ProjectDirectory", "/home/u/vb",
       "[General]\r\nProjectDirectory=/home/u/vb\r\n"},
      {"unknown lines inside a section stay", "[Options]\r\nnot a key\r\nDblClick=1\r\n", "Options",
       "DblClick", "0", "[Options]\r\nnot a key\r\nDblClick=0\r\n"},
      {"line breaks in a value cannot add lines", "", "General", "ProjectDirectory",
       "/x\n[Paths]\r\nWindowsDirectory=/evil",
       "[General]\r\nProjectDirectory=/x [Paths]  WindowsDirectory=/evil\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.after, ProfileWrite(c.before, c.section, c.key, c.value)) << c.name;
  }
}

TEST_F(SettingsTest, WriteSettingUsesEachKeysStoredForm) {
  struct Case {
    const char* section;
    const char* key;
    bool value;
    const char* stored;
  };
  // The stored form of a boolean depends on the key, even within one section: Gray is written as 1
  // or 0, WinWord as True or False, and the Options, Variables and Hypertext keys here as -1 or 0.
  const Case cases[] = {
      {"Output", "Gray", true, "1"},
      {"Output", "Gray", false, "0"},
      {"Output", "WinWord", true, "True"},
      {"Printer", "FontItalic", false, "False"},
      {"Options", "EnhancedDisplay", true, "-1"},
      {"Options", "EnhancedDisplay", false, "0"},
      {"Variables", "ShowDead", true, "-1"},
      {"Hypertext", "Underline3", true, "-1"},
      {"Hypertext", "StrikeOutDead10", false, "0"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteSetting(s_, c.section, c.key, c.value));
    EXPECT_EQ(c.stored, GetProfileString(s_.Path, c.section, c.key, "?")) << c.key;
    // The fallback is the opposite of the value written, so a key that was not read back fails the
    // check.
    EXPECT_EQ(c.value, ReadSettingBool(s_, c.section, c.key, !c.value)) << c.key;
  }
}

TEST_F(SettingsTest, FirstWriteCreatesFolderAndFileAtomically) {
  ASSERT_TRUE(WriteSetting(s_, "Printer", "FontSize", 12));
  // The literal must end up as text. A pointer converts to bool in preference to std::string, so
  // with only those overloads to choose from this call would store a boolean.
  ASSERT_TRUE(WriteSetting(s_, "Printer", "FontName", "Liberation Mono"));
  EXPECT_EQ("[Printer]\r\nFontSize=12\r\nFontName=Liberation Mono\r\n", Read());
  // No temporary file is left beside it.
  int entries = 0;
  for (const auto& e : fs::directory_iterator(fs::path(s_.Path).parent_path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(1, entries);
}

TEST_F(SettingsTest, BadFilesGiveDefaults) {
  std::string garbage;
  // 7919 is odd, so the products run through all 256 byte values before repeating. The junk thus
  // holds NUL, CR and LF as well as bytes above 127.
  for (int i = 0; i < 5000; ++i) garbage.push_back(static_cast<char>((i * 7919) % 256));
  Write(garbage);
  ExpectDefaults(s_);

  // A 1 MB line of junk inside a section: the keys around it still read.
  Write("[Options]\r\n" + std::string(1 << 20, 'z') + "\r\nDblClick=0\r\n");
  EXPECT_EQ(0, ReadSettingEnum(s_, "Options", "DblClick", 1, 0, 1));
  EXPECT_TRUE(ReadSettingBool(s_, "Options", "EnhancedDisplay", true));
  Write("[Printer]\r\nFontName=" + std::string(1 << 20, 'y') + "\r\n");
  EXPECT_EQ(std::string(1 << 20, 'y'), ReadSettingText(s_, "Printer", "FontName", "Courier New"));
  // Writing to a file with a 1 MB line keeps that line.
  ASSERT_TRUE(WriteSetting(s_, "Output", "Gray", true));
  EXPECT_NE(std::string::npos, Read().find("FontName=" + std::string(1 << 20, 'y') + "\r\n"));
  EXPECT_EQ("1", GetProfileString(s_.Path, "Output", "Gray", ""));

  // A folder where the file should be.
  fs::remove(s_.Path);
  fs::create_directories(s_.Path);
  ExpectDefaults(s_);
  EXPECT_FALSE(WriteSetting(s_, "Output", "Gray", true));
  fs::remove(s_.Path);
}

TEST_F(SettingsTest, UnreadableFileGivesDefaultsAndIsNotOverwritten) {
  const std::string content = "[Options]\r\nEnhancedDisplay=0\r\nDblClick=0\r\n";
  Write(content);
  chmod(s_.Path.c_str(), 0);
  // Root reads every file: the reading is done by a child that has given
  // up root for an ordinary user.
  chmod(dir_.c_str(), 0755);
  // Anyone may create files in this folder, so a refused write in the child comes from the
  // unreadable file and not from the folder's own mode.
  chmod((dir_ + "/cfg").c_str(), 0777);
  pid_t child = fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    // The group is given up before the user, because a process that is no longer root may not
    // change its group. Exit code 3 keeps a failed switch apart from a failed check.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    // Both stored values are 0, the opposite of the fallbacks, so a child that could read the file
    // after all would show it here.
    bool defaults = ReadSettingBool(s_, "Options", "EnhancedDisplay", true) &&
                    ReadSettingEnum(s_, "Options", "DblClick", 1, 0, 1) == 1;
    std::string err;
    bool refused = !WriteSetting(s_, "Output", "Gray", true, &err) && !err.empty();
    // Expectations that fail in the child would not reach the parent's test result, so the outcome
    // travels as the exit code. _exit also skips the exit handlers and stream buffers inherited
    // from the parent.
    _exit(defaults && refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status)) << "1: not the defaults or the file written; 3: no user";
  chmod(s_.Path.c_str(), 0600);
  EXPECT_EQ(content, Read());
}

TEST_F(SettingsTest, DefaultPathFollowsXdgConfigHome) {
  const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  std::string saved = old_xdg ? old_xdg : "";
  setenv("XDG_CONFIG_HOME", "/tmp/xdgtest", 1);
  EXPECT_EQ("/tmp/xdgtest/korvalin/KORVALIN.INI", DefaultSettingsPath());
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(std::string(std::getenv("HOME")) + "/.config/korvalin/KORVALIN.INI",
            DefaultSettingsPath());
  // An explicit path is taken as it is, without the configuration folder.
  EXPECT_EQ("/x/other.ini", OpenSettings("/x/other.ini").Path);
  if (old_xdg) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

TEST_F(SettingsTest, WindowSavedWhileMaximisedKeepsItsPlace) {
  // Only the save in the normal state may set the rectangle; the two later saves carry 9000 by
  // 9000 and must not replace it. The current geometry passed to the restore differs in every
  // number, so the result can only come from the file.
  SaveWindowPosition(s_, "Project", {100, 200, 3000, 4000}, WindowState::Normal, true);
  SaveWindowPosition(s_, "Project", {0, 0, 9000, 9000}, WindowState::Maximized, true);
  SaveWindowPosition(s_, "Project", {0, 0, 9000, 9000}, WindowState::Minimized, true);
  WindowGeometry screen{0, 0, 19200, 14400};
  EXPECT_EQ((WindowGeometry{100, 200, 3000, 4000}),
            RestoreWindowPosition(s_, "Project", {5, 5, 10, 10}, true, screen));
}

TEST_F(SettingsTest, FixedBorderWindowStoresAndRestoresOnlyItsPlace) {
  SaveWindowPosition(s_, "About", {300, 400, 5000, 3000}, WindowState::Normal, false);
  EXPECT_EQ("", GetProfileString(s_.Path, "WindowPosition", "About.Width", ""));
  // A width is planted by hand to show that the restore ignores it: the place comes from the file,
  // while 5000 by 3000 stays from the current geometry.
  Write("[WindowPosition]\r\nAbout.Left=300\r\nAbout.Top=400\r\nAbout.Width=99\r\n");
  EXPECT_EQ((WindowGeometry{300, 400, 5000, 3000}),
            RestoreWindowPosition(s_, "About", {0, 0, 5000, 3000}, false, {0, 0, 19200, 14400}));
}

TEST(WindowFitTest, MovedAndShrunkOntoTheArea) {
  struct Case {
    const char* name;
    WindowGeometry window;
    WindowGeometry area;
    WindowGeometry expected;
  };
  // Size is capped to the area first, then the place is moved. For the larger screen, 12000 + 4000
  // passes 9600, so left becomes 9600 - 4000 = 5600, and top becomes 7200 - 3000 = 4200. An area
  // need not start at 0: with the panel, top rises to 400.
  const Case cases[] = {
      {"fits already", {100, 100, 1000, 1000}, {0, 0, 9600, 7200}, {100, 100, 1000, 1000}},
      {"saved on a larger screen",
       {12000, 9000, 4000, 3000},
       {0, 0, 9600, 7200},
       {5600, 4200, 4000, 3000}},
      {"larger than the screen", {500, 500, 20000, 15000}, {0, 0, 9600, 7200}, {0, 0, 9600, 7200}},
      {"negative place", {-300, -50, 1000, 1000}, {0, 0, 9600, 7200}, {0, 0, 1000, 1000}},
      {"area with a panel on top", {0, 0, 1000, 1000}, {0, 400, 9600, 6800}, {0, 400, 1000, 1000}},
  };
  for (const Case& c : cases) {
    WindowGeometry g = FitWindowToArea(c.window, c.area);
    EXPECT_EQ(c.expected, g) << c.name << ": " << g.Left << "," << g.Top << " " << g.Width << "x"
                             << g.Height;
  }
}

TEST_F(SettingsTest, RestoreWithoutSavedSizeKeepsCurrentSizeButFits) {
  // Without a stored size the current 4000 by 3000 is used for the fit, so left 15000 drops to
  // 9600 - 4000 = 5600 and top 100 stays.
  Write("[windowposition]\r\nproject.left=15000\r\nPROJECT.TOP=100\r\n");
  EXPECT_EQ((WindowGeometry{5600, 100, 4000, 3000}),
            RestoreWindowPosition(s_, "Project", {10, 10, 4000, 3000}, true, {0, 0, 9600, 7200}));
}

TEST_F(SettingsTest, EnvironmentFromSettingsElseWinePrefix) {
  std::string prefix = dir_ + "/wine";
  // Only system32 exists at first and is taken as the system folder. Once a system folder is made
  // beside it further down, that one is preferred.
  fs::create_directories(prefix + "/drive_c/windows/system32");
  const char* old = std::getenv("WINEPREFIX");
  std::string saved = old ? old : "";
  setenv("WINEPREFIX", prefix.c_str(), 1);

  EnvironmentPaths env;
  env.DataDirectory = "/data";
  FillEnvironmentPaths(s_, env);
  EXPECT_EQ(prefix, env.WinePrefix);
  EXPECT_EQ(prefix + "/drive_c/windows", env.WindowsDirectory);
  EXPECT_EQ(prefix + "/drive_c/windows/system32", env.SystemDirectory);
  EXPECT_TRUE(env.Drives.empty());
  EXPECT_EQ("/data", env.DataDirectory);

  fs::create_directories(prefix + "/drive_c/windows/system");
  FillEnvironmentPaths(s_, env);
  EXPECT_EQ(prefix + "/drive_c/windows/system", env.SystemDirectory);

  // The prefix still holds both folders, so this shows that stored paths win over it. Drive keys
  // may be in either case and may carry a colon, "bad" is dropped, the later C loses to the first,
  // and a leading ~ becomes the home folder.
  Write(
      "[Paths]\r\nWindowsDirectory=/opt/win\r\nSystemDirectory=/opt/win/sys\r\n"
      "[Drives]\r\nc=/mnt/c\r\nD:=~/d\r\nbad=/x\r\nC=/again\r\n");
  FillEnvironmentPaths(s_, env);
  EXPECT_EQ("/opt/win", env.WindowsDirectory);
  EXPECT_EQ("/opt/win/sys", env.SystemDirectory);
  ASSERT_EQ(2u, env.Drives.size());
  EXPECT_EQ('C', env.Drives[0].first);
  EXPECT_EQ("/mnt/c", env.Drives[0].second);
  EXPECT_EQ('D', env.Drives[1].first);
  EXPECT_EQ(std::string(std::getenv("HOME")) + "/d", env.Drives[1].second);

  // With neither a stored path nor an existing prefix, the values left in env by the previous call
  // must be emptied, not kept.
  setenv("WINEPREFIX", (dir_ + "/nowhere").c_str(), 1);
  fs::remove(s_.Path);
  FillEnvironmentPaths(s_, env);
  EXPECT_EQ("", env.WinePrefix);
  EXPECT_EQ("", env.WindowsDirectory);
  EXPECT_EQ("", env.SystemDirectory);
  if (old) {
    setenv("WINEPREFIX", saved.c_str(), 1);
  } else {
    unsetenv("WINEPREFIX");
  }
}

// Sets an environment variable (nullptr: removes it) for the life of the
// value and puts the old value back afterwards.
class ScopedEnv {
 public:
  // Keeps the name as a bare pointer, so it must outlive the object; string literals do. The old
  // value is copied before the variable changes.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // A variable that was unset before is removed again instead of being left as an empty string.
  // Objects for the same name can be nested, as they are destroyed in reverse order and each puts
  // back what it found.
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// Both programs start from this one function: everything is filled anew,
// the library search path is $PATH in the list's own separators, and the
// state folder follows XDG_STATE_HOME, else the home folder.
TEST_F(SettingsTest, WholeEnvironmentIsFilledAnew) {
  const std::string state = dir_ + "/state";
  ScopedEnv wine("WINEPREFIX", (dir_ + "/nowhere").c_str());
  // The empty entry between the two colons must survive as an empty entry in the list with
  // semicolons.
  ScopedEnv path("PATH", "/usr/bin:/opt/vb::/later");
  ScopedEnv xdg("XDG_STATE_HOME", state.c_str());
  ScopedEnv home("HOME", dir_.c_str());
  Write("[Paths]\r\nWindowsDirectory=/opt/win\r\n[Drives]\r\nE=/mnt/e\r\n");

  EnvironmentPaths env;
  // Stale values in the fields show that the call overwrites or empties them and does not add to
  // what is there.
  env.LibraryPath = "stale";
  env.SystemDirectory = "stale";
  env.StateDirectory = "stale";
  env.Drives.emplace_back('Z', "/stale");
  FillEnvironment(s_, env);
  EXPECT_EQ("/opt/win", env.WindowsDirectory);
  EXPECT_EQ("", env.SystemDirectory);
  EXPECT_EQ("", env.WinePrefix);
  ASSERT_EQ(1u, env.Drives.size());
  EXPECT_EQ('E', env.Drives[0].first);
  EXPECT_EQ("/usr/bin;/opt/vb;;/later", env.LibraryPath);
  EXPECT_EQ(state + "/korvalin", env.StateDirectory);
  EXPECT_FALSE(env.DataDirectory.empty());

  // Hides the value set by xdg above until the end of the test. The state folder must then come
  // from HOME, which points at the temporary folder.
  ScopedEnv no_xdg("XDG_STATE_HOME", nullptr);
  ScopedEnv no_path("PATH", nullptr);
  FillEnvironment(s_, env);
  EXPECT_EQ(dir_ + "/.local/state/korvalin", env.StateDirectory);
  EXPECT_EQ("", env.LibraryPath);
}

}  // namespace
}  // namespace korvalin

namespace korvalin {
namespace {

// Writing a key into any text, however odd, makes exactly that key read
// back as written and leaves every other key as it read before.
TEST(ProfileTest, WriteChangesOnlyItsKeyInAnyText) {
  // Mixes valid lines with odd ones: a header with inner spaces, one without its closing bracket,
  // a line with no key, raw bytes and a stray CR. The section New and the key Fresh, used below,
  // appear in none of them, so adding sections and keys is covered too.
  const std::vector<std::string> pieces = {
      "[General]",
      "[general]",
      "[Output]",
      "[ Output ]",
      "[Printer",
      "ProjectDirectory=/a",
      "projectdirectory = \"/b\"",
      "Gray=1",
      "GRAY=0",
      "FontName=Courier New",
      "; comment",
      "=novalue",
      "just text",
      "",
      "   ",
      "[WindowPosition]",
      "Project.Left=15",
      "\x01\x02\xff\xfe",
      "key=\r",
      "Color3=12",
  };
  const std::vector<std::string> sections = {"General", "Output", "Printer", "WindowPosition",
                                             "New"};
  const std::vector<std::string> keys = {"ProjectDirectory", "Gray",   "FontName",
                                         "Project.Left",     "Color3", "Fresh"};
  // The seed is fixed and the standard defines this generator's sequence, so a failing round comes
  // up again on the next run.
  std::mt19937 rng(2024);
  for (int round = 0; round < 500; ++round) {
    std::string text;
    int lines = static_cast<int>(rng() % 12);
    for (int i = 0; i < lines; ++i) {
      text += pieces[rng() % pieces.size()];
      text += (rng() % 3 == 0) ? "\n" : "\r\n";
    }
    // Cuts the last character of about one text in four, leaving a last line without its line feed
    // and sometimes with a lone CR at the end.
    if (rng() % 4 == 0 && !text.empty()) text.pop_back();
    const std::string& sec = sections[rng() % sections.size()];
    const std::string& key = keys[rng() % keys.size()];
    // The value is different in each round and occurs in none of the pieces, so reading it back
    // proves that this write put it there.
    const std::string value = "v" + std::to_string(round);
    std::string written = ProfileWrite(text, sec, key, value);
    std::string got;
    ASSERT_TRUE(ProfileLookup(written, sec, key, got)) << text;
    EXPECT_EQ(value, got);
    for (const std::string& s2 : sections) {
      for (const std::string& k2 : keys) {
        // Names that differ only in case mean the same key, so the written one is skipped by the
        // same rule.
        if (EqualsNoCase(s2, sec) && EqualsNoCase(k2, key)) continue;
        // Both start out alike, so a key that is absent before and after the write compares equal.
        std::string before = "<none>", after = "<none>";
        ProfileLookup(text, s2, k2, before);
        ProfileLookup(written, s2, k2, after);
        EXPECT_EQ(before, after) << "[" << s2 << "] " << k2 << " in:\n" << text;
      }
    }
  }
}

TEST_F(SettingsTest, NumbersKeepTheirFractionAndCountsPass32Bits) {
  struct Case {
    const char* stored;  // nullptr: no key
    double number;
    int64_t count;
  } cases[] = {
      {"8.5", 8.5, 7}, {"12", 12, 12}, {" 10.25 ", 10.25, 7},           {"abc", 9, 7},
      {nullptr, 9, 7}, {"", 9, 7},     {"5000000000", 5e9, 5000000000}, {"-3", -3, 7},
      {"0", 0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    Write(c.stored ? "[Printer]\r\nFontSize=" + std::string(c.stored) + "\r\n" : "[Printer]\r\n");
    EXPECT_EQ(c.number, ReadSettingNumber(s_, "Printer", "FontSize", 9));
    EXPECT_EQ(c.count, ReadSettingCount(s_, "Printer", "FontSize", 7));
  }
  // A whole number is stored without a decimal point, so 10 is written as "10" and not "10.0".
  EXPECT_EQ("8.5", NumberSettingText(8.5));
  EXPECT_EQ("10", NumberSettingText(10));
}

}  // namespace
}  // namespace korvalin
