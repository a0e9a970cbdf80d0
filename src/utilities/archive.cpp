/*
 * Collects the files of a project into a list file and has an outside archiver pack them.
 * PackArchive leads: it writes the list file, builds the argument words, then either starts the
 * archiver in a terminal window through a launcher script that deletes itself, or runs it directly
 * and waits. In a terminal, the launcher's disappearance is the sign that the archiver is
 * starting; in the direct run the exit status tells the outcome. Temporary list files and
 * launchers share one list behind a mutex, which is emptied at program exit.
 */
#include "utilities/archive.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <iconv.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "engine/atomic_file.h"
#include "engine/code_page.h"
#include "engine/path_routines.h"
#include "engine/text_routines.h"
#include "output/reports.h"

extern char** environ;

namespace korvalin {

namespace {

std::string FolderOf(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// Looks for the dot only after the last separator or colon, so v1.2/readme has no extension. The
// dot is not part of the result: a/form1.frm gives FRM.
std::string UpperExtension(const std::string& path) {
  size_t cut = path.find_last_of("/\\:");
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : UpperCase(name.substr(dot + 1));
}

bool IsOneOf(const std::string& ext, std::initializer_list<const char*> list) {
  for (const char* e : list)
    if (ext == e) return true;
  return false;
}

// Temporary list files, removed when the program exits.
std::mutex g_temp_mutex;
std::vector<std::string> g_temp_files;

// A file that is gone already, such as a launcher that removed itself, only makes unlink fail,
// which is ignored.
void RemoveTemporaryListFiles() {
  std::lock_guard<std::mutex> lock(g_temp_mutex);
  for (const std::string& f : g_temp_files) unlink(f.c_str());
  g_temp_files.clear();
}

// The handler is registered once, at the first temporary file. By then g_temp_files exists, so at
// exit the handler runs before the vector is destroyed.
void RemoveAtExit(const std::string& path) {
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(RemoveTemporaryListFiles); });
  std::lock_guard<std::mutex> lock(g_temp_mutex);
  g_temp_files.push_back(path);
}

// The regular file test matters because a folder also passes X_OK when it can be entered.
bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program's path: a word with "/" as it stands; otherwise the first
// PATH entry holding it, as typed, then ignoring case.
std::string FindProgram(const std::string& word) {
  if (word.find('/') != std::string::npos) return word;
  const char* env_path = std::getenv("PATH");
  std::string list = env_path ? env_path : "/usr/local/bin:/usr/bin:/bin";
  std::vector<std::string> dirs;
  std::stringstream in(list);
  std::string dir;
  while (std::getline(in, dir, ':')) dirs.push_back(dir.empty() ? "." : dir);
  // The exact spelling is tried in the whole PATH before case is ignored, so an exact match in a
  // late folder beats a near match in an early one.
  for (const std::string& d : dirs)
    if (IsExecutableFile(d + "/" + word)) return d + "/" + word;
  for (const std::string& d : dirs) {
    DIR* listing = opendir(d.c_str());
    if (!listing) continue;
    std::string found;
    while (dirent* entry = readdir(listing)) {
      if (EqualsNoCase(entry->d_name, word) && IsExecutableFile(d + "/" + entry->d_name)) {
        found = d + "/" + entry->d_name;
        break;
      }
    }
    closedir(listing);
    if (!found.empty()) return found;
  }
  return "";
}

// A name that is a row already, in any case, names the same file (every
// name of a file is matched ignoring case): no second row.
void AddRow(ArchiveModel& m, const std::string& name) {
  for (const ArchiveRow& row : m.FileList)
    if (EqualsNoCase(row.Path, name)) return;
  // The disk path stays empty, so WriteListFile converts the name from the model's code page.
  m.FileList.push_back({name, true});
}

bool HasControlCharacters(const std::string& line) {
  // Read as unsigned, bytes from 0x80 up are not mistaken for negative values below 0x20, so
  // accented names pass; a tab counts as a control character.
  for (unsigned char c : line)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

}  // namespace

namespace {

// The path of a project's file as it is on disk, "" when it is not there.
std::string FoundOnDisk(const Analysis& a, const std::string& path) {
  FileStatus st;
  return a.Fs->StatResolved(path, st) ? a.Fs->Resolve(path) : std::string();
}

}  // namespace

std::vector<ArchiveRow> ArchiveRows(const Analysis& a) {
  std::vector<ArchiveRow> rows;
  for (int32_t f : FileListOrder(a)) {
    const FileRecord& file = a.Files[f];
    std::string ext = UpperExtension(file.Path);
    // From phase 1 on IsSource decides, with FRX and RES files taken as well; before that only the
    // extension is used. A README.TXT is thus selected before phase 1, but later only if it is
    // marked as source.
    bool selected = a.AnalysisPhase >= 1
                        ? file.IsSource || ext == "FRX" || ext == "RES"
                        : IsOneOf(ext, {"FRM", "FRX", "BAS", "TXT", "GLB", "RES", "CLS"});
    rows.push_back({PathOnDisk(*a.Fs, file.Path), selected, FoundOnDisk(a, file.Path)});
  }
  if (!a.ProjectInfo.ProjectPath.empty())
    rows.push_back({PathOnDisk(*a.Fs, a.ProjectInfo.ProjectPath), true,
                    FoundOnDisk(a, a.ProjectInfo.ProjectPath)});
  return rows;
}

ArchiveModel NewArchiveModel(const Analysis& a) {
  ArchiveModel m;
  m.FileList = ArchiveRows(a);
  m.CodePage = a.ProjectInfo.CodePage;
  return m;
}

// Lists are opened one level deep: a line that names another .LST file becomes a row itself and is
// not read. Empty names and lists that cannot be read are passed over without a message.
void AddArchiveFiles(ArchiveModel& m, const EnvironmentPaths& env,
                     const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (name.empty()) continue;
    if (UpperExtension(name) != "LST") {
      AddRow(m, name);
      continue;
    }
    std::string text;
    if (!ReadWholeFile(name, text)) continue;
    std::string folder = FolderOf(ResolveExistingPath(name));
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      line = Trim(line);
      if (line.empty() || HasControlCharacters(line)) continue;
      AddRow(m, CombinePath(env, folder, line));
    }
  }
}

