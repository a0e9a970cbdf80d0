#include "utilities/archive.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/analysis.h"
#include "engine/project_reader.h"
#include "support/recording_host.h"
#include "support/test_files.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::OnPath;
using test::ReadAll;
using test::RunCommand;
using test::TempDir;

// FORM1.FRM, FORM1.FRX, MODULE1.BAS and a VBX control, in `folder`.
Analysis SampleProject(const std::string& folder, int phase) {
  Analysis a;
  a.ProjectInfo.ProjectPath = folder + "/SAMPLE.MAK";
  a.AnalysisPhase = phase;
  struct F {
    const char* name;
    bool source;
  } files[] = {
      {"FORM1.FRM", true}, {"FORM1.FRX", false}, {"MODULE1.BAS", true}, {"THREED.VBX", false}};
  for (const F& f : files) {
    FileRecord r;
    r.Path = folder + "/" + f.name;
    r.IsSource = f.source;
    a.Files.push_back(r);
    ++a.FileCount;
  }
  return a;
}

std::string Describe(const std::vector<ArchiveRow>& rows, const std::string& folder) {
  std::string out;
  for (const ArchiveRow& r : rows) {
    std::string p = r.Path.rfind(folder + "/", 0) == 0 ? r.Path.substr(folder.size() + 1) : r.Path;
    out += (r.Selected ? "+" : "-") + p + " ";
  }
  return out;
}

