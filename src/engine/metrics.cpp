/*
 * Keeps a running decision count and loop depth for a procedure as its words arrive, then turns
 * the stored records into summary totals. CountMetricsWord must have seen the words before
 * FinishComplexity adds the base, and CountProjectSummary relies on both, since it averages just
 * the procedures whose Complexity is above 0. What carries over from word to word is the
 * MetricsState passed in by the caller; the summary reads the tables and changes nothing in them.
 */
#include "engine/metrics.h"

#include <algorithm>

namespace korvalin {

namespace {

void Deeper(ProcRecord& proc, MetricsState& state) {
  // The depth is one byte; stopping at 255 keeps it from wrapping to 0.
  if (state.LoopDepth < 255) ++state.LoopDepth;
  proc.MaxLoopDepth = std::max(proc.MaxLoopDepth, state.LoopDepth);
}

void Shallower(MetricsState& state) {
  // A closing word without an opener leaves the depth at 0 instead of wrapping to 255.
  if (state.LoopDepth > 0) --state.LoopDepth;
}

}  // namespace

bool CountMetricsWord(ProcRecord& proc, MetricsState& state, std::string_view word, bool first_word,
                      std::string_view next_word) {
  bool after_exit = state.PrevWasExit;
  // Cleared ahead of the length test, so that exit affects just the very next word, even one that
  // is skipped below.
  state.PrevWasExit = false;
  if (word.size() < 2 || word.size() > 6) return false;
  if (word == "then" || word == "case") {
    ++proc.Complexity;
  } else if (word == "select") {
    // The two taken off cancel the case on this line and one arm: Select Case with three Case
    // lines gives -2 + 1 + 3 = 2. End Select has no case after it and changes nothing.
    if (next_word == "case") proc.Complexity -= 2;
  } else if (word == "do") {
    if (!after_exit) {
      ++proc.Complexity;
      Deeper(proc, state);
    }
  } else if (word == "for") {
    // A for further along the line, as in Open with For Input, does not open a loop.
    if (first_word && !after_exit) {
      ++proc.Complexity;
      Deeper(proc, state);
    }
  } else if (word == "while") {
    // In Do While and Loop While the word is not the first, so the loop is not counted twice.
    if (first_word) {
      ++proc.Complexity;
      Deeper(proc, state);
    }
  } else if (word == "loop" || word == "next" || word == "wend") {
    if (first_word) Shallower(state);
  } else if (word == "exit") {
    state.PrevWasExit = true;
  } else {
    return false;
  }
  return true;
}

void FinishComplexity(Analysis& a) {
  // Adds to the stored value, so a second run would raise each measured procedure by one more.
  for (int32_t p = 1; p <= a.ProcCount; ++p) {
    ProcRecord& proc = a.Procs[p];
    if (proc.IsDeclarations || proc.IsDLL)
      proc.Complexity = 0;
    else
      proc.Complexity += 1;
  }
}

ProjectSummaryCounts CountProjectSummary(const Analysis& a) {
  ProjectSummaryCounts c;
  c.Files = a.FileCount;
  for (int32_t f = 1; f <= a.FileCount; ++f) {
    const FileRecord& file = a.Files[f];
    if (file.IsDLL) ++c.DLLFiles;
    size_t dot = file.Path.find_last_of('.');
    size_t slash = file.Path.find_last_of("/\\");
    // A dot before the last slash belongs to a folder: in lib.ocx/readme nothing is taken as an
    // extension.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
      std::string ext = LowerCase(file.Path.substr(dot + 1));
      if (ext == "vbx" || ext == "ocx") ++c.VBXAndOCXFiles;
    }
    if (file.IsSource) {
      ++c.SourceFiles;
      c.LinesOfCode += file.CodeLines;
      if (file.SavedAsBinary) ++c.BinaryFiles;
    }
    if (file.IsClass) ++c.ClassModules;
    if (file.IsForm) ++c.Forms;
    c.GlobalSymbolTableSize += static_cast<int64_t>(Trim(file.Path).size()) + 4;
  }
  c.FilesOpenedOnLoad = c.VBXAndOCXFiles + c.SourceFiles;
  c.Controls = a.ControlCount;
  c.Procedures = a.ProcCount;