void SelectListFile(ArchiveModel& m, const std::string& path) {
  if (path.empty()) return;
  m.ListFile = path;
  m.ListFilesOnlyVisible = true;
}

// What cannot be converted becomes one question mark for its byte, and the loop goes on behind it.
// With no_user32 set the function only shows a message and returns an empty text.
std::string AnsiToOem(const std::string& text, bool no_user32, EngineHost& host) {
  if (no_user32) {
    host.Message("/NOUSER32 option specified; quitting function AnsiToOEM", "",
                 MsgIcon::Exclamation, MsgButtons::OK);
    return "";
  }
  std::string out;
  iconv_t cd = iconv_open("CP850//TRANSLIT", "WINDOWS-1252");
  // Without this conversion only ASCII is certain, so each byte from 0x80 up becomes a question
  // mark.
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    for (unsigned char c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
  }
  std::string input = text;
  char* in_ptr = input.data();
  size_t in_left = input.size();
  std::vector<char> buffer(input.size() * 4 + 16);
  while (in_left > 0) {
    char* out_ptr = buffer.data();
    size_t out_left = buffer.size();
    size_t rc = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    out.append(buffer.data(), out_ptr - buffer.data());
    if (rc == static_cast<size_t>(-1)) {
      // The output so far has been kept and in_ptr has moved on, so the next turn carries on with
      // an empty buffer.
      if (errno == E2BIG) continue;
      // A byte Windows-1252 leaves undefined, or one CP850 cannot show.
      out += '?';
      ++in_ptr;
      --in_left;
    }
  }
  iconv_close(cd);
  return out;
}

// Returns the path written, or an empty string in two cases: a failure, already told to the user,
// or no selected row, which passes in silence. With nothing selected a temporary file is deleted
// at once, while a file the user named stays, with no lines in it.
std::string WriteListFile(ArchiveModel& m, EngineHost& host) {
  // One name a line, as it is on disk (UTF-8): the archivers here open the
  // names they read as they stand, in any folder.
  std::string text;
  size_t written = 0;
  for (const ArchiveRow& row : m.FileList) {
    if (!row.Selected) continue;
    text += (row.DiskPath.empty() ? MixedTextToUtf8(row.Path, m.CodePage) : row.DiskPath) + "\n";
    ++written;
  }
  std::string path;
  const bool temporary = m.ListFile == kTemporaryListFile;
  WriteFailure failure;
  if (temporary) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        (base && *base ? std::string(base) : std::string("/tmp")) + "/ARCXXXXXX.TMP";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // The 4 is the length of .TMP, which mkstemps leaves alone while it fills in the X characters.
    // The file exists from here on, which reserves the name until the text is written.
    int fd = mkstemps(name.data(), 4);
    if (fd < 0) {
      host.Message(WriteErrorText(pattern, std::strerror(errno)), "", MsgIcon::Exclamation,
                   MsgButtons::OK);
      return "";
    }
    ::close(fd);
    path = name.data();
    RemoveAtExit(path);
  } else {
    path = m.ListFile;
  }
  if (!WriteFileAtomically(path, text, &failure)) {
    host.Message(failure.Text(), "", MsgIcon::Exclamation, MsgButtons::OK);
    return "";
  }
  if (written == 0) {
    if (temporary) unlink(path.c_str());
    return "";
  }
  return path;
}

