// The call-tree reports: which files use which files, and which procedures
// call which, as indented trees written depth first. A node already on the
// path from the root is written with " <recursive call>" and not walked
// again, so every cycle ends at its first repeat; shared subtrees are written
// in full wherever they are reached, unless the report shows each subtree
// once: then a node whose subtree was written before is one line ending in
// " (see above)", and the report grows with the call graph rather than with
// the number of paths through it.
//
// Lines are indented by a square of their depth, so a tree of a long call
// chain has very long lines: a line is built only after the channel has
// agreed it fits into the report's byte bound, and only the line being
// written is held (memory grows with the depth, not with its square).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "output/report_internal.h"
#include "output/reports.h"

namespace korvalin {

namespace {

constexpr const char* kRecursive = " <recursive call>";
constexpr const char* kSeeAbove = " (see above)";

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

  // False once the limit is reached (or the channel's byte bound was); the
  // first refusal writes the marker.
  bool Take(Channel& ch, OutputHost& host) {
    if (cut) return false;
    if (ch.Truncated) {
      cut = true;
      return false;
    }
    if (written >= limit) {
      cut = true;
      WriteLine(ch, host, "<truncated>");
      return false;
    }
    ++written;
    return true;
  }
};

// FileDisplayName of each file, made once per report: a tree names the same
// files again and again.
class FileNames {
 public:
  explicit FileNames(const Analysis& a) : a_(a), names_(static_cast<size_t>(a.FileCount) + 1) {}

  std::string_view Of(int32_t f) {
    if (!ValidFile(a_, f)) return {};
    Name& n = names_[static_cast<size_t>(f)];
    if (!n.known) {
      n.text = FileDisplayName(a_, f);
      n.known = true;
    }
    return n.text;
  }

 private:
  struct Name {
    bool known = false;
    std::string text;
  };
  const Analysis& a_;
  std::vector<Name> names_;
};

// Whether a node has anything below it that the walk would write.
bool HasValidFileUses(const Analysis& a, int32_t f) {
  for (const int32_t used : a.Files[f].Uses) {
    if (ValidFile(a, used)) return true;
  }
  return false;
}

bool HasValidCalls(const Analysis& a, int32_t p) {
  for (const int32_t callee : a.Procs[p].Calls) {
    if (ValidProc(a, callee) && !a.Procs[callee].IsDeclarations) return true;
  }
  return false;
}

struct FileWalk {
  Channel& ch;
  OutputHost& host;
  Analysis& a;
  bool expand_once;
  LineBudget budget;
  std::vector<char> written;  // by file: its subtree has been written
  FileNames names{a};
  std::string line = {};  // the line being written

  // Writes the node's own line; false when the report stops here.
  bool WriteNode(int32_t f, int depth, const char* marker) {
    const std::string_view name = names.Of(f);
    const size_t indent = depth >= 1 ? static_cast<size_t>(FileIndent(depth)) : 0;
    const size_t dashes = depth >= 1 ? static_cast<size_t>(depth) + 1 : 0;
    if (!ReportHasRoom(ch, host, indent + dashes + name.size() + std::strlen(marker))) return false;
    line.clear();
    if (depth >= 1) {
      line.assign(indent, ' ');
      line.append(static_cast<size_t>(depth), '-');
      line += ' ';
    }
    line += name;
    line += marker;
    if (depth == 0) {
      WriteLine(ch, host, "");
      WriteBoldLine(ch, host, line);
    } else {
      WriteLine(ch, host, line);
    }
    return !ch.Truncated;
  }

  void Walk(int32_t f, int depth) {
    if (!budget.Take(ch, host)) return;
    const bool on_path = a.Files[f].OnCallPath;
    const bool seen = !on_path && expand_once && written[f] && HasValidFileUses(a, f);
    if (!WriteNode(f, depth, on_path ? kRecursive : seen ? kSeeAbove : "")) return;
    if (on_path || seen) return;
    written[f] = 1;
    a.Files[f].OnCallPath = true;
    // Uses is not changed by the walk; index it rather than hold a reference
    // across the recursion.
    for (size_t i = 0; i < a.Files[f].Uses.size() && !budget.cut && !ch.Truncated; ++i) {
      const int32_t used = a.Files[f].Uses[i];
      if (ValidFile(a, used)) Walk(used, depth + 1);
    }
    a.Files[f].OnCallPath = false;
  }
};

struct ProcWalk {
  Channel& ch;
  OutputHost& host;
  Analysis& a;
  int bold_level;
  LineBudget budget;
  bool expand_once = false;
  std::vector<char> written = {};  // by procedure: its subtree has been written
  FileNames names{a};
  std::string tail = {};  // the name part of the line being written
  std::string line = {};  // the line being written

