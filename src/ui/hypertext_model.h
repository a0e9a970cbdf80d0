// The hypertext viewer's logic, without widgets: the options dialog's working
// copy and sample text, the history ring, the lists
// of files and procedures, where a click falls in the shown text, and the
// popups. The shown text itself, its links and what they describe are
// output/hypertext_page.h, which the web site export shares.
//
// Used by the viewer (ui/hypertext_form.h), the options dialog
// (ui/hypertext_options.h) and their tests. Texts are Windows-1252 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/tables.h"
#include "output/hypertext_page.h"
#include "persistence/hypertext_colors.h"
#include "persistence/settings.h"

namespace korvalin {

// ---- Text types and colours ------------------------------------------------

// The options list entry of a type ("Normal code" ... "Module name"); "" for 9.
const char* TextTypeName(int type);

// Options dialog: only the types whose default underline is on (1 to 5) can
// be underlined.
bool UnderlineAllowed(int type);
// "&Default": the type's default colour and underline.
void ResetTypeToDefault(HypertextColors& c, int type);
// "&Normalize": the colour of "Normal code" and no underline.
void NormalizeType(HypertextColors& c, int type);

struct SampleRun {
  int Type = 0;
  std::string Text;
  bool Dead = false;  // struck through when StrikeOutDead is on
};
// The options dialog's sample: one vector of runs per line.
const std::vector<std::vector<SampleRun>>& SampleText();

// ---- History ----------------------------------------------------------------

constexpr int kHistorySize = 50;

// 50 procedure indices used as a ring, numbered 1 to 50; 0 is an empty entry.
struct HypertextHistory {
  std::array<int32_t, kHistorySize + 1> Entries{};  // [0] unused
  int Position = 1;

  // Stores the procedure at the next position unless the entry at the
  // current position already holds it.
  void Push(int32_t proc);
  // "&Back": the procedure before the current position, or 0 when that entry
  // is empty (nothing changes then). The current entry is emptied.
  int32_t Back();
  void Clear();
};

// ---- The lists -------------------------------------------------------------

struct ListEntry {
  std::string Text;
  int32_t Data = 0;  // file or procedure index
};

// Source files (name without folder), sorted ignoring case.
std::vector<ListEntry> FileListEntries(const Analysis& a);
// The procedures of the file from its declarations section on, by display
// name, sorted ignoring case ("(declarations)" first).
std::vector<ListEntry> ProcListEntries(const Analysis& a, int32_t file);
// The text the file and procedure lists show for an entry.
std::string FileEntryText(const Analysis& a, int32_t file);
std::string ProcEntryText(const Analysis& a, int32_t proc);
// "file - procedure".
std::string HypertextCaption(const Analysis& a, int32_t file, int32_t proc);

constexpr const char* kNotViewableMessage =
    "Only Basic files saved as text can be viewed as hypertext";

// ---- Where a click falls ------------------------------------------------------

// The link at a character cell (line and column from 1), or -1.
int FindLinkAt(const HyperPage& page, int32_t line, int32_t column);
// The character cell under a point: X / cell width + first column + 1, and
// likewise for lines (the quotients rounded down; a screen font's cell width
// need not be a whole number of pixels).
void CellAt(double x, double y, double cell_width, double cell_height, int first_column,
            int first_line, int32_t& column, int32_t& line);

// ---- Popups and lists of the viewer --------------------------------------------

struct MenuEntry {
  std::string Text;
  int32_t Proc = 0;  // 0: an entry that does nothing
};
constexpr size_t kMaxReferenceItems = 51;
constexpr const char* kFurtherReferences = "<Further references not in menu>";
// One entry per reference to the identifier, in the reference table's order:
// "Assignment: " or "Reference: ", the holding procedure's name, a tab, and
// "[local]" or "[declared in FILE] "; after 51 entries, when there are more,
// the entry kFurtherReferences.
std::vector<MenuEntry> ReferenceMenu(const Analysis& a, bool is_local, int32_t ident);

constexpr const char* kCallersNotAvailable =
    "This information is not available now because the analysis is not complete.";
// The callers list: one line per distinct calling procedure, display name, a
// tab and the caller's file name, in table order.
std::vector<MenuEntry> CallerRows(const Analysis& a, int32_t proc);

// The text Copy puts on the clipboard: the record's lines read again, joined
// by line breaks (LF, as this desktop's clipboard holds text).
bool CopyText(const Analysis& a, int32_t proc, std::string& text);

}  // namespace korvalin
