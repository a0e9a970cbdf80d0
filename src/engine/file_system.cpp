#include "engine/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/code_page.h"
#include "engine/text_helpers.h"
#include "engine/text_routines.h"

namespace korvalin {

namespace {

// The key under which a name is matched: text in the names' code page
// folded to lower case (the caller has set the page for the folding). Names
// on disk are UTF-8 and are converted first when the page can write them.
std::string DiskNameKey(const std::string& utf8_name, int code_page) {
  std::string in_page;
  if (Utf8ToCodePage(utf8_name, code_page, in_page)) return LowerCase(in_page);
  return LowerCase(utf8_name);
}

}  // namespace

// ---------------------------------------------------------------------------
// Case-insensitive resolution, common to every file system.

// The name in `folder` that matches `name` ignoring case, or empty. The
// listing of each folder is kept until the folder changes.
std::string FileSystem::MatchInFolder(const std::string& folder, const std::string& name) {
  const std::string dir = folder.empty() ? "." : folder;
  FileStatus st;
  if (!Stat(dir, st) || !st.IsFolder) return std::string();
  std::lock_guard<std::mutex> lock(mutex_);
  const int page = name_code_page_;
  const ScopedTextCodePage text_page(page);
  FolderListing& listing = listings_[dir];
  if (listing.mtime != st.ModTime || listing.mtime_ns != st.ModTimeNs || listing.names.empty()) {
    listing.names.clear();
    listing.mtime = st.ModTime;
    listing.mtime_ns = st.ModTimeNs;
    std::vector<std::string> names;
    ListFolder(dir, names);
    for (std::string& n : names) {
      std::string key = DiskNameKey(n, page);
      auto it = listing.names.find(key);
      // Of several names differing only in case, the smallest wins, so that
      // the choice does not depend on the listing order.
      if (it == listing.names.end())
        listing.names.emplace(std::move(key), std::move(n));
      else if (n < it->second)
        it->second = n;
    }
  }
  auto it = listing.names.find(LowerCase(name));
  if (it != listing.names.end()) return it->second;
  std::string in_page;
  if (!IsValidUtf8(name) || !Utf8ToCodePage(name, page, in_page) || in_page == name)
    return std::string();
  it = listing.names.find(LowerCase(in_page));
  return it != listing.names.end() ? it->second : std::string();
}

void FileSystem::Lookup(const std::string& path, Found& out) {
  out = Found{};
  if (path.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (keep_status_) {
      auto it = statuses_.find(path);
      if (it != statuses_.end()) {
        out = it->second;
        return;
      }
    }
  }
  out.resolved = path;
  if (Stat(path, out.status)) {
    out.found = true;
  } else {
    std::string resolved = path[0] == '/' ? "/" : "";
    size_t i = 0;
    const size_t n = path.size();
    bool matched = true;
    while (matched && i <= n) {
      size_t end = path.find('/', i);
      if (end == std::string::npos) end = n;
      std::string component = path.substr(i, end - i);
      i = end + 1;
      if (component.empty()) continue;
      std::string candidate = resolved;
      if (!candidate.empty() && candidate.back() != '/') candidate.push_back('/');
      candidate += component;
      if (component != "." && component != ".." && !HasEntry(candidate)) {
        std::string match = MatchInFolder(resolved, component);
        if (match.empty()) {
          matched = false;
          break;
        }
        candidate.resize(candidate.size() - component.size());
        candidate += match;
      }
      resolved = std::move(candidate);
    }
    if (matched) {
      out.resolved = std::move(resolved);
      out.status = FileStatus{};
      out.found = Stat(out.resolved, out.status);
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (keep_status_) statuses_.emplace(path, out);
}

std::string FileSystem::Resolve(const std::string& path) {
  Found f;
  Lookup(path, f);
  return f.resolved;
}

bool FileSystem::StatResolved(const std::string& path, FileStatus& status) {
  Found f;
  Lookup(path, f);
  status = f.status;
  return f.found;
}

bool FileSystem::Exists(const std::string& path) {
  FileStatus st;
  return StatResolved(path, st) && st.IsFile;
}

bool FileSystem::ReadWholeFile(const std::string& path, std::string& bytes, std::string* err) {
  bytes.clear();
  return ReadFile(Resolve(path), bytes, err);
}

void FileSystem::KeepStatus(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  keep_status_ = on;
  if (!on) statuses_.clear();
}

void FileSystem::ForgetCaches() {
  std::lock_guard<std::mutex> lock(mutex_);
  listings_.clear();
  statuses_.clear();
}

void FileSystem::SetNameCodePage(int code_page) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (code_page == name_code_page_) return;
  name_code_page_ = code_page;
  listings_.clear();
  statuses_.clear();
}

int FileSystem::NameCodePage() {
  std::lock_guard<std::mutex> lock(mutex_);
  return name_code_page_;
}

// ---------------------------------------------------------------------------
// The disk.

namespace {

void FillStatus(const struct stat& st, FileStatus& status) {
  status.IsFile = S_ISREG(st.st_mode);
  status.IsFolder = S_ISDIR(st.st_mode);
  status.Size = static_cast<int64_t>(st.st_size);
  status.ModTime = static_cast<int64_t>(st.st_mtim.tv_sec);
  status.ModTimeNs = static_cast<int64_t>(st.st_mtim.tv_nsec);
}

}  // namespace

bool DiskFileSystem::Stat(const std::string& path, FileStatus& status) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  FillStatus(st, status);
  return true;
}

bool DiskFileSystem::HasEntry(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool DiskFileSystem::ListFolder(const std::string& folder, std::vector<std::string>& names) {
  names.clear();
  DIR* d = opendir(folder.c_str());
  if (!d) return false;
  while (struct dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    names.push_back(std::move(n));
  }
  closedir(d);
  return true;
}

bool DiskFileSystem::ReadFile(const std::string& path, std::string& bytes, std::string* err) {
  bytes.clear();
  // Non-blocking, so that a named pipe where a file should be cannot hang the
  // reader; it is refused below as not a regular file.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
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
  // The size is only a hint: a file that grew since, or one whose file
  // system gives no size, is read to its end, and a read that fails there
  // fails the whole. The byte beyond the size takes the common case's last
  // read, the one that finds the end.
  bytes.resize(static_cast<size_t>(st.st_size) + 1);
  size_t got = 0;
  for (;;) {
    if (got == bytes.size()) bytes.resize(2 * bytes.size());
    const ssize_t r = read(fd, bytes.data() + got, bytes.size() - got);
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

std::shared_ptr<FileSystem> MakeDiskFileSystem() {
  return std::make_shared<DiskFileSystem>();
}

// ---------------------------------------------------------------------------
// Memory.

namespace {

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? "/" : path.substr(0, slash);
}

// "/p/" and "/p" name the same folder.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

// A folder's date changes with each entry added to it (as its nanoseconds),
// so that a listing kept of it is taken again.
void MemoryFileSystem::AddFolder(const std::string& path_in) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::string path = WithoutTrailingSlash(path_in); !path.empty(); path = ParentOf(path)) {
    auto [it, added] = entries_.try_emplace(path);
    it->second.is_folder = true;
    if (!added || path == "/") break;
    const std::string parent = ParentOf(path);
    if (!parent.empty()) ++entries_[parent].changes;
  }
}

void MemoryFileSystem::AddFile(const std::string& path_in, std::string bytes, int64_t mtime) {
  const std::string path = WithoutTrailingSlash(path_in);
  AddFolder(ParentOf(path));
  std::lock_guard<std::mutex> lock(mutex_);
  if (entries_.count(path) == 0) ++entries_[ParentOf(path)].changes;
  Entry& e = entries_[path];
  e.is_folder = false;
  e.bytes = std::move(bytes);
  e.mtime = mtime;
}

int32_t MemoryFileSystem::ReadCount(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = reads_.find(path);
  return it == reads_.end() ? 0 : it->second;
}

int32_t MemoryFileSystem::StatCount(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = stats_.find(path);
  return it == stats_.end() ? 0 : it->second;
}

bool MemoryFileSystem::Stat(const std::string& path_in, FileStatus& status) {
  const std::string path = WithoutTrailingSlash(path_in);
  std::lock_guard<std::mutex> lock(mutex_);
  ++stats_[path];
  auto it = entries_.find(path);
  if (it == entries_.end()) return false;
  status = FileStatus{};
  status.IsFile = !it->second.is_folder;
  status.IsFolder = it->second.is_folder;
  status.Size = static_cast<int64_t>(it->second.bytes.size());
  status.ModTime = it->second.mtime;
  status.ModTimeNs = it->second.changes;
  return true;
}

bool MemoryFileSystem::HasEntry(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.count(WithoutTrailingSlash(path)) != 0;
}

bool MemoryFileSystem::ListFolder(const std::string& folder_in, std::vector<std::string>& names) {
  names.clear();
  const std::string folder = WithoutTrailingSlash(folder_in);
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(folder);
  if (it == entries_.end() || !it->second.is_folder) return false;
  const std::string prefix = folder == "/" ? "/" : folder + "/";
  for (auto e = entries_.lower_bound(prefix); e != entries_.end(); ++e) {
    if (e->first.compare(0, prefix.size(), prefix) != 0) break;
    const std::string rest = e->first.substr(prefix.size());
    if (!rest.empty() && rest.find('/') == std::string::npos) names.push_back(rest);
  }
  return true;
}

bool MemoryFileSystem::ReadFile(const std::string& path_in, std::string& bytes, std::string* err) {
  const std::string path = WithoutTrailingSlash(path_in);
  std::lock_guard<std::mutex> lock(mutex_);
  ++reads_[path];
  bytes.clear();
  auto it = entries_.find(path);
  if (it == entries_.end()) {
    if (err) *err = std::strerror(ENOENT);
    return false;
  }
  if (it->second.is_folder) {
    if (err) *err = std::strerror(EISDIR);
    return false;
  }
  bytes = it->second.bytes;
  return true;
}

}  // namespace korvalin
