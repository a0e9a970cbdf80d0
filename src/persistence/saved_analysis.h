// Saved analysis files (PROJECT.anl): writing them, reading them, and taking
// unchanged files from them during an analysis instead of parsing them.
//
// Layout (text, lines ended CR LF; LF alone is accepted when reading):
//
//   Analysis 2.1 Korvalin                      header: "Analysis", the version
//   "<path>",<yyyy-mm-dd hh:mm:ss>,<size>      one section per file, in
//   H <chain>                                    ascending order of path
//   S <content>                                  compared without regard to
//   N ...                                        case: the path (quoted, a
//   B ...                                        quote inside doubled), the
//   A ... / F ... / P ... / G ... / L ...        file's modification time (UTC,
//   C ... / D ... / X ... / T ...                to the second) and its size
//   K <check>
//   #END FILE
//   ...
//   #END FILES
//   #START REFS
//   H <fingerprint> <file count>               the tables at the start of
//   Q <file> <path>                              phase 2, then per file the
//   r ... / p ... / u ... / f ... / t ...        references, calls and
//   q <refs> <lines> <check>                     dependencies its resolution
//   ...                                          produced
//   #END REFS
//
// Data lines are a tag letter and fields separated by single blanks.
// Numbers are decimal (floats with 9 significant digits, which read back
// exactly); text is "'" followed by its bytes, with every byte up to 0x20,
// "%" and 0x7F written as "%XX". No data line can therefore be "#END FILE".
// Indices into the tables are written as they stand. A list is its length
// followed by its elements. The records, field by field: their lists in
// engine/record_fields.h, in order, without the fields marked kNotSaved and
// with those marked kSavedLast at the end:
//
//   file record <F>  FirstProc IsSource IsDLL IsForm IsClass FirstControl
//                    LastControl HasOptionExplicit HasMinButton IsMDIChild
//                    IsMDIForm OnCallPath FormName ModuleName SavedAsBinary
//                    FormatVersion FirstModuleIdent ModuleIdentCount CodeLines
//                    [UsedBy Uses] (not in "f" lines); never Path or UpToDate
//   procedure <P>    Name StartLine FilePos LineCount FileIdx IsGlobal
//                    IsFunction IsDeclarations IsDLL PropertyKind Calls
//                    FirstLocal LastLocal Complexity MaxLoopDepth IsLive
//                    OnCallPath
//   identifier <I>   Name TypeName TypeFile TypeKind IsConst IsGlobal NameSuffix
//                    FileIdx ProcIdx ParamKind AssignCount ReadCount OrigIndex
//   N   counts of P G L C D X A lines       B <F>   F <F>   A Path UpToDate <F>
//   P <P>   G <I>   L <I>   D ExportName DeclFile DeclText <P>   X LowerName ProcIdx
//   C   Name DisplayName TypeName Index IsArrayMember Level PictureFile
//       PictureOffset PictureProperty
//   T   lines bytes                         r   Proc IsLocal Ident IsRead
//   p   index <P>   u   file used   f <F>   t   lines bytes
//
// A VB5/6 project (VBVersion 5 or more) adds fields after the last ones
// above: <F> FormKind IsExposed Implements Callbacks (lists of texts), <P> IsFriend,
// <I> IsWithEvents EnumType; and its sections hold the types and events the
// parse appended (after the X lines):
//   Y   Name FileIdx IsGlobal IsEnum StartLine FirstMember LastMember
//   E   Name FileIdx StartLine IsGlobal RaiseCount
// The file of a VB3 or VB4 project has none of them.
//
// A file section holds what parsing the file (phase 1) produced: the chain
// fingerprint of the tables before the parse (H, see below), a fingerprint
// of the file's bytes when it was parsed (S), the counts of
// the records that follow (N), the file's record before the parse (B), the
// libraries it entered into the file table (A), its record after the parse
// (F), the procedures (P), module-level identifiers (G), procedure-level
// identifiers (L), controls (C), declared DLL procedures (D) and public
// procedure names (X) it appended, the line and byte totals it added (T),
// and a check (K): a 128-bit fingerprint of the heading and every line, so
// that a damaged byte anywhere in the section is noticed.
//
// A file is up to date when its section is found (path compared without
// regard to case) and its modification time and size are those saved. Its
// section is used instead of parsing it only when, in addition, its bytes
// are those it was parsed from (a file changed within the same second to
// the same size is still parsed), and the tables
// before it are those its parse saw when the section was written: the run
// keeps a chain fingerprint that starts from the project record, the
// platform's folders and the file table as the project file gave them, and
// takes in every file's records in table order (a parse depends on what came
// before it: a Declare of a name already public elsewhere is dropped, a
// library already entered is reused). A file touched but unchanged parses
// to the same records, so the chain still agrees after it; a changed file
// is parsed with every file after it.
//
// The part after "#START REFS" holds, per file, what resolving it (phase 2)
// added: references (r), procedure records after the resolution (p), file
// dependencies (u), the file record after (f), totals (t), closed by "q"
// with the counts and a check of the block. It is used only when a
// fingerprint of every table at the start of phase 2 equals the saved one
// (H) and "#END REFS" closes the part; a file is then restored from it when
// its phase 1 came from its section, and resolved from its source otherwise.
//
// Used by RunAnalysis (through SavedResults, which a session implements with
// the Take*/Note* hooks below), OpenProject and the CLI.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/analysis.h"
#include "engine/engine_host.h"
#include "engine/tables.h"

