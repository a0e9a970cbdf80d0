// The call-tree reports: which files use which files, and which procedures
// call which, as indented trees written depth first. A node already on the
// path from the root is written with " <recursive call>" and not walked
// again, so every cycle ends at its first repeat; shared subtrees are written
// in full wherever they are reached.
#include <algorithm>
#include <cmath>

#include "output/report_internal.h"
#include "output/reports.h"

namespace korvalin {

using report_detail::ValidFile;
using report_detail::ValidProc;

namespace {

constexpr const char* kRecursive = " <recursive call>";

// d * d / 2, rounded to the nearest integer, halves to the even one.
int FileIndent(int depth) {
  return static_cast<int>(std::nearbyint(static_cast<double>(depth) * depth / 2.0));
}

void ClearFileMarks(Analysis& a) {
  for (int32_t f = 1; f <= a.FileCount; ++f) a.Files[f].OnCallPath = false;
}

void ClearProcMarks(Analysis& a) {
  for (int32_t p = 1; p <= a.ProcCount; ++p) a.Procs[p].OnCallPath = 0;
}

// The lines a tree report has written, and its cut-off.
struct LineBudget {
  int64_t limit = kCallTreeLineLimit;
  int64_t written = 0;
  bool cut = false;

  // False once the limit is reached; the first refusal writes the marker.
  bool Take(Channel& ch, OutputHost& host) {
    if (cut) return false;
    if (written >= limit) {
      cut = true;
      WriteLine(ch, host, "<truncated>");
      return false;
    }
    ++written;
    return true;
  }
};

void WalkFile(Channel& ch, OutputHost& host, Analysis& a, int32_t f, int depth,
              LineBudget& budget) {
  if (!budget.Take(ch, host)) return;
  FileRecord& file = a.Files[f];
  std::string line;
  if (depth >= 1) {
    line.assign(static_cast<size_t>(FileIndent(depth)), ' ');
    line.append(static_cast<size_t>(depth), '-');
    line += ' ';
  }
  line += FileDisplayName(a, f);
  if (file.OnCallPath) line += kRecursive;
  if (depth == 0) {
    WriteLine(ch, host, "");
    WriteBoldLine(ch, host, line);
  } else {
    WriteLine(ch, host, line);
  }
  if (file.OnCallPath) return;
  file.OnCallPath = true;
  // Uses is not changed by the walk; index it rather than hold a reference
  // across the recursion.
  for (size_t i = 0; i < a.Files[f].Uses.size() && !budget.cut; ++i) {
    const int32_t used = a.Files[f].Uses[i];
    if (ValidFile(a, used)) WalkFile(ch, host, a, used, depth + 1, budget);
  }
  a.Files[f].OnCallPath = false;
}

struct ProcWalk {
  Channel& ch;
  OutputHost& host;
  Analysis& a;
  int bold_level;
  LineBudget budget;

