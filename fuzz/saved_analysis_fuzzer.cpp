// A saved analysis, used for a run of the project it belongs to (a module
// whose file the fuzzer's analysis may describe). The first byte says what
// the rest is:
//   0  an analysis file, as it stands (header line, frame, index checks);
//   1  an analysis file whose checks are made to fit before it is read, so
//      that its index and records reach their readers;
//   2  changes to an analysis file of the fuzzer's own project, two bytes of
//      position and one of value each, the checks then made to fit: the
//      sections match the project's file, and the damage reaches the
//      readers of the records that would be restored.
#include <utime.h>

#include "engine/analysis.h"
#include "engine/path_routines.h"
#include "engine/project_reader.h"
#include "fuzz/fuzz_support.h"
#include "persistence/saved_analysis.h"

namespace {

using namespace korvalin;

const std::string kModule =
    "Sub Main ()\r\n  Dim i\r\n  i = 1\r\n  Helper i\r\nEnd Sub\r\n"
    "Sub Helper (n)\r\n  Total = n\r\nEnd Sub\r\n";
const std::string kDeclarations = "Global Total\r\nDeclare Sub Beep Lib \"USER\" ()\r\n";
const std::string kProject = "MODULE1.BAS\r\nGLOBAL.BAS\r\n";

// The project's files, written again for every input with a fixed time, so
// that an analysis file made once goes on describing them.
std::string WriteProject() {
  auto put = [](const char* name, const std::string& text) {
    const std::string path =
        fuzz::WriteInput(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    struct utimbuf times {
      1700000000, 1700000000
    };
    utime(path.c_str(), &times);
    return path;
  };
  put("MODULE1.BAS", kModule);
  put("GLOBAL.BAS", kDeclarations);
  return put("PROJECT.MAK", kProject);
}

const std::string& OwnAnalysisFile(const std::string& project) {
  static const std::string bytes = [&] {
    Analysis a;
    a.Env.StateDirectory = fuzz::Folder();
    NullHost host;
    std::string written, text;
    if (!SaveAnalysis(a, host, project, written) || !ReadWholeFile(written, text)) std::abort();
    return text;
  }();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string project = WriteProject();
  std::string file;
  switch (data[0]) {
    case 0:
      file.assign(reinterpret_cast<const char*>(data + 1), size - 1);
      break;
    case 1:
      file = ResealedSavedAnalysis(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
      break;
    default: {
      file = OwnAnalysisFile(project);
      for (size_t i = 1; i + 3 <= size; i += 3) {
        const size_t at =
            (static_cast<size_t>(data[i]) | static_cast<size_t>(data[i + 1]) << 8) % file.size();
        file[at] = static_cast<char>(data[i + 2]);
      }
      file = ResealedSavedAnalysis(file);
    }
  }
  // From memory, as the tests read it, and from the file, as a run does.
  SavedAnalysisSession session;
  LoadSavedAnalysisBytes(file, session);
  const std::string saved =
      fuzz::WriteInput("PROJECT.anl", reinterpret_cast<const uint8_t*>(file.data()), file.size());
  Analysis a;
  a.ProjectInfo.ProjectPath = project;
  a.Env.StateDirectory = fuzz::Folder();
  // Two threads, so that the files taken at once are shared out as on a
  // machine with several cores.
  a.Threads = 2;
  NullHost host;
  if (ReadProjectFile(a, host)) RunAnalysis(a, host, saved);
  return 0;
}
