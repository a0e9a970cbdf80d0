// The analysis tables: everything the engine learns about one project.
//
// One `Analysis` value holds every table, counter and state flag. Tables are
// std::vectors of plain records, 1-based: slot 0 is an unused record, so a
// table of N records has size N + 1 and the index 0 always means "none".
// Indices are int32_t. The count fields (`FileCount`, `ProcCount`, ...) are
// kept by the add operations and always equal the table's size minus one.
//
// Only the engine writes these tables, through the add operations declared
// at the end of this file, with two exceptions: the call-tree reports set and
// clear `OnCallPath`, and opening a saved analysis sets `UpToDate`.
//
// Name fields hold at most the width of the old fixed-length fields (64 for
// names); longer names are cut when stored (StoreName). Stored names never
// carry trailing blanks, so they can be compared directly (ignoring case).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/file_system.h"
#include "engine/text_arena.h"
#include "engine/text_helpers.h"

namespace korvalin {

class EngineHost;

// Widths of the fixed-length text fields; a longer value is cut.
constexpr size_t kNameWidth = 64;
constexpr size_t kControlDisplayWidth = 72;
constexpr size_t kNameSuffixWidth = 60;
constexpr size_t kDeclTextWidth = 180;
constexpr size_t kPictureFileWidth = 75;
constexpr size_t kPicturePropertyWidth = 40;

constexpr int32_t kFreqKeywordCapacity = 100;

struct ProjectRecord {
  std::string ProjectPath;
  std::string Title;
  bool HasTitle = false;
  std::string IconForm;
  float VBVersion = 3.0f;
  int32_t ModuleCount = 0;
  std::string ProductName;
  std::string VersionText;
  // Written by VB5 and VB6 project files (empty otherwise): the project's
  // Name= and Type= values ("Exe", "OleDll", "OleExe", "Control") and its
  // Startup= value ("Sub Main", a form's name, "(None)").
  std::string ProjectName;
  std::string ProjectType;
  std::string Startup;
  // The Windows code page of the project's text (engine/code_page.h): how
  // its bytes are shown; names are compared as bytes whatever it is.
  int CodePage = 1252;
};

// What kind of form-like file a file is. Forms (FRM) keep kPlainForm; the
// other kinds exist from VB5 on. Every form-like file has IsForm set: it has a
// form description, controls and event handlers as a form has.
enum FormKindValue : uint8_t {
  kPlainForm = 0,
  kUserControl = 1,   // .ctl
  kPropertyPage = 2,  // .pag
  kUserDocument = 3,  // .dob
  kDesigner = 4,      // .dsr
};

struct FileRecord {
  std::string Path;
  int32_t FirstProc = 0;
  std::vector<int32_t> UsedBy;  // distinct file indices; UsedByCount == size
  std::vector<int32_t> Uses;    // distinct file indices; UsesCount == size
  bool IsSource = false;
  bool IsDLL = false;
  bool IsForm = false;
  bool IsClass = false;
  int32_t FirstControl = 0;
  int32_t LastControl = 0;
  bool HasOptionExplicit = false;
  bool HasMinButton = false;
  bool IsMDIChild = false;
  bool IsMDIForm = false;
  bool OnCallPath = false;
  std::string FormName;
  std::string ModuleName;
  bool SavedAsBinary = false;
  float FormatVersion = 0.0f;
  int32_t FirstModuleIdent = 0;
  int32_t ModuleIdentCount = 0;
  bool UpToDate = false;
  int32_t CodeLines = 0;
  // VB5/6: the kind of a form-like file, the class's VB_Exposed attribute
  // (a public class of an ActiveX project), the interfaces named by the
  // file's Implements statements and the procedures its AddressOf operators
  // name (callbacks), as written, each name once.
  uint8_t FormKind = kPlainForm;
  bool IsExposed = false;
  std::vector<std::string> Implements;
  std::vector<std::string> Callbacks;

