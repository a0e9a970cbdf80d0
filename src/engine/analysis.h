// RunAnalysis: both phases of the analysis over the project that
// ReadProjectFile entered, with liveness and metrics at the end.
#pragma once

#include <functional>
#include <string>

#include "engine/engine_host.h"
#include "engine/tables.h"

namespace korvalin {

// `saved_analysis` is the path of a saved analysis file to take unchanged
// files from, or empty.
void RunAnalysis(Analysis& a, EngineHost& host, const std::string& saved_analysis = "");
// The same with a saved analysis already read, or capturing one for writing
// (persistence/saved_analysis.h).
struct SavedAnalysisSession;
void RunAnalysis(Analysis& a, EngineHost& host, SavedAnalysisSession& saved);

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
