/*
 * Builds call trees as a flat list of rows in depth-first order, where a row's indent alone tells
 * its parent. BuildCallTree walks the procedure or file tables through Builder, which stops at the
 * row, depth and byte bounds, and then derives folder flags and pictures from the finished list.
 * The walk writes OnCallPath marks into the analysis itself, so two builds must not run on one
 * analysis at the same time. The remaining functions expand, collapse and filter the rows by
 * indent, without needing the analysis.
 */
#include "ui/call_tree_model.h"

#include <algorithm>

namespace korvalin {

namespace {

constexpr const char* kNotEnded = "The analysis has not ended yet... Please be patient!";
constexpr const char* kTooLarge =
    "Call tree too large. For large projects, use call tree reports from the Report menu "
    "instead.";
constexpr const char* kTooLargeAll =
    "Call tree too large. For large projects, use call tree reports from the Report menu "
    "instead, or view the tree for the selected file only.";

// The module name a tree shows for a file (its file name when it has none,
// as a library has).
std::string ModuleNameOf(const Analysis& a, int32_t file) {
  return FileDisplayName(a, file);
}

constexpr const char* kSeeAbove = " (see above)";

// The state of one build. A false result from Add passes up through the recursive walks and ends
// the whole build, leaving the rows added so far in the tree.
struct Builder {
  Analysis& a;
  CallTree& tree;
  size_t capacity;
  CallTreeBounds bounds;
  bool byte_bound_reached = false;
  std::vector<char> proc_written;  // by procedure: its subtree is in the tree
  std::vector<char> file_written;  // by file

  // False when the outline is full or the tree's text reached the bound.
  bool Add(std::string text, int level, int32_t proc = 0, int32_t file = 0) {
    if (tree.Items.size() >= capacity || level > kOutlineMaxIndent) {
      tree.TooLarge = true;
      return false;
    }
    // A row counts its text, one byte per level and two more: ten characters at level 3 count 15.
    // A row that would pass the bound is not added, one that meets it exactly is, and a bound of
    // zero or less means no limit.
    const int64_t bytes = static_cast<int64_t>(text.size()) + level + 2;
    if (bounds.MaxBytes > 0 && tree.Bytes + bytes > bounds.MaxBytes) {
      tree.TooLarge = true;
      byte_bound_reached = true;
      return false;
    }
    tree.Bytes += bytes;
    TreeItem item;
    item.Text = std::move(text);
    item.Indent = level;
    item.Proc = proc;
    item.File = file;
    // Rows from level 2 down start as documents; MarkSubItems turns those with children into
    // folders once the list is complete.
    item.Picture = level >= 2 ? kPictureDocument : kPictureClosedFolder;
    tree.Items.push_back(std::move(item));
    return true;
  }

  // `caller_file`: the file of the procedure one level up, or at the top the
  // file being listed.
  bool HasCalls(int32_t p) const {
    // Uses the same range test as the walk, so a procedure whose entries would all be skipped
    // counts as a leaf and is not given a "(see above)" that points to nothing.
    for (int32_t callee : a.Procs[p].Calls)
      if (callee > 0 && callee <= a.ProcCount) return true;
    return false;
  }
  bool HasUses(int32_t f) const {
    for (int32_t used : a.Files[f].Uses)
      if (used > 0 && used <= a.FileCount) return true;
    return false;
  }

