/*
 * Fills the 1-based tables of an `Analysis` and derives the sorted lists and display text from
 * them. Each add operation appends a record and raises the matching count in the same step, so
 * that the new count is the new record's index. Records of files and procedures are tied to their
 * identifiers and controls by index ranges, which the add operations extend as they go. The name
 * widths depend on `ProjectInfo.VBVersion`, so the version has to be known before names are
 * stored. `SortGlobalIdents` and `SortGlobalProcs` work on what has been added by the time they
 * are called.
 */
#include "engine/tables.h"

#include <algorithm>

#include "engine/engine_host.h"
#include "engine/text_routines.h"

namespace korvalin {

std::string StoreName(const std::string& text, size_t width) {
  return std::string(StoredNameView(text, width));
}

// The result is a view into `text`, so it lives no longer than the caller's characters. Blanks are
// dropped after the cut because the cut itself can expose one: "abc def" cut to 4 gives "abc ",
// stored as "abc". A text of blanks alone becomes empty.
std::string_view StoredNameView(std::string_view text, size_t width) {
  size_t end = CutToWidth(text, width).size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

TextRef StoreText(Analysis& a, std::string_view text, size_t width) {
  return a.Texts.Store(StoredNameView(text, width));
}

// Whatever is not carried over below returns to its default, the project record and the text arena
// included. A new field that must survive a reset needs its own line here.
void ResetAnalysis(Analysis& a) {
  Analysis fresh;
  fresh.Env = std::move(a.Env);
  fresh.Fs = std::move(a.Fs);
  // Uses the file system just moved into `fresh`; `a.Fs` is empty from the line above until the
  // final assignment.
  fresh.Fs->ForgetCaches();
  fresh.Threads = a.Threads;
  fresh.LocalIdentLimit = a.LocalIdentLimit;
  fresh.RefLimit = a.RefLimit;
  fresh.RefMessageShown = a.RefMessageShown;
  a = std::move(fresh);
}

int32_t AppendProc(Analysis& a, const ProcRecord& rec) {
  a.Procs.push_back(rec);
  // The name is cut again here whatever the caller did, to 64 or 255 according to the project's
  // version.
  a.Procs.back().Name = StoreName(rec.Name, ProcNameWidth(a));
  return ++a.ProcCount;
}

int32_t AddGlobalIdent(Analysis& a, int32_t file, const std::string& keyword,
                       const std::string& name, const std::string& bounds,
                       const std::string& type_name) {
  IdentRec r;
  r.Name = StoreText(a, name);
  r.TypeName = StoreText(a, type_name);
  r.NameSuffix = StoreText(a, bounds, kNameSuffixWidth);
  r.FileIdx = file;
  a.GlobalIdents.push_back(std::move(r));
  int32_t idx = ++a.GlobalIdentCount;
  IdentRec& rec = a.GlobalIdents[idx];
  rec.OrigIndex = idx;
  // The file keeps only a first index and a count, so its identifiers must be added in one
  // unbroken run. With a first index of 12 and a count of 3 they are 12 to 14; an identifier of
  // another file added in between would make that range wrong.
  if (file > 0 && file <= a.FileCount) {
    FileRecord& f = a.Files[file];
    if (f.ModuleIdentCount == 0) f.FirstModuleIdent = idx;
    ++f.ModuleIdentCount;
  }
  // The whole keyword has to match. Anything not listed, such as "dim" or "private", leaves both
  // flags false, which means a private variable.
  std::string k = LowerCase(Trim(keyword));
  if (k == "global" || k == "public") {
    rec.IsGlobal = true;
  } else if (k == "global const" || k == "public const") {
    rec.IsGlobal = true;
    rec.IsConst = true;
  } else if (k == "const" || k == "private const") {
    rec.IsConst = true;
  }
  return idx;
}

int32_t AddLocalIdent(Analysis& a, EngineHost& host, const std::string& name, int32_t proc) {
  if (a.LocalIdentCount >= a.LocalIdentLimit) {
    if (!a.LocalIdentMessageShown) {
      a.LocalIdentMessageShown = true;
      host.Message("Local identifier table exhausted (>" + std::to_string(a.LocalIdentLimit) +
                       " identifiers). Analysis will be incomplete.",
                   "Out of memory", MsgIcon::Exclamation, MsgButtons::OK);
    }
    return 0;
  }
  // If the allocation fails the count has not been raised yet, so the table and `LocalIdentCount`
  // still agree, and the caller gets 0, the index that means none.
  try {
    a.LocalIdents.emplace_back();
  } catch (const std::bad_alloc& e) {
    a.LocalIdentMessageShown = true;
    host.Message(
        "Cannot allocate more memory for local identifier table. Analysis will be incomplete.",
        e.what(), MsgIcon::Exclamation, MsgButtons::OK);
    return 0;
  }
  int32_t idx = ++a.LocalIdentCount;
  a.LocalIdents[idx].Name = StoreText(a, name);
  a.LocalIdents[idx].ProcIdx = proc;
  // The procedure's locals are the range `FirstLocal` to `LastLocal`, which holds only its own
  // records if they are added before those of the next procedure. An index that names no procedure
  // still gets its record, but no range refers to it.
  if (proc > 0 && proc <= a.ProcCount) {
    ProcRecord& p = a.Procs[proc];
    if (p.FirstLocal == 0) p.FirstLocal = idx;
    p.LastLocal = idx;
  }
  return idx;
}

int32_t AddControl(Analysis& a, int32_t file, const std::string& type_name,
                   const std::string& name) {
  ControlRecord c;
  // The type name keeps the default width of 64 in every version, unlike the two names below,
  // whose widths grow from VB5 on.
  c.TypeName = StoreName(type_name);
  c.Name = StoreName(name, ProcNameWidth(a));
  c.DisplayName = StoreName(name, ControlDisplayWidth(a));
  a.Controls.push_back(std::move(c));
  int32_t idx = ++a.ControlCount;
  if (file > 0 && file <= a.FileCount) {
    FileRecord& f = a.Files[file];
    // Index 0 is never a real control, so it serves as the test for the file's first one.
    if (f.FirstControl == 0) f.FirstControl = idx;
    f.LastControl = idx;
  }
  return idx;
}

// `proc` is used without a range check, so it must name an existing record. The entry goes to the
// end, and the index is in name order only after `SortGlobalProcs`.
void AddGlobalProcName(Analysis& a, int32_t proc) {
  GlobalProcEntry e;
  e.LowerName = LowerCase(a.Procs[proc].Name);
  e.ProcIdx = proc;
  a.GlobalProcIndex.push_back(std::move(e));
  ++a.GlobalProcCount;
}

namespace {

// A reference met when the table is full: the message, once per program run.
void ReferenceTableFull(Analysis& a, EngineHost& host) {
  if (a.RefMessageShown) return;
  a.RefMessageShown = true;
  host.Message("Identifier reference table exhausted (>" + std::to_string(a.RefLimit) +
                   " identifiers). Analysis will be incomplete.",
               "Out of memory", MsgIcon::Exclamation, MsgButtons::OK);
}

}  // namespace

void AddReference(Analysis& a, EngineHost& host, int32_t proc, bool is_local, int32_t ident,
                  bool is_read) {
  const int32_t count = is_local ? a.LocalIdentCount : a.GlobalIdentCount;
  if (ident <= 0 || ident > count) return;
  IdentRec& id = is_local ? a.LocalIdents[ident] : a.GlobalIdents[ident];
  // The counters are raised before the limit is tested, so they stay complete even when the table
  // is full and the record itself is dropped.
  if (is_read)
    ++id.ReadCount;
  else
    ++id.AssignCount;
  if (a.RefCount >= a.RefLimit) {
    ReferenceTableFull(a, host);
    return;
  }
  RefRecord r;
  r.Proc = proc;
  r.IsLocal = is_local ? 1 : 0;
  r.Ident = ident;
  r.IsRead = is_read ? 1 : 0;
  a.Refs.push_back(r);
  ++a.RefCount;
}

void AppendCountedReferences(Analysis& a, EngineHost& host, const std::vector<RefRecord>& refs) {
  // Computed in 64 bits and held at 0 or above, so a count already past a lowered limit gives no
  // room instead of a negative size. With a limit of 10, 8 records present and 5 given, the first
  // 2 are taken and the message follows.
  const int64_t room = std::max<int64_t>(int64_t{a.RefLimit} - a.RefCount, 0);
  const size_t taken =
      static_cast<size_t>(std::min<int64_t>(room, static_cast<int64_t>(refs.size())));
  a.Refs.insert(a.Refs.end(), refs.begin(), refs.begin() + static_cast<std::ptrdiff_t>(taken));
  a.RefCount += static_cast<int32_t>(taken);
  if (taken < refs.size()) ReferenceTableFull(a, host);
}

// Calls, Uses and UsedBy are not capped: a dropped callee would be reported
// dead although it is called.
void AddCall(Analysis& a, int32_t caller, int32_t callee) {
  // Direct recursion is not recorded as a call. `callee` is stored unchecked, so the caller must
  // pass a real index.
  if (caller == callee || caller <= 0 || caller > a.ProcCount) return;
  std::vector<int32_t>& calls = a.Procs[caller].Calls;
  if (std::find(calls.begin(), calls.end(), callee) != calls.end()) return;
  calls.push_back(callee);
}

namespace {

// Lists up to this length are searched in place; longer ones (a module that
// every file uses) get a bit set.
constexpr size_t kShortDependencyList = 32;

// Adds `listed` to `list`, the Uses or UsedBy of `file`, unless it holds it.
// `bits` and `indexed` are that kind's bit sets and indexed counts.
void AddListedDependency(std::vector<std::vector<uint64_t>>& bits, std::vector<size_t>& indexed,
                         int32_t file, std::vector<int32_t>& list, int32_t listed) {
  if (list.size() < kShortDependencyList) {
    if (std::find(list.begin(), list.end(), listed) == list.end()) list.push_back(listed);
    return;
  }
  const size_t f = static_cast<size_t>(file);
  if (bits.size() <= f) bits.resize(f + 1);
  if (indexed.size() <= f) indexed.resize(f + 1, 0);
  std::vector<uint64_t>& set = bits[f];
  // More entries indexed than the list holds means that entries were removed, so some bits may
  // stand for files no longer listed.
  if (indexed[f] > list.size()) {
    set.clear();  // the list became shorter: index it again
    indexed[f] = 0;
  }
  // Gives the word holding the bit for `v` and its mask, growing the set as needed; 130 falls in
  // word 2, bit 2. The word is a reference into `set`, so it must be used before the next call,
  // which may resize the set.
  auto bit = [&set](int32_t v) -> std::pair<uint64_t&, uint64_t> {
    const size_t word = static_cast<uint32_t>(v) / 64;
    if (set.size() <= word) set.resize(word + 1, 0);
    return {set[word], uint64_t{1} << (static_cast<uint32_t>(v) % 64)};
  };
  // Catches up with entries pushed while the list was short. The first time through, this indexes
  // all of them.
  for (size_t k = indexed[f]; k < list.size(); ++k) {
    auto [word, mask] = bit(list[k]);
    word |= mask;
  }
  auto [word, mask] = bit(listed);
  if ((word & mask) == 0) {
    word |= mask;
    list.push_back(listed);
  }
  indexed[f] = list.size();
}

}  // namespace

void AddFileDependency(Analysis& a, int32_t from_file, int32_t to_file) {
  if (from_file == to_file || from_file <= 0 || to_file <= 0 || from_file > a.FileCount ||
      to_file > a.FileCount)
    return;
  FileDependencyIndex& x = a.FileDependencies;
  // The two calls mirror each other: `to_file` enters the user's `Uses`, and `from_file` enters
  // the used file's `UsedBy`.
  AddListedDependency(x.UsesBits, x.UsesIndexed, from_file, a.Files[from_file].Uses, to_file);
  AddListedDependency(x.UsedByBits, x.UsedByIndexed, to_file, a.Files[to_file].UsedBy, from_file);
}

std::string DeclarationText(const Analysis& a, const IdentRec& v) {
  bool v4 = a.ProjectInfo.VBVersion >= 4.0f;
  const char* pub = v4 ? "Public " : "Global ";
  const char* priv_const = v4 ? "Private Const " : "Const ";
  std::string prefix;
  // Tested first because enumeration members are constants too and would otherwise be shown as
  // plain ones.
  if (v.EnumType > 0 && v.EnumType <= a.TypeCount) {
    // A member of a VB5/6 enumeration: "Public Enum Color: Red = 1".
    prefix =
        std::string(v.IsGlobal ? "Public" : "Private") + " Enum " + a.Types[v.EnumType].Name + ": ";
  } else if (v.ParamKind == kByRefParam)
    prefix = "Parameter ByRef ";
  else if (v.ParamKind == kByValParam)
    prefix = "Parameter ByVal ";
  else if (v.IsConst && v.IsGlobal)
    prefix = std::string(pub) + "Const ";
  else if (v.IsConst)
    prefix = priv_const;
  else if (v.IsGlobal)
    prefix = pub;
  else
    prefix = "Private ";
  std::string body = Trim(v.Name);
  // A constant's suffix is its value, giving "Max = 10", and its type is not shown. For others it
  // is the array bounds, joined without a blank: "a(1 To 10) As Integer".
  if (v.IsConst) {
    body += " = " + Trim(v.NameSuffix);
  } else {
    if (!Trim(v.NameSuffix).empty()) body += Trim(v.NameSuffix);
    if (!Trim(v.TypeName).empty()) body += " As " + Trim(v.TypeName);
  }
  return prefix + body;
}

namespace {

// The order in which records with these names sort ignoring case, ties in
// their order (0-based positions). The names are folded once and compared
// as bytes, which is what CompareNoCase does byte by byte; the records are
// then moved once each rather than at every step of the sort.
template <typename NameOf>
std::vector<int32_t> SortedOrder(size_t count, NameOf name_of) {
  std::vector<std::string> keys(count);
  for (size_t i = 0; i < count; ++i) keys[i] = LowerCase(name_of(i));
  std::vector<int32_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = static_cast<int32_t>(i);
  std::stable_sort(order.begin(), order.end(), [&](int32_t x, int32_t y) {
    return std::string_view(keys[static_cast<size_t>(x)]) <
           std::string_view(keys[static_cast<size_t>(y)]);
  });
  return order;
}

}  // namespace

void SortGlobalIdents(Analysis& a) {
  const ScopedTextCodePage text_page(a.ProjectInfo.CodePage);
  // Holds indices into `GlobalIdents`, which keeps its own order because other records refer to it
  // by index.
  std::vector<int32_t> publics;
  for (int32_t i = 1; i <= a.GlobalIdentCount; ++i)
    if (a.GlobalIdents[i].IsGlobal) publics.push_back(i);
  // Stable, so that of two public identifiers with the same name the one
  // declared first stays first.
  const std::vector<int32_t> order = SortedOrder(
      publics.size(), [&](size_t i) { return a.GlobalIdents[publics[i]].Name.view(); });
  a.PublicIdents.clear();
  a.PublicIdents.reserve(publics.size() + 1);
  a.PublicIdents.emplace_back();
  // These are copies, so counts raised in `GlobalIdents` afterwards do not reach them; `OrigIndex`
  // leads back to the source record.
  for (int32_t i : order) a.PublicIdents.push_back(a.GlobalIdents[publics[static_cast<size_t>(i)]]);
  a.PublicIdentCount = static_cast<int32_t>(a.PublicIdents.size()) - 1;
}

void SortGlobalProcs(Analysis& a) {
  const ScopedTextCodePage text_page(a.ProjectInfo.CodePage);
  // A size of 2 is the unused slot 0 and one entry, which needs no sorting.
  if (a.GlobalProcIndex.size() <= 2) return;
  const size_t count = a.GlobalProcIndex.size() - 1;
  const std::vector<int32_t> order = SortedOrder(
      count, [&](size_t i) -> const std::string& { return a.GlobalProcIndex[i + 1].LowerName; });
  std::vector<GlobalProcEntry> sorted;
  sorted.reserve(count + 1);
  // Slot 0 stays in front and takes no part in the sort, hence the shift by one between sort
  // positions and table indices.
  sorted.emplace_back(std::move(a.GlobalProcIndex[0]));
  for (int32_t i : order) sorted.push_back(std::move(a.GlobalProcIndex[static_cast<size_t>(i) + 1]));
  a.GlobalProcIndex = std::move(sorted);
}

}  // namespace korvalin