TEST(ArchiveRows, SelectionAfterAndBeforeTheAnalysis) {
  const std::string folder = "/nowhere/sample";
  for (int phase : {0, 1, 2}) {
    SCOPED_TRACE(phase);
    EXPECT_EQ("+FORM1.FRM +FORM1.FRX +MODULE1.BAS -THREED.VBX +SAMPLE.MAK ",
              Describe(ArchiveRows(SampleProject(folder, phase)), folder));
  }
  // Where the two rules differ: before the analysis the extension decides.
  Analysis a = SampleProject(folder, 0);
  struct Case {
    const char* name;
    bool source;
    bool before, after;
  } cases[] = {{"NOTES.TXT", false, true, false}, {"APP.RES", false, true, true},
               {"CLASS1.CLS", true, true, true},  {"OLD.GLB", true, true, true},
               {"EXTRA.INC", true, false, true},  {"DATA.MDB", false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Analysis b = SampleProject(folder, 0);
    FileRecord r;
    r.Path = folder + "/" + c.name;
    r.IsSource = c.source;
    b.Files.push_back(r);
    ++b.FileCount;
    auto selected = [&] {
      for (const ArchiveRow& row : ArchiveRows(b))
        if (row.Path == r.Path) return row.Selected;
      ADD_FAILURE() << "no row for " << r.Path;
      return false;
    };
    EXPECT_EQ(c.before, selected());
    b.AnalysisPhase = 2;
    EXPECT_EQ(c.after, selected());
  }
  // The rows follow the main window's file list, which sorts by file name.
  Analysis c;
  c.ProjectInfo.ProjectPath = folder + "/Z.MAK";
  for (const char* name : {"ZETA.BAS", "alpha.frm", "Mid.bas"}) {
    FileRecord r;
    r.Path = folder + "/" + name;
    c.Files.push_back(r);
    ++c.FileCount;
  }
  EXPECT_EQ("+alpha.frm +Mid.bas +ZETA.BAS +Z.MAK ", Describe(ArchiveRows(c), folder));

  // Without a project file there is no project row.
  Analysis none;
  EXPECT_TRUE(ArchiveRows(none).empty());
}

TEST(ArchiveRows, AddingFilesAndListFiles) {
  TempDir dir;
  fs::create_directory(dir.File("sub"));
  dir.Write("a.bas", "");
  dir.Write("sub/b.frm", "");
  std::string list = dir.Write(
      "more.lst", std::string("a.bas\r\n\r\n   \r\nsub/b.frm\r\n") + "\x01\x02\x03garbage\r\n" +
                      std::string("\0bad\r\n", 6) + "/abs/c.bas\na.bas\r\n");
  ArchiveModel m;
  EnvironmentPaths env;
  AddArchiveFiles(m, env, {"/x/ONE.BAS", "/x/TWO.FRM", "/x/THREE.GLB"});
  AddArchiveFiles(m, env, {"/x/ONE.BAS", "/x/one.bas"});  // the same file, in any case
  AddArchiveFiles(m, env, {list});
  AddArchiveFiles(m, env, {dir.File("missing.lst"), ""});
  std::vector<std::string> rows;
  for (const ArchiveRow& r : m.FileList) {
    EXPECT_TRUE(r.Selected) << r.Path;
    rows.push_back(r.Path);
  }
  EXPECT_EQ((std::vector<std::string>{"/x/ONE.BAS", "/x/TWO.FRM", "/x/THREE.GLB",
                                      dir.File("a.bas"), dir.File("sub/b.frm"), "/abs/c.bas"}),
            rows);
}

TEST(ArchiveListFile, WritesTheSelectedRowsAsNamedOnDisk) {
  TempDir dir;
  RecordingHost host;
  ArchiveModel m;
  m.FileList = {{"/p/FORM1.FRM", true},
                {"/p/SKIP.VBX", false},
                {"/p/caf\xE9.bas", true},  // Windows-1252 e acute: C3 A9 in UTF-8
                {"/p/x\x80y.bas", true}};  // the euro sign: E2 82 AC
  SelectListFile(m, dir.File("files.lst"));
  EXPECT_TRUE(m.ListFilesOnlyVisible);
  EXPECT_EQ(dir.File("files.lst"), WriteListFile(m, host));
  std::string text = ReadAll(dir.File("files.lst"));
  EXPECT_EQ("/p/FORM1.FRM\n/p/caf\xC3\xA9.bas\n/p/x\xE2\x82\xACy.bas\n", text);
  EXPECT_EQ(std::string::npos, text.find("SKIP"));
  EXPECT_EQ(std::string::npos, text.find('\r'));
  EXPECT_EQ(3, std::count(text.begin(), text.end(), '\n'));
  EXPECT_TRUE(host.messages.empty());

  // Nothing selected: no name comes back; the chosen file is emptied.
  for (ArchiveRow& r : m.FileList) r.Selected = false;
  EXPECT_EQ("", WriteListFile(m, host));
  EXPECT_EQ("", ReadAll(dir.File("files.lst")));

  // The archivers take names as they are on disk: /NOUSER32 (which refuses
  // the DOS character conversion) changes nothing.
  m.FileList[0].Selected = true;
  m.NoUser32 = true;
  EXPECT_EQ(dir.File("files.lst"), WriteListFile(m, host));
  EXPECT_EQ("/p/FORM1.FRM\n", ReadAll(dir.File("files.lst")));
  EXPECT_TRUE(host.messages.empty());

  // A list file that cannot be written: the system's reason.
  host.messages.clear();
  m.NoUser32 = false;
  SelectListFile(m, dir.File("no/such/folder.lst"));
  EXPECT_EQ("", WriteListFile(m, host));
  EXPECT_EQ(
      std::vector<std::string>{"|Error writing output file " + dir.File("no/such/folder.lst") +
                               ". (No such file or directory)"},
      host.messages);
}

// Sets an environment variable (or, given nullptr, removes it) for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// The temporary folder for the scope.
struct ScopedTmpdir : ScopedEnv {
  explicit ScopedTmpdir(const std::string& dir) : ScopedEnv("TMPDIR", dir.c_str()) {}
};

TEST(ArchiveListFile, NamesAsOnDiskInUtf8) {
  TempDir dir;
  dir.Write(
      "M\xC3\xB3"
      "dulo1.bas",
      "");  // "Módulo1.bas" in UTF-8 on disk
  Analysis a;
  a.AnalysisPhase = 2;
  FileRecord f;
  f.Path = dir.File(
      "M\xF3"
      "DULO1.BAS");  // as the project wrote it, Windows-1252
  f.IsSource = true;
  a.Files.push_back(f);
  a.FileCount = 1;
  ArchiveModel m = NewArchiveModel(a);
  ASSERT_EQ(1u, m.FileList.size());
  EXPECT_EQ(dir.File("M\xF3"
                     "dulo1.bas"),
            m.FileList[0].Path);
  RecordingHost host;
  SelectListFile(m, dir.File("x.lst"));
  ASSERT_FALSE(WriteListFile(m, host).empty());
  EXPECT_EQ(dir.File("M\xC3\xB3"
                     "dulo1.bas") +
                "\n",
            ReadAll(dir.File("x.lst")));  // the name on disk
}

// A project in Windows-1250 or Shift-JIS: the dialog's rows name the files
// in the project's page, the list file as they are on disk; a file the user
// adds (a UTF-8 host path) is written as given.
TEST(ArchiveListFile, NamesOfAProjectInAnotherCodePage) {
  struct Case {
    int page;
    const char* on_disk;  // UTF-8
    const char* named;    // as the project names it
    const char* row;      // the dialog's row: the name on disk in the page
  };
  const Case cases[] = {
      {1250, "Ra\xC4\x8Duni.bas", "RA\xC8UNI.BAS", "Ra\xE8uni.bas"},  // Računi.bas
      {932, "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88.bas", "\x83\x5C\x83\x74\x83\x67.BAS",
       "\x83\x5C\x83\x74\x83\x67.bas"},  // ソフト.bas
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write(c.on_disk, "");
    Analysis a;
    a.AnalysisPhase = 2;
    a.ProjectInfo.CodePage = c.page;
    a.Fs->SetNameCodePage(c.page);
    FileRecord f;
    f.Path = dir.File(c.named);
    f.IsSource = true;
    a.Files.push_back(f);
    a.FileCount = 1;
    ArchiveModel m = NewArchiveModel(a);
    ASSERT_EQ(1u, m.FileList.size());
    EXPECT_EQ(dir.File(c.row), m.FileList[0].Path) << c.page;
    AddArchiveFiles(m, EnvironmentPaths{},
                    {"/x/\xC5\x81\xC3\xB3"
                     "d\xC5\xBA.bas"});  // Łódź.bas
    RecordingHost host;
    SelectListFile(m, dir.File("x.lst"));
    ASSERT_FALSE(WriteListFile(m, host).empty());
    EXPECT_EQ(dir.File(c.on_disk) +
                  "\n/x/\xC5\x81\xC3\xB3"
                  "d\xC5\xBA.bas\n",
              ReadAll(dir.File("x.lst")))
        << c.page;
  }
}

TEST(ArchiveListFile, TemporaryListFilesAreNewFilesNamedARC) {
  TempDir dir;
  ScopedTmpdir tmp(dir.Path());
  RecordingHost host;
  ArchiveModel m;
  m.FileList = {{"/p/A.BAS", true}};
  std::string first = WriteListFile(m, host);
  std::string second = WriteListFile(m, host);
  for (const std::string& path : {first, second}) {
    EXPECT_EQ(dir.Path(), fs::path(path).parent_path().string());
    EXPECT_EQ(0u, fs::path(path).filename().string().rfind("ARC", 0)) << path;
    EXPECT_EQ("/p/A.BAS\n", ReadAll(path));
  }
  EXPECT_NE(first, second);

  m.FileList[0].Selected = false;
  EXPECT_EQ("", WriteListFile(m, host));
  EXPECT_EQ(2, std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()));
}