  // OnCallPath is set while a procedure's own subtree is being walked, so meeting a marked
  // procedure means it is its own ancestor. If A calls B and B calls A, the rows are A, B and "A
  // <recursive call>", and the walk turns back there.
  bool ProcSubtree(int32_t p, int level, int32_t caller_file) {
    ProcRecord& proc = a.Procs[p];
    const bool marked = proc.OnCallPath != 0;
    if (proc_written.empty()) proc_written.assign(a.Procs.size(), 0);
    // With ExpandOnce, a procedure met again outside its own call path gets one row and no
    // children. If A and C both call B, and B calls D, then D is listed under the first B only.
    // Without ExpandOnce the subtree is written out each time.
    const bool seen = !marked && bounds.ExpandOnce && proc_written[p] && HasCalls(p);
    // A declarations section gets no row here, but its calls are still walked one level deeper.
    if (!proc.IsDeclarations) {
      std::string text = ProcedureDisplayName(proc);
      if (seen) text += kSeeAbove;
      if (proc.FileIdx != caller_file) text += " (" + FileNameOfFile(a, proc.FileIdx) + ")";
      if (marked) text += " <recursive call>";
      if (!Add(std::move(text), level, p, proc.FileIdx)) return false;
    }
    if (marked || seen) return true;
    proc_written[p] = 1;
    proc.OnCallPath = 1;
    bool ok = true;
    // Index by position: the table is not resized while we walk.
    for (size_t i = 0; ok && i < a.Procs[p].Calls.size(); ++i) {
      const int32_t callee = a.Procs[p].Calls[i];
      if (callee <= 0 || callee > a.ProcCount) continue;
      ok = ProcSubtree(callee, level + 1, a.Procs[p].FileIdx);
    }
    // Reached after a failed walk too, since the loop ends through ok instead of returning. The
    // mark must come off so that the procedure can appear on other paths without being taken for
    // recursion.
    a.Procs[p].OnCallPath = 0;
    return ok;
  }

