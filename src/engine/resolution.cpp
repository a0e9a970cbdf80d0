#include "engine/resolution.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>

#include "engine/analysis.h"
#include "engine/error_text.h"
#include "engine/path_routines.h"
#include "engine/source_lexer.h"
#include "engine/text_routines.h"
#include "engine/vb5_entry_points.h"

namespace korvalin {

namespace {

// <0, 0, >0 comparing ignoring case, as CompareNoCase does.
int CompareFolded(std::string_view x, std::string_view y) {
  size_t n = std::min(x.size(), y.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char cx = static_cast<unsigned char>(FoldLowerInline(x[i]));
    unsigned char cy = static_cast<unsigned char>(FoldLowerInline(y[i]));
    if (cx != cy) return cx < cy ? -1 : 1;
  }
  if (x.size() == y.size()) return 0;
  return x.size() < y.size() ? -1 : 1;
}

bool EqualFolded(std::string_view x, std::string_view y) {
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i)
    if (FoldLowerInline(x[i]) != FoldLowerInline(y[i])) return false;
  return true;
}

std::string FoldedCopy(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = FoldLowerInline(c);
  return r;
}

std::string_view TrimLeftBlanks(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

// Largest power of two not above n (n >= 1).
int32_t HalvingStart(int32_t n) {
  int32_t step = 1;
  while (step <= n / 2) step *= 2;
  return step;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lookups in the tables' own order.

int32_t FindGlobalProc(const Analysis& a, std::string_view name) {
  int32_t lo = 1, hi = a.GlobalProcCount + 1;  // first entry not below name
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (CompareFolded(a.GlobalProcIndex[mid].LowerName, name) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo <= a.GlobalProcCount && CompareFolded(a.GlobalProcIndex[lo].LowerName, name) == 0)
    return a.GlobalProcIndex[lo].ProcIdx;
  return 0;
}

int32_t FindPublicIdent(const Analysis& a, std::string_view name) {
  int32_t n = a.PublicIdentCount;
  if (n <= 0) return 0;
  // pos ends as the last entry that sorts before the name; pos + 1 is the
  // first of the entries equal to it, if any.
  int32_t pos = 0;
  for (int32_t step = HalvingStart(n); step > 0; step /= 2) {
    if (pos + step <= n && CompareFolded(a.PublicIdents[pos + step].Name, name) < 0) pos += step;
  }
  if (pos + 1 <= n && CompareFolded(a.PublicIdents[pos + 1].Name, name) == 0)
    return a.PublicIdents[pos + 1].OrigIndex;
  return 0;
}

int32_t FindModuleIdent(const Analysis& a, std::string_view name, int32_t file) {
  if (file > 0 && file <= a.FileCount) {
    const FileRecord& f = a.Files[file];
    for (int32_t i = 0; i < f.ModuleIdentCount; ++i) {
      int32_t id = f.FirstModuleIdent + i;
      if (id >= 1 && id <= a.GlobalIdentCount && EqualFolded(a.GlobalIdents[id].Name, name))
        return id;
    }
  }
  return FindPublicIdent(a, name);
}

int32_t FindLocalIdent(const Analysis& a, std::string_view name, int32_t proc) {
  if (proc <= 0 || proc > a.ProcCount) return 0;
  const ProcRecord& p = a.Procs[proc];
  if (p.FirstLocal == 0) return 0;
  for (int32_t i = p.FirstLocal; i <= p.LastLocal && i <= a.LocalIdentCount; ++i)
    if (EqualFolded(a.LocalIdents[i].Name, name)) return i;
  return 0;
}

int32_t FindModuleProc(const Analysis& a, std::string_view name, int32_t first_proc,
                       int32_t last_proc) {
  if (first_proc <= 0) return 0;
  for (int32_t p = first_proc; p <= last_proc && p <= a.ProcCount; ++p)
    if (EqualFolded(a.Procs[p].Name, name)) return p;
  return 0;
}

void FileProcRange(const Analysis& a, int32_t file, int32_t& first_proc, int32_t& last_proc) {
  first_proc = last_proc = 0;
  if (file <= 0 || file > a.FileCount) return;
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
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.id == 0) return 0;
    if (Matches(s, name, h, prefix)) return s.id;
  }
}

int32_t NameDirectory::Intern(std::string_view name) {
  if (int32_t id = Find(name)) return id;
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
  size_t size = 64;
  while (size < n * 2) size *= 2;
  if (size > slots_.size()) Grow(size);
}

void OwnedNameTable::Add(uint32_t owner, int32_t name_id, int32_t value) {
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
  if (proc <= 0 || proc > a.ProcCount || name_id == 0) return 0;
  const ProcRecord& p = a.Procs[proc];
  if (p.FirstLocal == 0) return 0;
  if (p.LastLocal - p.FirstLocal >= kLocalScanLimit)
    return LocalIdents.Find(static_cast<uint32_t>(proc), name_id);
  for (int32_t i = p.FirstLocal; i <= p.LastLocal; ++i)
    if (LocalNameIds[i] == name_id) return i;
  return 0;
}

void BuildLookupIndexes(const Analysis& a, LookupIndexes& idx) {
  idx = LookupIndexes{};
  idx.Info.resize(1);
  auto id_of = [&](const std::string& name) { return idx.Names.Intern(FoldedCopy(name)); };
  auto info_of = [&](int32_t id) -> NameInfo& {
    if (static_cast<size_t>(id) >= idx.Info.size()) idx.Info.resize(id + 1);
    return idx.Info[id];
  };
  auto info = [&](const std::string& name) -> NameInfo& { return info_of(id_of(name)); };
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
      if (n.ModuleIdentFile == 0) {
        n.ModuleIdentFile = f;
        n.ModuleIdentOnly = id;
      } else if (n.ModuleIdentFile != f) {
        n.ModuleIdentFile = -1;
      }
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
    if (FoldedCopy(k) == k) info(k).IsFreqKeyword = true;
  }
  idx.CallSeen.assign(a.ProcCount + 1, 0);
  idx.DependencySeen.assign(a.FileCount + 1, 0);
}

