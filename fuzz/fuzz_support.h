// Helpers of the fuzz targets: one private folder per fuzzing process, made
// on first use and removed at exit, and the input written into it as a file,
// so that each reader runs on the path it reads in the program.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace korvalin::fuzz {

inline const std::string& Folder() {
  // Kept for the whole run (never freed): the exit handler that removes the
  // folder still needs its name after static objects are gone.
  static const std::string* const folder = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "korvalin-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    const std::string* made = new std::string(pattern);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Folder(), ec);
    });
    return made;
  }();
  return *folder;
}

// Writes `size` bytes to NAME in the folder; returns its path.
inline std::string WriteInput(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = Folder() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

}  // namespace korvalin::fuzz
