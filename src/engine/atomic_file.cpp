#include "engine/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
  AtomicFileWriter writer;
  if (!writer.Open(path, failure, options)) return false;
  writer.Write(bytes);
  return writer.Commit(failure);
}

namespace {

void FillFailure(WriteFailure* failure, const std::string& path, int code) {
  if (!failure) return;
  failure->file = path;
  failure->code = code;
  failure->reason = std::strerror(code);
}

constexpr size_t kWriteBuffer = 1 << 16;

}  // namespace

AtomicFileWriter::~AtomicFileWriter() {
  Abort();
}

bool LinkLeadsOutsideItsFolder(const std::string& path, std::string* target) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(path, ec))) return false;
  const fs::path folder = fs::weakly_canonical(fs::path(path).parent_path(), ec);
  const fs::path final_target = fs::weakly_canonical(path, ec);
  if (target) *target = final_target.string();
  if (ec) return true;
  const auto [end, rest] =
      std::mismatch(folder.begin(), folder.end(), final_target.begin(), final_target.end());
  return end != folder.end();
}

bool AtomicFileWriter::Fail(int code) {
  if (code_ == 0) code_ = code != 0 ? code : EIO;
  return false;
}

bool AtomicFileWriter::Open(const std::string& path, WriteFailure* failure, AtomicWrite options) {
  Abort();
  path_ = path;
  code_ = 0;
  buffer_.clear();
  if (path.empty()) {
    FillFailure(failure, path, ENOENT);
    return Fail(ENOENT);
  }
  const fs::path target = FinalTarget(fs::path(path));
  target_ = target.string();
  const fs::path folder = target.parent_path();
  if (options.create_folder && !folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
  }
  struct stat old_file;
  const bool replacing = ::stat(target.c_str(), &old_file) == 0;
  if (replacing && S_ISDIR(old_file.st_mode)) {
    FillFailure(failure, path, EISDIR);
    return Fail(EISDIR);
  }
  if (replacing && !S_ISREG(old_file.st_mode)) {
    // A device or a pipe (/dev/null, /dev/stdout, a FIFO) is written to as
    // it is: it cannot be replaced, and must never be renamed over.
    fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) {
      const int code = errno;
      FillFailure(failure, path, code);
      return Fail(code);
    }
    return true;
  }
  fd_ = OpenTemporary(target, temporary_);
  if (fd_ < 0) {
    const int code = errno;
    FillFailure(failure, path, code);
    return Fail(code);
  }
  if (replacing && fchmod(fd_, old_file.st_mode & 07777) != 0) {
    const int code = errno;
    FillFailure(failure, path, code);
    Abort();
    return Fail(code);
  }
  return true;
}

bool AtomicFileWriter::Flush() {
  if (code_ != 0 || fd_ < 0) return false;
  if (!WriteAll(fd_, buffer_)) return Fail(errno);
  buffer_.clear();
  return true;
}

bool AtomicFileWriter::Write(std::string_view bytes) {
  if (code_ != 0 || fd_ < 0) return false;
  buffer_.append(bytes);
  if (buffer_.size() >= kWriteBuffer) return Flush();
  return true;
}

bool AtomicFileWriter::Commit(WriteFailure* failure) {
  if (fd_ < 0 && code_ == 0) Fail(EBADF);
  if (code_ == 0) Flush();
  const bool in_place = temporary_.empty();
  if (code_ == 0 && !in_place && fsync(fd_) != 0) Fail(errno);
  if (fd_ >= 0) {
    if (::close(fd_) != 0) Fail(errno);
    fd_ = -1;
  }
  if (code_ == 0 && !in_place && std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    Fail(errno);
  }
  if (code_ != 0) {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    FillFailure(failure, path_, code_);
    return false;
  }
  if (!in_place) SyncFolder(fs::path(target_).parent_path());
  temporary_.clear();
  return true;
}

void AtomicFileWriter::Abort() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  buffer_.clear();
}

}  // namespace korvalin