TEST(ArchiveCommand, LinesAndArguments) {
  EXPECT_EQ(
      "ARJ a -jm -q C:/out/P.ARJ !/tmp/ARC1.TMP",
      ArchiverCommandLine(Archiver::ARJ, kInitialARJCommand, "C:/out/P.ARJ", "/tmp/ARC1.TMP"));
  EXPECT_EQ(
      "PKZIP -ex -P  /out/P.ZIP @/tmp/ARC1.TMP",
      ArchiverCommandLine(Archiver::PKZIP, kInitialZIPCommand, "/out/P.ZIP", "/tmp/ARC1.TMP"));
  // Paths are single arguments whatever they hold; the typed command is split.
  EXPECT_EQ((std::vector<std::string>{"ARJ", "a", "-jm", "-q", "/my dir/P;rm -rf x.ARJ",
                                      "!/tmp/a list $(x).lst"}),
            ArchiverArguments(Archiver::ARJ, kInitialARJCommand, "/my dir/P;rm -rf x.ARJ",
                              "/tmp/a list $(x).lst"));
  EXPECT_EQ((std::vector<std::string>{"PKZIP", "-ex", "-P", "/o.zip", "@/l"}),
            ArchiverArguments(Archiver::PKZIP, kInitialZIPCommand, "/o.zip", "/l"));

  struct Case {
    const char* command;
    std::vector<std::string> words;
  } cases[] = {{"", {}},
               {"   ", {}},
               {"arj  a\t-jm ", {"arj", "a", "-jm"}},
               {"\"/opt/my arj/arj\" a", {"/opt/my arj/arj", "a"}},
               {"7z a \"\"", {"7z", "a", ""}},
               {"a;b | c", {"a;b", "|", "c"}}};
  for (const Case& c : cases) EXPECT_EQ(c.words, SplitCommandWords(c.command)) << c.command;
}

