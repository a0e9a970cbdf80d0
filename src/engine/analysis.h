// RunAnalysis: both phases of the analysis over the project that
// ReadProjectFile entered, with liveness and metrics at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/engine_host.h"
#include "engine/tables.h"

namespace korvalin {

// What a run takes from an earlier analysis and gives to the next one: a
// file's results may be restored instead of computed, and the results of
// every file are offered for keeping. The saved analysis file implements it
// (persistence/saved_analysis.h); the run calls it between its steps, in
// this order: per file Restore/NotePhase1, BeginPhase2, per file
// Restore/NotePhase2, EndPhase2.
class SavedResults {
 public:
  virtual ~SavedResults() = default;
  // Phase 1 starts (the file table as the project file gave it).
  virtual void BeginPhase1(const Analysis&) {}
  // Phase 1 read the bytes of `file` and is about to parse them; called on
  // the thread that read them (a worker's, when the run works on several
  // files at once: each file at most once at a time, and never while its
  // Restore or Note hooks run).
  virtual void NoteFileBytes(int32_t /*file*/, std::string_view /*bytes*/) {}
  // Phase 1, before `file` is parsed: true when its records were restored
  // into the tables instead (the parse is then skipped).
  virtual bool RestoreFilePhase1(Analysis& a, EngineHost& host, int32_t file) = 0;
  // Phase 1, after `file` was parsed or restored.
  virtual void NoteFilePhase1(const Analysis& a, int32_t file) = 0;
  // The closing steps of phase 1 are done; phase 2 starts.
  virtual void BeginPhase2(const Analysis& a) = 0;
  // Phase 2, before `file` is resolved: true when its references, calls and
  // dependencies were restored instead.
  virtual bool RestoreFilePhase2(Analysis& a, EngineHost& host, int32_t file) = 0;
  // Phase 2, after `file` was resolved or restored.
  virtual void NoteFilePhase2(const Analysis& a, int32_t file) = 0;
  // Phase 2 went over every file.
  virtual void EndPhase2(const Analysis& a) = 0;
  // Whether it restores or keeps anything in this run. One that does not is
  // not asked, and the run may then work on several files at once.
  virtual bool TakesPart() const { return true; }
  // Whether it may restore a file in this run. One that only keeps results
  // lets the run work on several files at once: the hooks still come file
  // by file in order, as each file's results are entered into the tables,
  // and its Restore hooks must return false. A file's phase 2 may then have
  // been done apart before its RestoreFilePhase2: the calls and metrics of
  // its procedures and the counts of its locals are already written.
  virtual bool RestoresFiles() const { return true; }
  // Phase 1, before the first file: restores files 1..n of the file table
  // at once (it may use a.Threads threads) and returns n, 0 for none; the
  // run goes on file by file from n + 1. For each of them in file order it
  // tells the host what restoring it alone would have, with the tables'
  // counts as they stood after it, then calls done(file), the run's own
  // step after a file; when done returns false (a user break) it stops
  // there, the tables holding the files up to that one. No NoteFilePhase1
  // comes for them.
  virtual int32_t RestoreFilesPhase1(Analysis&, EngineHost&,
                                     const std::function<bool(int32_t)>& /*done*/) {
    return 0;
  }
  // Phase 2, after BeginPhase2: the same for the references, calls and
  // dependencies of files 1..n (no NoteFilePhase2 for them).
  virtual int32_t RestoreFilesPhase2(Analysis&, EngineHost&,
                                     const std::function<bool(int32_t)>& /*done*/) {
    return 0;
  }
  // After phase 2: true when it marked the procedures' liveness as walking
  // the calls would (the walk is then skipped).
  virtual bool RestoreLiveness(Analysis&) { return false; }
  // After the procedures' liveness was marked.
  virtual void NoteLiveness(const Analysis&) {}
};

// Every file is parsed and resolved from its source. With a.Threads above 1
// the files are parsed and resolved on that many worker threads (unless a
// saved analysis may restore files), and the tables come out exactly as on one
// thread; the host is called from the calling thread only.
void RunAnalysis(Analysis& a, EngineHost& host);
// Files whose results `saved` restores are taken from it.
void RunAnalysis(Analysis& a, EngineHost& host, SavedResults& saved);

// The four diagnostic lists written when the analysis fails after phase 1 has
// begun its closing steps, one name per line (CR LF):
//   errproc.lst   every procedure name, in table order
//   errgproc.lst  every name of the global procedure index, in index order
//   errpdecl.lst  per procedure: "Public"/"Private", then " Property Get|Let|Set"
//                 or " Function"/" Sub", a blank and the name
//   errident.lst  every global identifier name
// Creates the folder when needed. Returns false when a file could not be
// written.
bool WriteDiagnosticLists(const Analysis& a, const std::string& folder);

// The folder for files the program writes for the user (err*.lst):
// a.Env.StateDirectory, or $XDG_STATE_HOME/korvalin, or ~/.local/state/korvalin.
std::string StateFolder(const Analysis& a);

// For tests: called with the name of each step of the analysis as it starts
// ("ReadSourceLines" per file, "ShowProjectIcon", "ProcessDLLProcs",
// "SetIdentTypes", "SortGlobalIdents", "showing procedures", "SortGlobalProcs",
// "LoadFreqKeywords", "BuildLookupIndexes", "AnalyzeFile" per file and
// "AnalyzeFilePhase2" per line of phase 2, "MarkLiveProcedures",
// "FinishComplexity"). A hook that
// throws simulates an unexpected failure in that step. Empty: no hook.
void SetAnalysisFaultHook(std::function<void(const char* step)> hook);
// Runs the hook, if any (used by the steps themselves).
void RunAnalysisFaultHook(const char* step);

}  // namespace korvalin