// Splits at blanks and tabs outside double quotes; the quotes themselves are dropped. For example,
// a "b c" d gives the three words a, b c and d, while "" gives an empty word and a quote left open
// takes the rest.
std::vector<std::string> SplitCommandWords(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false, quoted = false;
  for (char c : command) {
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

// The archive and the list file are added as one word each, so blanks in their names do not split
// them. ARJ takes its list after an exclamation mark, the other kind after an at sign.
std::vector<std::string> ArchiverArguments(Archiver kind, const std::string& command,
                                           const std::string& archive,
                                           const std::string& list_file) {
  std::vector<std::string> args = SplitCommandWords(command);
  args.push_back(archive);
  args.push_back((kind == Archiver::ARJ ? "!" : "@") + list_file);
  return args;
}

// Joins the text as it stands, without quoting; PackArchive runs the words of ArchiverArguments,
// not this line.
std::string ArchiverCommandLine(Archiver kind, const std::string& command,
                                const std::string& archive, const std::string& list_file) {
  return command + " " + archive + (kind == Archiver::ARJ ? " !" : " @") + list_file;
}

std::vector<std::string> WithoutQueryOption(const std::vector<std::string>& arguments) {
  std::vector<std::string> kept;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0 && (EqualsNoCase(arguments[i], "-q") || EqualsNoCase(arguments[i], "/q"))) continue;
    kept.push_back(arguments[i]);
  }
  return kept;
}

// Each word goes in single quotes, where the shell expands nothing; a quote inside is written by
// closing, escaping and reopening, so it's becomes 'it'\''s'. The script deletes itself before the
// command runs, and StartTerminal takes that as its signal, so the order of these lines matters.
// After a failure it waits for Enter to keep the message readable.
std::string TerminalLauncherScript(const std::vector<std::string>& arguments) {
  std::string command;
  for (const std::string& a : arguments) {
    std::string quoted = "'";
    for (char c : a) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += (command.empty() ? "" : " ") + quoted + "'";
  }
  return "#!/bin/sh\n"
         "# Runs an archiver for Korvalin in this terminal window, then removes itself.\n"
         "rm -f -- \"$0\"\n" +
         command +
         "\n"
         "status=$?\n"
         "if [ \"$status\" -ne 0 ]; then\n"
         "  printf '\\nThe archiver failed (exit status %s). Press Enter to close this "
         "window.' \"$status\"\n"
         "  read answer\n"
         "fi\n"
         "exit \"$status\"\n";
}

namespace {

// Only the end of a program's output is kept.
constexpr size_t kKeptOutputBytes = 16384;

// Follows the shell's custom for signals: a program ended by signal 9 gives 137.
int ExitStatusOf(int wait_status) {
  return WIFEXITED(wait_status)     ? WEXITSTATUS(wait_status)
         : WIFSIGNALED(wait_status) ? 128 + WTERMSIG(wait_status)
                                    : 1;
}

// The last `keep` lines of a program's output that hold more than blanks.
std::string LastLinesOf(const std::string& output, int keep) {
  std::vector<std::string> lines;
  std::stringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    // An archiver's progress is often one line redrawn with CR: its last state.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // After the closing CR is cut, 10%, CR, 55%, CR, 100% leaves 100%.
    const size_t cr = line.rfind('\r');
    if (cr != std::string::npos) line = line.substr(cr + 1);
    if (!Trim(line).empty()) lines.push_back(line);
  }
  const size_t first = lines.size() > static_cast<size_t>(keep) ? lines.size() - keep : 0;
  std::string text;
  for (size_t i = first; i < lines.size(); ++i) text += lines[i] + "\n";
  return text;
}

}  // namespace