  int32_t UsedByCount() const { return static_cast<int32_t>(UsedBy.size()); }
  int32_t UsesCount() const { return static_cast<int32_t>(Uses.size()); }
};

enum PropertyKindValue : uint8_t {
  kNotProperty = 0,
  kPropertyGet = 1,
  kPropertyLet = 2,
  kPropertySet = 3,
};

struct ProcRecord {
  std::string Name;
  int32_t StartLine = 0;
  int32_t FilePos = 0;
  int32_t LineCount = 0;
  int32_t FileIdx = 0;
  bool IsGlobal = false;
  bool IsFunction = false;
  bool IsDeclarations = false;
  bool IsDLL = false;
  uint8_t PropertyKind = kNotProperty;
  std::vector<int32_t> Calls;  // distinct callees, first met first; CallCount == size
  int32_t FirstLocal = 0;
  int32_t LastLocal = 0;
  int32_t Complexity = 0;
  uint8_t MaxLoopDepth = 0;
  bool IsLive = false;
  int32_t OnCallPath = 0;
  bool IsFriend = false;  // VB5/6 Friend: public to the project, not outside it

  int32_t CallCount() const { return static_cast<int32_t>(Calls.size()); }
};

// IdentRec::TypeKind: a type of the language, or a class or form of the
// project (TypeFile names its file), whose members a "." reaches.
inline constexpr uint8_t kPlainType = 0;
inline constexpr uint8_t kObjectType = 1;
// IdentRec::ParamKind.
inline constexpr uint8_t kNotParam = 0;
inline constexpr uint8_t kByRefParam = 1;
inline constexpr uint8_t kByValParam = 2;

// One record of GlobalIdents, LocalIdents and PublicIdents. The texts are
// handles into the owning Analysis' Texts (engine/text_arena.h), so that a
// record takes 64 bytes; the flags sit between the counters to fill the
// gaps (the field list in record_fields.h gives the fields' order).
struct IdentRec {
  TextRef Name;
  TextRef TypeName;
  TextRef NameSuffix;  // array bounds "(1 To 10)", or a constant's value
  int32_t TypeFile = 0;
  int32_t FileIdx = 0;
  int32_t ProcIdx = 0;  // local table only
  int32_t AssignCount = 0;
  int32_t ReadCount = 0;
  int32_t OrigIndex = 0;          // global table: own index when added
  int32_t EnumType = 0;           // VB5/6: the enum (Types) whose member this constant is
  uint8_t TypeKind = kPlainType;  // kObjectType when TypeFile is set
  bool IsConst = false;
  bool IsGlobal = false;
  uint8_t ParamKind = kNotParam;  // kNotParam, kByRefParam or kByValParam
  bool IsWithEvents = false;      // VB5/6: declared WithEvents (module level)
};

// VB5/6: one user-defined type (Type ... End Type) or enumeration
// (Enum ... End Enum) of a module. An enum's members are constants of the
// global identifier table, FirstMember..LastMember (0 when none).
struct TypeRecord {
  std::string Name;
  int32_t FileIdx = 0;
  bool IsGlobal = false;
  bool IsEnum = false;
  int32_t StartLine = 0;
  int32_t FirstMember = 0;
  int32_t LastMember = 0;
};

// VB5/6: one Event declaration of a class, form or user control, and how
// many RaiseEvent statements of its file name it (counted by phase 2).
struct EventRecord {
  std::string Name;
  int32_t FileIdx = 0;
  int32_t StartLine = 0;
  bool IsGlobal = true;
  int32_t RaiseCount = 0;
};

// The longest table (about one record per line of code): the two flags
// after the two indexes, so that a record takes 12 bytes rather than 16.
struct RefRecord {
  int32_t Proc = 0;
  int32_t Ident = 0;
  uint8_t IsLocal = 0;  // 1: Ident indexes LocalIdents, 0: GlobalIdents
  uint8_t IsRead = 0;   // 0 assignment, 1 any other use
};

struct DLLProcRecord {
  std::string ExportName;
  ProcRecord Proc;
  int32_t DeclFile = 0;
  std::string DeclText;
};

struct ControlRecord {
  std::string Name;
  std::string DisplayName;
  std::string TypeName;
  int32_t Index = 0;
  bool IsArrayMember = false;
  int32_t Level = 0;
  std::string PictureFile;
  int32_t PictureOffset = 0;
  std::string PictureProperty;
};

struct GlobalProcEntry {
  std::string LowerName;
  int32_t ProcIdx = 0;
};

// The platform's view of where things are, filled by the front end from the
// settings file (or by a test). Empty strings mean "none".
struct EnvironmentPaths {
  std::string WindowsDirectory;
  std::string SystemDirectory;
  // Drive letter (upper case) to host folder, e.g. {'C', "/home/u/.wine/drive_c"}.
  std::vector<std::pair<char, std::string>> Drives;
  // Folder holding the Wine prefix's dosdevices links ("" for none).
  std::string WinePrefix;
  // The PATH list searched for libraries, entries separated by ';' as on DOS
  // (the front end converts the host's PATH).
  std::string LibraryPath;
  // Folder of the program's read-only data (freqkeyw.txt).
  std::string DataDirectory;
  // Per-user writable folder for diagnostic files (err*.lst).
  std::string StateDirectory;
  // The code page the user named for every project (--code-page); 0: none.
  int CodePage = 0;
};

// Phase 1's working index of module-level names, used while procedures are
// parsed to decide whether a local declaration shadows a module-level or
// public name. It covers GlobalIdents[1..Indexed] and catches up on use.
struct GlobalNameIndex {
  struct Entry {
    bool AnyPublic = false;
    std::vector<int32_t> Files;  // distinct files declaring the name
  };
  std::unordered_map<std::string, Entry> Names;  // key: name in lower case
  int32_t Indexed = 0;
};

// The working index of AddFileDependency, so that a new dependency is
// checked in constant time: for each Uses or UsedBy list that has grown long,
// a bit per file index telling whether the list holds it. A bit set covers
// the first UsesIndexed[f] (UsedByIndexed[f]) entries of the list, catches
// up on use, and starts again when its list has become shorter.
struct FileDependencyIndex {
  std::vector<std::vector<uint64_t>> UsesBits;    // by file; empty while Uses is short
  std::vector<std::vector<uint64_t>> UsedByBits;  // by file; empty while UsedBy is short
  std::vector<size_t> UsesIndexed;                // by file
  std::vector<size_t> UsedByIndexed;              // by file
};

struct Analysis {
  // Where the texts of the records below are kept (first, so that it
  // outlives every record that points into it).
  TextArena Texts;
  ProjectRecord ProjectInfo;

