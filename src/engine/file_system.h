// The file system as the analysis sees it: one narrow interface for every
// file the engine reads or tests for, so that a test can hand the readers a
// project held in memory, and so that what a run learns about the disk (the
// listing of each folder, each file's size and date) is kept by the run that
// asked, not by the process.
//
// A FileSystem has four primitives that take a path exactly as given (Stat,
// HasEntry, ListFolder, ReadFile) and, built on them once for every kind of
// file system, the queries the analysis makes with paths as projects write
// them: each component of a path is matched without regard to case, because
// the analysed projects were written on a case-insensitive system. Names in
// project files are in the project's code page (SetNameCodePage; Windows-1252
// until told otherwise) and names on disk are UTF-8: a name on disk is
// matched in the page when the page can write it, else by its own bytes (so
// that a name left in the page's bytes on disk is found too).
//
// DiskFileSystem is the real one; MemoryFileSystem holds files and folders
// given to it by a test. Every query may be made from several threads at
// once (the parallel analysis reads its files from worker threads).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace korvalin {

struct FileStatus {
  bool IsFile = false;    // a regular file
  bool IsFolder = false;  // a directory
  int64_t Size = 0;       // bytes
  int64_t ModTime = 0;    // seconds since the epoch
  int64_t ModTimeNs = 0;  // the nanoseconds within ModTime
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // --- The primitives: the path exactly as given.
  // Status of what the path names (links followed); false when nothing is there.
  virtual bool Stat(const std::string& path, FileStatus& status) = 0;
  // Whether the folder holds an entry of this name (a dangling link counts).
  virtual bool HasEntry(const std::string& path) = 0;
  // The names in a folder, "." and ".." left out; false when it cannot be listed.
  virtual bool ListFolder(const std::string& folder, std::vector<std::string>& names) = 0;
  // A regular file's bytes; false with the system's reason otherwise.
  virtual bool ReadFile(const std::string& path, std::string& bytes, std::string* err) = 0;

  // --- Paths as projects write them (each component matched ignoring case).
  // The path as it exists (each component as found), or the path unchanged
  // when no such file or folder exists.
  std::string Resolve(const std::string& path);
  // Status after resolving the path's case.
  bool StatResolved(const std::string& path, FileStatus& status);
  // Whether a regular file of this path exists.
  bool Exists(const std::string& path);
  // Reads a whole regular file after resolving its case.
  bool ReadWholeFile(const std::string& path, std::string& bytes, std::string* err = nullptr);

  // While on, the status of each path is taken from the file system once and
  // then remembered (an analysis run asks for a file's size several times and
  // expects one answer); turning it off forgets them. Off by default.
  void KeepStatus(bool on);
  // Forgets the folder listings and remembered statuses.
  void ForgetCaches();
  // The code page of the names in the paths the queries above are given
  // (the project's). A change forgets the caches.
  void SetNameCodePage(int code_page);
  int NameCodePage();

 private:
  struct FolderListing {
    int64_t mtime = -1, mtime_ns = 0;
    std::unordered_map<std::string, std::string> names;  // key -> name as listed
  };
  // What a path resolves to, and the status of what it names.
  struct Found {
    std::string resolved;  // the path unchanged when a component is missing
    bool found = false;
    FileStatus status;
  };
  void Lookup(const std::string& path, Found& out);
  std::string MatchInFolder(const std::string& folder, const std::string& name);

  std::mutex mutex_;
  std::unordered_map<std::string, FolderListing> listings_;
  bool keep_status_ = false;
  int name_code_page_ = 1252;
  std::unordered_map<std::string, Found> statuses_;
};

// The host's own file system.
class DiskFileSystem : public FileSystem {
 public:
  bool Stat(const std::string& path, FileStatus& status) override;
  bool HasEntry(const std::string& path) override;
  bool ListFolder(const std::string& folder, std::vector<std::string>& names) override;
  bool ReadFile(const std::string& path, std::string& bytes, std::string* err) override;
};

// Files held in memory, for tests: absolute paths ("/p/MAIN.BAS"), "/" as
// the separator; every folder above a file exists.
class MemoryFileSystem : public FileSystem {
 public:
  void AddFile(const std::string& path, std::string bytes, int64_t mtime = 0);
  void AddFolder(const std::string& path);
  // How often each primitive was asked about a path (Stat, HasEntry,
  // ReadFile; ListFolder under the folder), for tests.
  int32_t ReadCount(const std::string& path) const;
  int32_t StatCount(const std::string& path) const;

  bool Stat(const std::string& path, FileStatus& status) override;
  bool HasEntry(const std::string& path) override;
  bool ListFolder(const std::string& folder, std::vector<std::string>& names) override;
  bool ReadFile(const std::string& path, std::string& bytes, std::string* err) override;

 private:
  struct Entry {
    bool is_folder = false;
    std::string bytes;
    int64_t mtime = 0;
    int64_t changes = 0;  // a folder: entries added so far
  };
  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  std::map<std::string, int32_t> reads_, stats_;
};

// A new real file system (each analysis owns one).
std::shared_ptr<FileSystem> MakeDiskFileSystem();

}  // namespace korvalin
