// The project file reader: .MAK (line per file) and .VBP (key per line)
// files, decided by content, filling the file table and the project record.
#pragma once

#include <cstdint>
#include <string>

#include "engine/engine_host.h"
#include "engine/tables.h"

namespace korvalin {

// Requires: a.ProjectInfo.ProjectPath is set by the caller to the path chosen.
// Resets the analysis (keeping ProjectPath and Env) and reads the project file.
// Returns false when the project file could not be opened or read (the
// message has been shown; the files read before the error stay).
bool ReadProjectFile(Analysis& a, EngineHost& host);
int32_t AddFile(Analysis& a, EngineHost& host, const std::string& path);

}  // namespace korvalin