  std::vector<FileRecord> Files{1};
  int32_t FileCount = 0;
  std::vector<ProcRecord> Procs{1};
  int32_t ProcCount = 0;
  std::vector<IdentRec> GlobalIdents{1};
  int32_t GlobalIdentCount = 0;
  std::vector<IdentRec> LocalIdents{1};
  int32_t LocalIdentCount = 0;
  std::vector<IdentRec> PublicIdents{1};
  int32_t PublicIdentCount = 0;
  std::vector<RefRecord> Refs{1};
  int32_t RefCount = 0;
  std::vector<DLLProcRecord> DLLProcs{1};
  int32_t DLLProcCount = 0;
  std::vector<ControlRecord> Controls{1};
  int32_t ControlCount = 0;
  std::vector<GlobalProcEntry> GlobalProcIndex{1};
  int32_t GlobalProcCount = 0;
  std::vector<std::string> FreqKeywords;  // 0-based, sorted ignoring case; at most 100
  // VB5/6 tables (empty for VB3 and VB4 projects).
  std::vector<TypeRecord> Types{1};
  int32_t TypeCount = 0;
  std::vector<EventRecord> Events{1};
  int32_t EventCount = 0;

  int32_t AnalysisPhase = 0;
  bool UserBreak = false;
  int64_t TotalLines = 0;
  int64_t TotalBytes = 0;

  // Table limits. On this platform indices are 32-bit; a test may lower a
  // limit (to 32767, say) to reach the table-full messages.
  int32_t LocalIdentLimit = 2147483647;
  int32_t RefLimit = 2147483647;

  // Once-only flags of the table-full messages. The local table's flag is
  // cleared by ResetAnalysis; the reference table's lives for the program run
  // (ResetAnalysis keeps it).
  bool LocalIdentMessageShown = false;
  bool RefMessageShown = false;