namespace korvalin {

inline constexpr const char* kAnalysisCorruptMessage =
    "The analysis file is corrupt. Reanalyzing the project from scratch.";
inline constexpr const char* kAnalysisOldVersionMessage =
    "Korvalin cannot load analyses saved with older versions of Korvalin. Reanalyzing the project "
    "from scratch.";

enum class AnalysisHeader { Valid, Corrupt, OldVersion };

// The first token is the text before the first blank, line feed or hyphen,
// trimmed; the second runs to the next such separator. Valid when the first
// is "Analysis" and the second's leading number is at least 2.1.
AnalysisHeader CheckAnalysisHeader(const std::string& first_line);
// The leading number of a text (0 when it has none), as Basic's Val reads it.
double LeadingNumber(const std::string& text);

// PROJECT.anl beside the project file (the case of an existing file kept).
std::string AnalysisFileFor(const std::string& project_path);

// The modification time as written in a section heading, and back.
std::string FormatFileTime(int64_t seconds_since_epoch);
bool ParseFileTime(const std::string& text, int64_t& seconds_since_epoch);

struct SavedFileSection {
  std::string Path;
  int64_t ModTime = 0;
  int64_t Size = -1;
  std::vector<std::string> Lines;  // between the heading and "#END FILE"
  bool Used = false;
};

struct SavedRefsBlock {
  int32_t File = 0;
  std::string Path;
  std::vector<std::string> Lines;  // between "Q" and "q"
  int64_t RefCount = 0;
};

// What one phase-1 capture of a file produced, ready to be written.
struct CapturedFile {
  bool Ok = false;
  int64_t ModTime = 0;
  int64_t Size = -1;
  std::vector<std::string> Lines;
};

struct CapturedRefs {
  bool Ok = false;
  std::vector<std::string> Lines;
  int64_t RefCount = 0;
};

// Record counts of the tables, taken before a file is parsed or resolved.
struct TableSizes {
  int32_t Files = 0, Procs = 0, GlobalIdents = 0, LocalIdents = 0, Controls = 0, DLLProcs = 0,
          GlobalProcs = 0, Refs = 0, Types = 0, Events = 0;
  int64_t TotalLines = 0, TotalBytes = 0;
};

// One analysis run's link to a saved analysis: the sections read from a
// file (Loading) and the records captured for writing one (Capturing). A
// session that does neither restores nothing and keeps nothing.
struct SavedAnalysisSession : SavedResults {
  bool RestoreFilePhase1(Analysis& a, EngineHost& host, int32_t file) override;
  void NoteFilePhase1(const Analysis& a, int32_t file) override;
  void BeginPhase2(const Analysis& a) override;
  bool RestoreFilePhase2(Analysis& a, EngineHost& host, int32_t file) override;
  void NoteFilePhase2(const Analysis& a, int32_t file) override;
  void EndPhase2(const Analysis& a) override;

  bool Loading = false;
  bool Capturing = false;

  // Loading.
  std::vector<SavedFileSection> Sections;
  std::unordered_map<std::string, size_t> SectionByPath;  // lower-case path
  bool RefsAvailable = false;  // "#START REFS" ... "#END REFS" present and read
  std::string RefsFingerprint;
  int32_t RefsFileCount = 0;
  std::unordered_map<int32_t, SavedRefsBlock> RefsByFile;
  bool RefsUsable = false;  // decided at the start of phase 2

  // Capturing.
  std::vector<CapturedFile> Files;  // by file index
  std::vector<CapturedRefs> Refs;   // by file index
  std::string Fingerprint;          // of the tables at the start of phase 2
  bool RefsCaptured = false;        // phase 2 ran over every file and its blocks check out
  bool Phase1Verified = false;      // the sections rebuild phase 1's tables
  std::shared_ptr<Analysis> Phase1Start, Phase2Start;  // for those checks