// ---------------------------------------------------------------------------
// The frequent keyword table.

bool LoadFreqKeywords(Analysis& a, EngineHost& host, const std::string& folder) {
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
    a.FreqKeywords.emplace_back(text.substr(pos, end - pos));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      pos = end + 2;
    else
      pos = end + 1;
  }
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
    if (pos + step <= n && CompareFolded(a.FreqKeywords[pos + step - 1], word) < 0) pos += step;
  for (int32_t i = pos; i < n && CompareFolded(a.FreqKeywords[i], word) == 0; ++i)
    if (a.FreqKeywords[i] == word) return true;
  return false;
}

// ---------------------------------------------------------------------------
// The resolver.

namespace {

Scope ModuleScopeOf(const Resolver& r, int32_t file, bool stop_here, bool member_only) {
  Scope s;
  s.Kind = kModuleScope;
  s.Index = file;
  if (file > 0 && file < static_cast<int32_t>(r.Idx->FileFirstProc.size())) {
    s.FirstProc = r.Idx->FileFirstProc[file];
    s.LastProc = r.Idx->FileLastProc[file];
  }
  s.StopHere = stop_here;
  s.MemberOnly = member_only;
  return s;
}

void EraseScope(Resolver& r, size_t at) {
  if (at >= r.Scopes.size()) return;
  r.Scopes.erase(r.Scopes.begin() + static_cast<std::ptrdiff_t>(at));
  for (int32_t& w : r.WithBlocks)
    if (w > static_cast<int32_t>(at)) --w;
}

// The identifier's typed-object member scope: which file, and whether a
// member follows.
struct MemberInfo {
  bool has_member = false;
  bool indexed = false;          // x(3).member
  std::string_view member_name;  // for indexed members, lower case without "."
};

MemberInfo MemberOf(const Resolver& r, bool has_dot) {
  MemberInfo m;
  if (has_dot) {
    m.has_member = true;
    return m;
  }
  std::string_view rest = r.Rest;
  if (rest.empty() || rest[0] != '(') return m;
  int depth = 0;
  size_t i = 0;
  for (; i < rest.size(); ++i) {
    if (rest[i] == '(')
      ++depth;
    else if (rest[i] == ')' && --depth == 0)
      break;
  }
  if (i >= rest.size() || i + 1 >= rest.size() || rest[i + 1] != '.') return m;
  size_t start = i + 2, end = start;
  while (end < rest.size() && IsIdentifierContinuation(rest[end])) ++end;
  if (end == start || !IsIdentifierStart(rest[start])) return m;
  m.has_member = true;
  m.indexed = true;
  m.member_name = rest.substr(start, end - start);
  return m;
}

// Pushes the member scope of an object-typed identifier.
void PushMemberScope(Resolver& r, const IdentRec& ident, const MemberInfo& member) {
  if (ident.TypeKind != 1 || !member.has_member || ident.TypeFile <= 0) return;
  if (!member.indexed) {
    r.Scopes.push_back(ModuleScopeOf(r, ident.TypeFile, true, false));
  } else {
    Scope s;
    s.Kind = kPendingMemberScope;
    s.Index = ident.TypeFile;
    s.MemberName.assign(member.member_name);
    r.Scopes.push_back(std::move(s));
  }
}

// The property procedure chosen for a matched property name: the first of
// the same name in the same file whose kind fits the use; 0 when none.
int32_t ChooseProperty(const Resolver& r, int32_t proc) {
  const Analysis& a = *r.A;
  bool assign = IsAssignmentTarget(r, false);
  const ProcRecord& matched = a.Procs[proc];
  int32_t first = 0, last = 0;
  int32_t file = matched.FileIdx;
  if (file > 0 && file < static_cast<int32_t>(r.Idx->FileFirstProc.size())) {
    first = r.Idx->FileFirstProc[file];
    last = r.Idx->FileLastProc[file];
  }
  for (int32_t p = first; p > 0 && p <= last; ++p) {
    const ProcRecord& q = a.Procs[p];
    if (q.PropertyKind == kNotProperty || !EqualFolded(q.Name, matched.Name)) continue;
    bool fits = assign ? (q.PropertyKind == kPropertyLet || q.PropertyKind == kPropertySet)
                       : q.PropertyKind == kPropertyGet;
    if (fits) return p;
  }
  return 0;
}

// Looks a name (its number in the directory) up in one module scope.
WordMatch LookupInModule(Resolver& r, const Scope& s, int32_t name_id, const MemberInfo& member,
                         bool& member_pushed, bool& ended) {
  const Analysis& a = *r.A;
  const NameInfo& info = r.Idx->Info[name_id];
  WordMatch m;
  int32_t id = r.Idx->OwnModuleIdent(s.Index, name_id);
  if (id == 0) id = info.PublicIdent;
  if (id != 0) {
    m.Kind = kMatchModuleIdent;
    m.Target = id;
    member_pushed = member.has_member && a.GlobalIdents[id].TypeKind == 1;
    return m;
  }
  int32_t p = r.Idx->OwnModuleProc(s.Index, name_id);
  if (p != 0 && (p < s.FirstProc || p > s.LastProc)) p = 0;
  if (p == 0) return m;
  if (info.AnyProperty && a.Procs[p].PropertyKind != kNotProperty) {
    p = ChooseProperty(r, p);
    if (p == 0) {
      ended = true;
      return m;
    }
  }
  // The scope's procedures are those of its file.
  m.Kind = s.Index == r.File ? kMatchSameModuleProc : kMatchOtherModuleProc;
  m.Target = p;
  m.TargetFile = s.Index;
  return m;
}

void RecordMatch(Resolver& r, const WordMatch& m) {
  Analysis& a = *r.A;
  // Each file is analysed once and each procedure once, so "the file (the
  // procedure) that last recorded this dependency (call)" tells a repeat,
  // which the table operations would drop anyway.
  std::vector<int32_t>& dependency_seen = r.Idx->DependencySeen;
  std::vector<int32_t>& call_seen = r.Idx->CallSeen;
  auto depend = [&](int32_t to_file) {
    if (to_file <= 0 || to_file > a.FileCount || to_file == r.File) return;
    if (static_cast<size_t>(to_file) < dependency_seen.size()) {
      if (dependency_seen[to_file] == r.File) return;
      dependency_seen[to_file] = r.File;
    }
    AddFileDependency(a, r.File, to_file);
  };
  auto call = [&](int32_t callee) {
    if (static_cast<size_t>(callee) < call_seen.size()) {
      if (call_seen[callee] == r.Proc) return;
      call_seen[callee] = r.Proc;
    }
    AddCall(a, r.Proc, callee);
  };
  switch (m.Kind) {
    case kMatchOtherModuleProc:
      call(m.Target);
      depend(m.TargetFile);
      break;
    case kMatchSameModuleProc:
      call(m.Target);
      break;
    case kMatchModule:
      depend(m.Target);
      break;
    case kMatchModuleIdent:
      AddReference(a, *r.Host, r.Proc, false, m.Target, !IsAssignmentTarget(r, false));
      depend(a.GlobalIdents[m.Target].FileIdx);
      break;
    case kMatchLocalIdent:
      AddReference(a, *r.Host, r.Proc, true, m.Target, !IsAssignmentTarget(r, false));
      break;
    default:
      break;
  }
}

}  // namespace

