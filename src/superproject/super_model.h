// The Super Project window's model: the member list, the Super tables, the
// Super Project file (.sup) and the two list views over all members, free of
// widgets. The window (ui/super) runs the file dialogs, puts the rows in its
// lists and calls these functions; the CLI's `super` command drives the same
// functions without a window.
//
// The Super Project file is plain text, lines ended by CR LF: one line per
// member, in member order, holding the member's data file path. Nothing else
// is stored; the member data always comes from the data files. It is written
// atomically (a temporary file beside it, then renamed over it).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine_host.h"
#include "engine/tables.h"
#include "output/channel.h"
#include "superproject/super_data.h"

namespace korvalin {

struct SuperModel {
  SuperTables Tables;
  std::string SuperFileName;  // empty for a new Super Project
  std::string GroupFile;      // the project group it was opened from, if any
  bool Modified = false;      // the member list changed since New, Open or a save
  // Chooses each member's code page as it is read (Open, Add); the front end
  // sets it (the command line's page, the settings, the project's bytes).
  // Unset: what each data file's names show.
  MemberCodePage ChooseCodePage;

  // The window's list choices.
  int ListOption = 0;  // 0 modules, 1 procedures
  bool OnlySharedModules = false;
  bool DeadOnly = false;  // applies only while procedures are listed (kept when hidden)
};

// The ask-to-save rule, asked before New and Open. When Modified is set the
// question "Super Project not saved. Save it now?" is put to the user (Yes,
// No, Cancel, no icon): Yes saves (through `choose_save_path`, the Save As
// dialog, when the Super Project has no file yet; an empty answer is a
// cancelled save) and continues only when the save succeeded; No continues;
// Cancel stops. Returns true when the command may go on.
bool AskToSave(SuperModel& m, EngineHost& host,
               const std::function<std::string()>& choose_save_path);
// Whether New or Open must put the save question first.
inline bool NeedsSaveQuestion(const SuperModel& m) {
  return m.Modified;
}
constexpr const char* kSaveQuestion = "Super Project not saved. Save it now?";

// Empties the Super tables and starts an unnamed Super Project. The caller
// has asked AskToSave.
void NewSuperProject(SuperModel& m);

// Loads a Super Project file: empties the tables, takes the path as
// SuperFileName and reads every line that names an existing data file as a
// member (other lines are skipped silently); Usage is recomputed and Modified
// cleared. A file that cannot be read gives the system's error text
// (exclamation); the members read so far stay. The caller has asked AskToSave.
bool OpenSuperProject(SuperModel& m, EngineHost& host, const std::string& path);

// Writes the Super Project file to SuperFileName (false without a name: the
// window then does Save As). On a failure the system's error text
// (exclamation) and false; Modified stays. On success Modified is cleared.
bool SaveSuperProject(SuperModel& m, EngineHost& host);
// SuperFileName becomes `path`, then the file is written.
bool SaveSuperProjectAs(SuperModel& m, EngineHost& host, const std::string& path);

// Reads the data file as a member (a member read from the same file before
// is replaced), recomputes Usage and sets Modified. Returns the member number,
// 0 when none was added.
int32_t AddProject(SuperModel& m, EngineHost& host, const std::string& data_file);

// Removes member `member` (1-based; 0 for "none selected" gives the
// exclamation box "Select a project first!" and false), rebuilding the tables
// from the other members' data files; sets Modified.
bool RemoveProject(SuperModel& m, EngineHost& host, int32_t member);

// "&Dead only" is shown exactly while procedures are listed; its check state
// is kept while it is hidden.
inline bool DeadOnlyVisible(const SuperModel& m) {
  return m.ListOption == 1;
}

// A list row with its item data (member, module or procedure index).
struct SuperRow {
  std::string Text;
  int32_t ItemData = 0;
};

// The label SuperProjectName: "<New Super Project>" or the file name of
// SuperFileName without folder (of GroupFile while it has none).
std::string SuperProjectNameText(const SuperModel& m);
// ProjectList: "<name>\t<SavedAt as yyyy-mm-dd>" in UTF-8, item data the
// member number.
std::vector<SuperRow> ProjectListRows(const SuperModel& m);
// SavedAt as "yyyy-mm-dd" (SavedAt unchanged when it is no date).
std::string FormatSavedDate(const std::string& saved_at);

// What the module or procedure list shows.
struct SuperListView {
  std::vector<SuperRow> Rows;       // sorted as the list keeps them (ignoring case)
  int CodePage = kDefaultCodePage;  // the page of the rows' text (SuperCodePage)
  std::string ModuleCount;          // "<n> modules" / "<n> procedures"
  std::string ModuleReuse;          // "Module reuse: 50%", ...
  std::string Heading1;             // "Usage" / "Module"
  std::string Heading2;             // "Used in projects"
};

// The code page of text that gathers the members' names: the members' page
// when they share one (none: Windows-1252), else Windows-1252, in which a
// character of another member's page that 1252 has no place for stands as a
// foreign character (engine/code_page.h: ForeignCharacterAt), as the
// characters of a host path do in report text.
int SuperCodePage(const SuperTables& t);

// Module rows: "<FileName>\t<users>\t<member names joined by ', '>".
// Procedure rows: "<ProcName>\t<ModuleName>\t<names of members where live, or
// '*** DEAD ***'>". Filters and reuse figures as the model's choices say.
// The text is in SuperCodePage: each member's names converted from its own
// page (ReportTextToUtf8 with the view's CodePage shows it).
SuperListView BuildSuperList(const SuperModel& m);

// A whole percentage as Basic's Format(x, "0%") writes it (halves away from
// zero).
std::string WholePercent(int64_t part, int64_t whole);

// The Super Project report: BeginReport, ReportTitle "Super Project Report",
// one line per row of the list shown, in its order, EndReport. `a` is the
// analysis open in the main window (for the title block and footer). The
// rows are written in the channel's code page (ch.CodePage), characters it
// cannot hold as foreign characters.
void SuperProjectReport(const SuperModel& m, const Analysis& a, Channel& ch, OutputHost& host);

}  // namespace korvalin