  void Walk(int32_t p, int depth, int32_t parent) {
    ProcRecord& proc = a.Procs[p];
    if (proc.IsDeclarations) return;
    if (!budget.Take(ch, host)) return;
    const bool on_path = proc.OnCallPath != 0;
    std::string line(static_cast<size_t>((depth + 1) * depth / 2), ' ');
    line.append(static_cast<size_t>(depth + 1), '-');
    line += ' ';
    line += ProcedureDisplayName(proc);
    if (on_path) line += kRecursive;
    const int32_t parent_file = ValidProc(a, parent) ? a.Procs[parent].FileIdx : 0;
    if (proc.FileIdx != parent_file) line += " (" + FileDisplayName(a, proc.FileIdx) + ")";
    if (depth == bold_level) {
      WriteBoldLine(ch, host, line);
    } else {
      WriteLine(ch, host, line);
    }
    if (on_path) return;
    a.Procs[p].OnCallPath = 1;
    for (size_t i = 0; i < a.Procs[p].Calls.size() && !budget.cut; ++i) {
      const int32_t callee = a.Procs[p].Calls[i];
      if (ValidProc(a, callee)) Walk(callee, depth + 1, p);
    }
    a.Procs[p].OnCallPath = 0;
  }
};

bool PhaseTwoEnded(OutputHost& host, const Analysis& a) {
  if (a.AnalysisPhase >= 2) return true;
  host.Message("The analysis has not ended yet... Please be patient!", "", MsgIcon::Information,
               MsgButtons::OK);
  return false;
}

}  // namespace

void FileCallTreeReport(Channel& ch, OutputHost& host, Analysis& a, int64_t line_limit) {
  ClearFileMarks(a);
  BeginReport(ch, host);
  ReportTitle(ch, host, a, "File call tree");
  LineBudget budget;
  budget.limit = line_limit;
  for (int32_t f = 1; f <= a.FileCount && !budget.cut; ++f) {
    if (a.Files[f].IsSource) WalkFile(ch, host, a, f, 0, budget);
  }
  EndReport(ch, host, a);
}

bool ProcCallTreeReport(Channel& ch, OutputHost& host, Analysis& a, ProcTreeScope scope,
                        int32_t selected, int64_t line_limit) {
  switch (scope) {
    case ProcTreeScope::AllProcedures: {
      ClearProcMarks(a);
      BeginReport(ch, host);
      ReportTitle(ch, host, a, "Call tree");
      ProcWalk walk{ch, host, a, 0, LineBudget{line_limit}};
      int32_t previous_file = -1;
      for (int32_t p = 1; p <= a.ProcCount && !walk.budget.cut; ++p) {
        if (a.Procs[p].IsDeclarations) continue;
        if (a.Procs[p].FileIdx != previous_file) {
          previous_file = a.Procs[p].FileIdx;
          WriteLine(ch, host, "");
          WriteBoldLine(ch, host, FileDisplayName(a, previous_file));
        }
        walk.Walk(p, 0, p);
      }
      EndReport(ch, host, a);
      return true;
    }
    case ProcTreeScope::SelectedFile: {
      if (!PhaseTwoEnded(host, a)) return false;
      if (!ValidFile(a, selected)) return false;
      const FileRecord& file = a.Files[selected];
      const std::string name = FileNameOfFile(a, selected);
      if (!file.IsSource) {
        host.Message("File " + name + " is not a basic file.", "", MsgIcon::Exclamation,
                     MsgButtons::OK);
        return false;
      }
      if (file.SavedAsBinary) {
        host.Message("File " + name + " was not saved in text format.", "", MsgIcon::Exclamation,
                     MsgButtons::OK);
        return false;
      }
      ClearProcMarks(a);
      BeginReport(ch, host);
      ReportTitle(ch, host, a, "Call tree");
      WriteBoldLine(ch, host, "File: " + FileDisplayName(a, selected));
      ProcWalk walk{ch, host, a, 0, LineBudget{line_limit}};
      if (file.FirstProc > 0) {
        for (int32_t p = file.FirstProc;
             p <= a.ProcCount && a.Procs[p].FileIdx == selected && !walk.budget.cut; ++p) {
          walk.Walk(p, 0, p);
        }
      }
      EndReport(ch, host, a);
      return true;
    }
    case ProcTreeScope::SelectedProcedure: {
      if (!PhaseTwoEnded(host, a)) return false;
      if (!ValidProc(a, selected)) return false;
      ClearProcMarks(a);
      BeginReport(ch, host);
      ReportTitle(ch, host, a, "Call tree");
      WriteBoldLine(ch, host, "Procedure: " + Trim(a.Procs[selected].Name));
      ProcWalk walk{ch, host, a, -1, LineBudget{line_limit}};
      walk.Walk(selected, 0, 0);
      EndReport(ch, host, a);
      return true;
    }
  }
  return false;
}

void CallTreeWindowReport(Channel& ch, OutputHost& host, const Analysis& a,
                          const std::string& caption, const std::vector<OutlineItem>& items) {
  BeginReport(ch, host);
  ReportTitle(ch, host, a, caption);
  WriteLine(ch, host, "");
  for (const OutlineItem& item : items) {
    std::string marker = " ";
    if (item.HasSubItems && item.Indent > 0) marker = item.Expanded ? "-" : "+";
    std::string line(static_cast<size_t>(std::max(item.Indent, 0)) * 2, ' ');
    WriteLine(ch, host, line + marker + " " + item.Text);
  }
  EndReport(ch, host, a);
}

}  // namespace korvalin
