// The project file reader (.MAK lines and .VBP keys, decided by content) on
// any bytes; the files it names need not exist.
#include "engine/project_reader.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvalin;
  Analysis a;
  a.ProjectInfo.ProjectPath = fuzz::WriteInput("PROJECT.MAK", data, size);
  NullHost host;
  ReadProjectFile(a, host);
  return 0;
}
