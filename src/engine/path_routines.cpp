#include "engine/path_routines.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "engine/text_routines.h"

namespace korvalin {

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool IsDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool HasDrive(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' && IsDriveLetter(path[0]);
}

// ---------------------------------------------------------------------------
// Case-insensitive resolution of path components.

// The key under which a name is matched: Windows-1252 text folded to lower
// case. Names on disk are UTF-8 and are converted first when they can be.
std::string DiskNameKey(const std::string& utf8_name) {
  std::string ansi;
  if (Utf8ToWindows1252(utf8_name, ansi)) return LowerCase(ansi);
  return LowerCase(utf8_name);
}

struct FolderListing {
  struct timespec mtime {};
  std::unordered_map<std::string, std::string> names;  // key -> name on disk
};

std::mutex g_listing_mutex;
std::unordered_map<std::string, FolderListing> g_listings;

// The name in `folder` that matches `name` ignoring case, or empty. The
// listing of each folder is kept until the folder changes.
std::string MatchInFolder(const std::string& folder, const std::string& name) {
  const std::string dir = folder.empty() ? "." : folder;
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::string();
  std::lock_guard<std::mutex> lock(g_listing_mutex);
  FolderListing& listing = g_listings[dir];
  if (listing.mtime.tv_sec != st.st_mtim.tv_sec || listing.mtime.tv_nsec != st.st_mtim.tv_nsec ||
      listing.names.empty()) {
    listing.names.clear();
    listing.mtime = st.st_mtim;
    if (DIR* d = opendir(dir.c_str())) {
      while (struct dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        std::string key = DiskNameKey(n);
        auto it = listing.names.find(key);
        // Of several names differing only in case, the smallest wins, so that
        // the choice does not depend on the listing order.
        if (it == listing.names.end())
          listing.names.emplace(std::move(key), std::move(n));
        else if (n < it->second)
          it->second = n;
      }
      closedir(d);
    }
  }
  auto it = listing.names.find(LowerCase(name));
  if (it != listing.names.end()) return it->second;
  std::string as_ansi;
  if (!IsValidUtf8(name) || !Utf8ToWindows1252(name, as_ansi) || as_ansi == name)
    return std::string();
  it = listing.names.find(LowerCase(as_ansi));
  return it != listing.names.end() ? it->second : std::string();
}

bool StatResolved(const std::string& path, struct stat& st) {
  std::string resolved = ResolveExistingPath(path);
  return stat(resolved.c_str(), &st) == 0;
}

// The folder a drive letter stands for, or empty when it maps to none.
std::string MapDrive(const EnvironmentPaths& env, char letter) {
  char upper = static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 32 : letter);
  for (const auto& [drive, folder] : env.Drives)
    if (drive == upper || drive == upper + 32) return folder;
  if (!env.WinePrefix.empty()) {
    std::string link = env.WinePrefix + "/dosdevices/" + static_cast<char>(upper + 32) + ":";
    std::error_code ec;
    std::filesystem::path target = std::filesystem::canonical(link, ec);
    if (!ec) return target.string();
  }
  return std::string();
}

std::string ParentDirectory(const std::string& directory) {
  PathParts parts;
  if (!SplitPath(directory, parts)) return directory;
  return parts.Directory;
}

}  // namespace

// ---------------------------------------------------------------------------

bool SplitPath(const std::string& path, PathParts& parts) {
  parts = PathParts{};
  const size_t n = path.size();
  // A host path ("/home/...") may hold ":" anywhere; a DOS path only as its
  // drive, or as the last character of a device name ("COM1:").
  const bool host_path = n > 0 && path[0] == '/';
  if (!host_path) {
    for (size_t i = 0; i < n; ++i) {
      if (path[i] != ':' || i == 1) continue;
      if (i == n - 1 && (i == 3 || i == 4) && path.find(':') == i) {
        parts.Drive = path;
        return true;
      }
      return false;
    }
  }
  size_t drive_len = (!host_path && n >= 2 && path[1] == ':') ? 2 : 0;
  parts.Drive = path.substr(0, drive_len);
  size_t last_sep = std::string::npos;
  for (size_t i = n; i > drive_len; --i)
    if (IsSeparator(path[i - 1])) {
      last_sep = i - 1;
      break;
    }
  std::string name;
  if (last_sep == std::string::npos) {
    parts.Directory = parts.Drive;
    name = path.substr(drive_len);
  } else {
    // A root keeps its separator.
    parts.Directory = path.substr(0, last_sep == drive_len ? last_sep + 1 : last_sep);
    name = path.substr(last_sep + 1);
  }
  if (name == "..") {
    parts.Directory = path;
    return true;
  }
  parts.FileName = name;
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) {
    parts.BaseName = name;
  } else {
    parts.BaseName = name.substr(0, dot);
    parts.Extension = name.substr(dot + 1);
  }
  if (parts.BaseName.empty() && !parts.Extension.empty()) return false;
  return true;
}

