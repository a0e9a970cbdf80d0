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
// the link stays. False on failure, with `failure` filled when given (a
// caller with a `std::string* err` stores `failure.Text()` there).
bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         WriteFailure* failure = nullptr, AtomicWrite options = {});

}  // namespace korvalin
