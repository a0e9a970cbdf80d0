// Archive list files (.LST): every line that names something becomes a row;
// then the list is written back as the archivers read it.
#include "fuzz/fuzz_support.h"
#include "utilities/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvalin;
  const std::string list = fuzz::WriteInput("FILES.LST", data, size);
  ArchiveModel m;
  EnvironmentPaths env;
  AddArchiveFiles(m, env, {list});
  m.ListFile = fuzz::Folder() + "/OUT.LST";
  NullHost host;
  WriteListFile(m, host);
  return 0;
}
