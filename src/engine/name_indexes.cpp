/*
 * Resolves names to table records in two ways: ordered searches over the tables, and hash indexes
 * that BuildLookupIndexes derives from the same tables. Building folds each name to lower case,
 * interns it in NameDirectory for a number, and files what is known of it under that number in
 * Info and the owned tables, so a later lookup hashes the text once and then works with integers.
 * Number 0 and record 0 mean absent. The tables must be sorted beforehand, and the indexes need
 * rebuilding after the tables change. The keyword table is loaded and searched on its own but also
 * feeds a flag in Info.
 */
#include "engine/name_indexes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/text_helpers.h"
#include "engine/text_routines.h"

namespace korvalin {

namespace {

// Largest power of two not above n (n >= 1).
int32_t HalvingStart(int32_t n) {
  // For n = 10 the steps reach 8. Testing against n / 2 instead of doubling first keeps step from
  // overflowing.
  int32_t step = 1;
  while (step <= n / 2) step *= 2;
  return step;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lookups in the tables' own order.

int32_t FindGlobalProc(const Analysis& a, std::string_view name) {
  // hi starts one past the end, so a name above all entries leaves lo there and the check after
  // the loop rejects it. An equal entry moves hi, not lo, which leads to the first of equal names.
  int32_t lo = 1, hi = a.GlobalProcCount + 1;  // first entry not below name
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (CompareNoCase(a.GlobalProcIndex[mid].LowerName, name) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo <= a.GlobalProcCount && CompareNoCase(a.GlobalProcIndex[lo].LowerName, name) == 0)
    return a.GlobalProcIndex[lo].ProcIdx;
  return 0;
}

int32_t FindPublicIdent(const Analysis& a, std::string_view name) {
  int32_t n = a.PublicIdentCount;
  if (n <= 0) return 0;
  // pos ends as the last entry that sorts before the name; pos + 1 is the
  // first of the entries equal to it, if any.
  int32_t pos = 0;
  // Each step is tried once: with n = 10 the steps 8, 4, 2, 1 can add up to any position from 0 to
  // 10. The strict comparison stops pos before the equal entries.
  for (int32_t step = HalvingStart(n); step > 0; step /= 2) {
    if (pos + step <= n && CompareNoCase(a.PublicIdents[pos + step].Name, name) < 0) pos += step;
  }
  if (pos + 1 <= n && CompareNoCase(a.PublicIdents[pos + 1].Name, name) == 0)
    return a.PublicIdents[pos + 1].OrigIndex;
  return 0;
}

int32_t FindModuleIdent(const Analysis& a, std::string_view name, int32_t file) {
  if (ValidFile(a, file)) {
    const FileRecord& f = a.Files[file];
    for (int32_t i = 0; i < f.ModuleIdentCount; ++i) {
      int32_t id = f.FirstModuleIdent + i;
      if (id >= 1 && id <= a.GlobalIdentCount && EqualsNoCase(a.GlobalIdents[id].Name, name))
        return id;
    }
  }
  return FindPublicIdent(a, name);
}

int32_t FindLocalIdent(const Analysis& a, std::string_view name, int32_t proc) {
  if (!ValidProc(a, proc)) return 0;
  const ProcRecord& p = a.Procs[proc];
  if (p.FirstLocal == 0) return 0;
  for (int32_t i = p.FirstLocal; i <= p.LastLocal && i <= a.LocalIdentCount; ++i)
    if (EqualsNoCase(a.LocalIdents[i].Name, name)) return i;
  return 0;
}

int32_t FindModuleProc(const Analysis& a, std::string_view name, int32_t first_proc,
                       int32_t last_proc) {
  if (first_proc <= 0) return 0;
  for (int32_t p = first_proc; p <= last_proc && p <= a.ProcCount; ++p)
    if (EqualsNoCase(a.Procs[p].Name, name)) return p;
  return 0;
}

void FileProcRange(const Analysis& a, int32_t file, int32_t& first_proc, int32_t& last_proc) {
  first_proc = last_proc = 0;
  if (!ValidFile(a, file)) return;
  // FirstProc is the declarations record, and the file's procedures are taken from the records
  // right after it. With FirstProc 5 and record 9 in another file the range is 6 to 8; if record 6
  // already fails the test, both ends stay 0.
  int32_t decl = a.Files[file].FirstProc;
  if (decl <= 0) return;
  int32_t p = decl + 1;
  while (p <= a.ProcCount && a.Procs[p].FileIdx == file && !a.Procs[p].IsDeclarations &&
         !a.Procs[p].IsDLL)
    ++p;
  if (p - 1 >= decl + 1) {
    first_proc = decl + 1;
    last_proc = p - 1;
  }
}

// ---------------------------------------------------------------------------
// NameDirectory and OwnedNameTable: open addressing with linear probing.

uint32_t NameDirectory::Hash(std::string_view name) {
  // FNV-1a over the bytes, with the upper half folded into the lower so that the 32-bit result
  // depends on both.
  uint64_t h = 14695981039346656037ull;
  for (char c : name) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return static_cast<uint32_t>(h ^ (h >> 32));
}

void NameDirectory::Grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  // The size stays a power of two, which the mask needs: i & mask then wraps at the end of the
  // table.
  slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
  size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.id == 0) continue;
    size_t i = s.hash & mask;
    while (slots_[i].id != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

uint64_t NameDirectory::Prefix(std::string_view name) {
  uint64_t p = 0;
  // Padding makes ab and ab followed by a zero byte alike here, so Matches compares the lengths
  // too.
  std::memcpy(&p, name.data(), std::min<size_t>(name.size(), sizeof p));
  return p;
}

// Most names are short: the slot's prefix decides without reading the arena.
bool NameDirectory::Matches(const Slot& s, std::string_view name, uint32_t hash,
                            uint64_t prefix) const {
  if (s.hash != hash || s.name_len != name.size() || s.prefix != prefix) return false;
  return name.size() <= sizeof prefix ||
         std::memcmp(names_.data() + s.name_pos + sizeof prefix, name.data() + sizeof prefix,
                     name.size() - sizeof prefix) == 0;
}

int32_t NameDirectory::Find(std::string_view name) const {
  if (count_ == 0) return 0;
  uint32_t h = Hash(name);
  uint64_t prefix = Prefix(name);
  size_t mask = slots_.size() - 1;
  // The probe ends because Intern keeps at least half of the slots empty.
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.id == 0) return 0;
    if (Matches(s, name, h, prefix)) return s.id;
  }
}

int32_t NameDirectory::Intern(std::string_view name) {
  if (int32_t id = Find(name)) return id;
  // Checked only for new names. 1024 slots take 512 names; the next one doubles the table, and the
  // slot must be searched for after that, since the mask changes.
  if ((static_cast<size_t>(count_) + 1) * 2 > slots_.size()) Grow();
  uint32_t h = Hash(name);
  size_t mask = slots_.size() - 1;
  size_t i = h & mask;
  while (slots_[i].id != 0) i = (i + 1) & mask;
  Slot& s = slots_[i];
  s.prefix = Prefix(name);
  s.hash = h;
  s.name_pos = static_cast<uint32_t>(names_.size());
  s.name_len = static_cast<uint32_t>(name.size());
  s.id = ++count_;
  names_.append(name);
  return s.id;
}

void OwnedNameTable::Grow(size_t size) {
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.assign(size, Slot{});
  size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.key == 0) continue;
    size_t i = Hash(s.key) & mask;
    while (slots_[i].key != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

void OwnedNameTable::Reserve(size_t n) {
  // Room for n entries at half load: n = 100 gives 256, so adding that many does not rehash.
  size_t size = 64;
  while (size < n * 2) size *= 2;
  if (size > slots_.size()) Grow(size);
}

void OwnedNameTable::Add(uint32_t owner, int32_t name_id, int32_t value) {
  // Zero is what Find returns for a missing entry, and a nonzero name number keeps the key apart
  // from the empty slot's 0 even for owner 0.
  if (value == 0 || name_id == 0) return;
  if ((count_ + 1) * 2 > slots_.size()) Grow(slots_.empty() ? 64 : slots_.size() * 2);
  uint64_t key = Key(owner, name_id);
  size_t mask = slots_.size() - 1;
  size_t i = Hash(key) & mask;
  while (slots_[i].key != 0) {
    if (slots_[i].key == key) return;  // the first one added stays
    i = (i + 1) & mask;
  }
  slots_[i].key = key;
  slots_[i].value = value;
  ++count_;
}

int32_t OwnedNameTable::Find(uint32_t owner, int32_t name_id) const {
  if (count_ == 0 || name_id == 0) return 0;
  uint64_t key = Key(owner, name_id);
  size_t mask = slots_.size() - 1;
  for (size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
    if (slots_[i].key == key) return slots_[i].value;
    if (slots_[i].key == 0) return 0;
  }
}

int32_t LookupIndexes::ModuleIdent(int32_t file, std::string_view name) const {
  int32_t id = Names.Find(name);
  if (int32_t own = OwnModuleIdent(file, id)) return own;
  return Info[id].PublicIdent;
}

int32_t LookupIndexes::ModuleProc(int32_t file, std::string_view name) const {
  return OwnModuleProc(file, Names.Find(name));
}

int32_t LookupIndexes::LocalIdent(const Analysis& a, int32_t proc, int32_t name_id) const {
  if (!ValidProc(a, proc) || name_id == 0) return 0;
  const ProcRecord& p = a.Procs[proc];
  if (p.FirstLocal == 0) return 0;
  // Locals 1 to 24 differ by 23 and are scanned; 1 to 25 differ by 24 and use the table. The
  // builder fills LocalIdents by the matching test, so the two must change together.
  if (p.LastLocal - p.FirstLocal >= kLocalScanLimit)
    return LocalIdents.Find(static_cast<uint32_t>(proc), name_id);
  for (int32_t i = p.FirstLocal; i <= p.LastLocal; ++i)
    if (LocalNameIds[i] == name_id) return i;
  return 0;
}

void BuildLookupIndexes(const Analysis& a, LookupIndexes& idx) {
  const ScopedTextCodePage text_page(a.ProjectInfo.CodePage);
  idx = LookupIndexes{};
  // Number 0 gets a blank record, so lookups can index Info without testing for an unknown name.
  idx.Info.resize(1);
  std::string lower;  // the name being entered, folded (one buffer for all)
  auto id_of = [&](std::string_view name) {
    lower.assign(name);
    FoldLowerBuffer(lower.data(), lower.size());
    return idx.Names.Intern(lower);
  };
  // The reference is good only until the next call, which may grow Info.
  auto info_of = [&](int32_t id) -> NameInfo& {
    if (static_cast<size_t>(id) >= idx.Info.size()) idx.Info.resize(id + 1);
    return idx.Info[id];
  };
  auto info = [&](std::string_view name) -> NameInfo& { return info_of(id_of(name)); };
  // Sorted indexes: taking them in index order keeps the first of equal
  // names, which is the one the ordered searches return.
  for (int32_t i = a.GlobalProcCount; i >= 1; --i) {
    NameInfo& n = info(a.GlobalProcIndex[i].LowerName);
    n.GlobalProc = a.GlobalProcIndex[i].ProcIdx;
    n.GlobalProcFile =
        n.GlobalProc > 0 && n.GlobalProc <= a.ProcCount ? a.Procs[n.GlobalProc].FileIdx : 0;
  }
  for (int32_t p = 1; p <= a.ProcCount; ++p)
    if (a.Procs[p].PropertyKind != kNotProperty) info(a.Procs[p].Name).AnyProperty = true;
  for (int32_t i = a.PublicIdentCount; i >= 1; --i)
    info(a.PublicIdents[i].Name).PublicIdent = a.PublicIdents[i].OrigIndex;
  for (int32_t f = a.FileCount; f >= 1; --f)
    if (!Trim(a.Files[f].ModuleName).empty()) info(Trim(a.Files[f].ModuleName)).ModuleFile = f;

  idx.ModuleIdents.Reserve(static_cast<size_t>(a.GlobalIdentCount));
  idx.ModuleProcs.Reserve(static_cast<size_t>(a.ProcCount));
  for (int32_t f = 1; f <= a.FileCount; ++f) {
    const FileRecord& file = a.Files[f];
    for (int32_t i = 0; i < file.ModuleIdentCount; ++i) {
      int32_t id = file.FirstModuleIdent + i;
      if (id < 1 || id > a.GlobalIdentCount) continue;
      const int32_t name_id = id_of(a.GlobalIdents[id].Name);
      NameInfo& n = info_of(name_id);
      // ModuleIdentFile goes from 0 to the file's number, then to -1 once a second file declares
      // the name. A repeat inside one file changes nothing, so the first record stays. With the
      // name in files 2 and 5 the mark ends as -1 and both records are found through ModuleIdents.
      if (n.ModuleIdentFile == 0) {
        n.ModuleIdentFile = f;
        n.ModuleIdentOnly = id;
      } else if (n.ModuleIdentFile != f) {
        n.ModuleIdentFile = -1;
      }
      // Added even while one file owns the name, because a later file may turn the mark to -1.
      idx.ModuleIdents.Add(static_cast<uint32_t>(f), name_id, id);
    }
  }
  idx.FileFirstProc.assign(a.FileCount + 1, 0);
  idx.FileLastProc.assign(a.FileCount + 1, 0);
  for (int32_t f = 1; f <= a.FileCount; ++f) {
    FileProcRange(a, f, idx.FileFirstProc[f], idx.FileLastProc[f]);
    for (int32_t p = idx.FileFirstProc[f]; p > 0 && p <= idx.FileLastProc[f]; ++p) {
      const int32_t name_id = id_of(a.Procs[p].Name);
      NameInfo& n = info_of(name_id);
      if (n.ModuleProcFile == 0) {
        n.ModuleProcFile = f;
        n.ModuleProcOnly = p;
      } else if (n.ModuleProcFile != f) {
        n.ModuleProcFile = -1;
      }
      idx.ModuleProcs.Add(static_cast<uint32_t>(f), name_id, p);
    }
  }
  idx.LocalNameIds.assign(a.LocalIdentCount + 1, 0);
  for (int32_t i = 1; i <= a.LocalIdentCount; ++i) {
    idx.LocalNameIds[i] = id_of(a.LocalIdents[i].Name);
    // Also makes sure Info has a record for this number, which the lookups read without a bounds
    // check.
    info_of(idx.LocalNameIds[i]).HasLocal = true;
  }
  for (int32_t p = 1; p <= a.ProcCount; ++p) {
    const ProcRecord& proc = a.Procs[p];
    if (proc.FirstLocal == 0 || proc.LastLocal - proc.FirstLocal < LookupIndexes::kLocalScanLimit)
      continue;
    for (int32_t i = proc.FirstLocal; i <= proc.LastLocal && i <= a.LocalIdentCount; ++i)
      idx.LocalIdents.Add(static_cast<uint32_t>(p), idx.LocalNameIds[i], i);
  }
  // The keyword table compares exactly: since every word is in lower case,
  // only entries written in lower case can match.
  for (const std::string& k : a.FreqKeywords) {
    if (!k.empty() && k.back() == '.') idx.DottedFreqKeywords.push_back(k);
    // info folds its argument, so without this test an entry Print would mark print as a keyword.
    if (LowerCase(k) == k) info(k).IsFreqKeyword = true;
  }
}

// ---------------------------------------------------------------------------
// The frequent keyword table.

bool LoadFreqKeywords(Analysis& a, EngineHost& host, const std::string& folder) {
  // Cleared first, so a failed open leaves no entries of an earlier load.
  a.FreqKeywords.clear();
  std::string path = folder.empty() ? std::string("freqkeyw.txt") : folder + "/freqkeyw.txt";
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::string err = std::strerror(errno ? errno : ENOENT);
    host.Message("Cannot use frequent keyword table", err, MsgIcon::Exclamation, MsgButtons::OK);
    return false;
  }
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) {
    std::string err = std::strerror(errno ? errno : EIO);
    host.Message("Cannot use frequent keyword table", err, MsgIcon::Exclamation, MsgButtons::OK);
    return false;
  }
  std::string bytes = buf.str();
  // One entry per line as it stands; a longer file gives its first lines.
  std::string_view text(bytes);
  size_t pos = 0;
  while (pos < text.size() && static_cast<int32_t>(a.FreqKeywords.size()) < kFreqKeywordCapacity) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    // A blank line becomes an empty entry and counts towards the capacity; a line break at the
    // very end adds none.
    a.FreqKeywords.emplace_back(text.substr(pos, end - pos));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      pos = end + 2;
    else
      pos = end + 1;
  }
  // The halving search in IsFreqKeyword depends on this order, which puts entries that differ only
  // in case side by side.
  std::stable_sort(
      a.FreqKeywords.begin(), a.FreqKeywords.end(),
      [](const std::string& x, const std::string& y) { return CompareNoCase(x, y) < 0; });
  return true;
}

bool IsFreqKeyword(const Analysis& a, std::string_view word) {
  int32_t n = static_cast<int32_t>(a.FreqKeywords.size());
  if (n == 0) return false;
  // Halving search over the table sorted ignoring case, then an exact
  // comparison over the entries that equal the word ignoring case.
  int32_t pos = 0;  // 1-based: the last entry sorting before the word
  for (int32_t step = HalvingStart(n); step > 0; step /= 2)
    if (pos + step <= n && CompareNoCase(a.FreqKeywords[pos + step - 1], word) < 0) pos += step;
  // As a 0-based index, pos is the first entry not below the word. With Next and next side by
  // side, the search for next passes the first and matches the second.
  for (int32_t i = pos; i < n && CompareNoCase(a.FreqKeywords[i], word) == 0; ++i)
    if (a.FreqKeywords[i] == word) return true;
  return false;
}

}  // namespace korvalin
