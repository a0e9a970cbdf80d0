// The item lists behind the problem, needless-globals and DLL reports.
#include "output/problem_items.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_map>

#include "engine/liveness.h"
#include "engine/path_routines.h"
#include "output/reports.h"

namespace korvalin {

namespace {

// Per file, its global-table identifiers, then the local identifiers of its
// procedures (event procedures left out when `skip_events`).
template <typename Select>
std::vector<ListedIdentifier> IdentifiersByFile(const Analysis& a, bool skip_events,
                                                Select select) {
  // The result follows file order, and within a file the module-level identifiers come before the
  // locals, procedure by procedure. `select` decides on each identifier.
  std::vector<ListedIdentifier> listed;
  for (int32_t f = 1; f <= a.FileCount; ++f) {
    const FileRecord& file = a.Files[f];
    if (file.ModuleIdentCount > 0 && file.FirstModuleIdent > 0) {
      // The count above only tells whether there are any; the run itself ends where FileIdx
      // changes, so a file's identifiers must stand together in the table.
      for (int32_t i = file.FirstModuleIdent;
           i <= a.GlobalIdentCount && a.GlobalIdents[i].FileIdx == f; ++i) {
        // Procedure 0 and false mark a global-table entry; for a local the procedure is filled in
        // and the number counts in the local table.
        if (select(a.GlobalIdents[i])) listed.push_back({f, 0, false, i});
      }
    }
    if (file.FirstProc <= 0) continue;
    for (int32_t p = file.FirstProc; p <= a.ProcCount && a.Procs[p].FileIdx == f; ++p) {
      const ProcRecord& proc = a.Procs[p];
      if (proc.IsDLL || proc.FirstLocal <= 0) continue;
      if (skip_events && IsEventHandler(a, p)) continue;
      for (int32_t i = proc.FirstLocal; i <= proc.LastLocal && i <= a.LocalIdentCount; ++i) {
        if (select(a.LocalIdents[i])) listed.push_back({f, p, true, i});
      }
    }
  }
  return listed;
}

}  // namespace

std::vector<int32_t> BinarySourceFiles(const Analysis& a) {
  std::vector<int32_t> files;
  for (int32_t f = 1; f <= a.FileCount; ++f) {
    if (a.Files[f].IsSource && a.Files[f].SavedAsBinary) files.push_back(f);
  }
  return files;
}

// Files saved as binary are left out here and appear in BinarySourceFiles instead.
std::vector<int32_t> FilesWithoutOptionExplicit(const Analysis& a) {
  std::vector<int32_t> files;
  for (int32_t f = 1; f <= a.FileCount; ++f) {
    const FileRecord& file = a.Files[f];
    if (file.IsSource && !file.SavedAsBinary && !file.HasOptionExplicit) files.push_back(f);
  }
  return files;
}

// DLL procedures that are not live are listed too; only declarations sections are left out.
std::vector<int32_t> DeadProcedures(const Analysis& a) {
  std::vector<int32_t> procs;
  for (int32_t p = 1; p <= a.ProcCount; ++p) {
    if (!a.Procs[p].IsLive && !a.Procs[p].IsDeclarations) procs.push_back(p);
  }
  return procs;
}

// Leaves out the locals of event procedures, which UntypedVariables below does include.
std::vector<ListedIdentifier> DeadIdentifiers(const Analysis& a) {
  return IdentifiersByFile(a, /*skip_events=*/true,
                           [](const IdentRec& i) { return IsDeadIdent(i); });
}

std::vector<ListedIdentifier> UntypedVariables(const Analysis& a) {
  return IdentifiersByFile(a, /*skip_events=*/false, [](const IdentRec& i) {
    return !i.IsConst && Trim(i.TypeName).empty();
  });
}

// The minimum itself qualifies: with 10, a complexity of 10 is listed and 9 is not.
std::vector<int32_t> ComplexProcedures(const Analysis& a, int32_t minimum) {
  std::vector<int32_t> procs;
  for (int32_t p = 1; p <= a.ProcCount; ++p) {
    if (a.Procs[p].Complexity >= minimum) procs.push_back(p);
  }
  return procs;
}

std::vector<int32_t> DeeplyNestedProcedures(const Analysis& a, int32_t minimum) {
  std::vector<int32_t> procs;
  for (int32_t p = 1; p <= a.ProcCount; ++p) {
    const ProcRecord& proc = a.Procs[p];
    if (proc.IsDeclarations || proc.IsDLL) continue;
    if (proc.MaxLoopDepth >= minimum) procs.push_back(p);
  }
  return procs;
}

// Finds live public procedures that no other file calls, in two passes: the first marks each
// procedure called across files, the second lists the unmarked ones.
std::vector<int32_t> NeedlessGlobalProcedures(const Analysis& a) {
  std::vector<char> called_from_other(static_cast<size_t>(a.ProcCount) + 1, 0);
  for (int32_t p = 1; p <= a.ProcCount; ++p) {
    for (int32_t callee : a.Procs[p].Calls) {
      if (ValidProc(a, callee) && a.Procs[callee].FileIdx != a.Procs[p].FileIdx) {
        called_from_other[static_cast<size_t>(callee)] = 1;
      }
    }
  }
  // The startup procedure is exempt, as no call in the tables need lead to it.
  const int32_t startup = FindStartupProc(a);
  std::vector<int32_t> procs;
  for (int32_t p = 1; p <= a.ProcCount; ++p) {
    const ProcRecord& proc = a.Procs[p];
    if (!proc.IsLive || proc.IsDeclarations || proc.IsDLL || !proc.IsGlobal) continue;
    if (p == startup || called_from_other[static_cast<size_t>(p)]) continue;
    procs.push_back(p);
  }
  return procs;
}

// Works like NeedlessGlobalProcedures, but marks by the recorded references instead of the calls.
std::vector<int32_t> NeedlessGlobalIdentifiers(const Analysis& a) {
  std::vector<char> used_from_other(static_cast<size_t>(a.GlobalIdentCount) + 1, 0);
  for (int32_t r = 1; r <= a.RefCount; ++r) {
    const RefRecord& ref = a.Refs[r];
    // References to locals must be skipped, because their numbers belong to the other table and
    // would mark an unrelated global.
    if (ref.IsLocal != 0 || ref.Ident < 1 || ref.Ident > a.GlobalIdentCount) continue;
    if (!ValidProc(a, ref.Proc)) continue;
    if (a.Procs[ref.Proc].FileIdx != a.GlobalIdents[ref.Ident].FileIdx) {
      used_from_other[static_cast<size_t>(ref.Ident)] = 1;
    }
  }
  std::vector<int32_t> idents;
  for (int32_t i = 1; i <= a.GlobalIdentCount; ++i) {
    const IdentRec& ident = a.GlobalIdents[i];
    // An identifier neither read nor assigned is not listed: with no use at all, its scope is not
    // the question.
    if (!ident.IsGlobal || ident.ReadCount + ident.AssignCount <= 0) continue;
    if (used_from_other[static_cast<size_t>(i)]) continue;
    idents.push_back(i);
  }
  return idents;
}

// The result is indexed by procedure number and holds every DLL record of that name, ignoring
// case, in table order. Procedures outside DLL files, and slot 0, keep an empty list.
std::vector<std::vector<int32_t>> DLLEntriesByName(const Analysis& a) {
  std::unordered_map<std::string, std::vector<int32_t>> by_name;
  for (int32_t d = 1; d <= a.DLLProcCount; ++d) {
    by_name[LowerCase(Trim(a.DLLProcs[d].Proc.Name))].push_back(d);
  }
  std::vector<std::vector<int32_t>> entries(static_cast<size_t>(a.ProcCount) + 1);
  for (int32_t p = 1; p <= a.ProcCount; ++p) {
    const int32_t f = a.Procs[p].FileIdx;
    if (f < 1 || f > a.FileCount || !a.Files[f].IsDLL) continue;
    auto it = by_name.find(LowerCase(Trim(a.Procs[p].Name)));
    if (it != by_name.end()) entries[static_cast<size_t>(p)] = it->second;
  }
  return entries;
}

// Probes the disk at the time of the call and reports each file with a reason; DLL files and paths
// that are not source files are passed over.
std::vector<UnreadableSource> UnreadableSources(const Analysis& a) {
  std::vector<UnreadableSource> out;
  for (int32_t f = 1; f <= a.FileCount && f < static_cast<int32_t>(a.Files.size()); ++f) {
    const FileRecord& file = a.Files[f];
    if (file.IsDLL || !IsSourceFile(file.Path)) continue;
    const std::string name = FileNameOfFile(a, f);
    if (!a.Fs->Exists(file.Path)) {
      out.push_back({name, "not found"});
      continue;
    }
    // Opened and one byte read, as the analysis' read would start: a
    // folder, a file without read permission or a broken disk say so here.
    const std::string path = a.Fs->Resolve(file.Path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // errno is saved at once, before another call can change it.
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
      char byte;
      // Opening a folder for reading succeeds, and only the read fails. An empty file returns 0
      // bytes, which is not an error.
      if (::read(fd, &byte, 1) < 0) error = errno;
      ::close(fd);
    }
    if (error != 0) out.push_back({name, std::strerror(error)});
  }
  return out;
}

}  // namespace korvalin
