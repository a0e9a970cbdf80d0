// Files and programs for tests: a temporary folder that removes itself, whole
// file reads, CR LF text, and running a shell command with its standard output
// captured.
#pragma once

#include <string>
#include <vector>

namespace korvalin::test {

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "korvalin-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // The path of `name` inside the folder (the file need not exist).
  std::string File(const std::string& name) const;
  // Writes `bytes` to `relative` exactly as given (no line-end changes),
  // making the folders on the way; returns the file's path.
  std::string Write(const std::string& relative, const std::string& bytes = "x") const;

 private:
  std::string path_;
};

// The whole file as bytes; empty when it cannot be read.
std::string ReadAll(const std::string& path);

// The lines, each ended by CR LF, as Visual Basic and the reports write them.
std::string CrLf(const std::vector<std::string>& lines);
// The lines, each ended by LF, as standard output receives them.
std::string Lf(const std::vector<std::string>& lines);

// Every project file (.mak, .vbp, in any case) in `folder` and the folders
// below it, sorted; none when the folder does not exist.
std::vector<std::string> ProjectFilesUnder(const std::string& folder);

// `s` in single quotes for the shell, with any single quote inside escaped.
std::string ShellQuote(const std::string& s);

struct CommandResult {
  int status = -1;  // exit status; -1 when the command did not run or exit normally
  std::string out;  // everything it wrote to standard output
};

// Runs `command` through the shell and collects its standard output.
CommandResult RunCommand(const std::string& command);

// Whether an executable `program` is in a folder of PATH.
bool OnPath(const std::string& program);

}  // namespace korvalin::test
