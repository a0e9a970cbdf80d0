// Reference resolution, the call graph and dead code: the second phase of
// the analysis.
//
// Phase 2 reads every procedure's code again, word by word, and matches each
// word against the names visible at that point: the procedure's locals, the
// module-level names of its module, the public names of every module, the
// procedures, the module names and `Me`. Each match is recorded as a call, a
// reference (assignment or read) or a file dependency. The same pass counts
// complexity and loop nesting (metrics.h). Liveness is then propagated from
// the startup procedure and the event handlers.
//
// The lookups come in two forms that always agree: the Find* functions walk
// the sorted indexes and table ranges exactly as the tables are laid out, and
// LookupIndexes holds hash indexes beside them for the per-word hot path. Each
// hash index keeps, for a name, the record the ordered search finds first.
//
// Called by RunAnalysis (analysis.cpp) and by the hypertext viewer, which
// walks a procedure's lines with `Record` off to colour the words.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/engine_host.h"
#include "engine/metrics.h"
#include "engine/tables.h"

namespace korvalin {

// ---------------------------------------------------------------------------
// Lookups in the tables' own order.

// Binary search of GlobalProcIndex (sorted). The first entry of that name in
// the index order (declaration order among equal names); 0 when none.
int32_t FindGlobalProc(const Analysis& a, std::string_view name);
// Halving search of PublicIdents starting at the largest power of two not
// above PublicIdentCount; the first of equal names. Returns OrigIndex or 0.
int32_t FindPublicIdent(const Analysis& a, std::string_view name);
// The file's own module-level identifiers first, then FindPublicIdent.
int32_t FindModuleIdent(const Analysis& a, std::string_view name, int32_t file);
// The procedure's locals, FirstLocal to LastLocal; 0 when none.
int32_t FindLocalIdent(const Analysis& a, std::string_view name, int32_t proc);
// The procedures first_proc..last_proc in order; 0 when none.
int32_t FindModuleProc(const Analysis& a, std::string_view name, int32_t first_proc,
                       int32_t last_proc);

// The range of a file's procedures (declarations section excluded); both 0
// when it has none.
void FileProcRange(const Analysis& a, int32_t file, int32_t& first_proc, int32_t& last_proc);

// ---------------------------------------------------------------------------
// Hash indexes for phase 2. Names are keyed in lower case; each key keeps the
// record the ordered lookup above returns.

class NameTable {
 public:
  // Keeps the first value added for (owner, name).
  void Add(uint32_t owner, std::string_view lower_name, int32_t value);
  int32_t Find(uint32_t owner, std::string_view lower_name) const {
    return Find(owner, lower_name, NameHash(lower_name));
  }
  // With the name's hash computed once for several tables.
  int32_t Find(uint32_t owner, std::string_view lower_name, uint64_t name_hash) const;
  size_t size() const { return count_; }
  static uint64_t NameHash(std::string_view name);

