// Super Project data files (.sud) and the Super tables they fill.
//
// A data file is a text summary of one analysed project, written after a
// complete analysis and read by the Super Project window when a member is
// added. Lines end with CR LF (a reader also takes LF alone):
//
//   line 1   "Super Project v1.0"
//   line 2   the project file's path (ProjectPath)
//   line 3   date and time of writing, "yyyy-mm-dd hh:mm:ss"
//   line 4   "#START FILES"
//   then one section per file of the file table that is a source or DLL file,
//   in table order:
//     "<file name without folder>, <module name>"   (the module name trimmed,
//                                   or the file name in lower case when blank)
//     one line per procedure of the file, in table order:
//       "<name>[ [Property Get|Let|Set]],<live>,<callers>"
//     "#END FILE"
//   There is no marker after the last section.
//
// Numbers are written as Basic's Print writes them: a leading blank for a
// value that is not negative (a minus sign otherwise), the digits, and one
// trailing blank; so a live procedure nobody calls reads "Name,-1 , 0 ".
// <live> is -1 for a live procedure, 0 for a dead one; <callers> is the number
// of other procedures whose call list names it. Declaration sections are
// written as procedures too; their names begin with "(".
//
// The reader takes fields in Basic's comma-delimited form (a field ends at a
// comma or the line end; leading blanks are skipped, surrounding double quotes
// removed) and fills the three Super tables, which belong to the Super
// Project window's model (superproject/super_model.h).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/engine_host.h"
#include "engine/tables.h"

namespace korvalin {

// One member project, numbered 1, 2, ... in the order added.
struct SuperProjectRecord {
  std::string Name;         // base name of ProjectFile, lower case
  std::string DataFile;     // absolute path of the data file (the member's identity)
  std::string ProjectFile;  // line 2 of the data file
  std::string SavedAt;      // line 3 of the data file
};

// One distinct file name across all members. The per-member columns are
// indexed by member number (slot 0 unused) and grow as members are added; a
// slot beyond a column's size reads as unset.
struct SuperModuleRecord {
  std::string ModuleName;  // as the first member that contributed it wrote it
  std::string FileName;    // without folder; the key across members (case ignored)
  std::vector<uint8_t> UsedIn;
  int32_t Usage = 0;  // members whose UsedIn flag is set (RecomputeUsage)
};

// One distinct procedure (name within module, case ignored).
struct SuperProcRecord {
  std::string ProcName;              // property suffix included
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
  // module + lower-case procedure name -> procedure.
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

// Writes the data file for the analysis. When the analysis has not completed
// phase 2: the exclamation box "Analysis not ended yet." and false. When the
// file cannot be opened or written: the exclamation box with the system's
// text of the error and false (a partly written file stays).
bool SaveSuperProjectData(const Analysis& a, EngineHost& host, const std::string& path);

// Appends the member read from the data file `path` (made absolute, its
// folders and name matched on disk without regard to case). A member
// already read from the same path is removed first (the other members are read
// again from their files). A file whose first line is not exactly the
// signature gives the box "Not a Super Project data file." (OK button only)
// and no member. A file that cannot be opened, or a read error or malformed
// field, ends the reading silently: what was read so far stays. Returns the
// new member's number, or 0 when none was added. Usage is not recomputed.
int32_t ReadSuperProjectData(SuperTables& t, EngineHost& host, const std::string& path);

// Removes member `member` by reading every other member's data file again, in
// their order. Usage is recomputed.
void RemoveSuperMember(SuperTables& t, EngineHost& host, int32_t member);

}  // namespace korvalin
