#include "engine/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace korvalin {

namespace fs = std::filesystem;

namespace {

// The file a path names once symbolic links are followed to their end; a
// link to a missing file gives that missing file (it is then created). A
// loop of links, or one that cannot be read, leaves the path as it is: the
// write then fails or replaces the link, as the system decides.
fs::path FinalTarget(const fs::path& path) {
  fs::path target = path;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(target, ec))) return target;
    fs::path next = fs::read_symlink(target, ec);
    if (ec) return path;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return path;
}

// Opens a new file beside `target` that no one else holds: O_EXCL makes the
// name ours, and the mode 0666 is narrowed by the umask as for any new file.
int OpenTemporary(const fs::path& target, std::string& name) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%ld.%u.tmp", static_cast<long>(getpid()),
                  counter.fetch_add(1));
    name = target.string() + suffix;
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// Syncs the folder so that the rename itself survives a crash; a folder that
// cannot be opened or synced (some file systems refuse) costs nothing more.
void SyncFolder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)fsync(fd);
  ::close(fd);
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, WriteFailure* failure,
                         AtomicWrite options) {
  auto fail = [&](int code) {
    if (failure) {
      failure->file = path;
      failure->code = code;
      failure->reason = std::strerror(code);
    }
    return false;
  };
  if (path.empty()) return fail(ENOENT);
  const fs::path target = FinalTarget(fs::path(path));
  const fs::path folder = target.parent_path();
  if (options.create_folder && !folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
  }
  struct stat old_file;
  const bool replacing = ::stat(target.c_str(), &old_file) == 0;
  if (replacing && S_ISDIR(old_file.st_mode)) return fail(EISDIR);

  std::string temporary;
  int fd = OpenTemporary(target, temporary);
  if (fd < 0) return fail(errno);
  bool ok = true;
  int code = 0;
  if (replacing && fchmod(fd, old_file.st_mode & 07777) != 0) {
    ok = false;
    code = errno;
  }
  if (ok && !WriteAll(fd, bytes)) {
    ok = false;
    code = errno;
  }
  if (ok && fsync(fd) != 0) {
    ok = false;
    code = errno;
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    code = errno;
  }
  if (ok && std::rename(temporary.c_str(), target.c_str()) != 0) {
    ok = false;
    code = errno;
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    return fail(code != 0 ? code : EIO);
  }
  SyncFolder(folder);
  return true;
}

}  // namespace korvalin