TEST(ArchiveCommand, NothingSelectedStartsNothing) {
  TempDir dir;
  ScopedTmpdir tmp(dir.Path());
  RecordingHost host;
  ArchiveModel m;
  m.FileList = {{"/p/A.BAS", false}};
  m.ARJCommand = "touch " + dir.File("started");
  PackResult r = PackArchive(m, host, Archiver::ARJ, dir.File("out.arj"));
  EXPECT_FALSE(r.Started);
  EXPECT_EQ("", r.ListFile);
  EXPECT_TRUE(r.Arguments.empty());

  EXPECT_TRUE(host.messages.empty());

  // A program that cannot start, or no command, is said, not kept silent.
  m.FileList[0].Selected = true;
  m.ARJCommand = "no-such-archiver-anywhere a";
  r = PackArchive(m, host, Archiver::ARJ, dir.File("out.arj"));
  EXPECT_FALSE(r.Started);
  EXPECT_FALSE(r.Error.empty());
  m.ARJCommand = "  ";
  r = PackArchive(m, host, Archiver::ARJ, dir.File("out.arj"));
  EXPECT_FALSE(r.Started);
  EXPECT_EQ((std::vector<std::string>{
                "|Cannot start the archiver: Program 'no-such-archiver-anywhere' not found.",
                "|No ARJ command is given; nothing was packed."}),
            host.messages);
}

TEST(ArchiveCommand, TheQueryOptionIsLeftOutWithoutATerminal) {
  struct Case {
    std::vector<std::string> in, out;
  } cases[] = {
      {{"ARJ", "a", "-jm", "-q", "x.arj", "!l"}, {"ARJ", "a", "-jm", "x.arj", "!l"}},
      {{"arj", "a", "/Q", "-Q", "-qq", "x"}, {"arj", "a", "-qq", "x"}},
      {{"-q", "a"}, {"-q", "a"}},  // the program word stays whatever it is
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, WithoutQueryOption(c.in));
}

// Every argument reaches the program as it was, whatever it holds: the
// launcher is run by sh as a terminal runs it.
TEST(ArchiveCommand, TheLauncherQuotesEveryArgument) {
  TempDir dir;
  const std::string record = dir.Write(
      "record", "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"$0.args\"\nexit 4\n");
  fs::permissions(record, fs::perms::owner_all);
  const std::vector<std::string> args = {
      record, "a", "/out/It's A B.ARJ", "!/tmp/$HOME `id` \"q\" \\x;|&", "*"};
  const std::string launcher = dir.Write("launch.sh", TerminalLauncherScript(args));
  const test::CommandResult r = RunCommand("sh " + test::ShellQuote(launcher) + " </dev/null");
  EXPECT_EQ(4, r.status);
  EXPECT_EQ("[a]\n[/out/It's A B.ARJ]\n[!/tmp/$HOME `id` \"q\" \\x;|&]\n[*]\n",
            ReadAll(record + ".args"));
  EXPECT_NE(std::string::npos, r.out.find("The archiver failed (exit status 4)"));
  EXPECT_FALSE(fs::exists(launcher));  // it removes itself
}