void BeginFile(Resolver& r, int32_t file) {
  r.File = file;
  r.Scopes.clear();
  r.WithBlocks.clear();
  r.Metrics = MetricsState{};
  Scope global;
  global.Kind = kGlobalScope;
  r.Scopes.push_back(global);
  r.Scopes.push_back(ModuleScopeOf(r, file, false, false));
  Scope proc;
  proc.Kind = kProcScope;
  proc.Index = r.A->Files[file].FirstProc;
  r.Proc = proc.Index;
  r.Scopes.push_back(proc);
  // "Me" stands for this file's module name, looked up like any module name.
  r.MeFile = r.Idx->ModuleFile(FoldedCopy(Trim(r.A->Files[file].ModuleName)));
}

void BeginProcedure(Resolver& r, int32_t proc) {
  // The procedure scope is the third entry; everything above it goes.
  if (r.Scopes.size() > 2) r.Scopes.resize(2);
  Scope s;
  s.Kind = kProcScope;
  s.Index = proc;
  r.Scopes.push_back(s);
  r.WithBlocks.clear();
  r.Proc = proc;
  r.Metrics.LoopDepth = 0;
}

bool IsAssignmentTarget(const Resolver& r, bool has_member) {
  if (!r.StartOfStatement) return false;
  std::string_view s = TrimLeftBlanks(r.Rest);
  // The member-path scan (an "=" before the first blank, or right after it)
  // applies only to a word followed by a member ("x." whose "." phase 2 took
  // off the line, read here as ".member...") and to a text that itself begins
  // with ".". Other words take the "(" rule below, so name(i + 1) = value,
  // with blanks inside the parentheses, is an assignment: the scan would stop
  // at the blank after "(i" and say no.
  if (has_member || (!s.empty() && s[0] == '.')) {
    size_t from = has_member ? 0 : 1;
    for (size_t i = from; i < s.size(); ++i) {
      if (s[i] == '=') return true;
      if (s[i] == ' ' || s[i] == '\t') {
        std::string_view after = TrimLeftBlanks(s.substr(i));
        return !after.empty() && after[0] == '=';
      }
    }
    return false;
  }
  if (s.empty()) return false;
  if (s[0] == '=') return true;
  if (s[0] == '(') {
    // name(index) = value: the text after the first ")" decides.
    size_t close = s.find(')');
    if (close == std::string_view::npos) return false;
    std::string_view after = TrimLeftBlanks(s.substr(close + 1));
    return !after.empty() && after[0] == '=';
  }
  return false;
}