  bool Stopped() const { return budget.cut || ch.Truncated; }

  // Writes the node's own line; false when the report stops here.
  bool WriteNode(int32_t p, int depth, int32_t parent, const char* marker) {
    const ProcRecord& proc = a.Procs[p];
    const size_t indent = static_cast<size_t>(depth + 1) * static_cast<size_t>(depth) / 2;
    tail.clear();
    AppendProcedureDisplayName(tail, proc);
    tail += marker;
    const int32_t parent_file = ValidProc(a, parent) ? a.Procs[parent].FileIdx : 0;
    if (proc.FileIdx != parent_file) {
      tail += " (";
      tail += names.Of(proc.FileIdx);
      tail += ')';
    }
    if (!ReportHasRoom(ch, host, indent + static_cast<size_t>(depth) + 2 + tail.size())) {
      return false;
    }
    line.assign(indent, ' ');
    line.append(static_cast<size_t>(depth + 1), '-');
    line += ' ';
    line += tail;
    if (depth == bold_level) {
      WriteBoldLine(ch, host, line);
    } else {
      WriteLine(ch, host, line);
    }
    return !ch.Truncated;
  }

  void Walk(int32_t p, int depth, int32_t parent) {
    if (a.Procs[p].IsDeclarations) return;
    if (!budget.Take(ch, host)) return;
    if (written.empty()) written.assign(static_cast<size_t>(a.ProcCount) + 1, 0);
    const bool on_path = a.Procs[p].OnCallPath != 0;
    const bool seen = !on_path && expand_once && written[p] && HasValidCalls(a, p);
    if (!WriteNode(p, depth, parent, on_path ? kRecursive : seen ? kSeeAbove : "")) return;
    if (on_path || seen) return;
    written[p] = 1;
    a.Procs[p].OnCallPath = 1;
    for (size_t i = 0; i < a.Procs[p].Calls.size() && !Stopped(); ++i) {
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

void FileCallTreeReport(Channel& ch, OutputHost& host, Analysis& a, int64_t line_limit,
                        bool expand_once) {
  ClearFileMarks(a);
  BeginReport(ch, host);
  ReportTitle(ch, host, a, "File call tree");
  FileWalk walk{ch,
                host,
                a,
                expand_once,
                LineBudget{line_limit},
                std::vector<char>(static_cast<size_t>(a.FileCount) + 1, 0)};
  for (int32_t f = 1; f <= a.FileCount && !walk.budget.cut && !ch.Truncated; ++f) {
    if (a.Files[f].IsSource) walk.Walk(f, 0);
  }
  EndReport(ch, host, a);
}

bool ProcCallTreeReport(Channel& ch, OutputHost& host, Analysis& a, ProcTreeScope scope,
                        int32_t selected, int64_t line_limit, bool expand_once) {
  switch (scope) {
    case ProcTreeScope::AllProcedures: {
      ClearProcMarks(a);
      BeginReport(ch, host);
      ReportTitle(ch, host, a, "Call tree");
      ProcWalk walk{ch, host, a, 0, LineBudget{line_limit}, expand_once};
      int32_t previous_file = -1;
      for (int32_t p = 1; p <= a.ProcCount && !walk.Stopped(); ++p) {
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
      ProcWalk walk{ch, host, a, 0, LineBudget{line_limit}, expand_once};
      if (file.FirstProc > 0) {
        for (int32_t p = file.FirstProc;
             p <= a.ProcCount && a.Procs[p].FileIdx == selected && !walk.Stopped(); ++p) {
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
      ProcWalk walk{ch, host, a, -1, LineBudget{line_limit}, expand_once};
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