// With no terminal the archiver runs without its query option and is
// waited for; a failure is shown with its exit status and its last lines.
TEST(ArchiveCommand, WithoutATerminalAFailureIsShownWithItsLastLines) {
  TempDir dir;
  ScopedTmpdir tmp(dir.Path());
  dir.Write("arj",
            "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"$0.args\"\n"
            "read answer && echo asked\n"
            "for i in 1 2 3 4 5 6 7 8; do echo \"line $i\"; done\necho 'Cannot open x' >&2\n"
            "exit ${FAKE_ARJ_STATUS:-0}\n");
  fs::permissions(dir.File("arj"), fs::perms::owner_all);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir.Path() + ":" + old_path).c_str(), 1);
  RecordingHost host;
  ArchiveModel m;
  m.FileList = {{"/p/A.BAS", true}};
  m.InTerminal = false;
  setenv("FAKE_ARJ_STATUS", "3", 1);
  PackResult r = PackArchive(m, host, Archiver::ARJ, "/out/A B.ARJ");
  unsetenv("FAKE_ARJ_STATUS");
  const std::string args = ReadAll(dir.File("arj.args"));
  const PackResult ok = PackArchive(m, host, Archiver::ARJ, "/out/A B.ARJ");
  setenv("PATH", old_path.c_str(), 1);
  ASSERT_TRUE(r.Started) << r.Error;
  EXPECT_TRUE(r.Waited);
  EXPECT_FALSE(r.InTerminal);
  EXPECT_EQ(3, r.ExitStatus);
  EXPECT_EQ("[a]\n[-jm]\n[/out/A B.ARJ]\n[!" + r.ListFile + "]\n", args);
  EXPECT_EQ("line 4\nline 5\nline 6\nline 7\nline 8\nCannot open x\n", r.LastLines);
  ASSERT_EQ(1u, host.messages.size());  // the success says nothing
  EXPECT_EQ(
      "|The archiver ARJ failed (exit status 3); /out/A B.ARJ may be missing or incomplete."
      "\n\nIts last lines:\nline 4\nline 5\nline 6\nline 7\nline 8\nCannot open x\n",
      host.messages[0]);
  EXPECT_TRUE(ok.Started);
  EXPECT_EQ(0, ok.ExitStatus);
  EXPECT_EQ(std::string::npos, ok.LastLines.find("asked"));  // standard input was empty
}

// Children of this process that are still there (running or zombie).
std::vector<std::string> ChildStates() {
  std::vector<std::string> states;
  std::string me = std::to_string(getpid());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string stat = ReadAll(entry.path().string() + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string state, ppid;
    fields >> state >> ppid;
    if (ppid == me) states.push_back(stat.substr(0, close + 1) + " " + state);
  }
  return states;
}

// Polls until `check` holds or a minute has passed.
template <typename F>
bool Eventually(F check) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return check();
}

// Answers every query of the started archiver with "y" on standard input.
class AnswerYes {
 public:
  AnswerYes() {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string answers;
    for (int i = 0; i < 200; ++i) answers += "y\n";
    if (write(fds[1], answers.data(), answers.size()) < 0) return;
    close(fds[1]);
    saved_ = dup(0);
    dup2(fds[0], 0);
    close(fds[0]);
  }
  ~AnswerYes() {
    if (saved_ >= 0) {
      dup2(saved_, 0);
      close(saved_);
    }
  }

 private:
  int saved_ = -1;
};

