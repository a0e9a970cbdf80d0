/*
 * Finds the procedures through which a project can be entered and flags what the recorded Calls
 * lists reach from them. MarkLiveProcedures picks the roots, the startup procedure and the event
 * handlers, and MarkLive spreads IsLive from each one; projects of VB5 or later get one more
 * marking step at the end. The code here sets the flags and does not clear them, and IsDeadProc
 * reads them, so its answer means something once the marking has run.
 */
#include "engine/liveness.h"

#include <string>
#include <vector>

#include "engine/name_indexes.h"
#include "engine/text_helpers.h"
#include "engine/vb5_entry_points.h"

namespace korvalin {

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
    // A first file that is a form settles the question: without a load handler the result is 0 and
    // no Main is looked for.
    return 0;
  }
  // Walking from the last file down makes the highest-numbered source module win when several have
  // a Main.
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
  if (!ValidProc(a, proc)) return false;
  const ProcRecord& p = a.Procs[proc];
  if (p.IsDeclarations || p.IsDLL) return false;
  if (p.FileIdx <= 0 || p.FileIdx > a.FileCount) return false;
  const FileRecord& f = a.Files[p.FileIdx];
  if (!f.IsForm && !f.IsClass) return false;
  std::string name = Trim(p.Name);
  // Splitting at the last underscore keeps the underscores of a control's own name:
  // my_button_Click gives my_button.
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
  if (!ValidProc(a, proc)) return;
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
    // The index is advanced and the callee copied out before the push below, because push_back may
    // move the frames and leave top dangling.
    int32_t callee = calls[top.next++];
    if (callee <= 0 || callee > a.ProcCount || a.Procs[callee].IsLive) continue;
    // Marking at push time, not at pop time, puts a procedure on the stack at most once, so
    // recursive calls end.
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
  return v.ReadCount == 0 && (v.AssignCount == 0 || v.ParamKind != kByRefParam);
}

}  // namespace korvalin
