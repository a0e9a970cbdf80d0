/*
 * Turns the analysis tables into the texts and indices that the viewer shows, and keeps the rules
 * for its colours, history and clicks. Procedures, files, identifiers and references are numbered
 * from 1, so loops start at 1 and 0 can stand for none. List and menu entries carry the table
 * index beside their text, so sorting never loses which record a row stands for. Apart from the
 * history ring and one constant sample, the functions hold no state.
 */
#include "ui/hypertext_model.h"

#include <algorithm>
#include <cmath>

#include "engine/caller_index.h"
#include "engine/path_routines.h"
#include "engine/text_routines.h"
#include "output/reports.h"

namespace korvalin {

// ---- Colour settings and the options dialog ---------------------------------

namespace {

// Indexed by text type, so the order is fixed: the colour and underline arrays and the runs in
// SampleText use the same numbers.
constexpr const char* kTypeNames[kListedTextTypes] = {"Normal code",
                                                      "Module-level procedure call",
                                                      "Cross-file procedure call",
                                                      "DLL procedure call",
                                                      "Public identifier",
                                                      "Module-level identifier",
                                                      "Procedure-level identifier",
                                                      "Highlighted identifier",
                                                      "Module name"};

}  // namespace

const char* TextTypeName(int type) {
  return type >= 0 && type < kListedTextTypes ? kTypeNames[type] : "";
}

// The rule is read from the defaults, so a changed default underline also changes which types can
// be underlined.
bool UnderlineAllowed(int type) {
  return type >= 0 && type < kTextTypeCount && DefaultHypertextColors().Underline[type];
}

void ResetTypeToDefault(HypertextColors& c, int type) {
  if (type < 0 || type >= kTextTypeCount) return;
  const HypertextColors defaults = DefaultHypertextColors();
  c.Color[type] = defaults.Color[type];
  c.Underline[type] = defaults.Underline[type];
}

void NormalizeType(HypertextColors& c, int type) {
  if (type < 0 || type >= kTextTypeCount) return;
  c.Color[type] = c.Color[kNormalCode];
  c.Underline[type] = false;
}

// Built on the first call and shared afterwards. The number in each run is a text type, and a
// third value of true marks a dead identifier.
const std::vector<std::vector<SampleRun>>& SampleText() {
  static const std::vector<std::vector<SampleRun>> sample = {
      {{0, "Sub SampleSub(ByVal "}, {6, "Parameter"}, {0, " As Integer)"}},
      {{1, "ModuleLevelSub"}},
      {{2, "GlobalSub"}},
      {{3, "DLLSub"}},
      {{4, "GlobalVar"}, {0, " = "}, {5, "ModuleLevelVar"}},
      {{0, "Dim "}, {6, "LocalVar1"}, {0, " As "}, {7, "HighLighted"}},
      {{0, "Dim "}, {6, "DeadVar", true}, {0, " As New "}, {8, "ClassModule"}},
      {{0, "End Sub"}},
  };
  return sample;
}

// ---- History ----------------------------------------------------------------

void HypertextHistory::Push(int32_t proc) {
  if (Entries[Position] == proc) return;
  // Position moves before the store, so after Clear the first procedure lands in entry 2 and entry
  // 1 stays 0. From 50 the ring wraps to 1 and overwrites the oldest entries.
  Position = Position >= kHistorySize ? 1 : Position + 1;
  Entries[Position] = proc;
}

int32_t HypertextHistory::Back() {
  // After Push(7) and Push(9) from a cleared ring, entries 2 and 3 hold 7 and 9. Back empties
  // entry 3 and returns 7; the next Back finds entry 1 empty and returns 0 without moving.
  const int before = Position <= 1 ? kHistorySize : Position - 1;
  if (Entries[before] == 0) return 0;
  // Emptying the entry being left gives a full ring an end: after 49 steps back the next entry is
  // one already emptied, and Back stops there instead of circling.
  Entries[Position] = 0;
  Position = before;
  return Entries[before];
}

void HypertextHistory::Clear() {
  Entries.fill(0);
  Position = 1;
}

// ---- The lists -------------------------------------------------------------

namespace {

void SortEntries(std::vector<ListEntry>& entries) {
  // The sort is stable, so names that differ only in case keep their table order.
  std::stable_sort(entries.begin(), entries.end(), [](const ListEntry& x, const ListEntry& y) {
    return CompareNoCase(x.Text, y.Text) < 0;
  });
}

}  // namespace

std::string FileEntryText(const Analysis& a, int32_t file) {
  return FileNameOfFile(a, file);
}

std::string ProcEntryText(const Analysis& a, int32_t proc) {
  if (!ValidProc(a, proc)) return "";
  return ProcedureDisplayName(a.Procs[proc]);
}

std::string HypertextCaption(const Analysis& a, int32_t file, int32_t proc) {
  return FileEntryText(a, file) + " - " + ProcEntryText(a, proc);
}

std::vector<ListEntry> FileListEntries(const Analysis& a) {
  std::vector<ListEntry> out;
  for (int32_t f = 1; f <= a.FileCount; ++f)
    if (CanShowHypertext(a, f)) out.push_back({FileEntryText(a, f), f});
  SortEntries(out);
  return out;
}

std::vector<ListEntry> ProcListEntries(const Analysis& a, int32_t file) {
  std::vector<ListEntry> out;
  if (!ValidFile(a, file)) return out;
  // Relies on a file's procedures standing together in the table: the walk ends at the first one
  // that belongs to another file.
  for (int32_t p = a.Files[file].FirstProc; ValidProc(a, p) && a.Procs[p].FileIdx == file; ++p)
    out.push_back({ProcedureDisplayName(a.Procs[p]), p});
  SortEntries(out);
  return out;
}

// ---- Where a click falls ------------------------------------------------------

int FindLinkAt(const HyperPage& page, int32_t line, int32_t column) {
  auto [from, to] = page.LinksOfLine(line);
  for (size_t i = from; i < to; ++i) {
    const HyperLink& l = page.Links[i];
    // The end is exclusive: a link at column 5 with length 3 covers columns 5, 6 and 7.
    if (column >= l.Column && column < l.Column + l.Length) return static_cast<int>(i);
  }
  return -1;
}

// With x 25, cell width 8 and first column 10, the quotient 3.125 rounds down to 3 and the column
// is 3 + 10 + 1 = 14. A point left of or above the text, or a cell size of 0, gives the first
// visible cell.
void CellAt(double x, double y, double cell_width, double cell_height, int first_column,
            int first_line, int32_t& column, int32_t& line) {
  auto cells = [](double v, double size) {
    return size > 0 && v > 0 ? static_cast<int32_t>(std::floor(v / size)) : 0;
  };
  column = cells(x, cell_width) + first_column + 1;
  line = cells(y, cell_height) + first_line + 1;
}

// ---- Popups and lists ------------------------------------------------------------

std::vector<MenuEntry> ReferenceMenu(const Analysis& a, bool is_local, int32_t ident) {
  std::vector<MenuEntry> out;
  // Local and global identifiers are numbered separately, so the same number can mean one of each.
  // The table, its limit and the IsLocal test below must all follow is_local.
  const int32_t count = is_local ? a.LocalIdentCount : a.GlobalIdentCount;
  if (ident <= 0 || ident > count) return out;
  const IdentRec& id = is_local ? a.LocalIdents[ident] : a.GlobalIdents[ident];
  const std::string where =
      is_local ? std::string("[local]") : "[declared in " + FileNameOfFile(a, id.FileIdx) + "] ";
  const uint8_t local_flag = is_local ? 1 : 0;
  for (int32_t i = 1; i <= a.RefCount; ++i) {
    const RefRecord& ref = a.Refs[i];
    if (ref.IsLocal != local_flag || ref.Ident != ident) continue;
    // Tested only when a further match has turned up, so exactly 51 references give no closing
    // entry and a 52nd adds it. Its procedure 0 makes it do nothing.
    if (out.size() == kMaxReferenceItems) {
      out.push_back({kFurtherReferences, 0});
      break;
    }
    const std::string holder =
        ref.Proc > 0 && ref.Proc <= a.ProcCount ? a.Procs[ref.Proc].Name : std::string();
    out.push_back({std::string(ref.IsRead ? "Reference: " : "Assignment: ") + holder + "\t" + where,
                   ref.Proc});
  }
  return out;
}

std::vector<MenuEntry> CallerRows(const Analysis& a, int32_t proc) {
  std::vector<MenuEntry> out;
  for (int32_t q : CallersOf(a, proc)) {
    out.push_back(
        {ProcedureDisplayName(a.Procs[q]) + "\t" + FileNameOfFile(a, a.Procs[q].FileIdx), q});
  }
  return out;
}

bool CopyText(const Analysis& a, int32_t proc, std::string& text) {
  std::vector<std::string> lines;
  // Cleared before reading, so a failed read leaves an empty text and not the caller's old one.
  text.clear();
  if (!ReadShownLines(a, proc, lines)) return false;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Breaks go between lines only; the last line gets none.
    if (i > 0) text += "\n";
    text += lines[i];
  }
  return true;
}

}  // namespace korvalin