  // Counts of the run, for the user and the tests.
  int32_t FilesRestored = 0;
  int32_t FilesParsed = 0;
  int32_t FilesResolvedFromSaved = 0;
  int32_t FilesResolved = 0;

  // Phase 1's chain fingerprint (see saved_analysis.cpp).
  std::string Chain;
  bool ChainBroken = false;
  std::vector<uint8_t> Restored;  // by file: phase 1 came from its section

  // Working state of the file under way.
  TableSizes Start;
  ProjectRecord StartProject;
  FileRecord StartFile;
  std::vector<int32_t> StartProcs;  // phase 2: the file's procedures
  std::vector<ProcRecord> StartProcRecords;
  bool StartLocalMessageShown = false;
  bool StartRefMessageShown = false;
  int64_t StartModTime = 0;
  int64_t StartSize = -1;
};

// Reads an analysis file whose header has been accepted. False, with the
// reason, when the file cannot be read or its header is not valid; the
// session is then unused. Sections that do not read whole (a truncated
// section, a heading without its time) end the list of sections: the files
// they would have held are parsed.
bool LoadSavedAnalysis(const std::string& path, SavedAnalysisSession& session,
                       std::string* err = nullptr);
bool LoadSavedAnalysisText(const std::string& text, SavedAnalysisSession& session,
                           std::string* err = nullptr);

// Reads the analysis file chosen for a run (OpenProject, RunAnalysis with a
// path). A file that cannot be read or whose header is rejected gives its
// message (exclamation icon, OK) and the session stays unused: the project
// is analysed from its sources. An empty file counts as corrupt.
bool OpenSavedAnalysis(const std::string& path, SavedAnalysisSession& session, EngineHost& host);

// RunAnalysis taking unchanged files from the saved analysis file at
// `saved_analysis` (read with OpenSavedAnalysis); empty: none.
void RunAnalysis(Analysis& a, EngineHost& host, const std::string& saved_analysis);

// ---- Hooks of RunAnalysis ---------------------------------------------------

// Phase 1, before file `file` is parsed: matches it with its section (sets
// UpToDate) and, when the section can stand in for the parse, restores the
// file's records from it and returns true; false: parse it.
bool TakeSavedFilePhase1(SavedAnalysisSession& s, Analysis& a, EngineHost& host, int32_t file);
// Phase 1, after the file was parsed or restored: captures its records.
void NoteFilePhase1(SavedAnalysisSession& s, const Analysis& a, int32_t file);
// Start of phase 2 (the closing steps of phase 1 done): compares the tables
// with the saved fingerprint; when capturing, takes the fingerprint.
void BeginSavedPhase2(SavedAnalysisSession& s, const Analysis& a);
// Phase 2, before file `file` is resolved: restores its references when it
// is up to date and the saved references are usable; false: resolve it.
bool TakeSavedRefsPhase2(SavedAnalysisSession& s, Analysis& a, EngineHost& host, int32_t file);
// Phase 2, after the file was resolved or restored.
void NoteFilePhase2(SavedAnalysisSession& s, const Analysis& a, int32_t file);
// End of phase 2, every file done.
void EndSavedPhase2(SavedAnalysisSession& s, const Analysis& a);

// The fingerprint of every table as they stand (UpToDate left out).
std::string TablesFingerprint(const Analysis& a);

// ---- Writing ----------------------------------------------------------------

// The analysis file's text from a capturing run that completed.
std::string SavedAnalysisText(const SavedAnalysisSession& s, const Analysis& a);
// Writes it atomically. Requires: the run captured and completed phase 2.
bool WriteSavedAnalysis(const SavedAnalysisSession& s, const Analysis& a, const std::string& path,
                        std::string* err = nullptr);

// Analyses the project again from its sources with capturing on and writes
// PROJECT.anl beside it. `a` gets the analysis (its Env is used): a window
// passes a scratch Analysis with its Env, and a quiet host, so that its own
// tables and lists stay as they are. False with the reason when the project
// could not be read, the analysis did not complete, or the file could not be
// written.
bool SaveAnalysis(Analysis& a, EngineHost& host, const std::string& project_path,
                  std::string& analysis_path, std::string* err = nullptr);
// The window's "Save analysis": SaveAnalysis for the project `current`
// holds, in tables of its own and without telling any window; `current`
// is left as it is.
bool SaveAnalysisOf(const Analysis& current, std::string& analysis_path,
                    std::string* err = nullptr);

}  // namespace korvalin
