// The reports of the Report menu and of the detail and call-tree windows:
// project summary, problem report, needless globals, DLL report, file and
// procedure call trees, file and procedure details and lists, variable
// lists and local definitions.
//
// Every report reads the analysis tables and writes only through the output
// channel (output/channel.h): BeginReport, usually ReportTitle, line and
// style operations, EndReport. Reports never change the tables, except that
// the call-tree reports set and clear the working marks `OnCallPath` (they
// clear every mark before they start and leave none behind).
//
// The window, the CLI and tests call these functions; the names shared with
// the windows (file and procedure display names, the file list's order) are
// declared here too.
//
// Texts are Windows-1252 bytes, as the tables hold them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/caller_index.h"
#include "engine/path_names.h"
#include "engine/tables.h"
#include "output/channel.h"
#include "output/output_host.h"

namespace korvalin {

// ---------------------------------------------------------------------------
// Names shared by the reports and the windows.

// A file's ModuleName when it has one, else its file name in lower case.
// "" for index 0.
std::string FileDisplayName(const Analysis& a, int32_t file);
// The file name part of a file's Path ("" for index 0).
std::string FileNameOfFile(const Analysis& a, int32_t file);
// The procedure's name followed by " [Property Get]", " [Property Let]" or
// " [Property Set]" for property procedures.
std::string ProcedureDisplayName(const ProcRecord& p);
// The same, appended to `out`.
void AppendProcedureDisplayName(std::string& out, const ProcRecord& p);

// One line of the main window's file list (`FileList`): the file name, a
// tab, the file's date "yyyy-mm-dd" ("Not found" when missing; empty for
// the system kernel library "KERNEL"), a tab and its size "0 kB" (empty when
// missing). `format_column` ("Binary" / "Text") is appended after a tab when
// not empty.
std::string FileListRowText(const Analysis& a, int32_t file, const std::string& format_column = "");
// The order of the main window's file list, which sorts its lines by their
// text without regard to case: file indices 1..FileCount. Files with equal
// lines keep table order.
std::vector<int32_t> FileListOrder(const Analysis& a);

// ---------------------------------------------------------------------------
// What the window knows that the tables do not.

struct ReportContext {
  // An analysis is under way (the window lets reports run while it yields).
  bool AnalysisRunning = false;
  // The main window's project icon still shows the program's default icon:
  // no icon was found for the project.
  bool DefaultProjectIcon = true;
  // Source files of the project the analysis could not read, one
  // "NAME: reason" each: the problem report lists them first. The desktop
  // program fills it; the CLI warns on standard error instead.
  std::vector<std::string> UnreadableFiles;
};

// The report options the program keeps between reports (all true at start).
struct ReportOptions {
  bool ShowComments = true;  // procedure details start with the source's declarations and comments
  bool ShowCallers = true;   // procedure details list the calling procedures
  bool ShowCallees = true;   // procedure details list the called procedures
};

// ---------------------------------------------------------------------------
// The project-wide reports.

void ProjectSummaryReport(Channel& ch, OutputHost& host, const Analysis& a,
                          const ReportContext& ctx = {});
void ProblemReport(Channel& ch, OutputHost& host, const Analysis& a, const ReportContext& ctx = {});
void NeedlessGlobalsReport(Channel& ch, OutputHost& host, const Analysis& a);
void DLLReport(Channel& ch, OutputHost& host, const Analysis& a);

// ---------------------------------------------------------------------------
// Call trees.

// A tree writes a subtree in full every time it is reached, so its length
// can grow exponentially with the depth of a dense graph (a project whose
// modules all use each other gives terabytes). A tree report stops after
// this many tree lines with the line "<truncated>", or earlier at the
// channel's byte bound (Channel::MaxReportBytes).
// With `expand_once` ("Show each subtree once") a file or procedure whose
// subtree was already written is written again as one line ending in
// " (see above)".
constexpr int64_t kCallTreeLineLimit = 1000000;

void FileCallTreeReport(Channel& ch, OutputHost& host, Analysis& a,
                        int64_t line_limit = kCallTreeLineLimit, bool expand_once = false);

enum class ProcTreeScope { AllProcedures = 0, SelectedFile = 1, SelectedProcedure = 2 };
// `selected` is the file (SelectedFile) or procedure (SelectedProcedure)
// chosen in the main window; unused for AllProcedures. A scope that cannot
// run (analysis not ended, a file that is not a Basic text file) shows its
// message through the host and writes no report; it returns false then.
// Requires for the selected scopes: `selected` is a valid index (the window
// beeps when nothing is selected).
bool ProcCallTreeReport(Channel& ch, OutputHost& host, Analysis& a, ProcTreeScope scope,
                        int32_t selected = 0, int64_t line_limit = kCallTreeLineLimit,
                        bool expand_once = false);

// One visible item of the call tree window's outline.
struct OutlineItem {
  int Indent = 0;
  bool HasSubItems = false;
  bool Expanded = false;
  std::string Text;
};
// The call tree window's "&Report": its visible items, titled by its caption.
void CallTreeWindowReport(Channel& ch, OutputHost& host, const Analysis& a,
                          const std::string& caption, const std::vector<OutlineItem>& items);

// ---------------------------------------------------------------------------
// Details and lists.

// A file's details as one report (no title block); file 0 writes nothing.
void FileDetailsReport(Channel& ch, OutputHost& host, const Analysis& a, int32_t file,
                       const ReportContext& ctx = {});
// A procedure's details as one report (no title block); procedure 0 writes
// nothing.
void ProcDetailsReport(Channel& ch, OutputHost& host, const Analysis& a, int32_t proc,
                       const ReportOptions& options = {}, const ReportContext& ctx = {});

// The choices of the "List files" dialog (AskListFiles).
struct FileListChoice {
  bool ByType = false;  // SortBy(1); by name otherwise
  bool Details = false;
};
void FileListReport(Channel& ch, OutputHost& host, const Analysis& a, const FileListChoice& choice,
                    const ReportContext& ctx = {});

// The choices of the "List procedures" dialog (ListPrcs).
struct ProcListChoice {
  bool Comments = true;      // "&Declarations and comments"
  bool CallingProcs = true;  // "&Calling procedures"
  bool CalledProcs = true;   // "C&alled procedures"
  bool Alive = true;         // "List &used procedures"
  bool Dead = true;          // "List u&nused procedures"
};
// Sets the report options from the choice for its run and all three back to
// true afterwards.
void ProcListReport(Channel& ch, OutputHost& host, const Analysis& a, const ProcListChoice& choice,
                    ReportOptions& options, const ReportContext& ctx = {});

// The "List Global Variables and Constants" dialog (ListIdents): 0 only
// global declarations sorted by name, 1 global and module-level
// declarations sorted by file.
void GlobalVariablesReport(Channel& ch, OutputHost& host, const Analysis& a, int list_type);

// The variables and constants window (IdentData) and what its check boxes
// and sort option say.
struct VarWindowState {
  bool Constants = true;  // "&Constants"
  bool Variables = true;  // "&Variables"
  bool Global = true;     // global definitions box
  bool Module = true;     // module-level definitions box
  bool Live = true;       // live definitions box
  bool Dead = true;       // dead definitions box
  bool SortedByName = true;
};
struct VarWindowEntry {
  bool IsLocal = false;  // Ident indexes LocalIdents, else GlobalIdents
  int32_t Ident = 0;
};
// The window's list in its order, and the text of its count label.
void VarWindowReport(Channel& ch, OutputHost& host, const Analysis& a, const VarWindowState& state,
                     const std::vector<VarWindowEntry>& entries, const std::string& count_label);

void LocalDefinitionsReport(Channel& ch, OutputHost& host, const Analysis& a);

// ---------------------------------------------------------------------------
// Pieces the reports share (each writes into a report already begun).

// What a report that writes many procedures keeps from one to the next: the
// source file read last (a file's procedures follow each other), the file
// names it has written, the procedures' entries in caller and callee lists,
// the line it is building.
struct ReportScratch {
  bool SourceKnown = false;
  bool SourceRead = false;  // SourcePath could be read; Source holds its bytes
  std::string SourcePath;
  std::string Source;
  std::vector<std::string> FileNames;  // by file, where FileNameKnown
  std::vector<char> FileNameKnown;
  // Procedure p's name (trimmed) is EntryText[EntryAt[p] .. EntryAt[p + 1]),
  // its file EntryFile[p]; empty when not made.
  std::string EntryText;
  std::vector<size_t> EntryAt;
  std::vector<int32_t> EntryFile;
  std::string Line;
};

// Numbers in Basic's "0.0" format (halves away from zero).
std::string FormatOneDecimal(double value);
// The declarations and comments above and below a procedure's header, read
// from its source file at FilePos. True when a line was written.
// `scratch`: kept between the calls of one report (nullptr: none).
bool WriteDeclarationsAndComments(Channel& ch, OutputHost& host, const Analysis& a, int32_t proc,
                                  ReportScratch* scratch = nullptr);
// A file's module-level identifiers by name, variables first, then constants.
void WriteModuleDeclarations(Channel& ch, OutputHost& host, const Analysis& a, int32_t file);
void WriteFileDetails(Channel& ch, OutputHost& host, const Analysis& a, int32_t file,
                      const ReportContext& ctx);
// `callers`: the caller index of `a`, built once for a report that writes
// the details of many procedures.
void WriteProcDetails(Channel& ch, OutputHost& host, const Analysis& a, int32_t proc,
                      const ReportOptions& options, const ReportContext& ctx,
                      const CallerIndex& callers, ReportScratch* scratch = nullptr);

}  // namespace korvalin