std::string CombinePath(const EnvironmentPaths& env, const std::string& directory,
                        const std::string& relative) {
  std::string dir = directory;
  std::string root = "/";
  size_t i = 0;
  if (HasDrive(relative)) {
    // The drive's folder, or no drive at all when it maps to none.
    std::string mapped = MapDrive(env, relative[0]);
    if (!mapped.empty()) {
      dir = mapped;
      root = mapped;
    }
    i = 2;
  }
  if (dir.empty()) {
    std::error_code ec;
    dir = std::filesystem::current_path(ec).string();
  } else {
    struct stat st;
    if (StatResolved(dir, st) && S_ISREG(st.st_mode)) dir = ParentDirectory(dir);
  }
  while (dir.size() > 1 && dir.back() == '/' && dir != root) dir.pop_back();
  if (i < relative.size() && IsSeparator(relative[i])) {
    dir = root;
    ++i;
  }
  const size_t n = relative.size();
  while (i <= n) {
    size_t end = i;
    while (end < n && !IsSeparator(relative[end])) ++end;
    std::string component = relative.substr(i, end - i);
    i = end + 1;
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      if (dir != root) dir = ParentDirectory(dir);
      continue;
    }
    if (!dir.empty() && dir.back() != '/' && dir.back() != ':') dir.push_back('/');
    dir += component;
  }
  return dir;
}

std::string ChangeExtension(const std::string& path, const std::string& extension) {
  PathParts parts;
  if (!SplitPath(path, parts) || parts.FileName.empty()) return path;
  size_t name_start = path.size() - parts.FileName.size();
  size_t dot = parts.FileName.rfind('.');
  if (dot == std::string::npos) return path + "." + extension;
  return path.substr(0, name_start + dot + 1) + extension;
}

std::string PathOnDisk(const std::string& path) {
  std::string resolved = ResolveExistingPath(path);
  std::string ansi;
  if (Utf8ToWindows1252(resolved, ansi)) return ansi;
  return resolved;
}

std::string ResolveExistingPath(const std::string& path) {
  if (path.empty()) return path;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return path;
  std::string resolved = path[0] == '/' ? "/" : "";
  size_t i = 0;
  const size_t n = path.size();
  while (i <= n) {
    size_t end = path.find('/', i);
    if (end == std::string::npos) end = n;
    std::string component = path.substr(i, end - i);
    i = end + 1;
    if (component.empty()) continue;
    std::string candidate = resolved;
    if (!candidate.empty() && candidate.back() != '/') candidate.push_back('/');
    candidate += component;
    if (component != "." && component != ".." && lstat(candidate.c_str(), &st) != 0) {
      std::string match = MatchInFolder(resolved, component);
      if (match.empty()) return path;
      candidate.resize(candidate.size() - component.size());
      candidate += match;
    }
    resolved = std::move(candidate);
  }
  return resolved;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return StatResolved(path, st) && S_ISREG(st.st_mode);
}

bool FileSizeAndTime(const std::string& path, int64_t& size, int64_t& mtime) {
  struct stat st;
  if (!StatResolved(path, st) || !S_ISREG(st.st_mode)) return false;
  size = static_cast<int64_t>(st.st_size);
  mtime = static_cast<int64_t>(st.st_mtim.tv_sec);
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string* err) {
  bytes.clear();
  std::string resolved = ResolveExistingPath(path);
  // Non-blocking, so that a named pipe where a file should be cannot hang the
  // reader; it is refused below as not a regular file.
  int fd = open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (err) *err = std::strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (err) *err = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "Not a regular file";
    close(fd);
    return false;
  }
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t r = read(fd, bytes.data() + got, bytes.size() - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      if (err) *err = std::strerror(errno);
      close(fd);
      bytes.clear();
      return false;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  bytes.resize(got);
  close(fd);
  return true;
}

bool IsSourceFile(const std::string& path) {
  size_t start = path.find_last_of("\\/");
  start = start == std::string::npos ? 0 : start + 1;
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < start) return true;
  std::string ext = UpperCase(path.substr(dot + 1));
  // The second row: binary companions of VB5/6 form-like files (user
  // controls, property pages, user documents, designers) and type libraries.
  static const char* const kNotSource[] = {"FRX", "MAK", "VBX", "OCX", "DLL", "EXE",
                                           "DRV", "286", "386", "RES", "CTX", "PGX",
                                           "DOX", "DSX", "DCA", "TLB", "OLB"};
  for (const char* k : kNotSource)
    if (ext == k) return false;
  return true;
}

std::string ProjectDirectory(const Analysis& a) {
  PathParts parts;
  if (!SplitPath(a.ProjectInfo.ProjectPath, parts)) return std::string();
  return parts.Directory;
}

std::string FindLibraryFile(const Analysis& a, const std::string& name) {
  const EnvironmentPaths& env = a.Env;
  std::string in_project = CombinePath(env, ProjectDirectory(a), name);
  if (FileExists(in_project)) return in_project;
  for (const std::string* dir : {&env.WindowsDirectory, &env.SystemDirectory}) {
    if (dir->empty()) continue;
    std::string candidate = CombinePath(env, *dir, name);
    if (FileExists(candidate)) return candidate;
  }
  // The search ends at the first empty entry of the list.
  const std::string& list = env.LibraryPath;
  size_t i = 0;
  while (i < list.size()) {
    size_t end = list.find(';', i);
    if (end == std::string::npos) end = list.size();
    std::string entry = list.substr(i, end - i);
    if (entry.empty()) break;
    std::string candidate = CombinePath(env, entry, name);
    if (FileExists(candidate)) return candidate;
    i = end + 1;
  }
  return std::string();
}

}  // namespace korvalin
