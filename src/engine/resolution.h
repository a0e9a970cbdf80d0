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
// Hash indexes for phase 2. Every distinct name of the project (folded to
// lower case) gets a number in one directory, so that a word is hashed once;
// a word that names nothing of the project costs that one probe. Each index
// keeps, for a name, the record the ordered lookup above returns.

// Names (lower case) to numbers 1, 2, ...; open addressing, names in one arena.
class NameDirectory {
 public:
  // The name's number, entered when new.
  int32_t Intern(std::string_view lower_name);
  // 0 when the name is not entered.
  int32_t Find(std::string_view lower_name) const;
  int32_t size() const { return count_; }

 private:
  struct Slot {
    uint64_t prefix = 0;  // the name's first 8 bytes (zero-padded)
    uint32_t hash = 0;
    uint32_t name_pos = 0;
    uint32_t name_len = 0;
    int32_t id = 0;  // 0: empty slot
  };
  static uint32_t Hash(std::string_view name);
  static uint64_t Prefix(std::string_view name);
  bool Matches(const Slot& s, std::string_view name, uint32_t hash, uint64_t prefix) const;
  void Grow();
  std::vector<Slot> slots_;
  std::string names_;
  int32_t count_ = 0;
};

// (owner, name number) to the first record added for it.
class OwnedNameTable {
 public:
  void Add(uint32_t owner, int32_t name_id, int32_t value);  // keeps the first
  int32_t Find(uint32_t owner, int32_t name_id) const;
  void Reserve(size_t n);

 private:
  struct Slot {
    uint64_t key = 0;  // owner << 32 | name number; 0: empty slot
    int32_t value = 0;
  };
  static uint64_t Key(uint32_t owner, int32_t name_id) {
    return (static_cast<uint64_t>(owner) << 32) | static_cast<uint32_t>(name_id);
  }
  static size_t Hash(uint64_t key) {
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdull;
    key ^= key >> 33;
    key *= 0xc4ceb9fe1a85ec53ull;
    return static_cast<size_t>(key ^ (key >> 33));
  }
  void Grow(size_t size);
  std::vector<Slot> slots_;
  size_t count_ = 0;
};

// What a name can be, by its number.
struct NameInfo {
  int32_t GlobalProc = 0;   // as FindGlobalProc
  int32_t PublicIdent = 0;  // as FindPublicIdent
  int32_t ModuleFile = 0;   // the first file whose ModuleName it is
  bool IsFreqKeyword = false;
  bool HasLocal = false;
  bool AnyProperty = false;    // some procedure of that name is a property procedure
  int32_t GlobalProcFile = 0;  // the file of GlobalProc
  // Module-level identifiers and procedures of that name: the file that
  // declares them when only one file does (and the first record there), -1
  // when several files do (look in the owned tables), 0 when none does.
  int32_t ModuleIdentFile = 0, ModuleIdentOnly = 0;
  int32_t ModuleProcFile = 0, ModuleProcOnly = 0;
};

struct LookupIndexes {
  NameDirectory Names;
  std::vector<NameInfo> Info;   // by name number; [0] is "no such name"
  OwnedNameTable ModuleIdents;  // (file, name): the file's own module-level identifier
  OwnedNameTable ModuleProcs;   // (file, name): the file's procedure
  // Locals: the name number of every local identifier, so that a
  // procedure's few locals are scanned in place; procedures with many locals
  // also have them in LocalIdents.
  std::vector<int32_t> LocalNameIds;
  OwnedNameTable LocalIdents;  // (procedure, name), procedures with many locals
  std::vector<int32_t> FileFirstProc, FileLastProc;  // per file, declarations excluded
  // Entries of the keyword table that end with "." (looked for with a word's
  // appended "."), exactly as they stand.
  std::vector<std::string> DottedFreqKeywords;

  // Lookups by name (lower case), for tests and the viewers.
  int32_t GlobalProc(std::string_view name) const { return Info[Names.Find(name)].GlobalProc; }
  int32_t PublicIdent(std::string_view name) const { return Info[Names.Find(name)].PublicIdent; }
  int32_t ModuleFile(std::string_view name) const { return Info[Names.Find(name)].ModuleFile; }
  int32_t ModuleIdent(int32_t file, std::string_view name) const;  // own, then public
  int32_t ModuleProc(int32_t file, std::string_view name) const;
  // The file's own module-level identifier / procedure of a name number.
  int32_t OwnModuleIdent(int32_t file, int32_t name_id) const {
    const NameInfo& i = Info[name_id];
    if (i.ModuleIdentFile >= 0) return i.ModuleIdentFile == file ? i.ModuleIdentOnly : 0;
    return ModuleIdents.Find(static_cast<uint32_t>(file), name_id);
  }
  int32_t OwnModuleProc(int32_t file, int32_t name_id) const {
    const NameInfo& i = Info[name_id];
    if (i.ModuleProcFile >= 0) return i.ModuleProcFile == file ? i.ModuleProcOnly : 0;
    return ModuleProcs.Find(static_cast<uint32_t>(file), name_id);
  }
  int32_t LocalIdent(const Analysis& a, int32_t proc, std::string_view name) const {
    return LocalIdent(a, proc, Names.Find(name));
  }
  int32_t LocalIdent(const Analysis& a, int32_t proc, int32_t name_id) const;
  // Procedures with more locals than this use the hash table.
  static constexpr int32_t kLocalScanLimit = 24;

  // Working storage of phase 2, kept from file to file so that nothing is
  // allocated per file or per word: per callee the procedure that last
  // recorded a call to it, per file the file that last recorded a dependency.
  mutable std::vector<int32_t> CallSeen;
  mutable std::vector<int32_t> DependencySeen;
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
  int32_t Target = 0;      // procedure, file, global identifier or local identifier
  int32_t TargetFile = 0;  // for a procedure: its file
};

// One word as phase 2 saw it, for the hypertext viewer: its position in the
// lower-cased line (0-based, length without an appended "."), and its match.
struct WordEvent {
  size_t Start = 0;
  size_t Length = 0;
  WordMatch Match;
  bool IsAssignment = false;
};

// The state of phase 2 while one file is read. To resolve the words of a
// procedure without recording anything (the hypertext viewer):
//   LookupIndexes idx;  BuildLookupIndexes(a, idx);     // once per analysis
//   Resolver r;  r.A = &a;  r.Host = &host;  r.Idx = &idx;
//   r.Record = false;  r.OnWord = [&](const WordEvent& e) { ... };
//   BeginFile(r, file);  BeginProcedure(r, proc);
//   for each code line after the header:  AnalyzeLine(r, LowerCase(NormalizeLine(line)));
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

  std::string DottedWord;     // working text for the dotted keyword entries
  ProcRecord LookOnlyCounts;  // complexity counted while Record is off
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
