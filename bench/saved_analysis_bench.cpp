// Times saving and loading an analysis file, beside the bare analysis that
// analyse_bench times: the run that captures the records and writes
// PROJECT.anl (as save-analysis does), or the run that takes an unchanged
// project from it (as opening PROJECT.anl does). Prints the time, the file's
// size and what the run restored; bench/run takes the peak memory with
// /usr/bin/time.
//
//   saved_analysis_bench [--threads N] save PROJECT
//   saved_analysis_bench [--threads N] load PROJECT [--steps]
//
// The run uses N threads (default: the processor cores, as the programs'
// own default and analyse_bench); --steps prints when each step of the
// analysis started.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/analysis.h"
#include "engine/project_reader.h"
#include "persistence/saved_analysis.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace

int main(int argc, char** argv) {
  int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (argc >= 3 && std::strcmp(argv[1], "--threads") == 0) {
    threads = std::atoi(argv[2]);
    argc -= 2;
    argv += 2;
  }
  bool steps = argc == 4 && std::strcmp(argv[3], "--steps") == 0;
  if ((argc != 3 && !steps) ||
      (std::strcmp(argv[1], "save") != 0 && std::strcmp(argv[1], "load") != 0) || threads < 1) {
    std::fprintf(stderr, "usage: saved_analysis_bench [--threads N] save|load PROJECT [--steps]\n");
    return 2;
  }
  const bool save = std::strcmp(argv[1], "save") == 0;
  Clock::time_point start = Clock::now();
  std::vector<std::pair<std::string, Clock::time_point>> marks;
  if (steps) {
    korvalin::SetAnalysisFaultHook([&](const char* step) {
      for (const auto& m : marks)
        if (m.first == step) return;
      marks.emplace_back(step, Clock::now());
    });
  }
  korvalin::Analysis a;
  a.Threads = threads;
  a.Env.DataDirectory = KORVALIN_SOURCE_DATA_DIR;
  korvalin::NullHost host;
  const std::string project = argv[2];
  if (save) {
    std::string written, err;
    if (!korvalin::SaveAnalysis(a, host, project, written, &err)) {
      std::fprintf(stderr, "%s\n", err.c_str());
      return 1;
    }
    std::error_code ec;
    std::printf("saved %s: %lld bytes, %.3fs\n", written.c_str(),
                static_cast<long long>(std::filesystem::file_size(written, ec)),
                Seconds(start, Clock::now()));
    return 0;
  }
  a.ProjectInfo.ProjectPath = project;
  if (!korvalin::ReadProjectFile(a, host)) return 1;
  korvalin::SavedAnalysisSession session;
  korvalin::OpenSavedAnalysis(korvalin::AnalysisFileFor(project), session, host);
  Clock::time_point opened = Clock::now();
  korvalin::RunAnalysis(a, host, session);
  Clock::time_point end = Clock::now();
  std::printf(
      "loaded: files=%d restored=%d parsed=%d resolved-from-saved=%d resolved=%d "
      "open=%.3fs total=%.3fs\n",
      a.FileCount, session.FilesRestored, session.FilesParsed, session.FilesResolvedFromSaved,
      session.FilesResolved, Seconds(start, opened), Seconds(start, end));
  for (const auto& [name, t] : marks)
    std::printf("  %-22s %.3fs\n", name.c_str(), Seconds(start, t));
  return a.AnalysisPhase == 2 ? 0 : 1;
}
