#include "utilities/archive.h"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "engine/atomic_file.h"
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

void RemoveTemporaryListFiles() {
  std::lock_guard<std::mutex> lock(g_temp_mutex);
  for (const std::string& f : g_temp_files) unlink(f.c_str());
  g_temp_files.clear();
}

void RemoveAtExit(const std::string& path) {
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(RemoveTemporaryListFiles); });
  std::lock_guard<std::mutex> lock(g_temp_mutex);
  g_temp_files.push_back(path);
}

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

void AddRow(ArchiveModel& m, const std::string& name) {
  for (const ArchiveRow& row : m.FileList)
    if (row.Path == name) return;
  m.FileList.push_back({name, true});
}

bool HasControlCharacters(const std::string& line) {
  for (unsigned char c : line)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

}  // namespace

std::vector<ArchiveRow> ArchiveRows(const Analysis& a) {
  std::vector<ArchiveRow> rows;
  for (int32_t f : FileListOrder(a)) {
    const FileRecord& file = a.Files[f];
    std::string ext = UpperExtension(file.Path);
    bool selected = a.AnalysisPhase >= 1
                        ? file.IsSource || ext == "FRX" || ext == "RES"
                        : IsOneOf(ext, {"FRM", "FRX", "BAS", "TXT", "GLB", "RES", "CLS"});
    rows.push_back({PathOnDisk(file.Path), selected});
  }
  if (!a.ProjectInfo.ProjectPath.empty())
    rows.push_back({PathOnDisk(a.ProjectInfo.ProjectPath), true});
  return rows;
}

ArchiveModel NewArchiveModel(const Analysis& a) {
  ArchiveModel m;
  m.FileList = ArchiveRows(a);
  return m;
}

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

std::string AnsiToOem(const std::string& text, bool no_user32, EngineHost& host) {
  if (no_user32) {
    host.Message("/NOUSER32 option specified; quitting function AnsiToOEM", "",
                 MsgIcon::Exclamation, MsgButtons::OK);
    return "";
  }
  std::string out;
  iconv_t cd = iconv_open("CP850//TRANSLIT", "WINDOWS-1252");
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

std::string WriteListFile(ArchiveModel& m, EngineHost& host) {
  // One name a line, as it is on disk (UTF-8): the archivers here open the
  // names they read as they stand, in any folder.
  std::string text;
  size_t written = 0;
  for (const ArchiveRow& row : m.FileList) {
    if (!row.Selected) continue;
    text += Windows1252ToUtf8(row.Path, 0xFFFD) + "\n";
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

std::vector<std::string> ArchiverArguments(Archiver kind, const std::string& command,
                                           const std::string& archive,
                                           const std::string& list_file) {
  std::vector<std::string> args = SplitCommandWords(command);
  args.push_back(archive);
  args.push_back((kind == Archiver::ARJ ? "!" : "@") + list_file);
  return args;
}

std::string ArchiverCommandLine(Archiver kind, const std::string& command,
                                const std::string& archive, const std::string& list_file) {
  return command + " " + archive + (kind == Archiver::ARJ ? " !" : " @") + list_file;
}

bool StartProgram(const std::vector<std::string>& arguments, std::string* err) {
  if (arguments.empty() || arguments[0].empty()) {
    if (err) *err = "No program named.";
    return false;
  }
  std::string program = FindProgram(arguments[0]);
  if (program.empty()) {
    if (err) *err = "Program '" + arguments[0] + "' not found.";
    return false;
  }
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    if (err) *err = std::strerror(rc);
    return false;
  }
  // Collect the program's exit in the background, so that it leaves no zombie.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

PackResult PackArchive(ArchiveModel& m, EngineHost& host, Archiver kind,
                       const std::string& archive) {
  PackResult result;
  result.ListFile = WriteListFile(m, host);
  if (result.ListFile.empty()) return result;
  const std::string& command = kind == Archiver::ARJ ? m.ARJCommand : m.ZIPCommand;
  result.Arguments = ArchiverArguments(kind, command, archive, result.ListFile);
  if (SplitCommandWords(command).empty()) {
    result.Error = "No archiver command.";
    return result;
  }
  if (m.InTerminal && !FindProgram("x-terminal-emulator").empty()) {
    // The terminal looks the program up as typed; the archivers' names were
    // typed for a system that ignored case, so hand it the program found.
    std::string program = FindProgram(result.Arguments[0]);
    if (!program.empty()) result.Arguments[0] = program;
    result.Arguments.insert(result.Arguments.begin(), {"x-terminal-emulator", "-e"});
  }
  result.Started = StartProgram(result.Arguments, &result.Error);
  return result;
}

}  // namespace korvalin