// True means that the program was started and has ended; whether it did its work is in *status.
// Output and errors go into one pipe, read to its end before the wait, so the program cannot stall
// on a full pipe.
bool RunProgramAndWait(const std::vector<std::string>& arguments, int* status,
                       std::string* last_lines, int keep, std::string* err) {
  if (arguments.empty() || arguments[0].empty()) {
    if (err) *err = "No program named.";
    return false;
  }
  const std::string program = FindProgram(arguments[0]);
  if (program.empty()) {
    if (err) *err = "Program '" + arguments[0] + "' not found.";
    return false;
  }
  int fds[2];
  // Close-on-exec keeps both pipe ends from the child, apart from the copies made as its 1 and 2.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    if (err) *err = std::strerror(errno);
    return false;
  }
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With an empty standard input a program that asks a question reads the end of file instead of
  // waiting for an answer.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    if (err) *err = std::strerror(rc);
    return false;
  }
  // The write end was closed above: while this process held it, read would never report the end.
  std::string output;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buffer, static_cast<size_t>(n));
    // Cut only past 32768 bytes, back to the last 16384, so that not every read moves the buffer.
    if (output.size() > 2 * kKeptOutputBytes) output.erase(0, output.size() - kKeptOutputBytes);
  }
  ::close(fds[0]);
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  if (status) *status = ExitStatusOf(wait_status);
  if (last_lines) *last_lines = LastLinesOf(output, keep);
  return true;
}

