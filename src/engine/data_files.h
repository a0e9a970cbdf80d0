// Where the program's read-only data is: the frequent keyword table
// (freqkeyw.txt) and the help pages (help/). Both programs look for it
// relative to their own executable, never at a path fixed when they were
// built, so the build tree, an installed prefix and a prefix moved elsewhere
// all work. The candidates, first match wins:
//
//   <folder of the executable>/                  the build tree
//   <folder of the executable>/../share/korvalin/  an installed prefix
//
// The front ends put the answer in EnvironmentPaths::DataDirectory; the
// analysis asks here itself when nobody did.
#pragma once

#include <string>

namespace korvalin {

// The folder holding the running executable, from /proc/self/exe; empty when
// that link cannot be read.
std::string ExecutableFolder();

// The data folder for an executable that lives in `exe_folder`: the first
// candidate above that holds freqkeyw.txt. When none does, `exe_folder`
// itself, so that reading the data fails with a message rather than reading
// a file of the current folder.
std::string DataDirectoryFor(const std::string& exe_folder);

// DataDirectoryFor(ExecutableFolder()).
std::string ProgramDataDirectory();

}  // namespace korvalin