  int64_t complexity_sum = 0;
  for (int32_t p = 1; p <= a.ProcCount; ++p) {
    const ProcRecord& proc = a.Procs[p];
    if (!proc.IsLive && !proc.IsDeclarations) ++c.DeadProcedures;
    if (proc.IsDLL) {
      ++c.DLLProcedures;
      c.GlobalSymbolTableSize += static_cast<int64_t>(Trim(proc.Name).size()) + 4;
    }
    if (proc.IsGlobal) ++c.GlobalProcedures;
    if (proc.IsFunction) ++c.Functions;
    if (proc.Complexity > 0) {
      ++c.MeasuredProcedures;
      complexity_sum += proc.Complexity;
      // Complexity 7 gives 7 / 5 = 1, the class 5-9; 50 and above share index 10.
      ++c.ComplexityClasses[std::min(proc.Complexity / 5, 10)];
    }
  }
  c.BasicProcedures = a.ProcCount - c.DLLProcedures;
  c.PrivateProcedures = a.ProcCount - c.GlobalProcedures;
  c.Subs = a.ProcCount - c.Functions;
  c.ProceduresModulesForms = a.ProcCount + c.SourceFiles;

  c.TotalIdents = a.GlobalIdentCount + a.LocalIdentCount;
  for (int32_t i = 1; i <= a.GlobalIdentCount; ++i) {
    const IdentRec& v = a.GlobalIdents[i];
    if (v.ReadCount == 0) ++c.DeadIdents;
    if (v.IsGlobal) c.GlobalSymbolTableSize += static_cast<int64_t>(Trim(v.Name).size()) + 4;
    if (v.IsGlobal) {
      if (v.IsConst)
        ++c.GlobalConstants;
      else
        ++c.GlobalVariables;
    } else {
      if (v.IsConst)
        ++c.ModuleConstants;
      else
        ++c.ModuleVariables;
    }
  }
  c.GlobalTableIdents = a.GlobalIdentCount;
  c.ProcLevelIdents = a.LocalIdentCount;
  for (int32_t i = 1; i <= a.LocalIdentCount; ++i) {
    const IdentRec& v = a.LocalIdents[i];
    if (v.ParamKind == kNotParam && v.ReadCount == 0) ++c.DeadIdents;
    if (v.ParamKind != kNotParam) ++c.Parameters;
    if (v.IsConst) ++c.ProcLevelConstants;
  }
  // Holds as long as no parameter is flagged IsConst; such a record would be subtracted twice.
  c.ProcLevelVariables = a.LocalIdentCount - c.Parameters - c.ProcLevelConstants;
  c.ProjectNameTableSize = static_cast<int64_t>(c.TotalIdents) + c.SourceFiles + c.DLLProcedures;
  c.TotalIdentifiers = c.TotalIdents + c.SourceFiles + c.DLLProcedures + a.ControlCount;
  c.BytesOfCode = a.TotalBytes;
  const double kilobytes = static_cast<double>(c.BytesOfCode / 1024);
  if (a.ProjectInfo.ModuleCount > 0) {
    c.LinesPerModule = static_cast<double>(c.LinesOfCode) / a.ProjectInfo.ModuleCount;
    c.KilobytesPerModule = kilobytes / a.ProjectInfo.ModuleCount;
  }
  if (c.BasicProcedures > 0) {
    c.LinesPerProcedure = static_cast<double>(c.LinesOfCode) / c.BasicProcedures;
    c.KilobytesPerProcedure = kilobytes / c.BasicProcedures;
  }
  if (c.MeasuredProcedures > 0)
    c.AverageComplexity = static_cast<double>(complexity_sum) / c.MeasuredProcedures;
  return c;
}

}  // namespace korvalin
