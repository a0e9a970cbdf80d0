/*
 * Supplies filled analysis tables in two ways: records appended by hand, or a project read and
 * analysed by the engine with a NullHost. Both end with AnalysisPhase at 2 on success. Files and
 * procedures are numbered from 1, which leaves 0 free as the lookups' "not found".
 */
#include "ui/analysis_fixture.h"

#include "engine/analysis.h"
#include "engine/engine_host.h"
#include "engine/project_reader.h"
#include "output/reports.h"

namespace korvalin {

namespace {

void AddFileRecord(Analysis& a, const std::string& path, const std::string& module, bool form,
                   bool dll) {
  FileRecord f;
  f.Path = path;
  f.ModuleName = module;
  f.FormName = form ? module : "";
  f.IsForm = form;
  f.IsDLL = dll;
  f.IsSource = !dll;
  a.Files.push_back(f);
  // Element 0 is a placeholder, so the count is the size less one and is also the index of the
  // record just added.
  a.FileCount = static_cast<int32_t>(a.Files.size()) - 1;
}

void AddProcRecord(Analysis& a, int32_t file, const std::string& name, int32_t complexity,
                   uint8_t loops, bool declarations = false, bool dll = false,
                   uint8_t property = kNotProperty) {
  ProcRecord p;
  p.Name = name;
  p.FileIdx = file;
  p.Complexity = complexity;
  p.MaxLoopDepth = loops;
  p.IsDeclarations = declarations;
  p.IsDLL = dll;
  p.PropertyKind = property;
  a.Procs.push_back(p);
  a.ProcCount = static_cast<int32_t>(a.Procs.size()) - 1;
  // Writes into the file's record, so the file must be added before its declarations section.
  if (declarations) a.Files[file].FirstProc = a.ProcCount;
}

}  // namespace

Analysis HandBuiltAnalysis() {
  Analysis a;
  AddFileRecord(a, "/p/FORM1.FRM", "Form1", true, false);
  AddFileRecord(a, "/p/UTIL.BAS", "Util", false, false);
  AddFileRecord(a, "KERNEL", "", false, true);
  AddProcRecord(a, 1, "(declarations of form Form1)", 40, 0, true);
  AddProcRecord(a, 1, "Form_Load", 1, 0);
  AddProcRecord(a, 1, "Command1_Click", 12, 2);
  AddProcRecord(a, 1, "FillGrid", 10, 3);
  AddProcRecord(a, 2, "(declarations)", 0, 0, true);
  AddProcRecord(a, 2, "ParseLine", 25, 1);
  AddProcRecord(a, 2, "parseHeader", 3, 0);
  // The two Value records share name and file and differ in PropertyKind, which a list must use to
  // tell them apart.
  AddProcRecord(a, 2, "Value", 1, 0, false, false, kPropertyGet);
  AddProcRecord(a, 2, "Value", 2, 0, false, false, kPropertyLet);
  AddProcRecord(a, 2, "Total2", 4, 0);
  AddProcRecord(a, 2, "alpha", 12, 0);
  // The hex escape ends at n, which is no hex digit, so it makes the single byte C4.
  AddProcRecord(a, 2, "\xC4ndereWert", 1, 0);
  AddProcRecord(a, 3, "GetTickCount", 50, 5, false, true);
  // No engine runs here, so the phase is set by hand to the value that AnalyseProject takes as
  // complete.
  a.AnalysisPhase = 2;
  return a;
}

bool AnalyseProject(const std::string& project_path, Analysis& a) {
  NullHost host;
  // The reset comes first, so the data folder and project path set below are in place when the
  // project is read.
  ResetAnalysis(a);
  a.Env.DataDirectory = KORVALIN_SOURCE_DATA_DIR;
  a.ProjectInfo.ProjectPath = project_path;
  if (!ReadProjectFile(a, host)) return false;
  RunAnalysis(a, host);
  return a.AnalysisPhase == 2;
}

bool AnalyseExample(const std::string& relative_path, Analysis& a) {
  // The procedure count is looked at only after a complete analysis.
  return AnalyseProject(std::string(KORVALIN_EXAMPLES_DIR) + "/" + relative_path, a) &&
         a.ProcCount > 0;
}

int32_t FileNamed(const Analysis& a, const std::string& name) {
  for (int32_t f = 1; f <= a.FileCount; ++f)
    if (EqualsNoCase(FileNameOf(a.Files[f].Path), name)) return f;
  return 0;
}

int32_t ProcNamed(const Analysis& a, const std::string& name) {
  // The first match wins: in the hand-built tables "value" finds record 8, the Property Get, and
  // not record 9. Reach the second by its index.
  for (int32_t p = 1; p <= a.ProcCount; ++p)
    if (EqualsNoCase(a.Procs[p].Name, name)) return p;
  return 0;
}

}  // namespace korvalin
