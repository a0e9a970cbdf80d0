/*
 * Builds plain view records and tab-separated rows from the analysis tables, so that a window only
 * has to copy them to its widgets. The view makers for a file and a procedure start from default
 * values, return them unchanged for an invalid index, and otherwise fill captions first and lists
 * last. How much the lists hold depends on AnalysisPhase: below 1 the call lists do not apply, at
 * 1 they hold a placeholder, from 2 they hold results. Rows carry a table index as item data, with
 * 0 for no object, and this index links the lists, the history and the report entries. The
 * analysis is read through const references; the filter state passes between settings, rows and
 * the pair rule.
 */
#include "ui/detail_windows_logic.h"

#include <algorithm>
#include <cmath>

#include "engine/caller_index.h"
#include "engine/liveness.h"
#include "engine/name_indexes.h"
#include "engine/path_routines.h"
#include "engine/text_routines.h"
#include "utilities/frx.h"

namespace korvalin {

namespace {

// Text already at or over the width comes back whole: at width 4, "37" gets two leading spaces and
// "12345" is not cut.
std::string RightAligned(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The sort is stable, so rows whose texts differ only in case keep the order they were added in.
void SortRowsByText(std::vector<DialogListRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const DialogListRow& x, const DialogListRow& y) {
    return CompareNoCase(x.Text, y.Text) < 0;
  });
}

// Friend is tested before Public, so a record with both flags reads "Friend". A property kind
// returns from the switch, so IsFunction matters only for procedures that are not properties.
std::string ProcTypeText(const ProcRecord& p) {
  std::string t = p.IsFriend ? "Friend" : p.IsGlobal ? "Public" : "Private";
  switch (p.PropertyKind) {
    case kPropertyGet:
      return t + " Property Get";
    case kPropertyLet:
      return t + " Property Let";
    case kPropertySet:
      return t + " Property Set";
    case kNotProperty:
      break;
    default:
      return t + " Property None";
  }
  return t + (p.IsFunction ? " Function" : " Sub");
}

// "0.0#;;N/A": at least one decimal, at most two; zero shows N/A.
std::string FormatVersionText(float version) {
  if (version == 0.0f) return "N/A";
  // Rounding to whole hundredths removes float noise: 4.2f is slightly under 4.2, gives 420 here,
  // and comes out as "4.2" because the last digit is zero.
  const long hundredths = std::lround(static_cast<double>(version) * 100.0);
  std::string text = std::to_string(hundredths / 100) + ".";
  // The remainder has the sign of the dividend, so it is made positive: -1.25 gives -125, then
  // "-1." and 25.
  const long rest = std::labs(hundredths % 100);
  text += std::to_string(rest / 10);
  if (rest % 10 != 0) text += std::to_string(rest % 10);
  // Between -1 and 0 the whole part is a plain 0 and loses the sign: -0.5 gives -50, then "0.5",
  // and the minus is put back here.
  if (hundredths < 0 && hundredths / 100 == 0) text.insert(0, "-");
  return text;
}

// The form's own record in the control table (level 0), or 0.
int32_t FormControl(const Analysis& a, const FileRecord& f) {
  // A FirstControl of 0 means no controls and ends the loop at once; the ControlCount bound holds
  // even if LastControl lies beyond it.
  for (int32_t c = f.FirstControl; c > 0 && c <= f.LastControl && c <= a.ControlCount; ++c)
    if (a.Controls[c].Level == 0) return c;
  return 0;
}

DialogListRow FileRow(const Analysis& a, int32_t f) {
  return {FileNameOfFile(a, f), f};
}

// Public procedures get no scope word here, and properties show as Function or Sub, unlike in
// ProcTypeText. The index must be valid, since the record is read without a check.
DialogListRow ProcRow(const Analysis& a, int32_t p) {
  const ProcRecord& r = a.Procs[p];
  std::string type = r.IsGlobal ? "" : "Private ";
  type += r.IsFunction ? "Function" : "Sub";
  return {Trim(r.Name) + "\t" + type + "\t" + FileNameOfFile(a, r.FileIdx), p};
}

}  // namespace

// ---- File details -------------------------------------------------------------------

