/*
 * Takes DOS-style and host paths apart, joins them into host paths, and finds files through a
 * FileSystem. CombinePath does the central work: it maps a drive letter to a host folder, then
 * walks the relative text one component at a time, using SplitPath through ParentDirectory to
 * climb for "..". FindLibraryFile builds on it, trying one folder after another until a joined
 * path exists. Forms without a FileSystem make a DiskFileSystem for the one call. The splitting
 * and joining steps keep letter case as given, since matching names to the disk is left to the
 * FileSystem.
 */
#include "engine/path_routines.h"

#include <filesystem>

#include "engine/code_page.h"
#include "engine/file_system.h"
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

// The folder a drive letter stands for, or empty when it maps to none.
std::string MapDrive(const EnvironmentPaths& env, char letter) {
  // ASCII arithmetic: 'c' (99) becomes 'C' (67). The caller has checked with HasDrive that this is
  // a letter, so adding 32 below gives its lower case.
  char upper = static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 32 : letter);
  // The table may hold a drive in either case. The first match decides, even if its folder is
  // empty, and the Wine prefix is then not asked.
  for (const auto& [drive, folder] : env.Drives)
    if (drive == upper || drive == upper + 32) return folder;
  if (!env.WinePrefix.empty()) {
    // Wine keeps each drive as a lower-case link such as "dosdevices/c:". canonical follows it and
    // fails when the target does not exist, which counts as no mapping.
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
      // A colon past the drive position is accepted just for a device name: "PRN:" has it at 3,
      // "COM1:" at 4. In "C:X:" the first colon is at 1, so the path is refused.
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
  // Scans backwards for the last separator, stopping before the drive so that "C:X" has none.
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
  // A final ".." names a folder, not a file, so the whole path becomes Directory and the name
  // parts stay empty.
  if (name == "..") {
    parts.Directory = path;
    return true;
  }
  parts.FileName = name;
  // The last dot divides the name: "A.B.C" gives "A.B" and "C". Extension never includes the dot.
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) {
    parts.BaseName = name;
  } else {
    parts.BaseName = name.substr(0, dot);
    parts.Extension = name.substr(dot + 1);
  }
  // A name like ".frx" is refused, but parts is already filled by then.
  if (parts.BaseName.empty() && !parts.Extension.empty()) return false;
  return true;
}

std::string CombinePath(const EnvironmentPaths& env, const std::string& directory,
                        const std::string& relative) {
  DiskFileSystem disk;
  return CombinePath(disk, env, directory, relative);
}

// The result is built in dir, while root is the floor that ".." cannot pass. With C mapped to
// "/srv/c", "C:\WIN\..\A.BAS" goes to "/srv/c/WIN", back to "/srv/c", and ends as "/srv/c/A.BAS".
std::string CombinePath(FileSystem& fs, const EnvironmentPaths& env, const std::string& directory,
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
    FileStatus st;
    // A caller may pass a file as the directory; its folder is then the base.
    if (fs.StatResolved(dir, st) && st.IsFile) dir = ParentDirectory(dir);
  }
  while (dir.size() > 1 && dir.back() == '/' && dir != root) dir.pop_back();
  // A leading separator discards the given directory and starts again from the root, which is the
  // mapped folder if a drive was given.
  if (i < relative.size() && IsSeparator(relative[i])) {
    dir = root;
    ++i;
  }
  const size_t n = relative.size();
  // Runs up to and including n, so a trailing separator yields one last empty component, which is
  // skipped.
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
  // FileName is always the tail of the path, so the lengths give its start. For "SUB\FORM1.FRM"
  // that is 4, the dot is at 5 in the name, and the first 10 characters are kept. A dot in a
  // folder name is thus left alone.
  size_t name_start = path.size() - parts.FileName.size();
  size_t dot = parts.FileName.rfind('.');
  if (dot == std::string::npos) return path + "." + extension;
  return path.substr(0, name_start + dot + 1) + extension;
}

std::string PathOnDisk(const std::string& path) {
  DiskFileSystem disk;
  return PathOnDisk(disk, path);
}

std::string PathOnDisk(FileSystem& fs, const std::string& path) {
  std::string resolved = fs.Resolve(path);
  std::string in_page;
  if (Utf8ToCodePage(resolved, fs.NameCodePage(), in_page)) return in_page;
  return resolved;
}

std::string ResolveExistingPath(const std::string& path) {
  DiskFileSystem disk;
  return disk.Resolve(path);
}

bool FileExists(const std::string& path) {
  DiskFileSystem disk;
  return disk.Exists(path);
}

bool FileSizeAndTime(const std::string& path, int64_t& size, int64_t& mtime) {
  DiskFileSystem disk;
  return FileSizeAndTime(disk, path, size, mtime);
}

bool FileSizeAndTime(FileSystem& fs, const std::string& path, int64_t& size, int64_t& mtime) {
  FileStatus st;
  // A folder also gives false, and size and mtime then keep the caller's values.
  if (!fs.StatResolved(path, st) || !st.IsFile) return false;
  size = st.Size;
  mtime = st.ModTime;
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string* err) {
  DiskFileSystem disk;
  return disk.ReadWholeFile(path, bytes, err);
}

// Decides by exclusion: unknown extensions and names without one count as source. In
// "OLD.DLL/MAIN" the dot at 3 lies before the name's start at 8, so it is ignored.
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
  // An empty result, also given for a bare file name, makes CombinePath use the current folder.
  if (!SplitPath(a.ProjectInfo.ProjectPath, parts)) return std::string();
  return parts.Directory;
}

std::string FindLibraryFile(const Analysis& a, const std::string& name) {
  const EnvironmentPaths& env = a.Env;
  FileSystem& fs = *a.Fs;
  std::string in_project = CombinePath(fs, env, ProjectDirectory(a), name);
  if (fs.Exists(in_project)) return in_project;
  for (const std::string* dir : {&env.WindowsDirectory, &env.SystemDirectory}) {
    // An empty setting must be skipped, or CombinePath would search the current folder instead.
    if (dir->empty()) continue;
    std::string candidate = CombinePath(fs, env, *dir, name);
    if (fs.Exists(candidate)) return candidate;
  }
  // The search ends at the first empty entry of the list.
  const std::string& list = env.LibraryPath;
  size_t i = 0;
  while (i < list.size()) {
    size_t end = list.find(';', i);
    if (end == std::string::npos) end = list.size();
    std::string entry = list.substr(i, end - i);
    // For "/a;;/b" the second entry is empty, so "/b" is not searched.
    if (entry.empty()) break;
    std::string candidate = CombinePath(fs, env, entry, name);
    if (fs.Exists(candidate)) return candidate;
    i = end + 1;
  }
  return std::string();
}

}  // namespace korvalin