// Stand-in terminals: xterm runs the program and arguments after -e;
// xfce4-terminal takes one string after -e and splits it at blanks as a
// shell would. Either runs the launcher, and the archiver gets every
// argument whole, its query option kept (the user answers in the window).
TEST(ArchiveCommand, RunsInATerminalWindowWhenAsked) {
  struct Case {
    const char* terminal;
    const char* script;
  } cases[] = {
      {"xterm", "#!/bin/sh\necho \"$#\" > \"$0.count\"\n[ \"$1\" = -e ] || exit 9\nshift\n"
                "exec \"$@\" </dev/null\n"},
      {"xfce4-terminal", "#!/bin/sh\necho \"$#\" > \"$0.count\"\n[ \"$1\" = -e ] || exit 9\n"
                         "eval \"set -- $2\"\nexec \"$@\" </dev/null\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal);
    TempDir dir;
    ScopedTmpdir tmp(dir.Path());
    const std::string terminal = dir.Write("x-terminal-emulator", c.script);
    fs::permissions(terminal, fs::perms::owner_all);
    // The archiver typed in capitals is found ignoring case; it writes down
    // what it was given.
    const std::string archiver = dir.Write(
        "arj", "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"$0.args.new\"\n"
               "mv \"$0.args.new\" \"$0.args\"\n");
    fs::permissions(archiver, fs::perms::owner_all);
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir.Path() + ":" + old_path).c_str(), 1);
    ScopedEnv display("DISPLAY", ":7");
    RecordingHost host;
    ArchiveModel m;
    m.FileList = {{"/p/A.BAS", true}};
    m.InTerminal = true;
    PackResult r = PackArchive(m, host, Archiver::ARJ, "/out/It's A B.ARJ");
    setenv("PATH", old_path.c_str(), 1);
    ASSERT_TRUE(r.Started) << r.Error;
    EXPECT_TRUE(r.InTerminal);
    ASSERT_EQ(3u, r.Arguments.size());
    EXPECT_EQ("x-terminal-emulator", r.Arguments[0]);
    EXPECT_EQ("-e", r.Arguments[1]);
    EXPECT_EQ(std::string::npos, r.Arguments[2].find(' '));  // one word for any terminal
    EXPECT_TRUE(Eventually([&] { return fs::exists(archiver + ".args"); }));
    EXPECT_EQ("[a]\n[-jm]\n[-q]\n[/out/It's A B.ARJ]\n[!" + r.ListFile + "]\n",
              ReadAll(archiver + ".args"));
    EXPECT_EQ("2\n", ReadAll(terminal + ".count"));
    EXPECT_TRUE(Eventually([&] { return !fs::exists(r.Arguments[2]); }));
    EXPECT_TRUE(host.messages.empty());
  }
}

// A terminal window needs a display: with none (neither X nor Wayland) the
// terminal would fail at once and the archiver never run, so the archiver
// runs without a terminal, without its query option, and is waited for.
// Either display variable alone is a display.
TEST(ArchiveCommand, WithoutADisplayTheTerminalIsPassedOver) {
  struct Case {
    const char* display;
    const char* wayland;
    bool in_terminal;
  } cases[] = {{nullptr, nullptr, false}, {"", "", false}, {":0", nullptr, true},
               {nullptr, "wayland-0", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.display ? c.display : "-") + " " + (c.wayland ? c.wayland : "-"));
    TempDir dir;
    ScopedTmpdir tmp(dir.Path());
    // The stand-in terminal fails as a terminal without a display does.
    const std::string terminal =
        dir.Write("x-terminal-emulator", "#!/bin/sh\necho started > \"$0.ran\"\nexit 1\n");
    fs::permissions(terminal, fs::perms::owner_all);
    const std::string archiver = dir.Write(
        "arj", "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"$0.args\"\n");
    fs::permissions(archiver, fs::perms::owner_all);
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir.Path() + ":" + old_path).c_str(), 1);
    ScopedEnv display("DISPLAY", c.display);
    ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
    RecordingHost host;
    ArchiveModel m;
    m.FileList = {{"/p/A.BAS", true}};
    m.InTerminal = true;
    const PackResult r = PackArchive(m, host, Archiver::ARJ, "/out/A.ARJ");
    setenv("PATH", old_path.c_str(), 1);
    ASSERT_TRUE(r.Started) << r.Error;
    EXPECT_EQ(c.in_terminal, r.InTerminal);
    EXPECT_EQ(!c.in_terminal, r.Waited);
    if (!c.in_terminal) {
      EXPECT_EQ("[a]\n[-jm]\n[/out/A.ARJ]\n[!" + r.ListFile + "]\n", ReadAll(archiver + ".args"));
      EXPECT_FALSE(fs::exists(terminal + ".ran"));
    } else {
      EXPECT_TRUE(Eventually([&] { return fs::exists(terminal + ".ran"); }));
      // With a display it was the terminal's own failure: told.
      EXPECT_EQ(1, r.ExitStatus);
      ASSERT_EQ(1u, host.messages.size());
      EXPECT_EQ(
          "|The terminal window x-terminal-emulator failed (exit status 1) before the archiver "
          "began; nothing was packed. It wrote nothing.",
          host.messages[0]);
    }
  }
}

