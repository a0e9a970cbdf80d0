// What the detail windows show, without widgets: the file details window
// (`FileData`), the procedure details window (`ProcData`) and the variables
// window (`IdentData`) ask these functions for their captions, labels and
// list lines, so that tests check them without a display.
//
// Texts are Windows-1252 bytes, as the tables hold them. List lines separate
// their columns with tabs and carry the index of their object as item data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/tables.h"
#include "output/reports.h"
#include "persistence/settings.h"
#include "ui/list_dialogs_logic.h"

namespace korvalin {

// A list of a detail window: whether it applies to the object shown (a list
// that does not is disabled, empty and painted grey) and its lines.
struct DetailList {
  bool Applicable = true;
  std::vector<DialogListRow> Rows;
};

// ---- File details ---------------------------------------------------------------

enum class FileIconKind { MDIParent, MDIChild, Form, FormOwnIcon, Class, Module, None };

struct FileDataView {
  std::string Caption;  // "Form: frmMain", "Class: CItem", "Module: util.bas", ...
  std::string
      FileNameLabel;     // "MDI Form:", "MDI Child:", "Form:", "User control:", "Property
                         // page:", "User document:", "Designer:", "Class:", "Library:", "Module:"
  std::string FormName;  // form name (forms), module name (classes), else empty
  std::string Filename;  // the path, in the case it has on disk
  FileIconKind Icon = FileIconKind::None;
  std::string CodeLines;    // "(DLL file)" or "123 (max 65534)"
  std::string Version;      // "2.0", "4.0", "N/A"
  bool HasSize = false;     // false: the size could not be read (the label keeps its text)
  std::string Size;         // "3 kB"
  DetailList ProcList;      // Name, Type, Lines, Complexity, Dead
  DetailList IdentList;     // Name, Declaration, state
  DetailList CtrlList;      // Name, Class, Events
  DetailList CalledByList;  // files that use this one, sorted
  DetailList CallsList;     // files this one uses, sorted
};
FileDataView MakeFileDataView(const Analysis& a, int32_t file);

// The form's own icon, as a picture file (.ico) read from its FRX: the form
// description's Icon line of the form itself. False when it names none or
// the FRX cannot be read.
bool FormIconPicture(const Analysis& a, int32_t file, std::vector<uint8_t>& picture);

// The event procedures of a control of the file: the first procedure whose
// name begins with the control's name and "_". 0 when there is none.
int32_t FirstEventProcedure(const Analysis& a, int32_t file, const std::string& control_name);

// ---- Procedure details ---------------------------------------------------------------

struct ProcDataView {
  std::string Caption;  // "(declarations)", "Event: Form_Load", "Function: Foo", "DLL Sub: Beep"
  std::string ProcName;
  int32_t File = 0;
  std::string FileButton;  // the file name without folder
  bool HasDeclaration = false;
  std::string Declaration;  // the header line as read from the source
  std::string ReadError;    // not empty: "Cannot read file NAME" and the reason in ReadErrorTitle
  std::string ReadErrorTitle;
  std::string CodeLines;
  std::string Complexity;
  std::string Dead;
  DetailList CalledByList;  // Name, Type, File
  DetailList CallsList;
};
ProcDataView MakeProcDataView(const Analysis& a, int32_t proc);

// The header line of a procedure read from its source file: from its
// FilePos, past the comment lines and blank lines above the header (a
// procedure's position starts at the comments that belong to it). False,
// with the reason in `err`, when the file cannot be read.
bool ReadDeclarationLine(const Analysis& a, int32_t proc, std::string& line, std::string* err);

// A line of the history list: the name, a tab, the file name.
DialogListRow HistoryRow(const Analysis& a, int32_t proc);
// Puts the procedure at the top of the history unless it already is there.
void PushHistory(std::vector<DialogListRow>& history, const DialogListRow& row);
// "&Back": the row to select after `selected` (-1: none), one line towards
// the older end; -1 when the history is empty. At the oldest line it stays.
int BackRow(int selected, int count);

// ---- Variables and constants -------------------------------------------------------------

// The window's sort option and filters (VarWindowState of the report) as the
// settings keep them.
VarWindowState ReadVarWindowSettings(const Settings& s);
void WriteVarWindowSettings(const Settings& s, const VarWindowState& state);

// Of each pair of filter boxes one stays on: after the user changed the
// first (`changed_first`) or the second box, its partner comes back on when
// both are off.
void ApplyFilterPairRule(bool& first, bool& second, bool changed_first);

// The module-level and global identifiers the filters keep, in name order or
// in table (file) order: the name, the declaration words ("Public "/"Private "
// for version 4, "Global " or nothing before), "Const " for constants, the
// type and array bounds, and the file name. Item data: the identifier index.
std::vector<DialogListRow> VarWindowRows(const Analysis& a, const VarWindowState& state);
std::string VarWindowCountText(size_t count);  // "n listed"
// The same identifiers for the report.
std::vector<VarWindowEntry> VarWindowEntries(const std::vector<DialogListRow>& rows);

// "View r&eferences": one line per reference to the global identifier: the
// procedure name, " [", its file's module name, "]", " (Assignment)" or
// " (Reference)"; item data the procedure.
std::vector<DialogListRow> ReferenceRows(const Analysis& a, int32_t ident);

}  // namespace korvalin