FileDataView MakeFileDataView(const Analysis& a, int32_t file) {
  // For an invalid file the caller gets empty texts, icon None and lists that count as applicable
  // but have no rows.
  FileDataView v;
  if (!ValidFile(a, file)) return v;
  const FileRecord& f = a.Files[file];
  const std::string file_name = FileNameOf(f.Path);
  v.Filename = PathOnDisk(*a.Fs, f.Path);
  if (f.IsForm) {
    v.Caption = "Form: " + f.FormName;
    v.FormName = f.FormName;
    if (f.IsMDIForm) {
      v.FileNameLabel = "MDI Form:";
      v.Icon = FileIconKind::MDIParent;
    } else if (f.IsMDIChild) {
      v.FileNameLabel = "MDI Child:";
      v.Icon = FileIconKind::MDIChild;
    } else if (f.FormKind != kPlainForm) {
      // The form-like files of VB5/6, with a form's icon.
      static const char* const kLabels[] = {
          "", "User control:", "Property page:", "User document:", "Designer:"};
      // FormKind is the index into kLabels, so the order of the labels has to match the kind
      // values up to kDesigner; a later kind falls back to "Form:".
      v.FileNameLabel = f.FormKind <= kDesigner ? kLabels[f.FormKind] : "Form:";
      v.Caption = v.FileNameLabel + " " + f.FormName;
      v.Icon = FileIconKind::Form;
    } else {
      v.FileNameLabel = "Form:";
      const int32_t c = FormControl(a, f);
      // This looks only at what the form description names. The resource file is not opened until
      // FormIconPicture runs, which can still return false for a form marked FormOwnIcon.
      const bool own_icon = c > 0 && EqualsNoCase(Trim(a.Controls[c].PictureProperty), "Icon") &&
                            !Trim(a.Controls[c].PictureFile).empty();
      v.Icon = own_icon ? FileIconKind::FormOwnIcon : FileIconKind::Form;
    }
  } else if (f.IsClass) {
    v.FileNameLabel = "Class:";
    v.Caption = "Class: " + f.ModuleName;
    v.FormName = f.ModuleName;
    v.Icon = FileIconKind::Class;
  } else if (f.IsDLL) {
    v.FileNameLabel = "Library:";
    v.Caption = "Library: " + file_name;
  } else {
    v.FileNameLabel = "Module:";
    v.Caption = "Module: " + file_name;
    v.Icon = FileIconKind::Module;
  }
  v.CodeLines = f.IsDLL ? "(DLL file)" : std::to_string(f.CodeLines) + " (max 65534)";
  v.Version = FormatVersionText(f.FormatVersion);
  int64_t size = 0, mtime = 0;
  if (FileSizeAndTime(*a.Fs, f.Path, size, mtime)) {
    v.HasSize = true;
    // Rounded to the nearest kB: 1536 bytes give "2 kB", 400 bytes give "0 kB".
    v.Size = std::to_string(std::llround(static_cast<double>(size) / 1024.0)) + " kB";
  }

  const bool phase2 = a.AnalysisPhase >= 2;
  v.CtrlList.Applicable = f.IsForm;
  v.IdentList.Applicable = f.IsSource;
  v.ProcList.Applicable = f.IsSource;
  v.CalledByList.Applicable = a.AnalysisPhase >= 1;
  v.CallsList.Applicable = a.AnalysisPhase >= 1 && f.IsSource;

  if (v.ProcList.Applicable || f.IsDLL) {
    // A library lists the DLL procedures declared for it.
    v.ProcList.Applicable = true;
    // Procedure indexes start at 1. The whole table is scanned and filtered by file, so the rows
    // come in table order.
    for (int32_t p = 1; ValidProc(a, p); ++p) {
      const ProcRecord& r = a.Procs[p];
      if (r.FileIdx != file) continue;
      std::string line = Trim(r.Name) + "\t" + ProcTypeText(r) + "\t";
      line += f.IsDLL ? "N/A" : RightAligned(std::to_string(r.LineCount), 4);
      line += "\t";
      if (!phase2)
        line += "Wait";
      else if (r.IsDeclarations)
        line += "";
      else if (r.IsDLL)
        line += "N/A";
      else
        line += std::to_string(r.Complexity);
      // The tab is added even after an empty complexity, as for a declarations record, so that the
      // dead mark stays in the fifth column.
      line += "\t";
      if (!phase2)
        line += "Wait";
      else if (!r.IsLive && !r.IsDeclarations)
        line += "Dead";
      v.ProcList.Rows.push_back({line, p});
    }
  }
  if (v.IdentList.Applicable) {
    // Both bounds are needed to stay inside the vector as well as the count; entry 0 is not used.
    for (int32_t i = 1; i <= a.GlobalIdentCount && i < static_cast<int32_t>(a.GlobalIdents.size());
         ++i) {
      const IdentRec& id = a.GlobalIdents[i];
      if (id.FileIdx != file) continue;
      // A read outranks an assignment: an identifier read once shows nothing, one assigned three
      // times but never read shows "Assigned to", and one with neither shows "Dead".
      std::string state;
      if (!phase2)
        state = "Wait...";
      else if (id.ReadCount > 0)
        state = "";
      else if (id.AssignCount > 0)
        state = "Assigned to";
      else
        state = "Dead";
      v.IdentList.Rows.push_back({Trim(id.Name) + "\t" + DeclarationText(a, id) + "\t" + state, i});
    }
  }
  if (v.CtrlList.Applicable) {
    int32_t first = 0, last = 0;
    FileProcRange(a, file, first, last);
    for (int32_t c = f.FirstControl; c > 0 && c <= f.LastControl && c <= a.ControlCount; ++c) {
      const ControlRecord& ctl = a.Controls[c];
      // Level 0 is the form itself, which is not listed among its controls.
      if (ctl.Level == 0) continue;
      std::string name = Trim(ctl.Name);
      if (ctl.IsArrayMember) {
        // A control array is listed once, at its first member.
        bool seen = false;
        int members = 0;
        // The scan covers the file's whole control range, not just the rest, because it must both
        // notice an earlier member and count them all. With members at 12, 13 and 15, index 12
        // finds none before it and gets "(3)"; 13 and 15 see index 12 and are skipped.
        for (int32_t d = f.FirstControl; d <= f.LastControl && d <= a.ControlCount; ++d) {
          const ControlRecord& other = a.Controls[d];
          if (other.Level == 0 || !other.IsArrayMember || !EqualsNoCase(Trim(other.Name), name))
            continue;
          if (d < c) seen = true;
          ++members;
        }
        if (seen) continue;
        name += "(" + std::to_string(members) + ")";
      }
      int events = 0;
      // Built from ctl.Name, because `name` may already end in a member count. The underscore
      // keeps Command1 from also counting Command10_Click.
      const std::string prefix = Trim(ctl.Name) + "_";
      for (int32_t p = first; p > 0 && p <= last && ValidProc(a, p); ++p)
        if (StartsWithNoCase(Trim(a.Procs[p].Name), prefix)) ++events;
      v.CtrlList.Rows.push_back(
          {name + "\t" + Trim(ctl.TypeName) + "\t" + std::to_string(events), c});
    }
  }
  // Placeholder rows have item data 0, so they point to no file.
  if (!phase2) {
    if (v.CallsList.Applicable) v.CallsList.Rows.push_back({"Not analyzed yet", 0});
    if (v.CalledByList.Applicable) v.CalledByList.Rows.push_back({"Not analyzed yet", 0});
  } else {
    // Indexes that are not valid files are dropped before the sort.
    for (int32_t g : f.UsedBy)
      if (ValidFile(a, g)) v.CalledByList.Rows.push_back(FileRow(a, g));
    SortRowsByText(v.CalledByList.Rows);
    if (f.IsSource) {
      for (int32_t g : f.Uses)
        if (ValidFile(a, g)) v.CallsList.Rows.push_back(FileRow(a, g));
      SortRowsByText(v.CallsList.Rows);
    } else if (f.IsDLL) {
      v.CallsList.Applicable = false;
      v.CallsList.Rows = {{"Can't analyze DLL", 0}};
    }
  }
  return v;
}

