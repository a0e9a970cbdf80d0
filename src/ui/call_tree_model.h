// The call tree window's outline, without widgets: which items a tree holds
// (built from the call graph or the file dependencies), their indent,
// expanded flag and picture, the actions of the window's buttons and keys,
// and the visible items that its "&Report" prints.
//
// A caller gets the whole tree, with nothing shared: a procedure called from
// three places appears three times with its own calls below each, so every
// path can be read top to bottom without jumping. Recursion is the one thing
// cut short (" <recursive call>"), or the tree would never end. Whole trees
// of large projects grow very fast with the depth of the calls, so a build
// stops at the outline's capacity, or at the call-tree reports' byte bound
// ([Output] MaxReportBytes, counted as the tree's text: each item's text,
// its indent and a line end), and says so rather than exhausting memory.
// With "Show each subtree once" ([Options] ExpandOnce) a procedure or file
// whose subtree is already in the tree is one item ending in " (see above)",
// as in the reports.
// The build borrows the tables' `OnCallPath` marks to know the current path
// and leaves them all cleared, so builds do not disturb each other.
//
// Used by the call tree window (ui/ol_tree.h) and its tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/tables.h"
#include "output/reports.h"

namespace korvalin {

// Items the outline holds at most, and its deepest indent. The window's
// trees stop at either (the walk is recursive: the depth bound also keeps a
// long chain of calls from exhausting the stack).
constexpr size_t kOutlineCapacity = 100000;
constexpr int kOutlineMaxIndent = 1000;

enum class CallTreeKind { FileTree, AllProcedures, SelectedFile, SelectedProcedure };

enum OutlinePicture : uint8_t {
  kPictureClosedFolder = 0,
  kPictureOpenFolder = 1,
  kPictureDocument = 2,
};

struct TreeItem {
  std::string Text;  // Windows-1252, as the tables hold names
  int Indent = 0;    // 0: the root
  bool Expanded = false;
  uint8_t Picture = kPictureClosedFolder;
  bool HasSubItems = false;  // the next item is indented deeper
  int32_t Proc = 0;          // the procedure the item names (0: a file or the project)
  int32_t File = 0;          // the file it names, or the file of its procedure
};

struct CallTree {
  std::string Caption;
  bool IsFileTree = false;
  std::vector<TreeItem> Items;
  bool TooLarge = false;     // the build stopped at the capacity or the byte bound
  std::string TooLargeText;  // the message to show then
  int64_t Bytes = 0;         // the tree's text, as counted for the byte bound
};

// The reports' bounds, for the window: the byte bound (0: none) and "Show
// each subtree once".
struct CallTreeBounds {
  int64_t MaxBytes = 0;
  bool ExpandOnce = false;
};

// The checks of a command before any window opens. Empty when the tree can be
// built; otherwise the message, with `exclamation` telling its icon
// (information otherwise).
std::string CallTreeCheck(const Analysis& a, CallTreeKind kind, int32_t selected,
                          bool& exclamation);

// Builds the tree of a command. `selected` is the file (SelectedFile) or the
// procedure (SelectedProcedure); unused otherwise. Requires: CallTreeCheck
// gave no message. The root starts expanded, every other item collapsed.
CallTree BuildCallTree(Analysis& a, CallTreeKind kind, int32_t selected,
                       size_t capacity = kOutlineCapacity, CallTreeBounds bounds = {});

// The message when a tree did not fit into the outline.
std::string TooLargeMessage(CallTreeKind kind);
// The message when a tree stopped at the byte bound.
std::string TooManyBytesMessage(CallTreeKind kind, int64_t max_bytes);
// Clears the working marks of every file and procedure.
void ClearCallPathMarks(Analysis& a);

// ---- Actions on the items -------------------------------------------------

// Sets an item's expanded flag; a folder's picture follows (closed <-> open),
// a document keeps its picture.
void SetItemExpanded(std::vector<TreeItem>& items, size_t index, bool expanded);
// "&Expand" and "&Collapse": every item below the root; the root keeps its
// state, so after "&Collapse" an open root still shows its first level.
void ExpandAllItems(std::vector<TreeItem>& items);
void CollapseAllItems(std::vector<TreeItem>& items);
// Double click: toggles the item's flag.
void ToggleItem(std::vector<TreeItem>& items, size_t index);
// Key "*": the new state is the opposite of the item's own flag (for the
// root, of the flag of the item below it); the item and every following item
// with a deeper indent get it.
void ToggleSubtree(std::vector<TreeItem>& items, size_t index);

// Whether every ancestor of the item is expanded.
std::vector<bool> VisibleItems(const std::vector<TreeItem>& items);
// The visible items, for CallTreeWindowReport.
std::vector<OutlineItem> ReportItems(const std::vector<TreeItem>& items);

}  // namespace korvalin
