// The name indexes of phase 2: what every name of the project can mean, by
// the rules of the tables' order, and the frequent keyword table.
//
// The lookups come in two forms that always agree: the Find* functions walk
// the sorted indexes and table ranges exactly as the tables are laid out, and
// LookupIndexes holds hash indexes beside them for the per-word hot path. Each
// hash index keeps, for a name, the record the ordered search finds first.
// LookupIndexes is built once per analysis and only read afterwards, so any
// number of resolvers (engine/resolver.h) may share it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_host.h"
#include "engine/tables.h"

namespace korvalin {

// ---------------------------------------------------------------------------
// Lookups in the tables' own order.

// The public procedure a name calls from anywhere: of several of that name,
// the one declared first; 0 when none.
int32_t FindGlobalProc(const Analysis& a, std::string_view name);
// The public variable or constant a name means from anywhere (its
// GlobalIdents index; the first of equal names in the sorted table); 0 when
// none.
int32_t FindPublicIdent(const Analysis& a, std::string_view name);
// What a name means at module level in `file`: its own module-level
// variable or constant, which hides a public one of the same name.
int32_t FindModuleIdent(const Analysis& a, std::string_view name, int32_t file);
// The procedure's own variable, constant or parameter of that name; 0 when
// none.
int32_t FindLocalIdent(const Analysis& a, std::string_view name, int32_t proc);
// The first procedure of that name among first_proc..last_proc (one
// module's procedures); 0 when none.
int32_t FindModuleProc(const Analysis& a, std::string_view name, int32_t first_proc,
                       int32_t last_proc);

// The range of a file's procedures (declarations section excluded); both 0
// when it has none.
void FileProcRange(const Analysis& a, int32_t file, int32_t& first_proc, int32_t& last_proc);

// ---------------------------------------------------------------------------
// Hash indexes for phase 2. Every distinct name of the project (folded to
// lower case) gets a number in one directory, so that a word is hashed once;
// a word that names nothing of the project costs that one probe. Each index
// keeps, for a name, the record the ordered lookup above returns.

// Names (lower case) to numbers 1, 2, ...; open addressing, names in one arena.
class NameDirectory {
 public:
  // The name's number, entered when new.
  int32_t Intern(std::string_view lower_name);
  // 0 when the name is not entered.
  int32_t Find(std::string_view lower_name) const;
  int32_t size() const { return count_; }

 private:
  struct Slot {
    uint64_t prefix = 0;  // the name's first 8 bytes (zero-padded)
    uint32_t hash = 0;
    uint32_t name_pos = 0;
    uint32_t name_len = 0;
    int32_t id = 0;  // 0: empty slot
  };
  static uint32_t Hash(std::string_view name);
  static uint64_t Prefix(std::string_view name);
  bool Matches(const Slot& s, std::string_view name, uint32_t hash, uint64_t prefix) const;
  void Grow();
  std::vector<Slot> slots_;
  std::string names_;
  int32_t count_ = 0;
};

// (owner, name number) to the first record added for it.
class OwnedNameTable {
 public:
  void Add(uint32_t owner, int32_t name_id, int32_t value);  // keeps the first
  int32_t Find(uint32_t owner, int32_t name_id) const;
  void Reserve(size_t n);

