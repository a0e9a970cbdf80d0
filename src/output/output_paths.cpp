/*
 * Tells whether a path is the project file or one of its files by asking the file system whether
 * both name the same file, so another spelling or a link still matches; the project file is tested
 * first.
 */
#include "output/output_paths.h"

#include <filesystem>

#include "engine/path_routines.h"

namespace korvalin {

namespace fs = std::filesystem;

std::string ProjectFileRole(const Analysis& a, const std::string& path) {
  if (path.empty()) return "";
  std::error_code ec;
  const fs::path target = ResolveExistingPath(path);
  if (!fs::exists(target, ec)) return "";
  auto same = [&](const std::string& other) {
    std::error_code e;
    return !other.empty() && fs::equivalent(target, ResolveExistingPath(other), e);
  };
  if (same(a.ProjectInfo.ProjectPath)) return "the project file";
  for (int32_t f = 1; f <= a.FileCount && f < static_cast<int32_t>(a.Files.size()); ++f)
    if (same(a.Files[f].Path)) return "a file of the project";
  return "";
}

}  // namespace korvalin
