// The main window's rules that are not about widgets: the rows of the
// procedure list, which menu items are enabled in which phase, how the two
// lists follow each other, what a click on a counter explains, what a double
// click on a file does, and the elapsed-time text. The window (project_window)
// calls these and puts the results into its widgets; tests check them without
// a display.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_host.h"
#include "engine/path_names.h"
#include "engine/tables.h"
#include "output/problem_items.h"

namespace korvalin {

// One line of the procedure list (`Grid`) with its item data.
struct GridRow {
  std::string Text;
  int32_t Proc = 0;
};

// One row per procedure record in table order: the first record of a file
// starts with the file name and a tab, the following ones with a tab.
std::vector<GridRow> ProcListRows(const Analysis& a);

// What the window knows when a top-level menu opens.
struct MenuContext {
  int32_t Phase = 0;             // AnalysisPhase
  int32_t GridLines = 0;         // lines in the procedure list
  bool HypertextButton = false;  // ShowHypertext is enabled
};

// Enabled state, by menu item name, of the items a top-level menu recomputes
// when it opens ("mFile", "mView", "mReport", "mTools"). Items not listed
// keep their state.
std::map<std::string, bool> MenuEnabledRules(const std::string& menu, const MenuContext& ctx);

// The `mOutputSwitch` index that is checked for a destination code (code 5,
// the enhanced display, shows as Display).
int OutputSwitchIndex(int destination);

// Clicking a file line (after phase 1): the procedure the procedure list
// moves to, or 0 to leave it alone. `selected_proc` is the procedure
// selected now (0 for none).
int32_t GridProcForFile(const Analysis& a, int32_t file, int32_t selected_proc);

// The information box shown for a counter label (the caption label shows the
// same box as its value).
std::string CounterExplanation(Counter which, float vb_version);

// Showing file information (mode 1 report, -1 window, 0 by the double-click
// option) for a file: what happens.
enum class FileInfoKind { None, Report, Window, PictureList, Message };
struct FileInfoAction {
  FileInfoKind Kind = FileInfoKind::None;
  std::string Text;  // the information message for Kind == Message
};
FileInfoAction DecideFileInfo(const Analysis& a, int32_t file, int mode, bool report_on_dblclick);

// Showing procedure information: true for the report, false for the window.
bool ProcInfoShowsReport(int mode, bool report_on_dblclick);

// Show hypertext: the file to open (0 when a message is shown instead).
struct HypertextTarget {
  int32_t File = 0;
  int32_t Proc = 0;
  std::string Message;  // information message when File is 0
};
HypertextTarget DecideHypertext(const Analysis& a, int32_t selected_proc, int32_t selected_file);

// Elapsed time as "nn:ss" (minutes, at least two digits, and seconds).
std::string FormatElapsed(int64_t seconds);

// The filled width of the gauge for a value on its scale.
int GaugeFillWidth(int64_t value, int64_t maximum, int inner_width);

// The window caption: "Korvalin 3.0", and " - " with the project's file name.
std::string WindowCaption(const std::string& project_path);

// The files of UnreadableSources (output/problem_items.h), for the status line.
// The status line's warning: "1 file of the project could not be read" /
// "N files of the project could not be read"; empty for none.
std::string UnreadableSourcesSummary(const std::vector<UnreadableSource>& files);
// One line per file, "NAME: REASON", for the warning's tooltip.
std::string UnreadableSourcesDetails(const std::vector<UnreadableSource>& files);

// The plain display's tab stop, in characters: one distance for every tab
// (a text box knows no other), wide enough that the columns of a report line
// up under each other. Each cell before a tab is measured in characters; the
// widest, plus two, is the stop, at least 8 and at most 40 (one very long
// name is left to push its own line).
int PlainDisplayTabStop(std::string_view text);

}  // namespace korvalin