// `picture` is written only once the block has been read, so an earlier failure leaves the
// caller's bytes as they were. A block without bytes also returns false.
bool FormIconPicture(const Analysis& a, int32_t file, std::vector<uint8_t>& picture) {
  if (!ValidFile(a, file)) return false;
  const FileRecord& f = a.Files[file];
  const int32_t c = FormControl(a, f);
  if (c == 0 || !EqualsNoCase(Trim(a.Controls[c].PictureProperty), "Icon")) return false;
  const std::string frx_name = Trim(a.Controls[c].PictureFile);
  if (frx_name.empty()) return false;
  // The resource file beside the form, by the name the description gives.
  PathParts parts;
  if (!SplitPath(f.Path, parts)) return false;
  const std::string frx_path = CombinePath(a.Env, parts.Directory, frx_name);
  ExtractedPicture pic;
  if (!ReadPictureBlock(frx_path, a.Controls[c].PictureOffset, pic)) return false;
  picture = pic.FileBytes;
  return !picture.empty();
}

// Searches in table order within the file's procedures. Besides the name prefix it asks
// IsEventHandler, which the event count in MakeFileDataView does not, so a control with a count
// above 0 can still give 0 here.
int32_t FirstEventProcedure(const Analysis& a, int32_t file, const std::string& control_name) {
  int32_t first = 0, last = 0;
  FileProcRange(a, file, first, last);
  const std::string prefix = Trim(control_name) + "_";
  for (int32_t p = first; p > 0 && p <= last && ValidProc(a, p); ++p)
    if (StartsWithNoCase(Trim(a.Procs[p].Name), prefix) && IsEventHandler(a, p)) return p;
  return 0;
}

