// Source files: header recognition (text or binary, format version, form
// description, class header, attribute lines), the control table, and the
// phase-1 line loop that hands every line to the declaration parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/engine_host.h"
#include "engine/tables.h"

namespace korvalin {

// Phase 1 for one file of the file table (non-source files are skipped, and
// so is a file that cannot be read).
void ReadSourceLines(Analysis& a, EngineHost& host, int32_t file);
// The same with the file's bytes given (read by the caller, or a test's text).
void ReadSourceText(Analysis& a, EngineHost& host, int32_t file, std::string_view bytes);

// Takes the next physical line of `bytes` starting at `pos` (0-based), without
// its line end (CR LF, LF or a lone CR), and moves `pos` past the line end.
// False at the end of the text.
bool NextLine(std::string_view bytes, size_t& pos, std::string_view& line);

// For phase 2 and the viewers: the 0-based byte offset at which line 1 of the
// file's code begins (after the form description or class header and the
// attribute lines), by the same rules as phase 1.
size_t CodeStartOffset(const FileRecord& f, std::string_view bytes);

}  // namespace korvalin