WordMatch ResolveWord(Resolver& r, std::string_view word, bool has_dot) {
  const Analysis& a = *r.A;
  const LookupIndexes& idx = *r.Idx;
  // 1. Frequent keywords (a word with an appended "." is looked for with it).
  // One probe gives the word's number; 0: no name of the project.
  int32_t full_id = idx.Names.Find(word);
  if (!has_dot) {
    if (idx.Info[full_id].IsFreqKeyword) return {};
  } else if (!idx.DottedFreqKeywords.empty()) {
    r.DottedWord.assign(word);
    r.DottedWord.push_back('.');
    for (const std::string& k : idx.DottedFreqKeywords)
      if (k == r.DottedWord) return {};
  }
  // 2. Does a member follow?
  MemberInfo member = MemberOf(r, has_dot);

  bool top_is_with = !r.Scopes.empty() && r.Scopes.back().Kind == kWithScope;
  size_t with_at = r.Scopes.size() - 1;

  // 3. Walk the scopes from the top. Module scopes look a "." word up
  // without its "."; the other scopes take the word as it is.
  int32_t bare_id = !word.empty() && word[0] == '.' ? idx.Names.Find(word.substr(1)) : full_id;
  const NameInfo& full = idx.Info[full_id];
  WordMatch m;
  bool member_pushed = false;  // an identifier match whose type gives a member scope
  bool ended = false;
  int32_t module_member_file = 0;  // kind 2 with a member
  size_t erase_at = static_cast<size_t>(-1);
  for (size_t i = r.Scopes.size(); i-- > 0;) {
    const Scope& s = r.Scopes[i];
    std::string_view w = word;
    switch (s.Kind) {
      case kGlobalScope: {
        if (w.empty()) break;
        int32_t p = full.GlobalProc;
        if (p != 0) {
          if (full.AnyProperty && a.Procs[p].PropertyKind != kNotProperty) {
            p = ChooseProperty(r, p);
            if (p == 0) {
              ended = true;
              break;
            }
          }
          m.Kind = kMatchOtherModuleProc;
          m.Target = p;
          m.TargetFile = full.GlobalProcFile;  // a chosen property is in the same file
          break;
        }
        int32_t f = w == "me" ? r.MeFile : full.ModuleFile;
        if (f != 0) {
          m.Kind = kMatchModule;
          m.Target = f;
          if (member.has_member) module_member_file = f;
        }
        break;
      }
      case kModuleScope: {
        if (!w.empty() && w[0] == '.')
          w.remove_prefix(1);
        else if (s.MemberOnly)
          break;
        if (w.empty() || bare_id == 0) break;
        m = LookupInModule(r, s, bare_id, member, member_pushed, ended);
        break;
      }
      case kProcScope: {
        int32_t id = full.HasLocal ? idx.LocalIdent(a, s.Index, full_id) : 0;
        if (id != 0) {
          m.Kind = kMatchLocalIdent;
          m.Target = id;
          member_pushed = member.has_member && a.LocalIdents[id].TypeKind == 1;
        }
        break;
      }
      case kWithScope:
        break;
      case kPendingMemberScope: {
        std::string_view bare = w;
        if (!bare.empty() && bare[0] == '.') bare.remove_prefix(1);
        if (bare != s.MemberName) continue;
        Scope module = ModuleScopeOf(r, s.Index, true, false);
        erase_at = i;
        if (bare_id != 0) m = LookupInModule(r, module, bare_id, member, member_pushed, ended);
        ended = true;  // looked up from the member's module only
        break;
      }
    }
    if (s.StopHere && erase_at == static_cast<size_t>(-1)) erase_at = i;
    if (m.Kind != kNoMatch || ended || s.StopHere || erase_at != static_cast<size_t>(-1)) break;
  }
  if (erase_at != static_cast<size_t>(-1)) {
    EraseScope(r, erase_at);
    if (top_is_with && erase_at < with_at) --with_at;
  }

  // 4. The first word after With decides the block's scope.
  if (top_is_with && with_at < r.Scopes.size() && r.Scopes[with_at].Kind == kWithScope) {
    int32_t file = 0;
    if (m.Kind == kMatchModule)
      file = m.Target;
    else if (m.Kind == kMatchModuleIdent && a.GlobalIdents[m.Target].TypeKind == 1)
      file = a.GlobalIdents[m.Target].TypeFile;
    if (file > 0) {
      r.Scopes[with_at] = ModuleScopeOf(r, file, false, true);
    } else {
      EraseScope(r, with_at);
      for (auto it = r.WithBlocks.rbegin(); it != r.WithBlocks.rend(); ++it)
        if (*it == static_cast<int32_t>(with_at)) {
          *it = -1;  // this block has no scope
          break;
        }
    }
  }

  // Member scopes for the next word.
  if (module_member_file != 0)
    r.Scopes.push_back(ModuleScopeOf(r, module_member_file, true, false));
  if (member_pushed) {
    const IdentRec& ident =
        m.Kind == kMatchLocalIdent ? a.LocalIdents[m.Target] : a.GlobalIdents[m.Target];
    PushMemberScope(r, ident, member);
  }

  // 5. Record.
  if (r.Record) RecordMatch(r, m);
  return m;
}

