// Which items the problem report, the needless-globals report and the DLL
// report list, as plain index lists in the order the reports write them.
//
// The reports format these lists; `korvalin-cli check` turns the same lists
// into findings, so a check and a report of one analysis can never disagree.
// Every function reads the tables only. The functions that need phase 2
// (dead code, complexity, needless globals) return what the tables hold and
// leave the phase test to the caller, as the reports write their own "not
// ended yet" lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/tables.h"

namespace korvalin {

// An identifier listed by the dead-identifier or untyped-variable walk: per
// file, its global-table identifiers first, then the local identifiers of its
// procedures.
struct ListedIdentifier {
  int32_t File = 0;
  int32_t Proc = 0;  // the procedure of a local identifier; 0 for a module-level one
  bool IsLocal = false;
  int32_t Ident = 0;  // index into LocalIdents when IsLocal, else GlobalIdents

  const IdentRec& Record(const Analysis& a) const {
    return IsLocal ? a.LocalIdents[Ident] : a.GlobalIdents[Ident];
  }
};

// Source files saved as binary, in table order.
std::vector<int32_t> BinarySourceFiles(const Analysis& a);
// Text source files without Option Explicit, in table order.
std::vector<int32_t> FilesWithoutOptionExplicit(const Analysis& a);
// Procedures that are not live and not declarations sections, in table order.
std::vector<int32_t> DeadProcedures(const Analysis& a);
// Dead identifiers (IsDeadIdent), without the local identifiers of
// event procedures.
std::vector<ListedIdentifier> DeadIdentifiers(const Analysis& a);
// Variables (not constants) without a type name, event procedures included.
std::vector<ListedIdentifier> UntypedVariables(const Analysis& a);
// Procedures whose Complexity is at least `minimum`, in table order (the
// problem report lists 10 and more).
constexpr int32_t kReportedComplexity = 10;
std::vector<int32_t> ComplexProcedures(const Analysis& a, int32_t minimum);
// Procedures that are neither declarations sections nor DLL procedures whose
// deepest loop nesting is at least `minimum` (the nested-loop list's rule).
std::vector<int32_t> DeeplyNestedProcedures(const Analysis& a, int32_t minimum);

// Needless globals: live public Basic procedures, other than the start-up
// procedure, that no procedure of another file calls.
std::vector<int32_t> NeedlessGlobalProcedures(const Analysis& a);
// Public global-table identifiers that are used (read or assigned) but named
// by no reference made from a procedure of another file.
std::vector<int32_t> NeedlessGlobalIdentifiers(const Analysis& a);

// The DLL table entries that the DLL report lists under each DLL procedure:
// every entry whose name equals the procedure's (ignoring case), in table
// order. Indexed by procedure (empty for records outside DLL files).
std::vector<std::vector<int32_t>> DLLEntriesByName(const Analysis& a);

// A source file the project names that the analysis could not read (it
// was analysed as empty): its name as the file list shows it and why.
struct UnreadableSource {
  std::string Name;    // Windows-1252, as the tables hold it
  std::string Reason;  // "not found", or the system's text
};
// The project's Basic files (forms, modules, classes) that are missing or
// cannot be read now, in table order. Each is opened once; none is read.
// The desktop names them in its status line and problem report, the CLI on
// standard error.
std::vector<UnreadableSource> UnreadableSources(const Analysis& a);

}  // namespace korvalin
