// Path routines: DOS paths as project files write them, mapped onto the host
// file system. Paths given to these routines may use "\" or "/"; paths they
// return use "/" and are host paths. Every existence test, open, size and date
// query resolves each path component without regard to case, because the
// analysed projects were written on a case-insensitive system.
//
// The analysis reaches files through its own FileSystem (Analysis::Fs, which
// keeps the folder listings of its runs); the forms without a FileSystem ask
// the disk afresh each time, for callers outside an analysis.
#pragma once

#include <cstdint>
#include <string>

#include "engine/file_system.h"
#include "engine/tables.h"

namespace korvalin {

struct PathParts {
  std::string Drive;
  std::string Directory;
  std::string FileName;
  std::string BaseName;
  std::string Extension;
};

bool SplitPath(const std::string& path, PathParts& parts);
std::string CombinePath(const EnvironmentPaths& env, const std::string& directory,
                        const std::string& relative);
std::string CombinePath(FileSystem& fs, const EnvironmentPaths& env, const std::string& directory,
                        const std::string& relative);
std::string ChangeExtension(const std::string& path, const std::string& extension);
bool FileExists(const std::string& path);
bool IsSourceFile(const std::string& path);
// The directory part of ProjectInfo.ProjectPath.
std::string ProjectDirectory(const Analysis& a);
// Requires: ProjectInfo.ProjectPath is set (the project directory).
std::string FindLibraryFile(const Analysis& a, const std::string& name);

// The path as it exists on disk (each component matched ignoring case, names
// compared after converting Windows-1252 to UTF-8), or the path unchanged when
// no such file exists. A path of a project's file is resolved through the
// analysis's FileSystem, which knows the project's code page.
std::string ResolveExistingPath(const std::string& path);
// The same path in the tables' character set (the file system's name code
// page, Windows-1252 for the form without one), for showing: each component
// written as on disk; a path the page cannot write stays in UTF-8.
std::string PathOnDisk(const std::string& path);
std::string PathOnDisk(FileSystem& fs, const std::string& path);
// Reads a whole file (after resolving its case). False when it cannot be
// opened or read, or is not a regular file.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string* err = nullptr);
// Size in bytes and modification time (seconds since the epoch); false when
// the file is not found.
bool FileSizeAndTime(const std::string& path, int64_t& size, int64_t& mtime);
bool FileSizeAndTime(FileSystem& fs, const std::string& path, int64_t& size, int64_t& mtime);

}  // namespace korvalin