namespace {

// Whether the text before `at` is empty or ends with ":" (blanks aside).
bool IsStatementStart(std::string_view line, size_t at) {
  while (at > 0 && (line[at - 1] == ' ' || line[at - 1] == '\t')) --at;
  return at == 0 || line[at - 1] == ':';
}

}  // namespace

void AnalyzeLine(Resolver& r, std::string_view line) {
  r.Line = line;
  size_t pos = 0;
  bool first = true;
  bool state_for_next = true;  // the first word is at the start of a statement
  // A resolver that only looks (the hypertext viewer) counts into its own
  // record, never into the tables.
  ProcRecord& proc = r.Record ? r.A->Procs[r.Proc] : r.LookOnlyCounts;
  for (;;) {
    std::string_view w = NextIdentifierAt(line, pos);
    if (w.empty()) break;
    size_t start = static_cast<size_t>(w.data() - line.data());
    bool has_dot = false;
    if (pos < line.size() && line[pos] == '.') {
      has_dot = true;
      ++pos;
    }
    r.Rest = line.substr(pos);
    r.StartOfStatement = state_for_next;
    state_for_next = false;
    bool was_first = first;
    first = false;
    // A Rem statement is a comment to the end of the line, like "'": its
    // words are neither names nor keywords.
    if (!has_dot && w == "rem" && IsStatementStart(line, start)) break;

    WordEvent ev;
    bool keyword = false;
    if (has_dot) {
      r.Metrics.PrevWasExit = false;
    } else {
      bool after_exit = r.Metrics.PrevWasExit;
      std::string_view next;
      if (w == "select" || w == "end") {
        size_t peek = pos;
        next = NextIdentifierAt(line, peek);
        if (w == "end" && next == "with") {
          pos = peek;
          r.Rest = line.substr(pos);
          if (!r.WithBlocks.empty()) {
            int32_t at = r.WithBlocks.back();
            r.WithBlocks.pop_back();
            if (at >= 0) EraseScope(r, static_cast<size_t>(at));
          }
        }
      }
      if (CountMetricsWord(proc, r.Metrics, w, was_first, next)) {
        keyword = true;
        if (w == "for" && was_first && !after_exit) state_for_next = true;
      } else if (w == "with") {
        keyword = true;
        r.WithBlocks.push_back(static_cast<int32_t>(r.Scopes.size()));
        Scope s;
        s.Kind = kWithScope;
        r.Scopes.push_back(s);
      } else if (w == "end") {
        keyword = true;
      } else if (w == "set" || w == "let") {
        keyword = true;
        if (r.StartOfStatement) state_for_next = true;
      }
    }
    if (!keyword) {
      ev.Match = ResolveWord(r, w, has_dot);
      if (has_dot && ev.Match.Kind != kNoMatch && IsAssignmentTarget(r, true))
        state_for_next = true;
      if (r.OnWord) {
        ev.Start = start;
        ev.Length = w.size();
        ev.IsAssignment = IsAssignmentTarget(r, false);
        r.OnWord(ev);
      }
    }
  }
}

