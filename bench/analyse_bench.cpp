// Times the bare analysis of a project: ReadProjectFile and RunAnalysis with
// a host that shows nothing, and prints the phase times and table sizes.
//
//   analyse_bench [--threads N] PROJECT
//
// The analysis uses N threads (default: the processor cores, as the
// programs do).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/analysis.h"
#include "engine/project_reader.h"

namespace {

using Clock = std::chrono::steady_clock;

// Splits the run at the moment phase 2 is announced. main reads the fields only after RunAnalysis
// has returned.
class TimingHost : public korvalin::NullHost {
 public:
  // The default value means that phase 2 was never announced; main tests for it.
  Clock::time_point phase2_start{};
  long rss_phase1_kb = 0;  // resident memory when phase 2 starts
  void ShowPhase(const std::string& text) override {
    if (text == "2/2") {
      phase2_start = Clock::now();
      rss_phase1_kb = ResidentKb();
    }
  }
  // Takes the second number of statm, which counts pages. Gives 0 if the file can't be opened or
  // parsed.
  static long ResidentKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
      std::fclose(f);
    }
    // Counts 4 kB to a page: 1000 pages give 4000 kB.
    return resident * 4;
  }
};

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace

int main(int argc, char** argv) {
  // hardware_concurrency may return 0 when the number is unknown, hence the floor of 1.
  int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (argc == 4 && std::string(argv[1]) == "--threads") {
    threads = std::atoi(argv[2]);
    // Shifts the arguments so that PROJECT is argv[1] with or without the option.
    argv += 2;
    argc -= 2;
  }
  // atoi gives 0 for text that is no number, so a bad N ends here too.
  if (argc != 2 || threads < 1) {
    std::fprintf(stderr, "usage: analyse_bench [--threads N] PROJECT\n");
    return 2;
  }
  korvalin::Analysis a;
  a.Env.DataDirectory = KORVALIN_SOURCE_DATA_DIR;
  a.Threads = threads;
  a.ProjectInfo.ProjectPath = argv[1];
  TimingHost host;
  Clock::time_point start = Clock::now();
  if (!korvalin::ReadProjectFile(a, host)) return 1;
  Clock::time_point read = Clock::now();
  korvalin::RunAnalysis(a, host);
  Clock::time_point end = Clock::now();
  // Without phase 2 the whole analysis counts as phase 1, and phase 2 shows as 0.
  if (host.phase2_start == Clock::time_point{}) host.phase2_start = end;
  int64_t calls = 0;
  // Procedures are numbered from 1, so ProcCount itself is a valid index.
  for (int32_t p = 1; p <= a.ProcCount; ++p) calls += a.Procs[p].CallCount();
  std::printf(
      "phase=%d files=%d procs=%d idents=%d locals=%d refs=%d calls=%lld lines=%lld bytes=%lld\n",
      a.AnalysisPhase, a.FileCount, a.ProcCount, a.GlobalIdentCount, a.LocalIdentCount, a.RefCount,
      static_cast<long long>(calls), static_cast<long long>(a.TotalLines),
      static_cast<long long>(a.TotalBytes));
  std::printf("resident after phase 1: %ld kB, at the end: %ld kB\n", host.rss_phase1_kb,
              TimingHost::ResidentKb());
  // Neighbouring spans share their end points, so read, phase1 and phase2 add up to the total,
  // apart from rounding.
  std::printf("read=%.3fs phase1=%.3fs phase2=%.3fs total=%.3fs\n", Seconds(start, read),
              Seconds(read, host.phase2_start), Seconds(host.phase2_start, end),
              Seconds(start, end));
  return a.AnalysisPhase == 2 ? 0 : 1;
}
