// RunAnalysis: phase 1 over every file, the closing steps of phase 1, phase 2
// over every file, liveness and the complexity base.
//
// Every step runs inside a guard. An unexpected failure (an exception out of
// a step) is answered by the user with Abort, Retry or Ignore: Retry runs the
// step again, Ignore goes on with the next step, Abort ends the analysis where
// it stands. From the first closing step of phase 1 on, the guard first dumps
// the diagnostic lists (err*.lst) into the per-user state folder and names
// that folder in its message.
//
// The steps are small functions so that a saved analysis can take its place
// in them: phase 1 of an up-to-date file, and phase 2 of a file whose
// references were saved.
#include "engine/analysis.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <utility>

#include "engine/data_files.h"
#include "engine/declarations.h"
#include "engine/error_text.h"
#include "engine/frx_picture.h"
#include "engine/liveness.h"
#include "engine/metrics.h"
#include "engine/name_indexes.h"
#include "engine/path_routines.h"
#include "engine/resolver.h"
#include "engine/source_lexer.h"
#include "engine/text_routines.h"

namespace korvalin {

namespace {

std::function<void(const char*)>& FaultHook() {
  static std::function<void(const char*)> hook;
  return hook;
}

// The state of one analysis run.
struct AnalysisRun {
  Analysis& a;
  EngineHost& host;
  // Set from the first closing step of phase 1 on: failures dump the
  // diagnostic lists.
  bool closing_steps = false;
  // The step named in the failure message once closing_steps is set.
  std::string step_name;
  LookupIndexes indexes;
  // Where phase 2 records its matches, with its working storage.
  MatchRecorder recorder;
  // The earlier results taken from and/or kept for the next run; none when null.
  SavedResults* saved = nullptr;
  // Each file's source size as phase 1's gauge was started with (by file).
  std::vector<int64_t> phase1_bytes;
};

// Shows the failure message for the step under way; returns the answer.
MsgResult ReportFailure(AnalysisRun& run, const std::string& error_text) {
  if (!run.closing_steps) {
    return run.host.Message(
        "An error occurred during analysis phase " + std::to_string(run.a.AnalysisPhase + 1) + ".",
        error_text, MsgIcon::Exclamation, MsgButtons::AbortRetryIgnore);
  }
  std::string folder = StateFolder(run.a);
  WriteDiagnosticLists(run.a, folder);
  return run.host.Message("An error occurred in " + run.step_name +
                              ". Dumped 4 files named err*.lst in " + folder +
                              ". Please send these files to the author for debugging.",
                          error_text, MsgIcon::Exclamation, MsgButtons::AbortRetryIgnore);
}

// Runs one step under the guard. Returns false when the analysis is to end
// (the user chose Abort).
template <typename Step>
bool Guarded(AnalysisRun& run, const char* hook_name, Step&& step) {
  for (;;) {
    try {
      RunAnalysisFaultHook(hook_name);
      step();
      return true;
    } catch (...) {
      MsgResult answer = ReportFailure(run, ExceptionText(std::current_exception()));
      if (answer == MsgResult::Retry) continue;
      return answer != MsgResult::Abort;
    }
  }
}

// Asks the system to back the whole 2 MB pages of a large table with large
// pages: fewer page faults while it fills, fewer address-translation misses
// when it is read in no particular order. A hint; the table is unchanged.
void AdviseLargePages(void* data, size_t bytes) {
#if defined(MADV_HUGEPAGE)
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kLargePage - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

int64_t SourceBytes(const Analysis& a, int32_t file) {
  int64_t size = 0, mtime = 0;
  if (!a.Files[file].IsSource) return 0;
  if (!FileSizeAndTime(a.Files[file].Path, size, mtime)) return 0;
  return size;
}

void ShowPhase1Counters(AnalysisRun& run) {
  Analysis& a = run.a;
  run.host.SetCounter(Counter::SourceLines, a.TotalLines);
  run.host.SetCounter(Counter::SourceSize, a.TotalBytes / 1024);
  run.host.SetCounter(Counter::Procedures, a.ProcCount);
  run.host.SetCounter(Counter::VarsAndConsts, a.GlobalIdentCount);
  run.host.SetCounter(Counter::LocalVarsAndConsts, a.LocalIdentCount);
}

// Returns false when the analysis is to end (user break or Abort).
bool RunPhase1Files(AnalysisRun& run) {
  Analysis& a = run.a;
  for (int32_t f = 1; f <= a.FileCount; ++f) {
    // An up-to-date file of a saved analysis is restored instead of parsed.
    bool restored = run.saved && run.saved->RestoreFilePhase1(a, run.host, f);
    if (!restored && !Guarded(run, "ReadSourceLines", [&] { ReadSourceLines(a, run.host, f); }))
      return false;
    if (run.saved) run.saved->NoteFilePhase1(a, f);
    run.host.GaugeAdd(static_cast<size_t>(f) < run.phase1_bytes.size() ? run.phase1_bytes[f]
                                                                       : SourceBytes(a, f));
    ShowPhase1Counters(run);
    if (a.UserBreak) return false;
  }
  return true;
}

// The icon of the form named by the project as the executable's icon.
void ShowProjectIconStep(AnalysisRun& run) {
  Analysis& a = run.a;
  std::string icon_form = Trim(a.ProjectInfo.IconForm);
  for (int32_t f = 1; f <= a.FileCount; ++f) {
    const FileRecord& file = a.Files[f];
    if (!file.IsForm || !EqualsNoCase(Trim(file.FormName), icon_form)) continue;
    if (file.FirstControl == 0) continue;
    const ControlRecord& form = a.Controls[file.FirstControl];
    // "0" stands for no picture. A form without a stored picture has no
    // resource file name at all: it keeps the default icon, without the
    // read error an empty file name would give.
    if (Trim(form.PictureFile) == "0" || Trim(form.PictureFile).empty()) {
      run.host.ShowProjectIcon({});
      continue;
    }
    // The resource file is named relative to the form's own folder.
    std::string folder = file.Path.substr(
        0, file.Path.find_last_of('/') == std::string::npos ? 0 : file.Path.find_last_of('/'));
    std::string frx = CombinePath(a.Env, folder, Trim(form.PictureFile));
    ExtractedPicture picture;
    if (ExtractPicture(run.host, frx, form.PictureOffset, picture))
      run.host.ShowProjectIcon(picture.FileBytes);
  }
}

// Returns false when the analysis is to end (Abort).
bool RunClosingSteps(AnalysisRun& run) {
  Analysis& a = run.a;
  run.closing_steps = true;
  auto step = [&](const char* name, auto&& work) {
    run.step_name = name;
    run.host.ShowStep(name);
    return Guarded(run, name, work);
  };
  if (!step("ProcessDLLProcs", [&] { ProcessDLLProcs(a); })) return false;
  if (!step("SetIdentTypes", [&] { SetIdentTypes(a); })) return false;
  if (!step("SortGlobalIdents", [&] { SortGlobalIdents(a); })) return false;
  if (!step("showing procedures", [&] { run.host.ShowProcedures(); })) return false;
  run.host.ShowStep("SortGlobalProcs");
  run.step_name = "unknown procedure";
  if (!Guarded(run, "SortGlobalProcs", [&] { SortGlobalProcs(a); })) return false;
  ShowPhase1Counters(run);
  a.AnalysisPhase = 1;
  return true;
}

// Phase 2 of one file.
bool AnalyzeFileStep(AnalysisRun& run, int32_t file) {
  FailureHandler on_failure = [&](const std::string& error_text) {
    return ReportFailure(run, error_text);
  };
  bool go_on = true;
  bool step_ok = Guarded(run, "AnalyzeFile", [&] {
    go_on = AnalyzeFilePhase2(run.recorder, run.indexes, file, &on_failure);
  });
  return step_ok && go_on;
}

// Returns false when phase 2 did not complete (user break or Abort).
bool RunPhase2(AnalysisRun& run) {
  Analysis& a = run.a;
  run.host.ShowPhase("2/2");
  // The sizes phase 1 took; files added since (libraries named by Declare
  // statements) are asked for.
  int64_t source_bytes = 0;
  for (int32_t f = 1; f <= a.FileCount; ++f)
    source_bytes +=
        static_cast<size_t>(f) < run.phase1_bytes.size() ? run.phase1_bytes[f] : SourceBytes(a, f);
  run.host.GaugeStart(source_bytes);
  std::string data_folder =
      a.Env.DataDirectory.empty() ? ProgramDataDirectory() : a.Env.DataDirectory;
  if (!Guarded(run, "LoadFreqKeywords", [&] { LoadFreqKeywords(a, run.host, data_folder); }))
    return false;
  if (!Guarded(run, "BuildLookupIndexes", [&] { BuildLookupIndexes(a, run.indexes); }))
    return false;
  // Up to about one reference per line (code seldom has more than 1.1):
  // room for a quarter more is reserved once, so that the table is not grown
  // by copying it near its end (pages that are never written cost no memory).
  // Never more than the table may hold.
  const int64_t lines = std::max<int64_t>(a.TotalLines, 0);
  const size_t refs =
      static_cast<size_t>(std::min<int64_t>(lines + lines / 4, std::max<int32_t>(a.RefLimit, 0))) + 1;
  if (a.Refs.capacity() < refs) {
    a.Refs.reserve(refs);
    AdviseLargePages(a.Refs.data(), a.Refs.capacity() * sizeof(RefRecord));
  }
  if (run.saved) run.saved->BeginPhase2(a);
  for (int32_t f = 1; f <= a.FileCount; ++f) {
    // Saved references stand in for resolving an up-to-date file.
    bool restored = run.saved && run.saved->RestoreFilePhase2(a, run.host, f);
    if (!restored && !AnalyzeFileStep(run, f)) return false;
    if (run.saved) run.saved->NoteFilePhase2(a, f);
    run.host.SetCounter(Counter::Refs, a.RefCount);
    if (a.UserBreak) return false;
  }
  if (run.saved) run.saved->EndPhase2(a);
  return true;
}

}  // namespace

void SetAnalysisFaultHook(std::function<void(const char* step)> hook) {
  FaultHook() = std::move(hook);
}

void RunAnalysisFaultHook(const char* step) {
  const auto& hook = FaultHook();
  if (hook) hook(step);
}

std::string StateFolder(const Analysis& a) {
  if (!a.Env.StateDirectory.empty()) return a.Env.StateDirectory;
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg)
    return std::string(xdg) + "/korvalin";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::string(home) + "/.local/state/korvalin";
  return "korvalin-state";
}

bool WriteDiagnosticLists(const Analysis& a, const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  auto write = [&](const char* name, auto&& lines) {
    std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    lines(out);
    return static_cast<bool>(out);
  };
  bool ok = true;
  ok &= write("errproc.lst", [&](std::ostream& out) {
    for (int32_t p = 1; p <= a.ProcCount; ++p) out << a.Procs[p].Name << "\r\n";
  });
  ok &= write("errgproc.lst", [&](std::ostream& out) {
    for (int32_t i = 1; i <= a.GlobalProcCount; ++i)
      out << a.GlobalProcIndex[i].LowerName << "\r\n";
  });
  ok &= write("errpdecl.lst", [&](std::ostream& out) {
    for (int32_t p = 1; p <= a.ProcCount; ++p) {
      const ProcRecord& proc = a.Procs[p];
      out << (proc.IsGlobal ? "Public" : "Private");
      switch (proc.PropertyKind) {
        case kPropertyGet:
          out << " Property Get";
          break;
        case kPropertyLet:
          out << " Property Let";
          break;
        case kPropertySet:
          out << " Property Set";
          break;
        default:
          out << (proc.IsFunction ? " Function" : " Sub");
          break;
      }
      out << " " << proc.Name << "\r\n";
    }
  });
  ok &= write("errident.lst", [&](std::ostream& out) {
    for (int32_t i = 1; i <= a.GlobalIdentCount; ++i) out << a.GlobalIdents[i].Name << "\r\n";
  });
  return ok;
}

namespace {

void RunAnalysisWith(Analysis& a, EngineHost& host, SavedResults* saved) {
  AnalysisRun run{a, host, false, {}, {}, MatchRecorder{&a, &host, {}, {}}, saved, {}};
  a.AnalysisPhase = 0;
  const ScopedTextCodePage text_page(a.ProjectInfo.CodePage);

  // Phase 1: declarations.
  host.ShowPhase("1/2");
  // The sizes are taken once, for the gauge's total and for each file's step.
  int64_t source_bytes = 0;
  run.phase1_bytes.assign(static_cast<size_t>(a.FileCount) + 1, 0);
  for (int32_t f = 1; f <= a.FileCount; ++f)
    source_bytes += run.phase1_bytes[f] = SourceBytes(a, f);
  host.GaugeStart(source_bytes);
  // Room for the local identifiers, at about one per 64 bytes of source,
  // reserved once rather than grown by moving every record (pages that are
  // never written cost no memory).
  const size_t locals = static_cast<size_t>(source_bytes / 64) + 1;
  if (a.LocalIdents.capacity() < locals) {
    a.LocalIdents.reserve(locals);
    AdviseLargePages(a.LocalIdents.data(), a.LocalIdents.capacity() * sizeof(IdentRec));
  }
  if (!RunPhase1Files(run)) return;
  if (!Guarded(run, "ShowProjectIcon", [&] { ShowProjectIconStep(run); })) return;
  a.ProjectInfo.ModuleCount = 0;
  for (int32_t f = 1; f <= a.FileCount; ++f)
    if (a.Files[f].IsSource) ++a.ProjectInfo.ModuleCount;
  host.SetCounter(Counter::SourceFiles, a.ProjectInfo.ModuleCount);
  if (!RunClosingSteps(run)) return;

  // Phase 2: references, calls, metrics; then liveness and the complexity base.
  if (!RunPhase2(run)) return;
  if (!Guarded(run, "MarkLiveProcedures", [&] { MarkLiveProcedures(a, host); })) return;
  if (!Guarded(run, "FinishComplexity", [&] { FinishComplexity(a); })) return;
  a.AnalysisPhase = 2;
}

}  // namespace

void RunAnalysis(Analysis& a, EngineHost& host) {
  RunAnalysisWith(a, host, nullptr);
}

void RunAnalysis(Analysis& a, EngineHost& host, SavedResults& saved) {
  RunAnalysisWith(a, host, &saved);
}

}  // namespace korvalin
