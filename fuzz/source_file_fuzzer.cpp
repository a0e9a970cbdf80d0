// Both phases of the analysis on a project of one source file: the input's
// first byte chooses the kind of file (module, form, class), the rest is the
// file.
#include "engine/analysis.h"
#include "engine/project_reader.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvalin;
  static const char* const kNames[] = {"ONE.BAS", "ONE.FRM", "ONE.CLS"};
  const char* name = kNames[size > 0 ? data[0] % 3 : 0];
  if (size > 0) {
    ++data;
    --size;
  }
  fuzz::WriteInput(name, data, size);
  const std::string project = std::string(name) + "\r\n";
  Analysis a;
  a.ProjectInfo.ProjectPath =
      fuzz::WriteInput("ONE.MAK", reinterpret_cast<const uint8_t*>(project.data()), project.size());
  a.Env.StateDirectory = fuzz::Folder();
  NullHost host;
  if (ReadProjectFile(a, host)) RunAnalysis(a, host);
  return 0;
}
