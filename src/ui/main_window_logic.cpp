/*
 * Turns the analysis tables and a few plain numbers into the row lists, texts and small decision
 * records that the main window shows. The functions keep no state between calls and only read the
 * analysis, so their order does not matter. Procedure and file tables are read from index 1, with
 * 0 standing for none, and an index is checked against the vector's size before a record is read.
 */
#include "ui/main_window_logic.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/path_names.h"
#include "engine/path_routines.h"
#include "engine/text_routines.h"
#include "output/reports.h"

namespace korvalin {

std::vector<GridRow> ProcListRows(const Analysis& a) {
  std::vector<GridRow> rows;
  rows.reserve(static_cast<size_t>(a.ProcCount));
  // -1 makes the first record differ from the start value, so it gets its file cell even when its
  // file index is 0.
  int32_t last_file = -1;
  for (int32_t i = 1; i <= a.ProcCount && i < static_cast<int32_t>(a.Procs.size()); ++i) {
    const ProcRecord& p = a.Procs[i];
    GridRow row;
    row.Proc = i;
    // Only the previous record is compared, so files 1, 1, 2 give name, blank, name, while 1, 2, 1
    // would print the first file's name twice.
    if (p.FileIdx != last_file) {
      // An index outside the file table gives an empty path; the row is still added, so row n,
      // counted from 0, keeps holding procedure n + 1.
      const std::string path = p.FileIdx > 0 && p.FileIdx < static_cast<int32_t>(a.Files.size())
                                   ? a.Files[p.FileIdx].Path
                                   : std::string();
      row.Text = FileNameOf(path) + "\t" + ProcedureDisplayName(p);
      last_file = p.FileIdx;
    } else {
      row.Text = "\t" + ProcedureDisplayName(p);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Phases build on each other: phase 2 also satisfies p1. A menu name not handled here gives an
// empty map, so no item changes state.
std::map<std::string, bool> MenuEnabledRules(const std::string& menu, const MenuContext& ctx) {
  const bool p1 = ctx.Phase >= 1;
  const bool p2 = ctx.Phase >= 2;
  if (menu == "mFile")
    return {{"mFileSaveAnalysis", p1}, {"mFileConstants", p2}, {"mFileExportSite", p2}};
  if (menu == "mView")
    return {{"mProjectFind", ctx.GridLines > 0},
            {"mProjectHypertext", ctx.HypertextButton},
            {"mViewFile", p1},
            {"mViewProcedure", p1},
            {"mViewIdents", p1},
            {"mViewComplexity", p2},
            {"mViewLoops", p2},
            {"mViewFileTree", p2},
            {"mViewCallTree", p2}};
  if (menu == "mReport")
    return {{"mReportProcedure", p1},   {"mProjectListVars", p1},  {"mReportDLLs", p1},
            {"mReportProject", p1},     {"mReportFileTree", p2},   {"mReportProcTree", p2},
            {"mNeedlessGlobals", p2},   {"mReportFile", true},     {"mProjectListFiles", true},
            {"mProjectProblems", true}, {"mReportLocalDef", false}};
  if (menu == "mTools") return {{"mSaveSuperProject", p2}};
  return {};
}

int OutputSwitchIndex(int destination) {
  if (destination == 5) return 0;
  if (destination < 0 || destination > 4) return 0;
  return destination;
}

int32_t GridProcForFile(const Analysis& a, int32_t file, int32_t selected_proc) {
  if (!ValidFile(a, file) || file >= static_cast<int32_t>(a.Files.size())) return 0;
  // A selected procedure that already belongs to the file gives 0, so the click does not pull the
  // list away from it.
  if (selected_proc > 0 && selected_proc < static_cast<int32_t>(a.Procs.size()) &&
      a.Procs[selected_proc].FileIdx == file)
    return 0;
  const FileRecord& f = a.Files[file];
  if (f.IsSource && !f.SavedAsBinary) return f.FirstProc;
  if (f.IsDLL) {
    for (int32_t i = 1; i <= a.ProcCount && i < static_cast<int32_t>(a.Procs.size()); ++i)
      if (a.Procs[i].FileIdx == file) return i;
  }
  return 0;
}

std::string CounterExplanation(Counter which, float vb_version) {
  switch (which) {
    case Counter::AllFiles:
      return "Files: The number of all files in your project, including VBX, OCX, FRX and DLL "
             "files.";
    case Counter::BinaryFiles:
      return "Binary files: The number of VB form and code files saved as binary. Applies to VB "
             "3.0 projects only. In VB 4.0, this should always be 0.";
    case Counter::SourceFiles:
      return "Source files: The number of Visual Basic form and code files in your project";
    case Counter::SourceLines:
      return "Source lines: The lines of code in your project.";
    case Counter::SourceSize:
      return "Source size: The total size of your Visual Basic form and code files";
    case Counter::Procedures:
      if (vb_version >= 4.0f)
        return "Procedures: The number of subs and functions in your project, including property "
               "subs and functions.";
      return "Procedures: The number of subs and functions in your project.";
    case Counter::VarsAndConsts:
      return "Vars & consts: The number of variables and constants, excluding any procedure-level "
             "ones.";
    case Counter::LocalVarsAndConsts:
      return "Local vars & consts: The number of procedure-level variables, constants and "
             "parameters";
    case Counter::Refs:
      return "Var & const references: The number of variable and constant references + "
             "assignments.";
  }
  return {};
}

namespace {

std::string LowerExtension(const std::string& path) {
  // Taking the file name first keeps a dot in a folder name from being read as an extension.
  // "Main.Old.FRM" gives "frm"; a name without a dot gives an empty string.
  const std::string name = FileNameOf(path);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : LowerCase(name.substr(dot + 1));
}

}  // namespace

// An index outside the table leaves Kind at None, so nothing happens. Source and DLL files are
// settled by their flags; the extension is looked at for the remaining files only.
FileInfoAction DecideFileInfo(const Analysis& a, int32_t file, int mode, bool report_on_dblclick) {
  FileInfoAction act;
  if (file <= 0 || file >= static_cast<int32_t>(a.Files.size())) return act;
  const FileRecord& f = a.Files[file];
  if (f.IsSource || f.IsDLL) {
    if (!f.SavedAsBinary || f.IsDLL) {
      const bool report = mode == 1 || (mode == 0 && report_on_dblclick);
      act.Kind = report ? FileInfoKind::Report : FileInfoKind::Window;
    } else {
      act.Kind = FileInfoKind::Message;
      act.Text = "Please switch to Visual Basic, save this file in text format and try again.";
    }
    return act;
  }
  const std::string ext = LowerExtension(f.Path);
  act.Kind = FileInfoKind::Message;
  if (ext == "frx")
    act.Kind = FileInfoKind::PictureList;
  else if (ext == "res")
    act.Text = "Sorry, no information available on resource files!";
  else if (ext == "vbx" || ext == "ocx")
    act.Text = "Sorry, no information available on VBX or OCX files!";
  else if (ext == "tlb" || ext == "olb")
    act.Text = "Sorry, no information available on type libraries (TLB or OLB files)!";
  else if (ext == "bas" || ext == "frm" || ext == "txt" || ext == "glb")
    act.Text = "This file has not been analyzed yet.";
  else
    act.Text = "Sorry, no information available on this file!";
  return act;
}

// A mode other than 0 and 1, such as -1, gives the window whatever the option says. DecideFileInfo
// has the same test inline, and the two need to change together.
bool ProcInfoShowsReport(int mode, bool report_on_dblclick) {
  return mode == 1 || (mode == 0 && report_on_dblclick);
}

HypertextTarget DecideHypertext(const Analysis& a, int32_t selected_proc, int32_t selected_file) {
  HypertextTarget t;
  int32_t file = 0;
  // A valid procedure wins over the selected file, and its own file is the one opened. A procedure
  // index beyond the table is treated as none.
  if (selected_proc > 0 && selected_proc < static_cast<int32_t>(a.Procs.size())) {
    file = a.Procs[selected_proc].FileIdx;
    t.Proc = selected_proc;
  } else if (selected_file > 0) {
    file = selected_file;
  }
  if (file <= 0 || file >= static_cast<int32_t>(a.Files.size())) {
    // Proc was set before the file was known to be usable, so each refusal sets it back to 0.
    t.Proc = 0;
    t.Message = "Select a file or a procedure to see and press the Hypertext button again.";
    return t;
  }
  const FileRecord& f = a.Files[file];
  const std::string name = FileNameOf(f.Path);
  if (!f.IsSource) {
    t.Proc = 0;
    t.Message = "Cannot show hypertext, file " + name + " is not a Basic file.";
  } else if (f.SavedAsBinary) {
    t.Proc = 0;
    t.Message = "Cannot show hypertext, file " + name + " was not saved in text format.";
  } else {
    t.File = file;
  }
  return t;
}

std::string FormatElapsed(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char buf[32];
  // Minutes do not roll over into hours: 3725 seconds give "62:05". The largest int64_t needs 18
  // digits of minutes, which fits the buffer.
  std::snprintf(buf, sizeof buf, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return buf;
}

int GaugeFillWidth(int64_t value, int64_t maximum, int inner_width) {
  if (maximum <= 0 || value <= 0 || inner_width <= 0) return 0;
  if (value >= maximum) return inner_width;
  // Dividing as doubles avoids the overflow that value * inner_width could have, and the cast cuts
  // off the fraction: 1 of 3 in a width of 100 fills 33.
  return static_cast<int>(static_cast<double>(value) / static_cast<double>(maximum) * inner_width);
}

std::string WindowCaption(const std::string& project_path) {
  if (project_path.empty()) return "Korvalin 3.0";
  return "Korvalin 3.0 - " + FileNameOf(project_path);
}

// A cell counts towards the widest when its tab is reached, so the text after a line's last tab
// has no influence. "ab\tcdefghij\tz" has cells of 2 and 8 characters before its tabs and gives
// 10.
int PlainDisplayTabStop(std::string_view text) {
  size_t widest = 0;
  size_t cell = 0;
  for (char c : text) {
    if (c == '\t') {
      widest = std::max(widest, cell);
      cell = 0;
    } else if (c == '\n' || c == '\r') {
      cell = 0;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++cell;  // one character per UTF-8 sequence
    }
  }
  // Text without tabs gives 0 + 2, raised to 8; a cell of 60 characters gives 62, cut to 40.
  return static_cast<int>(std::clamp<size_t>(widest + 2, 8, 40));
}

std::string UnreadableSourcesSummary(const std::vector<UnreadableSource>& files) {
  if (files.empty()) return "";
  if (files.size() == 1) return "1 file of the project could not be read";
  return std::to_string(files.size()) + " files of the project could not be read";
}

std::string UnreadableSourcesDetails(const std::vector<UnreadableSource>& files) {
  std::string out;
  for (const UnreadableSource& f : files)
    out += (out.empty() ? "" : "\n") + f.Name + ": " + f.Reason;
  return out;
}

}  // namespace korvalin
