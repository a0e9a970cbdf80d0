/*
 * Finds the data folder by reading the executable's link, then probing folders near it for a
 * marker file.
 */
#include "engine/data_files.h"

#include <filesystem>
#include <system_error>

namespace korvalin {

namespace fs = std::filesystem;

std::string ExecutableFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::string();
  return exe.parent_path().string();
}

std::string DataDirectoryFor(const std::string& exe_folder) {
  // An empty folder would turn both candidates into paths relative to the current directory.
  if (exe_folder.empty()) return std::string();
  const fs::path beside(exe_folder);
  // The ".." is folded textually: /usr/bin gives /usr/share/korvalin.
  const fs::path candidates[] = {beside, (beside / ".." / "share" / "korvalin").lexically_normal()};
  for (const fs::path& folder : candidates) {
    std::error_code ec;
    // With `ec`, a failed lookup counts as no match instead of throwing.
    if (fs::is_regular_file(folder / "freqkeyw.txt", ec)) return folder.string();
  }
  return beside.string();
}

std::string ProgramDataDirectory() {
  return DataDirectoryFor(ExecutableFolder());
}

}  // namespace korvalin