// ---- Procedure details ------------------------------------------------------------------

bool ReadDeclarationLine(const Analysis& a, int32_t proc, std::string& line, std::string* err) {
  // True means only that no read failed: an invalid procedure or file, or a file that ends before
  // a header is found, returns true with an empty line.
  line.clear();
  if (!ValidProc(a, proc)) return true;
  const ProcRecord& p = a.Procs[proc];
  if (!ValidFile(a, p.FileIdx)) return true;
  std::string bytes;
  if (!a.Fs->ReadWholeFile(a.Files[p.FileIdx].Path, bytes, err)) return false;
  // FilePos counts bytes from 1, so 101 becomes offset 100; zero or less starts at the top of the
  // file.
  size_t pos = p.FilePos > 0 ? static_cast<size_t>(p.FilePos - 1) : 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    std::string text = bytes.substr(pos, end - pos);
    // Lines are split at the line feed, so a CR LF file leaves a carriage return to remove.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    pos = end + 1;
    // The normalized text only decides whether to skip the line; the caller gets the line with its
    // original spacing.
    const std::string normal = NormalizeLine(text);
    if (normal.empty() || normal[0] == '\'') continue;
    line = text;
    break;
  }
  return true;
}

ProcDataView MakeProcDataView(const Analysis& a, int32_t proc) {
  ProcDataView v;
  if (!ValidProc(a, proc)) return v;
  const ProcRecord& r = a.Procs[proc];
  const std::string name = Trim(r.Name);
  v.ProcName = name;
  v.File = r.FileIdx;
  // The order matters: a declarations record shows its bare name, and a DLL procedure is ruled out
  // before IsEventHandler is asked.
  if (r.IsDeclarations)
    v.Caption = name;
  else if (!r.IsDLL && IsEventHandler(a, proc))
    v.Caption = "Event: " + name;
  else
    v.Caption = std::string(r.IsDLL ? "DLL " : "") + (r.IsFunction ? "Function: " : "Sub: ") + name;
  v.FileButton = FileNameOfFile(a, r.FileIdx);
  const bool in_source = ValidFile(a, r.FileIdx) && a.Files[r.FileIdx].IsSource && !r.IsDLL;
  // A failed read is not fatal: it sets the two error texts and the rest of the view is still
  // filled.
  if (in_source && r.FilePos > 0) {
    std::string err;
    if (ReadDeclarationLine(a, proc, v.Declaration, &err)) {
      v.HasDeclaration = true;
    } else {
      v.ReadError = "Cannot read file " + v.FileButton;
      v.ReadErrorTitle = err;
    }
  }
  const bool phase2 = a.AnalysisPhase >= 2;
  if (!phase2) {
    v.Dead = v.Complexity = "Wait...";
  } else if (r.IsDeclarations) {
    v.Dead = v.Complexity = "N/A (declarations)";
  } else {
    v.Dead = r.IsLive ? "No" : "Yes";
    v.Complexity = r.IsDLL ? "N/A" : std::to_string(r.Complexity);
  }
  v.CodeLines = r.IsDLL ? "N/A" : std::to_string(r.LineCount);

  // Below phase 1 neither list applies; at phase 1 both do, with a placeholder row until the
  // results exist.
  v.CalledByList.Applicable = v.CallsList.Applicable = a.AnalysisPhase >= 1;
  if (a.AnalysisPhase >= 1 && !phase2) {
    v.CalledByList.Rows.push_back({"Not analyzed yet", 0});
    v.CallsList.Rows.push_back({"Not analyzed yet", 0});
  } else if (phase2) {
    // Callers and calls keep the order of their sources; unlike the file lists they are not
    // sorted.
    for (int32_t q : CallersOf(a, proc)) v.CalledByList.Rows.push_back(ProcRow(a, q));
    if (r.IsDLL) {
      v.CallsList.Applicable = false;
      v.CallsList.Rows = {{"DLL procedures cannot be analyzed", 0}};
    } else {
      for (int32_t q : r.Calls)
        if (ValidProc(a, q)) v.CallsList.Rows.push_back(ProcRow(a, q));
    }
  }
  return v;
}

