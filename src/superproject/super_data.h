// Super Project data files (.sud) and the Super tables they fill.
//
// A project's data file lets the Super Project window compare many projects
// without analysing any of them again: after a complete analysis the
// program writes down, per file, which procedures are live and how often
// each is called, and adding a member reads that back. The file is text,
// lines ended by CR LF (LF alone is read too):
//
//   line 1   "Super Project v1.0"
//   line 2   the project file's path (ProjectPath)
//   line 3   date and time of writing, "yyyy-mm-dd hh:mm:ss"
//   line 4   "#START FILES"
//   then, for each source or DLL file of the file table in table order:
//     "<file name without folder>, <module name>"   (the module name trimmed;
//                             a blank one is replaced by the lower-case file name)
//     "<name>[ [Property Get|Let|Set]],<live>,<callers>"   for each of the
//                             file's procedures, in table order
//     "#END FILE"
//   and nothing after the last file's "#END FILE".
//
// Numbers take Basic's Print spelling: a sign position (blank for zero and
// up, "-" below), the digits, one blank after. A live procedure that nothing calls
// is therefore "Name,-1 , 0 ". <live> is -1 (live) or 0 (dead); <callers>
// counts the other procedures whose call lists name this one. A file's
// declarations section is listed like a procedure, under a name that starts
// with "(".
//
// The reader takes fields in Basic's comma-delimited form (a field ends at a
// comma or the line end; leading blanks are skipped, surrounding double quotes
// removed) and fills the three Super tables, which belong to the Super
// Project window's model (superproject/super_model.h).
//
// The file names no code page: its names are in the page of the member's
// project, which is chosen when the member is read (MemberCodePage: as for
// opening the project alone, else what the names in the file show) and kept
// beside the member, its modules and its procedures. Names are compared
// across members by their characters, each member's text read in its page.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/code_page.h"
#include "engine/engine_host.h"
#include "engine/tables.h"

namespace korvalin {

// One member project, numbered 1, 2, ... in the order added.
struct SuperProjectRecord {
  std::string Name;                 // base name of ProjectFile, lower case, in UTF-8
  std::string DataFile;             // absolute path of the data file (the member's identity)
  std::string ProjectFile;          // line 2 of the data file
  std::string SavedAt;              // line 3 of the data file
  int CodePage = kDefaultCodePage;  // the page of its names (engine/code_page.h)
};

// One distinct file name across all members. The per-member columns are
// indexed by member number (slot 0 unused) and grow as members are added; a
// slot beyond a column's size reads as unset.
struct SuperModuleRecord {
  std::string ModuleName;           // as the first member that contributed it wrote it
  std::string FileName;             // without folder; the key across members (case ignored)
  int CodePage = kDefaultCodePage;  // the page of both names: that member's
  std::vector<uint8_t> UsedIn;
  int32_t Usage = 0;  // members whose UsedIn flag is set (RecomputeUsage)
};

// One distinct procedure (name within module, case ignored).
struct SuperProcRecord {
  std::string ProcName;              // property suffix included
  int CodePage = kDefaultCodePage;   // the page of the name: its first member's
  int32_t Module = 0;                // index into SuperModules
  std::vector<int32_t> LiveIn;       // -1 live in member k, 0 dead or absent
  std::vector<int32_t> CallerCount;  // the caller count member k recorded
};

struct SuperTables {
  std::vector<SuperProjectRecord> SuperProjects{1};
  int32_t SuperProjectCount = 0;
  std::vector<SuperModuleRecord> SuperModules{1};
  int32_t SuperModuleCount = 0;
  std::vector<SuperProcRecord> SuperProcs{1};
  int32_t SuperProcCount = 0;

  // Lookup indexes beside the tables: lower-case file name -> module, and
  // module + lower-case procedure name -> procedure (each folded in its
  // member's page, then in UTF-8, so that members of different pages meet).
  std::unordered_map<std::string, int32_t> ModuleIndex;
  std::unordered_map<std::string, int32_t> ProcIndex;
};

constexpr const char* kSuperDataSignature = "Super Project v1.0";

void ClearSuperTables(SuperTables& t);

// Per-member column reads (0 / false beyond the column's size).
bool IsUsedIn(const SuperModuleRecord& m, int32_t member);
int32_t LiveInOf(const SuperProcRecord& p, int32_t member);
int32_t CallerCountOf(const SuperProcRecord& p, int32_t member);

// Usage of every module: the members 1..SuperProjectCount whose UsedIn flag
// is set.
void RecomputeUsage(SuperTables& t);

// Basic's Print form of an integer: " 5 ", "-1 ".
std::string PrintNumber(int64_t value);

// The data file's text for the analysis (lines 1 to 4 and the sections), with
// `saved_at` as line 3.
std::string SuperProjectDataText(const Analysis& a, const std::string& saved_at);
// The current local time as "yyyy-mm-dd hh:mm:ss".
std::string NowDateTimeText();

// Writes the analysis's data file to `path`; true when it was written. The
// figures mean something only after phase 2, so an unfinished analysis
// writes nothing: the user is told "Analysis not ended yet." (exclamation
// box) and the result is false. The file is written beside its place and
// renamed into it (the one atomic writer), so that a failure leaves the old
// file as it was; the failure is reported in a box that names the file and
// the system's reason, also false.
bool SaveSuperProjectData(const Analysis& a, EngineHost& host, const std::string& path);

// The code page of a member whose data file names `project_file` (line 2)
// and holds `data_text`; 0 when nothing tells (the names in the data file
// are then looked at: DataFileCodePage).
using MemberCodePage =
    std::function<int(const std::string& project_file, std::string_view data_text)>;
// The page the names of a data file show (DetectCodePage over the text after
// line 3; the project's path on line 2 is the host's), Windows-1252 when
// they show none.
int DataFileCodePage(std::string_view data_text);

// Adds the project described by the data file `path` as the last member and
// returns its number (0: nothing was added). The member's code page is
// `choose`'s answer, else DataFileCodePage. The path is made absolute and
// found on disk whatever the case of its folders and name, since data files
// name projects from a system that ignored case. Reading the same file twice
// replaces the earlier member (the others are then read again from their
// files, so that their numbers close up). A file without the signature line
// is refused with "Not a Super Project data file." (OK box). A damaged or
// unreadable file is not an error for the user: reading just stops, and
// what was read before the damage is kept. The caller recomputes the usage
// counts (RecomputeUsage) once all members are in.
int32_t ReadSuperProjectData(SuperTables& t, EngineHost& host, const std::string& path,
                             const MemberCodePage& choose = {});

// Removes member `member` by reading every other member's data file again, in
// their order (each in the code page it had). Usage is recomputed.
void RemoveSuperMember(SuperTables& t, EngineHost& host, int32_t member);

}  // namespace korvalin
