// The declaration parser: procedure headers, Declare statements, Option
// Explicit, procedure ends, and the declarations of variables, constants and
// parameters. Called by the phase-1 line loop for every line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine_host.h"
#include "engine/tables.h"

namespace korvalin {

// Phase 1 of one file read apart from the others, into tables of its own in
// which it is file 1 (the parallel analysis). The two rules that look at
// other files are noted for the merge, which applies them in file order:
//  - a Declare statement is entered then (it may add a library to the file
//    table, and a public DLL procedure's name is entered once);
//  - a parameter or ReDim local that no module-level name of its own file
//    hides is dropped then when an earlier file declared the name public.
struct Phase1Apart {
  struct Declare {
    std::string Line;
    int32_t LineNo = 0;
    int32_t BytePos = 0;
    bool InForm = false;
  };
  struct ConditionalLocal {
    int32_t Local = 0;  // index in the file's own local table
    std::string Key;    // the name as the module-level index keys it
  };
  std::vector<Declare> Declares;
  std::vector<ConditionalLocal> ConditionalLocals;
};

// Whether a module-level identifier declared public has this name (key:
// the stored name in lower case), among GlobalIdents as they stand.
bool PublicModuleName(Analysis& a, const std::string& key);

// Per-file state of the parser while phase 1 reads one file.
struct ParseState {
  int32_t file = 0;
  int32_t current = 0;  // the record most recently added for this file
  // VB5/6: the Type or Enum block being read (Types index, 0 outside one),
  // and the value the next enum member without "= value" takes (known only
  // while the members before it had whole-number values).
  int32_t open_type = 0;
  bool next_enum_value_known = false;
  int64_t next_enum_value = 0;
};

// Creates the file's declarations-section record (before its first line).
void AddDeclarationsSection(Analysis& a, ParseState& state);
// Returns true when the line added a procedure record.
bool ParseLine(Analysis& a, EngineHost& host, ParseState& state, const std::string& line,
               int32_t line_no, int32_t byte_pos);

// Bookkeeping after a line added a procedure record (its StartLine and
// FilePos already set): closes the declarations section's line count and
// enters a public procedure of a standard module in the global index.
void FinishNewProc(Analysis& a, const ParseState& state, int32_t line_no);

// The parts of ParseLine, for tests and the viewers.
bool ParseDeclare(Analysis& a, EngineHost& host, const std::string& line, bool in_form);
void ParseModuleDecl(Analysis& a, int32_t file, const std::string& line);
void ParseLocalDecl(Analysis& a, EngineHost& host, const std::string& line, int32_t proc);
// A variable item ("a(1 To 5) As Integer") taken apart: name, bounds, type.
struct VariableItem {
  std::string Name;
  std::string Bounds;
  std::string TypeName;
};
VariableItem ParseVariableItem(const std::string& item);
std::vector<std::string> SplitVariableItems(const std::string& text);
std::vector<std::string> SplitConstantItems(const std::string& text);

// Closing steps of phase 1.
void ProcessDLLProcs(Analysis& a);
void SetIdentTypes(Analysis& a);

}  // namespace korvalin
