// What a path a command or a window is about to write is to the open
// project: the project file, a file the project names, or neither. Both
// programs guard their outputs with it: the CLI refuses such a path unless
// --force is given, the desktop program asks before it writes there.
#pragma once

#include <string>

#include "engine/tables.h"

namespace korvalin {

// "the project file" or "a file of the project" when `path` is the same
// file on disk (whatever the spelling) as the project file or a file the
// project names; "" when it is neither or does not exist.
std::string ProjectFileRole(const Analysis& a, const std::string& path);

}  // namespace korvalin
