// The dialogs' and detail windows' contents on every project of the corpus:
// nothing crashes, every list line carries a valid index, and the
// declaration shown for a procedure is its header line.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/analysis.h"
#include "engine/engine_host.h"
#include "engine/project_reader.h"
#include "engine/text_routines.h"
#include "ui/detail_windows_logic.h"
#include "ui/list_dialogs_logic.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;

// A procedure header, after Public / Private / Friend / Static.
bool LooksLikeHeader(std::string line) {
  // Lower case lets the prefixes below match whatever case the source uses.
  line = LowerCase(NormalizeLine(line));
  // Each modifier is tried once, in this order, so "Private Static Sub X" is cut down to "sub x",
  // while "Static Private Sub X" would stop at "private sub x" and be refused.
  for (const char* word : {"public ", "private ", "friend ", "static "})
    if (line.rfind(word, 0) == 0) line = NormalizeLine(line.substr(std::string(word).size()));
  // The trailing blank demands a whole word: "Subtotal = 1" does not pass as a Sub.
  for (const char* word : {"sub ", "function ", "property "})
    if (line.rfind(word, 0) == 0) return true;
  return false;
}

// The tables are indexed from 1, so the limit is the count itself; 0 passes too. EXPECT rather
// than ASSERT reports each bad line instead of stopping at the first.
void CheckRows(const std::vector<DialogListRow>& rows, int32_t limit, const std::string& what) {
  for (const DialogListRow& r : rows)
    EXPECT_TRUE(r.ItemData >= 0 && r.ItemData <= limit) << what << ": " << r.Text;
}

TEST(CorpusViews, EveryProjectGivesSoundLines) {
  const fs::path corpus = KORVALIN_CORPUS_DIR;
  if (!fs::exists(corpus)) GTEST_SKIP() << "no corpus";
  int projects = 0;
  int64_t headers = 0;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = LowerCase(entry.path().extension().string());
    if (ext != ".vbp" && ext != ".mak") continue;
    // A fresh Analysis for each project keeps one project's tables and counts out of the next
    // one's checks.
    Analysis a;
    a.Env.DataDirectory = KORVALIN_SOURCE_DATA_DIR;
    a.ProjectInfo.ProjectPath = entry.path().string();
    NullHost host;
    // A project that cannot be read is passed over uncounted; the minimum at the end notices if
    // too many are.
    if (!ReadProjectFile(a, host)) continue;
    RunAnalysis(a, host);
    ++projects;
    const std::string name = entry.path().filename().string();
    for (int32_t f = 1; f <= a.FileCount; ++f) {
      const FileDataView v = MakeFileDataView(a, f);
      // ItemData points into a different table for each list, hence the different limits.
      CheckRows(v.ProcList.Rows, a.ProcCount, name + " procedures");
      CheckRows(v.IdentList.Rows, a.GlobalIdentCount, name + " identifiers");
      CheckRows(v.CtrlList.Rows, a.ControlCount, name + " controls");
      CheckRows(v.CallsList.Rows, a.FileCount, name + " needs");
      CheckRows(v.CalledByList.Rows, a.FileCount, name + " needed by");
      std::vector<uint8_t> icon;
      // The result is ignored, as a file may have no icon; the call only has to survive.
      FormIconPicture(a, f, icon);
    }
    // The first procedures of each file: their declaration is their header.
    for (int32_t p = 1; p <= a.ProcCount && p <= 400; ++p) {
      const ProcDataView v = MakeProcDataView(a, p);
      CheckRows(v.CallsList.Rows, a.ProcCount, name + " calls");
      CheckRows(v.CalledByList.Rows, a.ProcCount, name + " called by");
      const ProcRecord& r = a.Procs[p];
      // Declarations sections and DLL procedures have no header to compare, but their call lists
      // were checked above.
      if (r.IsDeclarations || r.IsDLL || !v.HasDeclaration) continue;
      EXPECT_TRUE(LooksLikeHeader(v.Declaration))
          << name << " " << r.Name << ": \"" << v.Declaration << "\"";
      ++headers;
    }
    CheckRows(FindProcRows(a, ""), a.ProcCount, name + " find");
    CheckRows(ProcListRows(a, ProcListMode::Complexity, 1), a.ProcCount, name + " complexity");
    // The default state has every filter on, so each global identifier must give exactly one row.
    VarWindowState all;
    const std::vector<DialogListRow> vars = VarWindowRows(a, all);
    EXPECT_EQ(vars.size(), static_cast<size_t>(a.GlobalIdentCount)) << name;
    for (int32_t i = 1; i <= a.GlobalIdentCount && i <= 200; ++i)
      CheckRows(ReferenceRows(a, i), a.ProcCount, name + " references");
  }
  // These minimums fail the test if projects or headers were mostly skipped.
  EXPECT_GT(projects, 40);
  EXPECT_GT(headers, 1000);
}

}  // namespace
}  // namespace korvalin