// A terminal that fails before the archiver begins in it (it cannot open
// its display, does not know its options, cannot itself be run) is told,
// with its exit status and last lines; nothing is packed and the launcher
// is gone. One that hands the window on and ends at once with status 0 is
// no failure.
TEST(ArchiveCommand, ATerminalThatFailsAtOnceIsTold) {
  struct Case {
    const char* name;
    const char* script;
    bool started;
    const char* message;  // "" for none; DIR stands for the stand-ins' folder
    bool archiver_runs;
  } cases[] = {
      {"no display", "#!/bin/sh\necho \"xterm: Xt error: Can't open display: :7\" >&2\nexit 1\n",
       true,
       "|The terminal window x-terminal-emulator failed (exit status 1) before the archiver "
       "began; nothing was packed.\n\nIts last lines:\nxterm: Xt error: Can't open display: :7\n",
       false},
      {"killed", "#!/bin/sh\nkill -9 $$\n", true,
       "|The terminal window x-terminal-emulator failed (exit status 137) before the archiver "
       "began; nothing was packed. It wrote nothing.",
       false},
      {"cannot run", "#!/nonexistent/interpreter\n", false,
       "|Cannot start the terminal window DIR/x-terminal-emulator: No such file or directory; "
       "nothing was packed.",
       false},
      {"hands on", "#!/bin/sh\n\"$2\" </dev/null >/dev/null 2>&1 &\nexit 0\n", true, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ScopedTmpdir tmp(dir.Path());
    const std::string terminal = dir.Write("x-terminal-emulator", c.script);
    fs::permissions(terminal, fs::perms::owner_all);
    const std::string archiver = dir.Write(
        "arj", "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"$0.args.new\"\n"
               "mv \"$0.args.new\" \"$0.args\"\n");
    fs::permissions(archiver, fs::perms::owner_all);
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir.Path() + ":" + old_path).c_str(), 1);
    ScopedEnv display("DISPLAY", ":7");
    RecordingHost host;
    ArchiveModel m;
    m.FileList = {{"/p/A.BAS", true}};
    m.InTerminal = true;
    const PackResult r = PackArchive(m, host, Archiver::ARJ, "/out/A.ARJ");
    setenv("PATH", old_path.c_str(), 1);
    EXPECT_TRUE(r.InTerminal);
    EXPECT_EQ(c.started, r.Started);
    std::string message = c.message;
    const size_t at = message.find("DIR");
    if (at != std::string::npos) message.replace(at, 3, dir.Path());
    if (message.empty()) {
      EXPECT_TRUE(host.messages.empty());
      EXPECT_TRUE(r.Error.empty());
    } else {
      ASSERT_EQ(1u, host.messages.size());
      EXPECT_EQ(message, host.messages[0]);
      EXPECT_EQ(message.substr(1), r.Error);
    }
    const std::string launcher = r.Arguments.size() == 3 ? r.Arguments[2] : "";
    if (c.archiver_runs) {
      EXPECT_TRUE(Eventually([&] { return fs::exists(archiver + ".args"); }));
      EXPECT_EQ("[a]\n[-jm]\n[-q]\n[/out/A.ARJ]\n[!" + r.ListFile + "]\n",
                ReadAll(archiver + ".args"));
    } else {
      EXPECT_FALSE(fs::exists(archiver + ".args"));
    }
    EXPECT_TRUE(Eventually([&] { return !fs::exists(launcher); }));
  }
}

struct PackCase {
  const char* program;
  Archiver kind;
  const char* command;
  const char* archive;
  const char* lister;
};

