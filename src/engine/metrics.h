// Metrics: complexity and loop nesting counted word by word during phase 2,
// the complexity base added when phase 2 has covered every file, and the
// counts of the project summary.
//
// Line and byte counts (CodeLines, LineCount, TotalLines, TotalBytes) come
// from phase 1; this module only reads them. The reports (project summary,
// complexity and loop lists) call ProjectSummaryCounts and format the result.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/tables.h"

namespace korvalin {

// Per-file counting state of phase 2 (the loop depth is reset per procedure).
struct MetricsState {
  uint8_t LoopDepth = 0;
  bool PrevWasExit = false;
};

// Counts one word (lower case) of a code line into the procedure's
// Complexity and MaxLoopDepth. `first_word`: the word is the first of its
// line; `next_word`: the word after it on the line (empty when none).
// Returns true when the word is one of the counting keywords ("select",
// "then", "case", "do", "for", "while", "loop", "next", "wend", "exit"),
// which are never looked up as names.
bool CountMetricsWord(ProcRecord& proc, MetricsState& state, std::string_view word, bool first_word,
                      std::string_view next_word);

// After phase 2 has covered all files: every procedure gets its base of 1;
// declarations sections and DLL procedures get 0.
void FinishComplexity(Analysis& a);

// The counts of the project summary: every figure the report prints comes
// from here, the report only formats them.
struct ProjectSummaryCounts {
  int32_t Files = 0;
  int32_t DLLFiles = 0;
  int32_t VBXAndOCXFiles = 0;
  int32_t SourceFiles = 0;
  int32_t ClassModules = 0;
  int32_t FilesOpenedOnLoad = 0;  // VBX and OCX files + source files
  int32_t BinaryFiles = 0;        // source files saved as binary
  int32_t Forms = 0;
  int32_t Controls = 0;
  int32_t Procedures = 0;
  int32_t DeadProcedures = 0;  // meaningful when AnalysisPhase is 2
  int32_t DLLProcedures = 0;
  int32_t BasicProcedures = 0;
  int32_t GlobalProcedures = 0;
  int32_t PrivateProcedures = 0;
  int32_t Functions = 0;
  int32_t Subs = 0;
  int32_t ProceduresModulesForms = 0;
  int32_t TotalIdents = 0;  // GlobalIdentCount + LocalIdentCount
  int32_t DeadIdents = 0;   // meaningful when AnalysisPhase is 2
  int32_t GlobalVariables = 0;
  int32_t GlobalConstants = 0;
  int32_t ModuleVariables = 0;
  int32_t ModuleConstants = 0;
  int32_t GlobalTableIdents = 0;  // GlobalIdentCount: global and module-level
  int32_t ProcLevelIdents = 0;    // LocalIdentCount
  int32_t Parameters = 0;
  int32_t ProcLevelConstants = 0;
  int32_t ProcLevelVariables = 0;
  int32_t TotalIdentifiers = 0;  // idents + source files + DLL procedures + controls
  int64_t LinesOfCode = 0;       // sum of CodeLines over source files
  int64_t BytesOfCode = 0;       // TotalBytes
  double LinesPerModule = 0;     // 0 when ModuleCount is 0
  double LinesPerProcedure = 0;  // 0 when there are no Basic procedures
  // Whole kilobytes of code (BytesOfCode / 1024, the fraction dropped) per
  // module and per Basic procedure; 0 as above.
  double KilobytesPerModule = 0;
  double KilobytesPerProcedure = 0;
  // The limits of the program the project was written for. Version 4 and
  // later: the project name table takes one unit per identifier other than a
  // control. Version 3: the global symbol table takes the length + 4 of
  // every public name, DLL procedure name and file path (names trimmed).
  int64_t ProjectNameTableSize = 0;
  int64_t GlobalSymbolTableSize = 0;
  // Complexity classes 0-4, 5-9, ..., 45-49, 50 or more: procedures with
  // Complexity above 0.
  std::array<int32_t, 11> ComplexityClasses{};
  int32_t MeasuredProcedures = 0;  // procedures with Complexity above 0
  double AverageComplexity = 0;    // 0 when none
};

ProjectSummaryCounts CountProjectSummary(const Analysis& a);

}  // namespace korvalin
