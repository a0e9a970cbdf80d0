// The parts of a path's text that every folder asks for, written once. These
// look at the text only; the file system is path_routines.h's.
#pragma once

#include <string>
#include <string_view>

namespace korvalin {

// Where a path's folder part ends.
enum class NameCut {
  // At the last "/" or "\": host paths, which may hold ":" in a file name.
  AtSlash,
  // At the last "/", "\" or ":": names as a project or a user writes them
  // in DOS form, where "C:UTIL.BAS" (a drive without a folder) names
  // UTIL.BAS.
  AtSlashOrColon,
};

// The file name of a path: what follows the end of its folder part (all of
// it when it has none).
inline std::string FileNameOf(std::string_view path, NameCut cut = NameCut::AtSlash) {
  const size_t at = path.find_last_of(cut == NameCut::AtSlash ? "/\\" : "/\\:");
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

}  // namespace korvalin