DialogListRow HistoryRow(const Analysis& a, int32_t proc) {
  if (!ValidProc(a, proc)) return {"", 0};
  return {Trim(a.Procs[proc].Name) + "\t" + FileNameOfFile(a, a.Procs[proc].FileIdx), proc};
}

// Newest first, and only the top row is compared, by item data: showing A, B, A gives three rows,
// while showing A twice in a row gives one.
void PushHistory(std::vector<DialogListRow>& history, const DialogListRow& row) {
  if (!history.empty() && history.front().ItemData == row.ItemData) return;
  history.insert(history.begin(), row);
}

// Row 0 is the newest. With three rows, -1 gives 0, 0 gives 1, and 2 stays at 2.
int BackRow(int selected, int count) {
  if (count <= 0) return -1;
  if (selected < 0) return 0;
  return std::min(selected + 1, count - 1);
}

// ---- Variables and constants ------------------------------------------------------------

VarWindowState ReadVarWindowSettings(const Settings& s) {
  VarWindowState st;
  // A stored 0 means name order and 1 table order, the same coding WriteVarWindowSettings uses;
  // the key names must match there too.
  st.SortedByName = ReadSettingEnum(s, "Variables", "SortBy", 0, 0, 1) == 0;
  st.Variables = ReadSettingBool(s, "Variables", "ShowVars", true);
  st.Constants = ReadSettingBool(s, "Variables", "ShowConsts", true);
  st.Global = ReadSettingBool(s, "Variables", "ShowGlobal", true);
  st.Module = ReadSettingBool(s, "Variables", "ShowModuleLevel", true);
  st.Live = ReadSettingBool(s, "Variables", "ShowLive", true);
  st.Dead = ReadSettingBool(s, "Variables", "ShowDead", true);
  // Stored filters that would hide everything come back as a pair.
  if (!st.Variables && !st.Constants) st.Variables = st.Constants = true;
  if (!st.Global && !st.Module) st.Global = st.Module = true;
  if (!st.Live && !st.Dead) st.Live = st.Dead = true;
  return st;
}

void WriteVarWindowSettings(const Settings& s, const VarWindowState& st) {
  WriteSetting(s, "Variables", "SortBy", static_cast<int32_t>(st.SortedByName ? 0 : 1));
  WriteSetting(s, "Variables", "ShowVars", st.Variables);
  WriteSetting(s, "Variables", "ShowConsts", st.Constants);
  WriteSetting(s, "Variables", "ShowGlobal", st.Global);
  WriteSetting(s, "Variables", "ShowModuleLevel", st.Module);
  WriteSetting(s, "Variables", "ShowLive", st.Live);
  WriteSetting(s, "Variables", "ShowDead", st.Dead);
}

