// Super Project data (the file a project's analysis exports) and Super
// Project files (.sup, a list of them): the first byte chooses the reader.
#include "fuzz/fuzz_support.h"
#include "superproject/super_data.h"
#include "superproject/super_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvalin;
  const bool super_file = size > 0 && (data[0] & 1) != 0;
  if (size > 0) {
    ++data;
    --size;
  }
  NullHost host;
  if (super_file) {
    const std::string path = fuzz::WriteInput("GROUP.SUP", data, size);
    SuperModel m;
    OpenSuperProject(m, host, path);
  } else {
    const std::string path = fuzz::WriteInput("PROJECT.SUD", data, size);
    SuperTables t;
    ReadSuperProjectData(t, host, path);
    RecomputeUsage(t);
  }
  return 0;
}
