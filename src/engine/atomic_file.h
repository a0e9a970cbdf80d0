// Writing a whole file so that readers see the old bytes or the new ones,
// never a mixture, and the one wording of a failed write.
//
// Every file the program writes (settings, saved analyses, Super Project
// files, report and export files) goes through WriteFileAtomically: the
// bytes go to a new file beside the target, are synced to the disk, and the
// new file is renamed over the target. A failure at any step removes the new
// file and leaves the target as it was. Standard library and POSIX only.
#pragma once

#include <string>
#include <string_view>

#include "engine/error_text.h"

namespace korvalin {

struct AtomicWrite {
  // Makes the target's folder (and its parents) first when it is missing;
  // otherwise a missing folder is a failure with the system's reason.
  bool create_folder = false;
};

// What a failed write reports: the file, the system's reason and its code.
struct WriteFailure {
  std::string file;
  std::string reason;  // strerror text, "No such file or directory"
  int code = 0;        // errno
  std::string Text() const { return WriteErrorText(file, reason); }
};

// Replaces the content of `path` with `bytes`. A file replaced keeps its
// permission bits; a new file gets 0666 less the umask. When `path` is a
// symbolic link (or a chain of them), the file it points at is replaced and
// the link stays. A target that is a device or a pipe (/dev/null) is
// written to in place, never replaced. False on failure, with `failure` filled when given (a
// caller with a `std::string* err` stores `failure.Text()` there).
bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         WriteFailure* failure = nullptr, AtomicWrite options = {});

// A file the program writes on its own beside a project (its saved analysis,
// a group's data files) must not be aimed elsewhere by a symbolic link that
// a folder of sources from elsewhere brought along. True when `path` is a
// link whose target (all links followed) lies outside the folder the link
// is in, with that target in `target`; false for a plain file, a missing
// one, or a link that stays inside its folder.
bool LinkLeadsOutsideItsFolder(const std::string& path, std::string* target = nullptr);

// The same for a file written piece by piece (a report as it runs): Open
// makes the new file beside the target, Write adds bytes (buffered), Commit
// syncs it and renames it over the target. Until Commit the target is
// untouched; a writer let go of without Commit (or after a failure) removes
// its new file. The first failure is kept: later Writes do nothing and
// Commit reports it.
class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  ~AtomicFileWriter();

  bool Open(const std::string& path, WriteFailure* failure = nullptr, AtomicWrite options = {});
  bool Write(std::string_view bytes);
  bool Commit(WriteFailure* failure = nullptr);
  // Removes the new file; the target stays as it was.
  void Abort();
  bool IsOpen() const { return fd_ >= 0; }
  bool Failed() const { return code_ != 0; }
  // The file the writer replaces: the path with its symbolic links followed.
  const std::string& Target() const { return target_; }

 private:
  bool Flush();
  bool Fail(int code);

  std::string path_;  // as the caller named it
  std::string target_;
  std::string temporary_;
  std::string buffer_;
  int fd_ = -1;
  int code_ = 0;  // errno of the first failure
};

}  // namespace korvalin
