// The resolver: phase 2 of the analysis, which reads every procedure's code
// again, word by word, and matches each word against the names visible at
// that point: the procedure's locals, the module-level names of its module,
// the public names of every module, the procedures, the module names and
// `Me`. Each match is recorded as a call, a reference (assignment or read) or
// a file dependency. The same pass counts complexity and loop nesting
// (metrics.h).
//
// Called by RunAnalysis (analysis.cpp) and by the hypertext viewer, which
// walks a procedure's lines without a recorder to colour the words.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_host.h"
#include "engine/metrics.h"
#include "engine/name_indexes.h"
#include "engine/tables.h"

namespace korvalin {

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

// Where a resolver records its matches (calls, references, file
// dependencies and the metrics of the procedure under way), with the working
// storage that keeps recording free of per-file and per-word allocation: per
// callee the procedure that last recorded a call to it, per file the file
// that last recorded a dependency. One per analysis run; resolvers working at
// the same time each need their own.
//
// A file resolved apart from the others (the parallel analysis) keeps its
// references and dependencies in `Apart`, for the caller to enter in file
// order; its calls, metrics and the counts of its procedures' locals, which
// no other file writes, still go to the tables.
struct FileMatches {
  std::vector<RefRecord> Refs;        // every reference met, in order (no table limit)
  std::vector<int32_t> Dependencies;  // the files depended on, each once, in the order met
  int64_t GaugeBytes = -1;            // what the file added to the gauge (-1: nothing)
};

struct MatchRecorder {
  Analysis* Tables = nullptr;
  EngineHost* Host = nullptr;  // told when a table is full
  std::vector<int32_t> CallSeen;
  std::vector<int32_t> DependencySeen;
  FileMatches* Apart = nullptr;             // set: references and dependencies go here
  const std::atomic<bool>* Stop = nullptr;  // set: read instead of Analysis::UserBreak
};

// The state of phase 2 while one file is read. The resolver only reads the
// tables; what it matches goes to `Recorder`, and without one it resolves
// without changing anything (the hypertext viewer, which colours the words
// of a procedure):
//   LookupIndexes idx;  BuildLookupIndexes(a, idx);     // once per analysis
//   Resolver r;  r.A = &a;  r.Idx = &idx;
//   r.OnWord = [&](const WordEvent& e) { ... };
//   BeginFile(r, file);  BeginProcedure(r, proc);
//   for each code line after the header:  AnalyzeLine(r, LowerCase(NormalizeLine(line)));
// To record, point r.Recorder at a MatchRecorder of the same tables.
struct Resolver {
  const Analysis* A = nullptr;
  const LookupIndexes* Idx = nullptr;
  MatchRecorder* Recorder = nullptr;             // null: resolve only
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
  ProcRecord LookOnlyCounts;  // complexity counted without a recorder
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
// off the rest of the line) and records the match when there is a recorder.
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
// The matches go to `recorder` (the tables it records into are the ones read).
// `buffer`, when given, is where the file's bytes are read (and folded to
// lower case): a caller that resolves file after file passes the same one,
// so that its storage serves every file.
bool AnalyzeFilePhase2(MatchRecorder& recorder, const LookupIndexes& idx, int32_t file,
                       const FailureHandler* on_failure = nullptr, std::string* buffer = nullptr);

}  // namespace korvalin