 private:
  struct Slot {
    uint64_t hash = 0;
    uint32_t owner = 0;
    uint32_t name_pos = 0;
    uint32_t name_len = 0;
    int32_t value = 0;  // 0: empty slot
  };
  static uint64_t Hash(uint32_t owner, uint64_t name_hash);
  void Grow();
  std::vector<Slot> slots_;
  std::string names_;
  size_t count_ = 0;
};

struct LookupIndexes {
  NameTable GlobalProcs;   // owner 0: GlobalProcIndex -> ProcIdx
  NameTable PublicIdents;  // owner 0: -> OrigIndex
  NameTable ModuleIdents;  // owner file: the file's own module-level identifiers
  NameTable LocalIdents;   // owner procedure
  NameTable ModuleProcs;   // owner file: the file's procedures
  NameTable ModuleNames;   // owner 0: first file of that ModuleName
  std::vector<int32_t> FileFirstProc, FileLastProc;   // per file, declarations excluded
  std::unordered_set<std::string_view> FreqKeywords;  // views into Analysis::FreqKeywords
  bool FreqHasDottedEntry = false;
};

// Requires: phase 1 has finished (SortGlobalIdents, SortGlobalProcs) and the
// frequent keyword table is loaded.
void BuildLookupIndexes(const Analysis& a, LookupIndexes& idx);

// ---------------------------------------------------------------------------
// The frequent keyword table.

// Reads freqkeyw.txt from `folder` into a.FreqKeywords: every line as it
// stands, at most the first 100, then sorted ignoring case. When the file
// cannot be read the table stays empty and the message "Cannot use frequent
// keyword table" is shown. Returns false in that case.
bool LoadFreqKeywords(Analysis& a, EngineHost& host, const std::string& folder);
// Exact (case-sensitive) halving search of the sorted table.
bool IsFreqKeyword(const Analysis& a, std::string_view word);

// ---------------------------------------------------------------------------
// The scope stack and the resolver.

enum ScopeKind : uint8_t {
  kGlobalScope = 0,
  kModuleScope = 1,
  kProcScope = 2,
  kWithScope = 4,
  kPendingMemberScope = 5,
};

struct Scope {
  uint8_t Kind = kGlobalScope;
  int32_t Index = 0;  // file (module scope, pending member) or procedure
  int32_t FirstProc = 0, LastProc = 0;
  bool StopHere = false;
  bool MemberOnly = false;
  std::string MemberName;  // pending member: awaited member name, lower case, no "."
};

enum MatchKind : uint8_t {
  kNoMatch = 0,
  kMatchOtherModuleProc = 1,
  kMatchModule = 2,
  kMatchModuleIdent = 3,  // module-level or public identifier
  kMatchSameModuleProc = 4,
  kMatchLocalIdent = 5,
};

struct WordMatch {
  MatchKind Kind = kNoMatch;
  int32_t Target = 0;  // procedure, file, global identifier or local identifier
};

// One word as phase 2 saw it, for the hypertext viewer: its position in the
// lower-cased line (0-based, length without an appended "."), and its match.
struct WordEvent {
  size_t Start = 0;
  size_t Length = 0;
  WordMatch Match;
  bool IsAssignment = false;
};

struct Resolver {
  Analysis* A = nullptr;
  EngineHost* Host = nullptr;
  const LookupIndexes* Idx = nullptr;
  bool Record = true;                            // false: resolve only (hypertext viewer)
  std::function<void(const WordEvent&)> OnWord;  // optional

  int32_t File = 0;
  int32_t Proc = 0;
  int32_t MeFile = 0;  // the file "Me" names
  std::vector<Scope> Scopes;
  // One entry per open With block: the position of its scope in Scopes, or
  // -1 when the block has no scope.
  std::vector<int32_t> WithBlocks;

  // The line being analysed (lower case) and the rest of it after the
  // current word.
  std::string_view Line;
  std::string_view Rest;
  bool StartOfStatement = false;

  // Complexity and loop-depth counting for the file.
  MetricsState Metrics;

  // Working state, kept between words so that phase 2 allocates nothing per
  // word: the scope stack's storage, the procedure last given each callee
  // (AddCall skipped when repeated), and the files this file already depends
  // on (AddFileDependency skipped when repeated).
  std::vector<int32_t> CallSeen;
  std::vector<uint8_t> DependencySeen;
  std::string DottedWord;
};

// Sets up the scope stack for a file: global, module, the file's
// declarations section.
void BeginFile(Resolver& r, int32_t file);
// Replaces the procedure scope (and everything above it) by the procedure's
// scope; resets the loop depth.
void BeginProcedure(Resolver& r, int32_t proc);
// Phase 2 for one normalised, lower-cased code line of the current procedure.
void AnalyzeLine(Resolver& r, std::string_view lower_line);

// Looks one word up (lower case; `has_dot`: a "." followed it and was taken
// off the rest of the line) and records the match unless Record is off.
WordMatch ResolveWord(Resolver& r, std::string_view word, bool has_dot);
// Whether the word just taken is being assigned. `has_member`: the word is
// followed by a member ("x." with the "." taken off the rest of the line).
bool IsAssignmentTarget(const Resolver& r, bool has_member);

// Answers an unexpected failure (its error text) with Abort, Retry or Ignore.
using FailureHandler = std::function<MsgResult(const std::string& error_text)>;

// Phase 2 for one file of the file table. A failure while a line is analysed
// goes to `on_failure`: Retry analyses the line again, Ignore goes on with the
// next line, Abort ends the file and makes the function return false.
// Without a handler a failure is ignored.
bool AnalyzeFilePhase2(Analysis& a, EngineHost& host, const LookupIndexes& idx, int32_t file,
                       const FailureHandler* on_failure = nullptr);

// ---------------------------------------------------------------------------
// Liveness and dead code.

int32_t FindStartupProc(const Analysis& a);
bool IsEventHandler(const Analysis& a, int32_t proc);
void MarkLive(Analysis& a, EngineHost& host, int32_t proc);
void MarkLiveProcedures(Analysis& a, EngineHost& host);
bool IsDeadProc(const Analysis& a, int32_t proc);
bool IsDeadIdent(const IdentRec& ident);

}  // namespace korvalin