namespace {

// FoldLower over a buffer, in a form the compiler vectorizes: A..Z and
// À..Þ except × (0xD7) gain 32.
void FoldBuffer(char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t u = static_cast<uint8_t>(p[i]);
    const bool upper =
        static_cast<uint8_t>(u - 'A') < 26 || (static_cast<uint8_t>(u - 0xC0) < 31 && u != 0xD7);
    p[i] = static_cast<char>(u + (upper ? 32 : 0));
  }
}

}  // namespace

bool AnalyzeFilePhase2(Analysis& a, EngineHost& host, const LookupIndexes& idx, int32_t file,
                       const FailureHandler* on_failure) {
  if (file <= 0 || file > a.FileCount) return true;
  const FileRecord& f = a.Files[file];
  if (!f.IsSource || f.SavedAsBinary) return true;
  int32_t first = 0, last = 0;
  FileProcRange(a, file, first, last);
  if (first == 0) return true;
  std::string bytes;
  if (!ReadWholeFile(f.Path, bytes)) return true;

  Resolver r;
  r.A = &a;
  r.Host = &host;
  r.Idx = &idx;
  BeginFile(r, file);
  BeginProcedure(r, first);
  int32_t next = first + 1;
  int32_t first_start = a.Procs[first].StartLine;

  std::string_view text(bytes);
  size_t pos = CodeStartOffset(f, text);
  // The code is read in lower case; blanks and line ends are not changed by
  // that, so the lines fall where they did.
  if (pos < bytes.size()) FoldBuffer(bytes.data() + pos, bytes.size() - pos);
  std::string_view raw;
  int32_t line_no = 0;
  bool go_on = true;
  const bool vb5 = IsVB5OrLater(a);
  while (go_on && NextLine(text, pos, raw)) {
    ++line_no;
    if (line_no <= first_start) continue;  // up to the first header, included
    std::string_view line = NormalizeLineView(raw);
    if (line.empty() || line[0] == '\'') continue;
    // VB5/6 write attributes of members among the code ("Attribute
    // Value.VB_UserMemId = 0"): they name, they do not use.
    if (vb5 && line.size() > 10 && line.substr(0, 10) == "attribute ") continue;
    if (a.UserBreak) break;
    bool header = false;
    while (next <= last && a.Procs[next].StartLine <= line_no) {
      BeginProcedure(r, next);
      ++next;
      header = true;
    }
    if (header) continue;
    for (;;) {
      try {
        RunAnalysisFaultHook("AnalyzeFilePhase2");
        AnalyzeLine(r, line);
        break;
      } catch (...) {
        if (!on_failure) break;
        MsgResult answer = (*on_failure)(ExceptionText(std::current_exception()));
        if (answer == MsgResult::Retry) continue;
        if (answer == MsgResult::Abort) go_on = false;
        break;
      }
    }
    // The user interface runs its events once per line, as in phase 1 (the
    // host's contract); UserBreak is looked at before the next line.
    host.ProcessEvents();
  }
  host.GaugeAdd(static_cast<int64_t>(bytes.size()));
  return go_on;
}

