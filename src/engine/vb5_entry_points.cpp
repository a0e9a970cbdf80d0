/*
 * Works out, for VB5 and VB6 projects, where the program starts, whether a procedure handles an
 * event or implements an interface, and which procedures outside callers can reach. The first two
 * answers only read the analysis tables; the third walks the source files and hands its finds to
 * MarkLive. File and procedure numbers start at 1, and 0 stands for none. Names are compared
 * without regard to case.
 */
#include "engine/vb5_entry_points.h"

#include "engine/liveness.h"
#include "engine/name_indexes.h"

namespace korvalin {

namespace {

// Only `name` is trimmed and folded, so `lower` has to be given in lower case; "Form_Load" there
// would never match.
bool NamedNoCase(const std::string& name, const char* lower) {
  return LowerCase(Trim(name)) == lower;
}

// The object part of an event procedure's name: the text before the last
// "_" ("" when there is none).
std::string ObjectPart(const std::string& name) {
  // The last underscore counts because object names may hold some themselves: "cmd_Go_Click" gives
  // "cmd_Go".
  const size_t us = name.rfind('_');
  return us == std::string::npos ? std::string() : name.substr(0, us);
}

// The objects whose events a designer's code handles, by designer.
bool IsDesignerObject(const std::string& object) {
  static const char* const kObjects[] = {"AddinInstance", "DataEnvironment", "DataReport",
                                         "DHTMLPage", "WebClass"};
  for (const char* o : kObjects)
    if (EqualsNoCase(object, o)) return true;
  return false;
}

bool IsActiveXProject(const Analysis& a) {
  const std::string type = LowerCase(Trim(a.ProjectInfo.ProjectType));
  return type == "oledll" || type == "oleexe" || type == "control";
}

}  // namespace

// True with `startup` still 0 means the question is settled without a procedure: "(None)", or a
// form that has no load handler.
bool FindStartupProcOfVB5(const Analysis& a, int32_t& startup) {
  startup = 0;
  const std::string value = LowerCase(Trim(a.ProjectInfo.Startup));
  if (value.empty()) return false;
  if (value == "(none)") return true;
  if (value == "sub main") {
    for (int32_t f = 1; f <= a.FileCount; ++f) {
      const FileRecord& file = a.Files[f];
      if (!file.IsSource || file.IsForm || file.IsClass) continue;
      int32_t first = 0, last = 0;
      FileProcRange(a, f, first, last);
      // A range that starts at 0 counts as empty, so the loop does not run for it.
      for (int32_t p = first; p > 0 && p <= last; ++p) {
        if (NamedNoCase(a.Procs[p].Name, "main")) {
          startup = p;
          return true;
        }
      }
    }
    return false;
  }
  for (int32_t f = 1; f <= a.FileCount; ++f) {
    const FileRecord& file = a.Files[f];
    if (!file.IsForm || LowerCase(Trim(file.ModuleName)) != value) continue;
    int32_t first = 0, last = 0;
    FileProcRange(a, f, first, last);
    for (int32_t p = first; p > 0 && p <= last; ++p) {
      if (NamedNoCase(a.Procs[p].Name, "form_load") ||
          NamedNoCase(a.Procs[p].Name, "mdiform_load")) {
        startup = p;
        // Leaves only the procedure loop; the form has been found, so the result is true with or
        // without a handler.
        break;
      }
    }
    return true;
  }
  return false;
}

bool IsVB5EventHandler(const Analysis& a, int32_t proc) {
  if (proc <= 0 || proc > a.ProcCount) return false;
  const ProcRecord& p = a.Procs[proc];
  if (p.IsDeclarations || p.IsDLL || p.FileIdx <= 0 || p.FileIdx > a.FileCount) return false;
  const FileRecord& f = a.Files[p.FileIdx];
  const std::string object = ObjectPart(Trim(p.Name));
  if (object.empty()) return false;
  // A name that misses the fixed object of its form kind still goes on to the tests below: in a
  // user control, "mSource_Changed" can match a WithEvents variable mSource.
  switch (f.FormKind) {
    case kUserControl:
      if (EqualsNoCase(object, "UserControl")) return true;
      break;
    case kPropertyPage:
      if (EqualsNoCase(object, "PropertyPage")) return true;
      break;
    case kUserDocument:
      if (EqualsNoCase(object, "UserDocument")) return true;
      break;
    case kDesigner:
      if (IsDesignerObject(object)) return true;
      break;
    default:
      break;
  }
  for (const std::string& name : f.Implements)
    if (EqualsNoCase(name, object)) return true;
  // A file's module identifiers lie in consecutive global slots: first 12 and count 3 cover 12, 13
  // and 14.
  for (int32_t i = 0; i < f.ModuleIdentCount; ++i) {
    const int32_t g = f.FirstModuleIdent + i;
    if (g <= 0 || g > a.GlobalIdentCount) break;
    const IdentRec& v = a.GlobalIdents[g];
    if (v.IsWithEvents && EqualsNoCase(v.Name, object)) return true;
  }
  return false;
}

void MarkVB5EntryPoints(Analysis& a, EngineHost& host) {
  const bool activex = IsActiveXProject(a);
  for (int32_t f = 1; f <= a.FileCount; ++f) {
    const FileRecord& file = a.Files[f];
    if (!file.IsSource) continue;
    int32_t first = 0, last = 0;
    FileProcRange(a, f, first, last);
    // Callbacks: a procedure of the file itself, else a public one of a
    // standard module.
    for (const std::string& name : file.Callbacks) {
      // The file's own procedure wins over a global one of the same name.
      int32_t p = FindModuleProc(a, LowerCase(name), first, last);
      if (p == 0) p = FindGlobalProc(a, LowerCase(name));
      if (p > 0 && !a.Procs[p].IsDLL && !a.Procs[p].IsLive) MarkLive(a, host, p);
    }
    // User controls and user documents count in any project type, exposed classes only in an
    // ActiveX one.
    const bool called_from_outside = file.FormKind == kUserControl ||
                                     file.FormKind == kUserDocument ||
                                     (activex && file.IsClass && file.IsExposed);
    if (!called_from_outside) continue;
    for (int32_t p = first; p > 0 && p <= last; ++p) {
      const ProcRecord& rec = a.Procs[p];
      if (rec.IsGlobal && !rec.IsFriend && !rec.IsLive) MarkLive(a, host, p);
    }
  }
}

}  // namespace korvalin
