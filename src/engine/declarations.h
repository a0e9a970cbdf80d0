// The declaration parser: procedure headers, Declare statements, Option
// Explicit, procedure ends, and the declarations of variables, constants and
// parameters. Called by the phase-1 line loop for every line.
#pragma once

#include <cstdint>
#include <string>

#include "engine/engine_host.h"
#include "engine/tables.h"

namespace korvalin {

// Per-file state of the parser while phase 1 reads one file.
struct ParseState {
  int32_t file = 0;
  int32_t current = 0;  // the record most recently added for this file
};

// Creates the file's declarations-section record (before its first line).
void AddDeclarationsSection(Analysis& a, ParseState& state);
// Returns true when the line added a procedure record.
bool ParseLine(Analysis& a, EngineHost& host, ParseState& state, const std::string& line,
               int32_t line_no, int32_t byte_pos);

// Closing steps of phase 1.
void ProcessDLLProcs(Analysis& a);
void SetIdentTypes(Analysis& a);

}  // namespace korvalin