  EnvironmentPaths Env;
  // Where the project's files are read from: the disk, or what a test put in
  // memory. Kept by ResetAnalysis; its folder listings belong to this
  // analysis alone.
  std::shared_ptr<FileSystem> Fs = MakeDiskFileSystem();
  // How many threads an analysis run may use (1: everything on the calling
  // thread). Kept by ResetAnalysis; the front ends set it from their options.
  int32_t Threads = 1;

  // Working index of phase 1 (not part of the results).
  GlobalNameIndex Phase1Names;
  // Set while this Analysis holds one file read apart from the others (the
  // parallel phase 1): what depends on other files is noted there instead
  // of done (declarations.h).
  struct Phase1Apart* Apart = nullptr;
  // Working index of the file dependencies (not part of the results).
  FileDependencyIndex FileDependencies;
};

// Whether the project was written by VB5 or VB6: the rules of the newer
// language and file formats apply only then, so that VB3 and VB4 projects
// are read exactly as before.
inline bool IsVB5OrLater(const Analysis& a) {
  return a.ProjectInfo.VBVersion >= 5.0f;
}

// Names of procedures and controls are kept up to the old field widths in
// VB3/VB4 projects; VB5/6 names run to 255 characters
// ("menuAnalyticalUseConductiveCoatingCorrectionForElectronAbsorption_Click"),
// and a cut name would no longer tell an event procedure's control.
constexpr size_t kVB5NameWidth = 255;
inline size_t ProcNameWidth(const Analysis& a) {
  return IsVB5OrLater(a) ? kVB5NameWidth : kNameWidth;
}
inline size_t ControlDisplayWidth(const Analysis& a) {
  return IsVB5OrLater(a) ? kVB5NameWidth + 8 : kControlDisplayWidth;
}

// Empties every table and counter for a new project. Keeps `Env`, `Fs` (its
// caches emptied), `Threads`, the limits
// and RefMessageShown.
void ResetAnalysis(Analysis& a);

// Cuts a name to a fixed field width and drops trailing blanks.
std::string StoreName(const std::string& text, size_t width = kNameWidth);
std::string_view StoredNameView(std::string_view text, size_t width = kNameWidth);
// The text cut as StoreName cuts it, kept in the analysis' texts: the value
// of a text field of a record of `a`.
TextRef StoreText(Analysis& a, std::string_view text, size_t width = kNameWidth);

// Appends a procedure record prepared by the caller (Name already set). Returns
// its index.
int32_t AppendProc(Analysis& a, const ProcRecord& rec);

int32_t AddGlobalIdent(Analysis& a, int32_t file, const std::string& keyword,
                       const std::string& name, const std::string& bounds,
                       const std::string& type_name);
// Returns the new index, or 0 when the table is full (message shown once).
int32_t AddLocalIdent(Analysis& a, EngineHost& host, const std::string& name, int32_t proc);
int32_t AddControl(Analysis& a, int32_t file, const std::string& type_name,
                   const std::string& name);
void AddGlobalProcName(Analysis& a, int32_t proc);
void AddReference(Analysis& a, EngineHost& host, int32_t proc, bool is_local, int32_t ident,
                  bool is_read);
// References whose identifiers' counts were already taken (a file resolved
// apart), appended in order as AddReference would: up to the table's limit,
// with its message when some did not fit.
void AppendCountedReferences(Analysis& a, EngineHost& host, const std::vector<RefRecord>& refs);
void AddCall(Analysis& a, int32_t caller, int32_t callee);
void AddFileDependency(Analysis& a, int32_t from_file, int32_t to_file);

// The declaration line shown for a variable, constant or parameter (its
// prefix depends on ProjectInfo.VBVersion).
std::string DeclarationText(const Analysis& a, const IdentRec& ident);

void SortGlobalIdents(Analysis& a);
void SortGlobalProcs(Analysis& a);

// Whether an index names a record of its table (1..count, within the
// vector); 0 and anything out of range name none.
inline bool ValidFile(const Analysis& a, int32_t f) {
  return f >= 1 && f <= a.FileCount && static_cast<size_t>(f) < a.Files.size();
}
inline bool ValidProc(const Analysis& a, int32_t p) {
  return p >= 1 && p <= a.ProcCount && static_cast<size_t>(p) < a.Procs.size();
}

}  // namespace korvalin