// Packs the rows of `a` as the dialog selects them and waits until the
// archiver's listing names every wanted file.
void Pack(const PackCase& c, const Analysis& a, const std::string& archive,
          const std::vector<std::string>& wanted, const std::string& unwanted) {
  RecordingHost host;
  ArchiveModel m = NewArchiveModel(a);
  if (c.kind == Archiver::ARJ)
    m.ARJCommand = c.command;
  else
    m.ZIPCommand = c.command;
  PackResult r;
  {
    AnswerYes answers;
    r = PackArchive(m, host, c.kind, archive);
  }
  ASSERT_TRUE(r.Started) << r.Error;
  ASSERT_FALSE(r.ListFile.empty());
  std::string listing;
  bool complete = Eventually([&] {
    if (!fs::exists(archive)) return false;
    listing = RunCommand(std::string(c.lister) + " '" + archive + "' 2>&1").out;
    for (const std::string& w : wanted)
      if (listing.find(w) == std::string::npos) return false;
    return true;
  });
  EXPECT_TRUE(complete) << listing;
  EXPECT_EQ(std::string::npos, listing.find(unwanted)) << listing;
  // The finished archiver leaves no zombie behind.
  EXPECT_TRUE(Eventually([] { return ChildStates().empty(); }))
      << testing::PrintToString(ChildStates());
}

void PackTheSample(const PackCase& c) {
  if (!OnPath(c.program)) GTEST_SKIP() << c.program << " is not installed";
  TempDir dir;
  ScopedTmpdir tmp(dir.Path());
  for (const char* name : {"FORM1.FRM", "FORM1.FRX", "MODULE1.BAS", "THREED.VBX", "SAMPLE.MAK"})
    dir.Write(name, std::string("contents of ") + name + "\r\n");
  Pack(c, SampleProject(dir.Path(), 2), dir.File(c.archive),
       {"FORM1.FRM", "FORM1.FRX", "MODULE1.BAS", "SAMPLE.MAK"}, "THREED.VBX");
}

// The bundled phone book, read and analysed, packed as the dialog would.
void PackTheBundledSample(const PackCase& c) {
  if (!OnPath(c.program)) GTEST_SKIP() << c.program << " is not installed";
  std::string project = std::string(KORVALIN_EXAMPLES_DIR) + "/vb3/PHONEBK.MAK";
  if (!fs::exists(project)) GTEST_SKIP() << "samples missing";
  TempDir dir;
  ScopedTmpdir tmp(dir.Path());
  Analysis a;
  a.ProjectInfo.ProjectPath = project;
  NullHost quiet;
  ASSERT_TRUE(ReadProjectFile(a, quiet));
  RunAnalysis(a, quiet);
  ASSERT_EQ(2, a.AnalysisPhase);
  Pack(c, a, dir.File(c.archive),
       {"PHONEBK.FRM", "PHONEBK.FRX", "FIND.FRM", "ABOUT.FRM", "ABOUT.FRX", "PHONEBK.BAS",
        "CONSTANT.TXT", "PHONEBK.MAK"},
       "CMDIALOG");
}

TEST(ArchiveRealPeers, ArjPacksTheBundledSample) {
  PackTheBundledSample({"arj", Archiver::ARJ, kInitialARJCommand, "PHONEBK.ARJ", "arj l"});
}

TEST(ArchiveRealPeers, SevenZipPacksTheBundledSample) {
  PackTheBundledSample({"7z", Archiver::PKZIP, "7z a", "PHONEBK.ZIP", "7z l"});
}

TEST(ArchiveRealPeers, ArjPacksEverySelectedFile) {
  // The initial command text, as typed for a system that ignored case.
  PackTheSample({"arj", Archiver::ARJ, kInitialARJCommand, "SAMPLE.ARJ", "arj l"});
}

TEST(ArchiveRealPeers, SevenZipTakesThePkzipRoute) {
  PackTheSample({"7z", Archiver::PKZIP, "7z a", "SAMPLE.ZIP", "7z l"});
}

}  // namespace
}  // namespace korvalin