// The box the user just cleared stays cleared: if Constants is off and Variables is then cleared,
// Constants comes back on. Nothing changes while either box is on.
void ApplyFilterPairRule(bool& first, bool& second, bool changed_first) {
  if (first || second) return;
  if (changed_first)
    second = true;
  else
    first = true;
}

std::vector<DialogListRow> VarWindowRows(const Analysis& a, const VarWindowState& st) {
  // Indexes are sorted instead of records, so each row can still carry its table index; equal
  // names keep table order.
  std::vector<int32_t> order;
  for (int32_t i = 1; i <= a.GlobalIdentCount && i < static_cast<int32_t>(a.GlobalIdents.size());
       ++i)
    order.push_back(i);
  if (st.SortedByName)
    std::stable_sort(order.begin(), order.end(), [&a](int32_t x, int32_t y) {
      return CompareNoCase(a.GlobalIdents[x].Name, a.GlobalIdents[y].Name) < 0;
    });
  const bool v4 = a.ProjectInfo.VBVersion >= 4.0f;
  std::vector<DialogListRow> rows;
  for (int32_t i : order) {
    const IdentRec& id = a.GlobalIdents[i];
    // Each of the three tests picks one box of a pair. A module-level constant that is never used
    // needs Constants, Module and Dead all on.
    if (!(id.IsConst ? st.Constants : st.Variables)) continue;
    if (!(id.IsGlobal ? st.Global : st.Module)) continue;
    // An assignment alone counts as live here, though the file details list marks such an
    // identifier "Assigned to".
    const bool live = id.ReadCount > 0 || id.AssignCount > 0;
    if (!(live ? st.Live : st.Dead)) continue;
    // Before version 4 a module-level variable has no words at all; its column stays, empty,
    // between the tabs.
    std::string words =
        v4 ? (id.IsGlobal ? "Public " : "Private ") : (id.IsGlobal ? "Global " : "");
    if (id.IsConst) words += "Const ";
    std::string type = Trim(id.TypeName);
    const std::string suffix = Trim(id.NameSuffix);
    if (!suffix.empty()) {
      // A constant's suffix is shown as its value, so an untyped one with suffix "10" reads "=
      // 10"; a variable of type Integer with suffix "(1 To 5)" reads "Integer (1 To 5)".
      const std::string shown = id.IsConst ? "= " + suffix : suffix;
      type = type.empty() ? shown : type + " " + shown;
    }
    rows.push_back(
        {Trim(id.Name) + "\t" + words + "\t" + type + "\t" + FileNameOfFile(a, id.FileIdx), i});
  }
  return rows;
}

std::string VarWindowCountText(size_t count) {
  return std::to_string(count) + " listed";
}

// Takes the rows as shown, so the report entries follow the window's filters and sort order.
std::vector<VarWindowEntry> VarWindowEntries(const std::vector<DialogListRow>& rows) {
  std::vector<VarWindowEntry> out;
  for (const DialogListRow& r : rows) out.push_back({false, r.ItemData});
  return out;
}

std::vector<DialogListRow> ReferenceRows(const Analysis& a, int32_t ident) {
  std::vector<DialogListRow> rows;
  for (int32_t i = 1; i <= a.RefCount && i < static_cast<int32_t>(a.Refs.size()); ++i) {
    const RefRecord& ref = a.Refs[i];
    // Local references are passed over whatever their Ident holds. A procedure appears once for
    // each matching reference, so it can fill several rows.
    if (ref.IsLocal || ref.Ident != ident || !ValidProc(a, ref.Proc)) continue;
    const ProcRecord& p = a.Procs[ref.Proc];
    // Without a valid file the brackets stay, empty, and the row is still listed.
    const std::string module = ValidFile(a, p.FileIdx) ? Trim(a.Files[p.FileIdx].ModuleName) : "";
    rows.push_back(
        {Trim(p.Name) + " [" + module + "]" + (ref.IsRead ? " (Reference)" : " (Assignment)"),
         ref.Proc});
  }
  return rows;
}

}  // namespace korvalin