// ---------------------------------------------------------------------------
// Liveness and dead code.

int32_t FindStartupProc(const Analysis& a) {
  if (IsVB5OrLater(a)) {
    int32_t startup = 0;
    if (FindStartupProcOfVB5(a, startup)) return startup;
  }
  auto named = [&](int32_t p, const char* lower) {
    return LowerCase(Trim(a.Procs[p].Name)) == lower;
  };
  if (a.FileCount >= 1 && a.Files[1].IsForm) {
    int32_t first = 0, last = 0;
    FileProcRange(a, 1, first, last);
    for (int32_t p = first; p > 0 && p <= last; ++p)
      if (named(p, "form_load") || named(p, "mdiform_load")) return p;
    return 0;
  }
  for (int32_t f = a.FileCount; f >= 1; --f) {
    const FileRecord& file = a.Files[f];
    if (!file.IsSource || file.IsForm) continue;
    int32_t first = 0, last = 0;
    FileProcRange(a, f, first, last);
    for (int32_t p = first; p > 0 && p <= last; ++p)
      if (named(p, "main")) return p;
  }
  return 0;
}

bool IsEventHandler(const Analysis& a, int32_t proc) {
  if (proc <= 0 || proc > a.ProcCount) return false;
  const ProcRecord& p = a.Procs[proc];
  if (p.IsDeclarations || p.IsDLL) return false;
  if (p.FileIdx <= 0 || p.FileIdx > a.FileCount) return false;
  const FileRecord& f = a.Files[p.FileIdx];
  if (!f.IsForm && !f.IsClass) return false;
  std::string name = Trim(p.Name);
  size_t us = name.rfind('_');
  if (us == std::string::npos) return false;
  std::string object = name.substr(0, us);
  if (EqualsNoCase(object, "Form") || EqualsNoCase(object, "MDIForm") ||
      EqualsNoCase(object, "Class"))
    return true;
  for (int32_t c = f.FirstControl; c > 0 && c <= f.LastControl && c <= a.ControlCount; ++c)
    if (EqualsNoCase(Trim(a.Controls[c].Name), object)) return true;
  return IsVB5OrLater(a) && IsVB5EventHandler(a, proc);
}

