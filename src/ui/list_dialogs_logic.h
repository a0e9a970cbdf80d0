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

// ---- Columns of a list ------------------------------------------------------

// Where the columns of a list with tab-separated lines start, in pixels from
// the left edge of its text. A column is as wide as its widest cell or
// heading plus `gap`, never narrower than designed (`designed` gives the
// designed start of each column after the first; missing ones count as 0)
// and never wider than `limit`, so that one very long name cannot push the
// other columns out of sight. `widths[row][column]` are the cells' text
// widths; the result has one start per column, the first 0.
std::vector<int> FitColumns(const std::vector<std::vector<int>>& widths,
                            const std::vector<int>& heading_widths,
                            const std::vector<int>& designed, int gap, int limit);
// Where the last column of the lines ends when the columns start at
// `starts` (0 without columns).
int LastColumnEnd(const std::vector<std::vector<int>>& widths,
                  const std::vector<int>& heading_widths, const std::vector<int>& starts);
// The columns of a list whose text is `text_width` pixels wide. Every column
// as wide as it needs (FitColumns without a limit) when the lines fit so;
// otherwise the designed stops give way first, shrunk evenly towards the
// cells' own widths as far as the lines need; and only when even the cells'
// own widths are too wide, the widest columns are held to the largest limit
// (never below `least_limit`) with which the last column still fits, so that
// long names are cut and no column is lost.
std::vector<int> FitColumnsToWidth(const std::vector<std::vector<int>>& widths,
                                   const std::vector<int>& heading_widths,
                                   const std::vector<int>& designed, int gap, int text_width,
                                   int least_limit);
// How wide the text of a list must be for none of its lines to be cut: the
// cells' own widths, the designed stops left out.
int NeededTextWidth(const std::vector<std::vector<int>>& widths,
                    const std::vector<int>& heading_widths, int gap);
// Whether a line with these cell widths is cut at the columns' starts in a
// list `text_width` pixels wide: a cell reaches the next column's start
// (less the gap), or the last one the right edge.
bool LineIsCut(const std::vector<int>& cell_widths, const std::vector<int>& starts, int gap,
               int text_width);

// ---- Find Procedure ---------------------------------------------------------

// Basic's Like operator on bytes, case as given: "*" any run of characters,
// "?" any one character, "#" any digit, "[abc]" / "[a-z]" any one of the
// listed characters, "[!abc]" any one not listed. A "[" without its "]"
// matches nothing. Literal "*", "?", "#" and "[" are written "[*]" and so on.
bool LikeMatch(std::string_view text, std::string_view pattern);

// The pattern the Find dialog searches with. A user types the start of a
// name ("form_") and gets every name beginning with it, or "*click" for every
// name containing it; case never matters, since the pattern is lower case
// and FindProcRows folds the names too.
std::string FindPattern(const std::string& search_text);

// The Find dialog's list for a search text: one line per procedure whose
// name matches, in table order, reading "display name<TAB>file name" with the
// procedure's index as item data. Declarations sections and DLL procedures
// are found too, so a user can jump to a file's declarations or to a
// library's Declare by name.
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

// The complexity or loop list at a threshold: the procedures worth a look,
// that is those whose value (complexity, or deepest loop nesting) reaches
// `threshold`. Declarations sections and DLL procedures have no code of
// their own to measure and never appear. Each line reads "  7<TAB>Name
// (Module)": the value padded to three characters so that the list, sorted by
// text without regard to case as the dialog shows it, groups equal values;
// item data the procedure index.
std::vector<DialogListRow> ProcListRows(const Analysis& a, ProcListMode mode, int32_t threshold);

// The count label under the list: "n procedures".
std::string ProcListCountText(size_t count);

// ---- List procedures ------------------------------------------------------------

// Keeps the procedure list options from asking for an empty report: call it
// after the user changed "List &used procedures" (`changed_alive`) or "List
// u&nused procedures"; when that left both off, the other one comes back on.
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
