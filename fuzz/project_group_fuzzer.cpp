// The project group reader (.vbg) on any bytes, read from a file as the
// programs read it (the size bound included); the projects it names need
// not exist.
#include "fuzz/fuzz_support.h"
#include "superproject/project_group.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvalin;
  ProjectGroup g;
  std::string err;
  EnvironmentPaths env;
  env.Drives.push_back({'C', fuzz::Folder() + "/c"});
  if (ReadProjectGroup(fuzz::WriteInput("GROUP.VBG", data, size), env, g, &err)) {
    if (g.Projects.size() != g.Named.size() ||
        g.Projects.size() > static_cast<size_t>(kMaxGroupProjects) ||
        g.Startup > static_cast<int32_t>(g.Projects.size()))
      __builtin_trap();
  }
  return 0;
}