void MarkLive(Analysis& a, EngineHost& host, int32_t proc) {
  if (proc <= 0 || proc > a.ProcCount) return;
  // Depth first in Calls order, with an explicit stack so that long call
  // chains cannot exhaust the machine stack.
  struct Frame {
    int32_t proc;
    size_t next;
  };
  std::vector<Frame> stack;
  a.Procs[proc].IsLive = true;
  stack.push_back({proc, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    const std::vector<int32_t>& calls = a.Procs[top.proc].Calls;
    if (top.next >= calls.size()) {
      stack.pop_back();
      continue;
    }
    int32_t callee = calls[top.next++];
    if (callee <= 0 || callee > a.ProcCount || a.Procs[callee].IsLive) continue;
    a.Procs[callee].IsLive = true;
    host.ProcessEvents();
    stack.push_back({callee, 0});
  }
}

void MarkLiveProcedures(Analysis& a, EngineHost& host) {
  int32_t startup = FindStartupProc(a);
  for (int32_t p = 1; p <= a.ProcCount; ++p) {
    if (a.Procs[p].IsLive) continue;
    if (p == startup || IsEventHandler(a, p)) MarkLive(a, host, p);
  }
  if (IsVB5OrLater(a)) MarkVB5EntryPoints(a, host);
}

bool IsDeadProc(const Analysis& a, int32_t proc) {
  const ProcRecord& p = a.Procs[proc];
  return !p.IsLive && !p.IsDeclarations;
}

bool IsDeadIdent(const IdentRec& v) {
  return v.ReadCount == 0 && (v.AssignCount == 0 || v.ParamKind != 1);
}

}  // namespace korvalin