 private:
  struct Slot {
    uint64_t key = 0;  // owner << 32 | name number; 0: empty slot
    int32_t value = 0;
  };
  static uint64_t Key(uint32_t owner, int32_t name_id) {
    return (static_cast<uint64_t>(owner) << 32) | static_cast<uint32_t>(name_id);
  }
  static size_t Hash(uint64_t key) {
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdull;
    key ^= key >> 33;
    key *= 0xc4ceb9fe1a85ec53ull;
    return static_cast<size_t>(key ^ (key >> 33));
  }
  void Grow(size_t size);
  std::vector<Slot> slots_;
  size_t count_ = 0;
};

// What a name can be, by its number.
struct NameInfo {
  int32_t GlobalProc = 0;   // as FindGlobalProc
  int32_t PublicIdent = 0;  // as FindPublicIdent
  int32_t ModuleFile = 0;   // the first file whose ModuleName it is
  bool IsFreqKeyword = false;
  bool HasLocal = false;
  bool AnyProperty = false;    // some procedure of that name is a property procedure
  int32_t GlobalProcFile = 0;  // the file of GlobalProc
  // Module-level identifiers and procedures of that name: the file that
  // declares them when only one file does (and the first record there), -1
  // when several files do (look in the owned tables), 0 when none does.
  int32_t ModuleIdentFile = 0, ModuleIdentOnly = 0;
  int32_t ModuleProcFile = 0, ModuleProcOnly = 0;
};

struct LookupIndexes {
  NameDirectory Names;
  std::vector<NameInfo> Info;   // by name number; [0] is "no such name"
  OwnedNameTable ModuleIdents;  // (file, name): the file's own module-level identifier
  OwnedNameTable ModuleProcs;   // (file, name): the file's procedure
  // Locals: the name number of every local identifier, so that a
  // procedure's few locals are scanned in place; procedures with many locals
  // also have them in LocalIdents.
  std::vector<int32_t> LocalNameIds;
  OwnedNameTable LocalIdents;  // (procedure, name), procedures with many locals
  std::vector<int32_t> FileFirstProc, FileLastProc;  // per file, declarations excluded
  // Entries of the keyword table that end with "." (looked for with a word's
  // appended "."), exactly as they stand.
  std::vector<std::string> DottedFreqKeywords;

  // Lookups by name (lower case), for tests and the viewers.
  int32_t GlobalProc(std::string_view name) const { return Info[Names.Find(name)].GlobalProc; }
  int32_t PublicIdent(std::string_view name) const { return Info[Names.Find(name)].PublicIdent; }
  int32_t ModuleFile(std::string_view name) const { return Info[Names.Find(name)].ModuleFile; }
  int32_t ModuleIdent(int32_t file, std::string_view name) const;  // own, then public
  int32_t ModuleProc(int32_t file, std::string_view name) const;
  // The file's own module-level identifier / procedure of a name number.
  int32_t OwnModuleIdent(int32_t file, int32_t name_id) const {
    const NameInfo& i = Info[name_id];
    if (i.ModuleIdentFile >= 0) return i.ModuleIdentFile == file ? i.ModuleIdentOnly : 0;
    return ModuleIdents.Find(static_cast<uint32_t>(file), name_id);
  }
  int32_t OwnModuleProc(int32_t file, int32_t name_id) const {
    const NameInfo& i = Info[name_id];
    if (i.ModuleProcFile >= 0) return i.ModuleProcFile == file ? i.ModuleProcOnly : 0;
    return ModuleProcs.Find(static_cast<uint32_t>(file), name_id);
  }
  int32_t LocalIdent(const Analysis& a, int32_t proc, std::string_view name) const {
    return LocalIdent(a, proc, Names.Find(name));
  }
  int32_t LocalIdent(const Analysis& a, int32_t proc, int32_t name_id) const;
  // Procedures with more locals than this use the hash table.
  static constexpr int32_t kLocalScanLimit = 24;
};

// Requires: phase 1 has finished (SortGlobalIdents, SortGlobalProcs) and the
// frequent keyword table is loaded.
void BuildLookupIndexes(const Analysis& a, LookupIndexes& idx);

// ---------------------------------------------------------------------------
// The frequent keyword table.

// Fills a.FreqKeywords from freqkeyw.txt in `folder`: the words phase 2 can
// pass over without a lookup (at most kFreqKeywordCapacity of them, kept
// sorted for IsFreqKeyword). A file that cannot be read leaves the table
// empty, which only makes phase 2 look more words up; the user is told
// ("Cannot use frequent keyword table") and false is returned.
bool LoadFreqKeywords(Analysis& a, EngineHost& host, const std::string& folder);
// Whether the word is in the table exactly as written (case counts: phase 2
// asks with lower-case words, so only lower-case entries ever match).
bool IsFreqKeyword(const Analysis& a, std::string_view word);

}  // namespace korvalin
