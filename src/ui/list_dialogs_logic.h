// The rules of the list and search dialogs that are not about widgets: which
// rows the procedure search and the complexity and loop lists hold, the
// threshold of those lists, the pair rule of the procedure list options, the
// dialogs' colours and the stored output file format. Plain C++ (no Qt), so
// that tests check them without a display; the dialogs in ask_list_files,
// list_procs, list_idents, output_format, find_proc, complexity_list and
// list_select put the results into widgets.
//
// Texts are Windows-1252 bytes, as the tables hold them; the dialogs convert
// them for the screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/tables.h"
#include "output/output_host.h"
#include "persistence/settings.h"

namespace korvalin {

// One line of a dialog's list: its text (columns separated by a tab) and the
// index it stands for (its item data).
struct DialogListRow {
  std::string Text;
  int32_t ItemData = 0;
  bool operator==(const DialogListRow&) const = default;
};

// ---- Find Procedure ---------------------------------------------------------

// Basic's Like operator on bytes, case as given: "*" any run of characters,
// "?" any one character, "#" any digit, "[abc]" / "[a-z]" any one of the
// listed characters, "[!abc]" any one not listed. A "[" without its "]"
// matches nothing. Literal "*", "?", "#" and "[" are written "[*]" and so on.
bool LikeMatch(std::string_view text, std::string_view pattern);

// The pattern of a search text: the text in lower case followed by "*", so a
// plain text finds every name that begins with it and "*text" every name
// that contains it.
std::string FindPattern(const std::string& search_text);

// Every record of the procedure table (declarations sections and DLL
// procedures included) whose trimmed name, in lower case, matches the
// search text's pattern, in table order: the procedure's display name, a tab
// and its file name without folder; item data the procedure's index.
std::vector<DialogListRow> FindProcRows(const Analysis& a, const std::string& search_text);

// ---- Cyclomatic Complexity / Nested loops -------------------------------------

enum class ProcListMode { Complexity = 1, Loops = 2 };

// The captions the dialog shows in a mode (the complexity ones are its design
// captions).
struct ProcListCaptions {
  std::string Caption;    // window caption
  std::string MinLabel1;  // before the threshold
  std::string MinLabel2;  // after it
  std::string MinText;    // the threshold's starting text
  int HelpContext = 0;
};
ProcListCaptions ProcListModeCaptions(ProcListMode mode);

// The threshold typed into `Min`: its numeric value as Basic's Val reads it
// (leading blanks, a sign, digits, a fraction, an exponent; anything else
// ends the number, and no number at all is 0), rounded to a whole number and
// limited to 1..1000.
int32_t ProcListThreshold(const std::string& min_text);

// One line per procedure that is neither a declarations section nor a DLL
// procedure and whose value (complexity, or deepest loop nesting) is at
// least `threshold`: the value right-aligned in three characters, a tab, the
// name, " (", its file's module name, ")"; item data the procedure index. In
// the order of the sorted list that shows them: by text, ignoring case.
std::vector<DialogListRow> ProcListRows(const Analysis& a, ProcListMode mode, int32_t threshold);

// The count label under the list: "n procedures".
std::string ProcListCountText(size_t count);

// ---- List procedures ------------------------------------------------------------

// "List &used procedures" and "List u&nused procedures" are never both off:
// after the user changes one of them (`changed_alive` tells which), the
// other is switched back on when both are off.
void ApplyAliveDeadPairRule(bool& alive, bool& dead, bool changed_alive);

// ---- Colours and the stored format ------------------------------------------------

// A dialog's background: RGB(192,192,192) with "Dull gray windows" on, else
// its own colour.
Rgb DialogBackground(Rgb design, bool dull_gray);
// The background of a dialog's panels that follow the option too:
// RGB(192,192,192) with the option on, else RGB(255,255,224).
Rgb DialogPanelBackground(bool dull_gray);

// The format of report files, [Output] "File type": 0 text, 1 Write, 2 RTF;
// a missing or out-of-range value gives 0.
int32_t ReadOutputFileType(const Settings& s);
bool WriteOutputFileType(const Settings& s, int32_t file_type, std::string* err = nullptr);

}  // namespace korvalin
