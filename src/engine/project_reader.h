// The project file reader: .MAK (line per file) and .VBP (key per line)
// files, decided by content, filling the file table and the project record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_host.h"
#include "engine/tables.h"

namespace korvalin {

// Requires: a.ProjectInfo.ProjectPath is set by the caller to the path chosen.
// Resets the analysis (keeping ProjectPath and Env) and reads the project file.
// Returns false when the project file could not be opened or read (the
// message has been shown; the files read before the error stay).
bool ReadProjectFile(Analysis& a, EngineHost& host);
int32_t AddFile(Analysis& a, EngineHost& host, const std::string& path);

// The paths a type library reference may name, best first, as the project
// file writes them: "*\G{GUID}#version#lcid#path#description". The path is
// cut at each "#" that may end it (a few cuts at most), and a path that ends
// in a resource number ("...\msvbvm60.dll\3") is followed by the file
// without it. Empty for any other reference (a project's "*\A...").
std::vector<std::string> ReferencePathCandidates(std::string_view value);

}  // namespace korvalin