// Watches the terminal until one of three things happens: it exits, the launcher file disappears,
// or patience_ms runs out. Of these only the first fills in EndedFirst, ExitStatus and LastLines;
// after the others the terminal is taken as open.
TerminalStart StartTerminal(const std::vector<std::string>& arguments,
                            const std::string& launcher, int patience_ms) {
  TerminalStart t;
  if (arguments.empty() || arguments[0].empty()) {
    t.Error = "No program named.";
    return t;
  }
  const std::string program = FindProgram(arguments[0]);
  if (program.empty()) {
    t.Error = "Program '" + arguments[0] + "' not found.";
    return t;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    t.Error = program + ": " + std::strerror(errno);
    return t;
  }
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    t.Error = program + ": " + std::strerror(rc);
    return t;
  }
  t.Started = true;
  // Non-blocking reads let drain return at once when there is no output, so the loop can look at
  // the process, the launcher and the clock in turn.
  const int flags = fcntl(fds[0], F_GETFL);
  fcntl(fds[0], F_SETFL, flags | O_NONBLOCK);
  std::string output;
  bool at_end = false;  // the terminal has closed its output
  auto drain = [&] {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) at_end = true;
      if (n <= 0) return;
      output.append(buffer, static_cast<size_t>(n));
      if (output.size() > 2 * kKeptOutputBytes) output.erase(0, output.size() - kKeptOutputBytes);
    }
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience_ms);
  int wait_status = 0;
  for (;;) {
    drain();
    if (waitpid(pid, &wait_status, WNOHANG) == pid) {
      // Picks up what was written between the last read and the exit.
      drain();
      ::close(fds[0]);
      // A launcher still there means it never ran, as deleting itself is its first step.
      t.EndedFirst = access(launcher.c_str(), F_OK) == 0;
      t.ExitStatus = ExitStatusOf(wait_status);
      t.LastLines = LastLinesOf(output, 6);
      return t;
    }
    // The launcher removes itself first: the archiver is starting.
    if (access(launcher.c_str(), F_OK) != 0) break;
    if (std::chrono::steady_clock::now() >= deadline) break;
    pollfd p{fds[0], POLLIN, 0};
    // At the end of the output poll would return at once and the loop would spin, so it sleeps
    // instead.
    if (at_end)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    else
      poll(&p, 1, 50);
  }
  // The window is open: its output is read to its end (nobody shows it) and
  // its exit collected in the background, so that it neither blocks on a
  // full pipe nor leaves a zombie.
  fcntl(fds[0], F_SETFL, flags);
  // The thread gets copies of the pid and the descriptor, because it outlives this call; it closes
  // the descriptor itself.
  std::thread([pid, fd = fds[0]] {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
    }
    ::close(fd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return t;
}

namespace {

// The temporary folder for a launcher: $TMPDIR when its path is one plain
// word (a terminal splits what follows -e at blanks), else /tmp.
std::string LauncherFolder() {
  const char* base = std::getenv("TMPDIR");
  if (!base || !*base) return "/tmp";
  for (const char* c = base; *c; ++c) {
    if (!std::isalnum(static_cast<unsigned char>(*c)) && std::strchr("/._-+", *c) == nullptr)
      return "/tmp";
  }
  return base;
}

// A terminal window needs a display to open on: without one (a session
// with neither X nor Wayland, an offscreen run) the terminal fails at once,
// the archiver never runs and nobody would be told.
bool HaveDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

// Writes the launcher; its path, or "" with the reason.
std::string WriteLauncher(const std::vector<std::string>& arguments, std::string* err) {
  std::string pattern = LauncherFolder() + "/ARCXXXXXX.sh";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemps(name.data(), 3);
  if (fd < 0) {
    *err = WriteErrorText(pattern, std::strerror(errno));
    return "";
  }
  const std::string text = TerminalLauncherScript(arguments);
  // A short write counts as a failure. mkstemps makes the file readable and writable for its owner
  // only, so the 0700 adds the right to run it.
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                       ::fchmod(fd, 0700) == 0;
  // Saved before close, which may change errno.
  const int code = errno;
  ::close(fd);
  if (!written) {
    unlink(name.data());
    *err = WriteErrorText(name.data(), std::strerror(code));
    return "";
  }
  RemoveAtExit(name.data());  // when the terminal never ran it
  return name.data();
}

// The archiver's output (UTF-8) for a message box, whose text is in the
// project's code page: each character in the page where it has one, the
// others as they are (ReportPathText).
std::string MessageText(const std::string& utf8, int code_page) {
  return ReportPathText(utf8, code_page);
}

}  // namespace

// Waited is set only in the direct run; in a terminal the archiver's own failure is shown by the
// launcher in that window, not here.
PackResult PackArchive(ArchiveModel& m, EngineHost& host, Archiver kind,
                       const std::string& archive) {
  PackResult result;
  result.ListFile = WriteListFile(m, host);
  if (result.ListFile.empty()) return result;
  const std::string& command = kind == Archiver::ARJ ? m.ARJCommand : m.ZIPCommand;
  result.Arguments = ArchiverArguments(kind, command, archive, result.ListFile);
  auto tell = [&](const std::string& text) {
    result.Error = text;
    host.Message(MessageText(text, m.CodePage), "", MsgIcon::Exclamation, MsgButtons::OK);
  };
  // Tested before Arguments[0] is used: with an empty command that word would be the archive's
  // name.
  if (SplitCommandWords(command).empty()) {
    tell(std::string("No ") + (kind == Archiver::ARJ ? "ARJ" : "PKZIP") +
         " command is given; nothing was packed.");
    return result;
  }
  const std::string name = result.Arguments[0];
  if (m.InTerminal && HaveDisplay() && !FindProgram("x-terminal-emulator").empty()) {
    // The launcher names the program found: the archivers' names were typed
    // for a system that ignored case.
    std::string program = FindProgram(name);
    if (program.empty()) {
      tell("Cannot start the archiver: program '" + name + "' not found.");
      return result;
    }
    result.Arguments[0] = program;
    std::string err;
    const std::string launcher = WriteLauncher(result.Arguments, &err);
    if (launcher.empty()) {
      tell("Cannot start the archiver: " + err);
      return result;
    }
    result.InTerminal = true;
    // From here the result holds the command that is really run, not the archiver's own words.
    result.Arguments = {"x-terminal-emulator", "-e", launcher};
    const TerminalStart t = StartTerminal(result.Arguments, launcher);
    result.Started = t.Started;
    if (!t.Started) {
      unlink(launcher.c_str());
      tell("Cannot start the terminal window " + t.Error + "; nothing was packed.");
    } else if (t.EndedFirst && t.ExitStatus != 0) {
      // It failed before the archiver began: a display it cannot open, an
      // option it does not know, a program it cannot run.
      unlink(launcher.c_str());
      result.ExitStatus = t.ExitStatus;
      result.LastLines = t.LastLines;
      tell("The terminal window x-terminal-emulator failed (exit status " +
           std::to_string(t.ExitStatus) + ") before the archiver began; nothing was packed." +
           (t.LastLines.empty() ? std::string(" It wrote nothing.")
                                : "\n\nIts last lines:\n" + t.LastLines));
    }
    return result;
  }
  // No terminal: nobody could answer ARJ's questions.
  if (kind == Archiver::ARJ) result.Arguments = WithoutQueryOption(result.Arguments);
  std::string err;
  if (!RunProgramAndWait(result.Arguments, &result.ExitStatus, &result.LastLines, 6, &err)) {
    tell("Cannot start the archiver: " + err);
    return result;
  }
  result.Started = true;
  result.Waited = true;
  if (result.ExitStatus != 0) {
    tell("The archiver " + name + " failed (exit status " + std::to_string(result.ExitStatus) +
         "); " + archive + " may be missing or incomplete." +
         (result.LastLines.empty() ? std::string(" It wrote nothing.")
                                   : "\n\nIts last lines:\n" + result.LastLines));
  }
  return result;
}

}  // namespace korvalin