  // Follows the same scheme as ProcSubtree with Uses in place of Calls. The row is placed at level
  // + 1, so files started at level 0 stand below the project's row.
  bool FileSubtree(int32_t f, int level) {
    FileRecord& file = a.Files[f];
    const bool marked = file.OnCallPath;
    if (file_written.empty()) file_written.assign(a.Files.size(), 0);
    const bool seen = !marked && bounds.ExpandOnce && file_written[f] && HasUses(f);
    std::string text = ModuleNameOf(a, f);
    if (marked) text += " <recursive call>";
    if (seen) text += kSeeAbove;
    if (!Add(std::move(text), level + 1, 0, f)) return false;
    if (marked || seen) return true;
    file_written[f] = 1;
    file.OnCallPath = true;
    bool ok = true;
    for (size_t i = 0; ok && i < a.Files[f].Uses.size(); ++i) {
      const int32_t used = a.Files[f].Uses[i];
      if (used <= 0 || used > a.FileCount) continue;
      ok = FileSubtree(used, level + 1);
    }
    a.Files[f].OnCallPath = false;
    return ok;
  }
};

void MarkSubItems(std::vector<TreeItem>& items) {
  for (size_t i = 0; i < items.size(); ++i) {
    // In depth-first order a row has children exactly when the next row is deeper: with indents 0,
    // 1, 2, 1 the first two rows have sub-items.
    items[i].HasSubItems = i + 1 < items.size() && items[i + 1].Indent > items[i].Indent;
    // An item with sub-items is a folder.
    if (items[i].HasSubItems && items[i].Picture == kPictureDocument)
      items[i].Picture = items[i].Expanded ? kPictureOpenFolder : kPictureClosedFolder;
  }
}

}  // namespace

// A mark left set from before would make a procedure's first appearance look like a recursive
// call, so BuildCallTree clears them on both sides of its walk.
void ClearCallPathMarks(Analysis& a) {
  for (FileRecord& f : a.Files) f.OnCallPath = false;
  for (ProcRecord& p : a.Procs) p.OnCallPath = 0;
}

std::string TooLargeMessage(CallTreeKind kind) {
  return kind == CallTreeKind::AllProcedures ? kTooLargeAll : kTooLarge;
}

std::string TooManyBytesMessage(CallTreeKind kind, int64_t max_bytes) {
  constexpr int64_t kMiB = int64_t{1} << 20;
  // Whole mebibytes are written short: 8388608 gives "8 MiB", while 1500000 gives "1500000 bytes".
  const std::string bound = max_bytes >= kMiB && max_bytes % kMiB == 0
                                ? std::to_string(max_bytes / kMiB) + " MiB"
                                : std::to_string(max_bytes) + " bytes";
  return "The call tree was cut off at " + bound +
         ", the most a call tree may hold (setting [Output] MaxReportBytes). For a smaller "
         "tree, " +
         (kind == CallTreeKind::AllProcedures || kind == CallTreeKind::FileTree
              ? std::string("view the tree of the selected file or procedure, or ")
              : std::string()) +
         "turn on \"Show each subtree once\" in the Options menu.";
}

// An empty result means there is no objection to building the tree, and an index outside the table
// also yields one. The exclamation flag is set only with the two messages about a file that is not
// source or was saved as binary.
std::string CallTreeCheck(const Analysis& a, CallTreeKind kind, int32_t selected,
                          bool& exclamation) {
  exclamation = false;
  switch (kind) {
    case CallTreeKind::FileTree:
    case CallTreeKind::AllProcedures:
      return "";
    case CallTreeKind::SelectedFile: {
      if (a.AnalysisPhase < 2) return kNotEnded;
      if (selected <= 0 || selected > a.FileCount) return "";
      const FileRecord& f = a.Files[selected];
      exclamation = true;
      if (!f.IsSource) return "File " + FileNameOfFile(a, selected) + " is not a basic file.";
      if (f.SavedAsBinary)
        return "File " + FileNameOfFile(a, selected) + " was not saved in text format.";
      exclamation = false;
      return "";
    }
    case CallTreeKind::SelectedProcedure:
      if (a.AnalysisPhase < 2) return kNotEnded;
      if (selected > 0 && selected <= a.ProcCount && a.Procs[selected].IsDeclarations)
        return "Cannot show a call tree for a declarations section";
      return "";
  }
  return "";
}

// For the two kinds with a selection, `selected` indexes the tables without a range check, so the
// caller must pass a valid index; CallTreeCheck does not reject a bad one.
CallTree BuildCallTree(Analysis& a, CallTreeKind kind, int32_t selected, size_t capacity,
                       CallTreeBounds bounds) {
  CallTree tree;
  tree.IsFileTree = kind == CallTreeKind::FileTree;
  // A capacity of 0 is raised to 1, which leaves room for the top row.
  Builder b{a, tree, std::max<size_t>(capacity, 1), bounds};
  ClearCallPathMarks(a);
  const std::string project = FileNameOf(a.ProjectInfo.ProjectPath);
  switch (kind) {
    case CallTreeKind::FileTree:
      tree.Caption = "File Call Tree";
      b.Add(project, 0);
      for (int32_t f = 1; f <= a.FileCount; ++f) {
        if (!a.Files[f].IsSource) continue;
        if (!b.FileSubtree(f, 0)) break;
      }
      break;
    case CallTreeKind::AllProcedures: {
      tree.Caption = "Procedure Call Tree";
      b.Add(project, 0);
      // No file has index -1, so the first procedure gets a file row above it. After that a new
      // file row appears whenever the file differs from that of the procedure before.
      int32_t previous_file = -1;
      for (int32_t p = 1; p <= a.ProcCount; ++p) {
        const int32_t file = a.Procs[p].FileIdx;
        if (file != previous_file) {
          if (!b.Add(ModuleNameOf(a, file), 1, 0, file)) break;
          previous_file = file;
        }
        if (!b.ProcSubtree(p, 2, file)) break;
      }
      break;
    }
    case CallTreeKind::SelectedFile: {
      tree.Caption = "Procedure Call Tree: " + FileNameOfFile(a, selected);
      b.Add(ModuleNameOf(a, selected), 0, 0, selected);
      // Takes the procedures from FirstProc on for as long as they belong to the file, which
      // relies on a file's procedures standing together in the table. A FirstProc of 0 lists none.
      for (int32_t p = a.Files[selected].FirstProc;
           p > 0 && p <= a.ProcCount && a.Procs[p].FileIdx == selected; ++p) {
        if (a.Procs[p].IsDeclarations) continue;
        if (!b.ProcSubtree(p, 1, selected)) break;
      }
      break;
    }
    case CallTreeKind::SelectedProcedure: {
      const int32_t file = a.Procs[selected].FileIdx;
      tree.Caption = "Procedure Call Tree: " + ProcedureDisplayName(a.Procs[selected]);
      b.Add(ModuleNameOf(a, file), 0, 0, file);
      b.ProcSubtree(selected, 1, file);
      break;
    }
  }
  ClearCallPathMarks(a);
  if (tree.TooLarge)
    tree.TooLargeText = b.byte_bound_reached ? TooManyBytesMessage(kind, bounds.MaxBytes)
                                             : TooLargeMessage(kind);
  if (!tree.Items.empty()) tree.Items[0].Expanded = true;
  MarkSubItems(tree.Items);
  // The top row is a closed folder from the start, and MarkSubItems changes documents only, so its
  // open picture has to be set here.
  if (!tree.Items.empty() && tree.Items[0].HasSubItems) tree.Items[0].Picture = kPictureOpenFolder;
  return tree;
}

// Keeps flag and folder picture in step. A document keeps its picture, so for a row without
// children just the flag changes.
void SetItemExpanded(std::vector<TreeItem>& items, size_t index, bool expanded) {
  if (index >= items.size()) return;
  TreeItem& item = items[index];
  item.Expanded = expanded;
  if (expanded && item.Picture == kPictureClosedFolder) item.Picture = kPictureOpenFolder;
  if (!expanded && item.Picture == kPictureOpenFolder) item.Picture = kPictureClosedFolder;
}

void ExpandAllItems(std::vector<TreeItem>& items) {
  // Starts at 1 so that the top row keeps its state; CollapseAllItems does the same, which leaves
  // the first level in view if the top row is expanded.
  for (size_t i = 1; i < items.size(); ++i) SetItemExpanded(items, i, true);
}

void CollapseAllItems(std::vector<TreeItem>& items) {
  for (size_t i = 1; i < items.size(); ++i) SetItemExpanded(items, i, false);
}

void ToggleItem(std::vector<TreeItem>& items, size_t index) {
  if (index < items.size()) SetItemExpanded(items, index, !items[index].Expanded);
}

void ToggleSubtree(std::vector<TreeItem>& items, size_t index) {
  if (index >= items.size()) return;
  bool state = !items[index].Expanded;
  // The top row starts expanded, so its own state would make the first toggle collapse everything.
  // Taking the state from the first row below it makes that toggle expand the whole tree instead.
  if (index == 0) state = items.size() > 1 ? !items[1].Expanded : !items[0].Expanded;
  const int indent = items[index].Indent;
  SetItemExpanded(items, index, state);
  // The subtree ends at the first row that is not deeper than the starting one.
  for (size_t i = index + 1; i < items.size() && items[i].Indent > indent; ++i)
    SetItemExpanded(items, i, state);
}

// With indents 0, 1, 2, 1, the first row expanded and the second collapsed, the result is shown,
// shown, hidden, shown.
std::vector<bool> VisibleItems(const std::vector<TreeItem>& items) {
  std::vector<bool> visible(items.size(), false);
  // The chain of ancestors of the current item: (indent, shown and expanded).
  std::vector<std::pair<int, bool>> path;
  for (size_t i = 0; i < items.size(); ++i) {
    while (!path.empty() && path.back().first >= items[i].Indent) path.pop_back();
    const bool shown = path.empty() || path.back().second;
    visible[i] = shown;
    // Combining both conditions carries a collapsed ancestor's effect down: rows below an expanded
    // but hidden item stay hidden as well.
    path.emplace_back(items[i].Indent, shown && items[i].Expanded);
  }
  return visible;
}

// Rows inside collapsed branches are left out, so a report contains what the tree shows at that
// moment.
std::vector<OutlineItem> ReportItems(const std::vector<TreeItem>& items) {
  std::vector<OutlineItem> out;
  const std::vector<bool> visible = VisibleItems(items);
  for (size_t i = 0; i < items.size(); ++i) {
    if (!visible[i]) continue;
    OutlineItem o;
    o.Indent = items[i].Indent;
    o.HasSubItems = items[i].HasSubItems;
    o.Expanded = items[i].Expanded;
    o.Text = items[i].Text;
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace korvalin
