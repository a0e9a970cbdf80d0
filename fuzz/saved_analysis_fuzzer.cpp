// A saved analysis: read as text, then used for a run of the project it
// belongs to (a module whose file the fuzzer's analysis may describe).
#include "engine/analysis.h"
#include "engine/project_reader.h"
#include "fuzz/fuzz_support.h"
#include "persistence/saved_analysis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvalin;
  const std::string text(reinterpret_cast<const char*>(data), size);
  SavedAnalysisSession session;
  LoadSavedAnalysisText(text, session);

  static const std::string kModule =
      "Sub Main ()\r\n  Helper 1\r\nEnd Sub\r\nSub Helper (n)\r\nEnd Sub\r\n";
  static const std::string kProject = "MODULE1.BAS\r\n";
  fuzz::WriteInput("MODULE1.BAS", reinterpret_cast<const uint8_t*>(kModule.data()), kModule.size());
  Analysis a;
  a.ProjectInfo.ProjectPath = fuzz::WriteInput(
      "PROJECT.MAK", reinterpret_cast<const uint8_t*>(kProject.data()), kProject.size());
  const std::string saved = fuzz::WriteInput("PROJECT.anl", data, size);
  a.Env.StateDirectory = fuzz::Folder();
  NullHost host;
  if (ReadProjectFile(a, host)) RunAnalysis(a, host, saved);
  return 0;
}
