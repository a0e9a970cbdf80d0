// RunAnalysis: phase 1 over every file, the closing steps of phase 1, phase 2
// over every file, liveness and the complexity base.
//
// Every step runs inside a guard. An unexpected failure (an exception out of
// a step) is answered by the user with Abort, Retry or Ignore: Retry runs the
// step again, Ignore goes on with the next step, Abort ends the analysis where
// it stands. From the first closing step of phase 1 on, the guard first dumps
// the diagnostic lists (err*.lst) into the per-user state folder and names
// that folder in its message.
//
// The steps are small functions so that a saved analysis can take its place
// in them: phase 1 of an up-to-date file, and phase 2 of a file whose
// references were saved.
#include "engine/analysis.h"

#include <sys/mman.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/data_files.h"
#include "engine/declarations.h"
#include "engine/error_text.h"
#include "engine/frx_picture.h"
#include "engine/liveness.h"
#include "engine/metrics.h"
#include "engine/name_indexes.h"
#include "engine/path_routines.h"
#include "engine/resolver.h"
#include "engine/source_lexer.h"
#include "engine/text_routines.h"

namespace korvalin {

namespace {

std::function<void(const char*)>& FaultHook() {
  static std::function<void(const char*)> hook;
  return hook;
}

// The state of one analysis run.
struct AnalysisRun {
  Analysis& a;
  EngineHost& host;
  // Set from the first closing step of phase 1 on: failures dump the
  // diagnostic lists.
  bool closing_steps = false;
  // The step named in the failure message once closing_steps is set.
  std::string step_name;
  LookupIndexes indexes;
  // Where phase 2 records its matches, with its working storage.
  MatchRecorder recorder;
  // The earlier results taken from and/or kept for the next run; none when null.
  SavedResults* saved = nullptr;
  // Each file's source size as phase 1's gauge was started with (by file).
  std::vector<int64_t> phase1_bytes;
  // The bytes of the file being read on the calling thread. Each phase reads
  // a file into a buffer that is used again for the next file, rather than
  // keeping every source from phase 1 to phase 2: the second read comes from
  // the system's file cache, and the sources' bytes are never all in memory
  // at once.
  std::string source;
};

// Shows the failure message for the step under way; returns the answer.
MsgResult ReportFailure(AnalysisRun& run, const std::string& error_text) {
  if (!run.closing_steps) {
    return run.host.Message(
        "An error occurred during analysis phase " + std::to_string(run.a.AnalysisPhase + 1) + ".",
        error_text, MsgIcon::Exclamation, MsgButtons::AbortRetryIgnore);
  }
  std::string folder = StateFolder(run.a);
  WriteDiagnosticLists(run.a, folder);
  return run.host.Message("An error occurred in " + run.step_name +
                              ". Dumped 4 files named err*.lst in " + folder +
                              ". Please send these files to the author for debugging.",
                          error_text, MsgIcon::Exclamation, MsgButtons::AbortRetryIgnore);
}

// Runs one step under the guard. Returns false when the analysis is to end
// (the user chose Abort).
template <typename Step>
bool Guarded(AnalysisRun& run, const char* hook_name, Step&& step) {
  for (;;) {
    try {
      RunAnalysisFaultHook(hook_name);
      step();
      return true;
    } catch (...) {
      MsgResult answer = ReportFailure(run, ExceptionText(std::current_exception()));
      if (answer == MsgResult::Retry) continue;
      return answer != MsgResult::Abort;
    }
  }
}

// Asks the system to back the whole 2 MB pages of a large table with large
// pages: fewer page faults while it fills, fewer address-translation misses
// when it is read in no particular order. A hint; the table is unchanged.
void AdviseLargePages(void* data, size_t bytes) {
#if defined(MADV_HUGEPAGE)
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kLargePage - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

// Faults in the pages of a growing table on a thread of its own, a little
// ahead of the records being appended to it, so that the thread appending
// them (the merge, which sets the pace of a parallel phase) does not wait
// for the system to clear fresh pages. The table's reserved room must hold
// it: once its storage moves, nothing more is done. A hint again: the pages
// would be faulted in by the first write all the same.
class PagesAhead {
 public:
  PagesAhead(const void* data, size_t capacity_bytes) {
#if defined(MADV_POPULATE_WRITE)
    base_ = reinterpret_cast<uintptr_t>(data);
    end_ = base_ + capacity_bytes;
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::exception&) {
      // No thread: the pages are faulted in as they are written.
    }
#else
    (void)data;
    (void)capacity_bytes;
#endif
  }
  PagesAhead(const PagesAhead&) = delete;
  PagesAhead& operator=(const PagesAhead&) = delete;
  ~PagesAhead() {
    wanted_.store(kStop);
    wanted_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

  // The table's storage and the bytes its records take now.
  void Used(const void* data, size_t bytes) {
    if (reinterpret_cast<uintptr_t>(data) != base_) bytes = kStop;  // moved
    const uintptr_t want =
        bytes == kStop ? kStop : (base_ + bytes + kLead + kStep - 1) & ~(kStep - 1);
    if (want > wanted_.load(std::memory_order_relaxed)) {
      wanted_.store(want);
      wanted_.notify_one();
    }
  }

 private:
  static constexpr uintptr_t kStep = uintptr_t{2} << 20;
  // At most kLead + kStep bytes past the records are faulted in and may
  // stay so unused.
  static constexpr uintptr_t kLead = uintptr_t{2} << 20;
  static constexpr uintptr_t kStop = ~uintptr_t{0};

  void Run() {
#if defined(MADV_POPULATE_WRITE)
    const uintptr_t page = 4096;
    uintptr_t done = (base_ + page - 1) & ~(page - 1);
    for (uintptr_t want = wanted_.load();; want = wanted_.load()) {
      if (want == kStop) return;
      const uintptr_t to = std::min(want, end_ & ~(page - 1));
      if (done < to) {
        madvise(reinterpret_cast<void*>(done), to - done, MADV_POPULATE_WRITE);
        done = to;
      }
      wanted_.wait(want);
    }
#endif
  }

  uintptr_t base_ = 0, end_ = 0;
  std::atomic<uintptr_t> wanted_{0};
  std::thread thread_;
};

int64_t SourceBytes(const Analysis& a, int32_t file) {
  int64_t size = 0, mtime = 0;
  if (!a.Files[file].IsSource) return 0;
  if (!FileSizeAndTime(*a.Fs, a.Files[file].Path, size, mtime)) return 0;
  return size;
}

void ShowPhase1Counters(AnalysisRun& run) {
  Analysis& a = run.a;
  run.host.SetCounter(Counter::SourceLines, a.TotalLines);
  run.host.SetCounter(Counter::SourceSize, a.TotalBytes / 1024);
  run.host.SetCounter(Counter::Procedures, a.ProcCount);
  run.host.SetCounter(Counter::VarsAndConsts, a.GlobalIdentCount);
  run.host.SetCounter(Counter::LocalVarsAndConsts, a.LocalIdentCount);
}

// Phase 1 of one file on the tables.
void ReadFilePhase1(AnalysisRun& run, int32_t file) {
  Analysis& a = run.a;
  if (!ValidFile(a, file) || !a.Files[file].IsSource) return;
  if (!a.Fs->ReadWholeFile(a.Files[file].Path, run.source)) return;
  if (run.saved) run.saved->NoteFileBytes(file, run.source);
  ReadSourceText(a, run.host, file, run.source);
}

// ---------------------------------------------------------------------------
// Files worked on in parallel.
//
// Each file is read (phase 1) or resolved (phase 2) apart on a worker thread
// into a buffer of its own; the calling thread takes the buffers in file
// order and enters them into the tables, applying the rules that look at
// other files as the sequential order would, so that every table comes out
// byte for byte as a run on one thread makes it. The host is only ever
// called from the calling thread: while it waits for a file it lets the user
// interface run its events, and a Stop there ends the workers at once.

// Runs work(worker, file) for files 1..count on up to `threads` threads, and
// merge(file) on the calling thread in file order as each file's work is
// done; idle() is called about every 20 ms while the calling thread waits.
// `stop` (set by idle, by merge returning false, or here) makes the workers
// take no further file. Returns true when every file was merged; the files
// done but not merged are handed to discard(file).
//
// A worker starts a file only when it is at most a sixth of the files (and
// at least a few per thread) ahead of the merge, so that the buffers waiting
// for their turn never hold more than a part of the project, while the
// workers keep enough ahead that the merge seldom waits for one that was
// slow to be woken. The merging thread is the one that sets the pace: it
// takes no lock that a worker holds unless it has to sleep, and held-back
// workers are woken every few merged files rather than after each.
template <typename Work, typename Merge, typename Idle, typename Discard>
bool InFileOrder(int32_t count, int32_t threads, std::atomic<bool>& stop, Work&& work,
                 Merge&& merge, Idle&& idle, Discard&& discard) {
  enum : uint8_t { kPending = 0, kDone = 1, kSkipped = 2, kMerged = 3 };
  std::unique_ptr<std::atomic<uint8_t>[]> state(
      new std::atomic<uint8_t>[static_cast<size_t>(count) + 1]);
  for (int32_t f = 0; f <= count; ++f) state[f].store(kPending, std::memory_order_relaxed);
  std::mutex mutex;  // guards the merging thread's sleep
  std::condition_variable done;
  std::atomic<bool> merge_waits{false};
  const int32_t ahead = std::max(4 * std::max(threads, 1), count / 6);
  const int32_t wake_every = std::max(ahead / 4, 1);
  std::atomic<int32_t> merged{0};  // files merged so far; `count` once the run ends
  std::atomic<int32_t> next{1};
  auto worker = [&](int32_t w) {
    for (;;) {
      const int32_t f = next.fetch_add(1);
      if (f > count) return;
      for (int32_t m = merged.load(); f - m > ahead; m = merged.load()) merged.wait(m);
      uint8_t result = kSkipped;
      if (!stop.load(std::memory_order_relaxed)) {
        work(w, f);
        result = kDone;
      }
      state[f].store(result);
      if (merge_waits.load()) {
        std::lock_guard<std::mutex> lock(mutex);
        done.notify_all();
      }
    }
  };
  std::vector<std::thread> pool;
  try {
    for (int32_t w = 0; w < threads; ++w) pool.emplace_back(worker, w);
  } catch (const std::exception&) {
    // Fewer threads than asked for; with none the calling thread works.
  }
  bool completed = true;
  for (int32_t f = 1; f <= count; ++f) {
    if (pool.empty()) {
      if (stop.load()) {
        completed = false;
        break;
      }
      work(0, f);
      state[f].store(kDone);
    }
    uint8_t result = state[f].load();
    for (int spin = 0; result == kPending && spin < 2000; ++spin) {
      std::this_thread::yield();
      result = state[f].load();
    }
    while (result == kPending) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        merge_waits.store(true);
        if (state[f].load() == kPending) done.wait_for(lock, std::chrono::milliseconds(20));
        merge_waits.store(false);
      }
      if ((result = state[f].load()) == kPending) idle();
    }
    if (result == kSkipped || !merge(f)) {
      completed = false;
      break;
    }
    state[f].store(kMerged);
    merged.store(f);
    if (f % wake_every == 0) merged.notify_all();
  }
  stop.store(true);
  merged.store(count);
  merged.notify_all();
  for (std::thread& t : pool) t.join();
  for (int32_t f = 1; f <= count; ++f)
    if (state[f].load() == kDone) discard(f);
  return completed;
}

// The host of a file worked on apart: it keeps what the merge hands on to
// the real host, and ends the file's reading once the run is stopped.
class ApartHost : public NullHost {
 public:
  ApartHost(const std::atomic<bool>& stop, Analysis* tables) : stop_(stop), tables_(tables) {}
  MsgResult Message(const std::string& text, const std::string& title, MsgIcon icon,
                    MsgButtons buttons) override {
    asked = true;
    return NullHost::Message(text, title, icon, buttons);
  }
  void FileListAppend(int32_t, const std::string& text) override { appended.push_back(text); }
  void SetCounter(Counter which, int64_t) override {
    if (which == Counter::BinaryFiles) binary_found = true;
  }
  void MarkBinaryFilesFound() override { binary_found = true; }
  void ProcessEvents() override {
    if (tables_ && stop_.load(std::memory_order_relaxed)) tables_->UserBreak = true;
  }

  bool asked = false;  // a message was to be shown: the file is done again on the tables
  std::vector<std::string> appended;  // texts for the file's row, in order
  bool binary_found = false;

 private:
  const std::atomic<bool>& stop_;
  Analysis* tables_;
};

// The threads a run uses for its files: none (0) when it stays on the
// calling thread: one thread asked for, a saved analysis that may restore
// files (it decides file by file in order), a test's fault hook, or fewer
// than two files.
int32_t WorkerThreads(const AnalysisRun& run, int32_t files) {
  if (run.a.Threads <= 1 || (run.saved && run.saved->RestoresFiles()) || FaultHook() ||
      files < 2)
    return 0;
  return std::min<int32_t>({run.a.Threads, files, 256});
}

// Lets the user interface run while the calling thread waits; a Stop there
// stops the workers.
void IdleWhileWorkersRun(AnalysisRun& run, std::atomic<bool>& stop) {
  run.host.ProcessEvents();
  if (run.a.UserBreak) stop.store(true);
}

// Phase 1 of one file apart.
struct Phase1Buffer {
  Analysis tables;  // the file as file 1 of tables of its own
  Phase1Apart apart;
  std::unique_ptr<ApartHost> host;
  bool read = false;  // false: no source, or it could not be read
  bool redo = false;  // done again on the tables (a message, a failure)
};

// `bytes` is the worker's buffer for the file's bytes.
void ReadFileApart(int32_t f, const FileRecord& file, const AnalysisRun& run, std::string& bytes,
                   const std::atomic<bool>& stop, Phase1Buffer& out) {
  if (!file.IsSource) return;
  if (!run.a.Fs->ReadWholeFile(file.Path, bytes)) return;
  if (run.saved) run.saved->NoteFileBytes(f, bytes);
  out.read = true;
  Analysis& t = out.tables;
  t.ProjectInfo = run.a.ProjectInfo;
  t.Files.push_back(file);
  t.FileCount = 1;
  t.Fs = run.a.Fs;
  t.Apart = &out.apart;
  out.host = std::make_unique<ApartHost>(stop, &t);
  try {
    ReadSourceText(t, *out.host, 1, bytes);
  } catch (...) {
    out.redo = true;
  }
  if (out.host->asked) out.redo = true;
  t.Apart = nullptr;
}

// Enters the file read apart into the tables. False when it is to be read
// on the tables instead (nothing was changed): a message was to be shown, the
// reading failed, or the local table's limit is reached.
bool MergeFileApart(AnalysisRun& run, int32_t f, Phase1Buffer& b) {
  Analysis& a = run.a;
  if (b.redo) return false;
  if (!b.read) return true;
  Analysis& t = b.tables;
  // The parameters and ReDim locals that a public name of an earlier file
  // hides.
  std::vector<uint8_t> dropped(static_cast<size_t>(t.LocalIdentCount) + 1, 0);
  int32_t drops = 0;
  for (const Phase1Apart::ConditionalLocal& c : b.apart.ConditionalLocals)
    if (PublicModuleName(a, c.Key)) {
      dropped[c.Local] = 1;
      ++drops;
    }
  if (int64_t{a.LocalIdentCount} + t.LocalIdentCount - drops > a.LocalIdentLimit) return false;

  const int32_t procs = a.ProcCount, globals = a.GlobalIdentCount, controls = a.ControlCount,
                types = a.TypeCount;
  auto renumbered_file = [f](int32_t file) { return file == 1 ? f : file; };
  // The texts of the records move with them: the file's chunks become the
  // tables' own.
  a.Texts.Adopt(std::move(t.Texts));
  FileRecord& file = t.Files[1];
  if (file.FirstProc) file.FirstProc += procs;
  if (file.FirstControl) file.FirstControl += controls;
  if (file.LastControl) file.LastControl += controls;
  if (file.ModuleIdentCount > 0) file.FirstModuleIdent += globals;
  a.Files[f] = std::move(file);
  for (int32_t p = 1; p <= t.ProcCount; ++p) {
    ProcRecord& rec = t.Procs[p];
    rec.FileIdx = renumbered_file(rec.FileIdx);
    rec.FirstLocal = rec.LastLocal = 0;  // set again below, as the locals are kept
    a.Procs.push_back(std::move(rec));
  }
  a.ProcCount += t.ProcCount;
  for (int32_t i = 1; i <= t.LocalIdentCount; ++i) {
    if (dropped[i]) continue;
    IdentRec& rec = t.LocalIdents[i];
    rec.FileIdx = renumbered_file(rec.FileIdx);
    if (rec.ProcIdx) rec.ProcIdx += procs;
    const int32_t proc = rec.ProcIdx;
    a.LocalIdents.push_back(std::move(rec));
    const int32_t idx = ++a.LocalIdentCount;
    if (proc > 0 && proc <= a.ProcCount) {
      ProcRecord& p = a.Procs[proc];
      if (p.FirstLocal == 0) p.FirstLocal = idx;
      p.LastLocal = idx;
    }
  }
  for (int32_t i = 1; i <= t.GlobalIdentCount; ++i) {
    IdentRec& rec = t.GlobalIdents[i];
    rec.FileIdx = renumbered_file(rec.FileIdx);
    rec.OrigIndex += globals;
    if (rec.EnumType) rec.EnumType += types;
    a.GlobalIdents.push_back(std::move(rec));
  }
  a.GlobalIdentCount += t.GlobalIdentCount;
  for (int32_t i = 1; i <= t.ControlCount; ++i) a.Controls.push_back(std::move(t.Controls[i]));
  a.ControlCount += t.ControlCount;
  for (int32_t i = 1; i <= t.GlobalProcCount; ++i) {
    GlobalProcEntry& e = t.GlobalProcIndex[i];
    e.ProcIdx += procs;
    a.GlobalProcIndex.push_back(std::move(e));
  }
  a.GlobalProcCount += t.GlobalProcCount;
  for (int32_t i = 1; i <= t.TypeCount; ++i) {
    TypeRecord& rec = t.Types[i];
    rec.FileIdx = renumbered_file(rec.FileIdx);
    if (rec.FirstMember) rec.FirstMember += globals;
    if (rec.LastMember) rec.LastMember += globals;
    a.Types.push_back(std::move(rec));
  }
  a.TypeCount += t.TypeCount;
  for (int32_t i = 1; i <= t.EventCount; ++i) {
    EventRecord& rec = t.Events[i];
    rec.FileIdx = renumbered_file(rec.FileIdx);
    a.Events.push_back(std::move(rec));
  }
  a.EventCount += t.EventCount;
  a.TotalLines += t.TotalLines;
  a.TotalBytes += t.TotalBytes;

  // What the host was told, in the order the file told it.
  for (const std::string& text : b.host->appended) run.host.FileListAppend(f, text);
  if (b.host->binary_found) {
    int32_t binary_files = 0;
    for (int32_t i = 1; i <= a.FileCount; ++i)
      if (a.Files[i].SavedAsBinary) ++binary_files;
    run.host.SetCounter(Counter::BinaryFiles, binary_files);
    run.host.MarkBinaryFilesFound();
  }
  for (const Phase1Apart::Declare& d : b.apart.Declares) {
    if (!ParseDeclare(a, run.host, d.Line, d.InForm)) continue;
    DLLProcRecord& rec = a.DLLProcs[a.DLLProcCount];
    rec.DeclFile = f;
    rec.Proc.StartLine = d.LineNo;
    rec.Proc.FilePos = d.BytePos;
  }
  return true;
}

// After one file's phase 1: the gauge and the counters. False on a user break.
bool FinishFilePhase1(AnalysisRun& run, int32_t f) {
  Analysis& a = run.a;
  if (run.saved) run.saved->NoteFilePhase1(a, f);
  run.host.GaugeAdd(static_cast<size_t>(f) < run.phase1_bytes.size() ? run.phase1_bytes[f]
                                                                     : SourceBytes(a, f));
  ShowPhase1Counters(run);
  return !a.UserBreak;
}

// Phase 1 of the project's files on worker threads; the libraries their
// Declare statements add are gone over afterwards, as on one thread.
// Returns false when the analysis is to end (user break or Abort).
bool RunPhase1Parallel(AnalysisRun& run, int32_t threads) {
  Analysis& a = run.a;
  const int32_t count = a.FileCount;
  // The workers read the records as they were before phase 1: the merge
  // adds to the file table while they work.
  const std::vector<FileRecord> files(a.Files.begin(), a.Files.begin() + count + 1);
  std::vector<std::string> worker_bytes(static_cast<size_t>(threads));
  std::vector<std::unique_ptr<Phase1Buffer>> buffers(static_cast<size_t>(count) + 1);
  PagesAhead locals_ahead(a.LocalIdents.data(), a.LocalIdents.capacity() * sizeof(IdentRec));
  std::atomic<bool> stop{false};
  bool aborted = false;
  const bool completed = InFileOrder(
      count, threads, stop,
      [&](int32_t w, int32_t f) {
        auto b = std::make_unique<Phase1Buffer>();
        ReadFileApart(f, files[f], run, worker_bytes[static_cast<size_t>(w)], stop, *b);
        buffers[f] = std::move(b);
      },
      [&](int32_t f) {
        std::unique_ptr<Phase1Buffer> b = std::move(buffers[f]);
        // A saved analysis that keeps results sees the tables before the file.
        if (run.saved) run.saved->RestoreFilePhase1(a, run.host, f);
        bool merged = false;
        if (!Guarded(run, "ReadSourceLines", [&] { merged = MergeFileApart(run, f, *b); }))
          return !(aborted = true);
        locals_ahead.Used(a.LocalIdents.data(), a.LocalIdents.size() * sizeof(IdentRec));
        b.reset();
        if (!merged && !Guarded(run, "ReadSourceLines", [&] { ReadFilePhase1(run, f); }))
          return !(aborted = true);
        if (!FinishFilePhase1(run, f)) return false;
        return true;
      },
      [&] { IdleWhileWorkersRun(run, stop); }, [&](int32_t f) { buffers[f].reset(); });
  if (!completed) return false;
  for (int32_t f = count + 1; f <= a.FileCount; ++f) {
    if (run.saved) run.saved->RestoreFilePhase1(a, run.host, f);
    if (!Guarded(run, "ReadSourceLines", [&] { ReadFilePhase1(run, f); })) return false;
    if (!FinishFilePhase1(run, f)) return false;
  }
  return !aborted;
}

// Returns false when the analysis is to end (user break or Abort).
bool RunPhase1Files(AnalysisRun& run) {
  if (const int32_t threads = WorkerThreads(run, run.a.FileCount); threads > 0)
    return RunPhase1Parallel(run, threads);
  Analysis& a = run.a;
  // Up-to-date files of a saved analysis restored at once.
  const int32_t restored_at_once =
      run.saved ? run.saved->RestoreFilesPhase1(a, run.host,
                                               [&](int32_t f) {
                                                 run.host.GaugeAdd(
                                                     static_cast<size_t>(f) <
                                                             run.phase1_bytes.size()
                                                         ? run.phase1_bytes[f]
                                                         : SourceBytes(a, f));
                                                 ShowPhase1Counters(run);
                                                 return !a.UserBreak;
                                               })
                : 0;
  if (a.UserBreak) return false;
  for (int32_t f = restored_at_once + 1; f <= a.FileCount; ++f) {
    // An up-to-date file of a saved analysis is restored instead of parsed.
    bool restored = run.saved && run.saved->RestoreFilePhase1(a, run.host, f);
    if (!restored && !Guarded(run, "ReadSourceLines", [&] { ReadFilePhase1(run, f); }))
      return false;
    if (!FinishFilePhase1(run, f)) return false;
  }
  return true;
}

// The icon of the form named by the project as the executable's icon.
void ShowProjectIconStep(AnalysisRun& run) {
  Analysis& a = run.a;
  std::string icon_form = Trim(a.ProjectInfo.IconForm);
  for (int32_t f = 1; f <= a.FileCount; ++f) {
    const FileRecord& file = a.Files[f];
    if (!file.IsForm || !EqualsNoCase(Trim(file.FormName), icon_form)) continue;
    if (file.FirstControl == 0) continue;
    const ControlRecord& form = a.Controls[file.FirstControl];
    // "0" stands for no picture. A form without a stored picture has no
    // resource file name at all: it keeps the default icon, without the
    // read error an empty file name would give.
    if (Trim(form.PictureFile) == "0" || Trim(form.PictureFile).empty()) {
      run.host.ShowProjectIcon({});
      continue;
    }
    // The resource file is named relative to the form's own folder.
    std::string folder = file.Path.substr(
        0, file.Path.find_last_of('/') == std::string::npos ? 0 : file.Path.find_last_of('/'));
    std::string frx = CombinePath(*a.Fs, a.Env, folder, Trim(form.PictureFile));
    ExtractedPicture picture;
    if (ExtractPicture(run.host, frx, form.PictureOffset, picture))
      run.host.ShowProjectIcon(picture.FileBytes);
  }
}

// Returns false when the analysis is to end (Abort).
bool RunClosingSteps(AnalysisRun& run) {
  Analysis& a = run.a;
  run.closing_steps = true;
  auto step = [&](const char* name, auto&& work) {
    run.step_name = name;
    run.host.ShowStep(name);
    return Guarded(run, name, work);
  };
  if (!step("ProcessDLLProcs", [&] { ProcessDLLProcs(a); })) return false;
  if (!step("SetIdentTypes", [&] { SetIdentTypes(a); })) return false;
  if (!step("SortGlobalIdents", [&] { SortGlobalIdents(a); })) return false;
  if (!step("showing procedures", [&] { run.host.ShowProcedures(); })) return false;
  run.host.ShowStep("SortGlobalProcs");
  run.step_name = "unknown procedure";
  if (!Guarded(run, "SortGlobalProcs", [&] { SortGlobalProcs(a); })) return false;
  ShowPhase1Counters(run);
  a.AnalysisPhase = 1;
  return true;
}

// Whether phase 2 of a file reads its source (and the lookup indexes).
bool NeedsResolving(const Analysis& a, int32_t file) {
  if (!ValidFile(a, file) || !a.Files[file].IsSource || a.Files[file].SavedAsBinary) return false;
  int32_t first = 0, last = 0;
  FileProcRange(a, file, first, last);
  return first != 0;
}

// Phase 2 of one file.
bool AnalyzeFileStep(AnalysisRun& run, int32_t file) {
  FailureHandler on_failure = [&](const std::string& error_text) {
    return ReportFailure(run, error_text);
  };
  bool go_on = true;
  bool step_ok = Guarded(run, "AnalyzeFile", [&] {
    go_on = AnalyzeFilePhase2(run.recorder, run.indexes, file, &on_failure, &run.source);
  });
  return step_ok && go_on;
}

// Phase 2 of one file apart.
struct Phase2Buffer {
  FileMatches matches;
  bool go_on = true;
  bool redo = false;  // a failure: the file is resolved again on the tables
};

// Takes back what a file resolved apart wrote into its own records (its
// procedures' calls and metrics, its locals' counts), so that it can be
// resolved again.
void ForgetFilePhase2(Analysis& a, int32_t file) {
  if (!ValidFile(a, file)) return;
  for (int32_t p = a.Files[file].FirstProc;
       p >= 1 && p <= a.ProcCount && a.Procs[p].FileIdx == file; ++p) {
    ProcRecord& proc = a.Procs[p];
    proc.Calls.clear();
    proc.Complexity = 0;
    proc.MaxLoopDepth = 0;
    if (proc.FirstLocal < 1) continue;
    for (int32_t i = proc.FirstLocal; i <= proc.LastLocal && i <= a.LocalIdentCount; ++i)
      a.LocalIdents[i].ReadCount = a.LocalIdents[i].AssignCount = 0;
  }
}

// Enters a file resolved apart: its module-level references counted and
// appended up to the table's limit, its dependencies entered in the order
// met, its share of the gauge.
bool MergeFilePhase2(AnalysisRun& run, int32_t f, Phase2Buffer& b) {
  Analysis& a = run.a;
  for (const RefRecord& r : b.matches.Refs) {
    if (r.IsLocal) continue;
    IdentRec& id = a.GlobalIdents[r.Ident];
    if (r.IsRead)
      ++id.ReadCount;
    else
      ++id.AssignCount;
  }
  AppendCountedReferences(a, run.host, b.matches.Refs);
  for (int32_t to : b.matches.Dependencies) AddFileDependency(a, f, to);
  if (b.matches.GaugeBytes >= 0) run.host.GaugeAdd(b.matches.GaugeBytes);
  return b.go_on;
}

// Phase 2 of every file on worker threads, each with its own working
// storage; the tables and indexes of phase 1 are only read.
bool RunPhase2Parallel(AnalysisRun& run, int32_t threads) {
  Analysis& a = run.a;
  const int32_t count = a.FileCount;
  std::vector<std::string> worker_bytes(static_cast<size_t>(threads));
  std::atomic<bool> stop{false};
  NullHost quiet;
  std::vector<MatchRecorder> recorders(static_cast<size_t>(threads),
                                       MatchRecorder{&a, &quiet, {}, {}, nullptr, &stop});
  std::vector<std::unique_ptr<Phase2Buffer>> buffers(static_cast<size_t>(count) + 1);
  PagesAhead refs_ahead(a.Refs.data(), a.Refs.capacity() * sizeof(RefRecord));
  bool aborted = false;
  const bool completed = InFileOrder(
      count, threads, stop,
      [&](int32_t w, int32_t f) {
        auto b = std::make_unique<Phase2Buffer>();
        MatchRecorder& recorder = recorders[static_cast<size_t>(w)];
        recorder.Apart = &b->matches;
        FailureHandler failed = [&b](const std::string&) {
          b->redo = true;
          return MsgResult::Abort;
        };
        try {
          b->go_on = AnalyzeFilePhase2(recorder, run.indexes, f, &failed,
                                       &worker_bytes[static_cast<size_t>(w)]);
        } catch (...) {
          b->redo = true;
        }
        recorder.Apart = nullptr;
        buffers[f] = std::move(b);
      },
      [&](int32_t f) {
        std::unique_ptr<Phase2Buffer> b = std::move(buffers[f]);
        bool go_on = true;
        if (run.saved) run.saved->RestoreFilePhase2(a, run.host, f);
        if (b->redo) {
          ForgetFilePhase2(a, f);
          go_on = AnalyzeFileStep(run, f);
        } else if (!Guarded(run, "AnalyzeFile", [&] { go_on = MergeFilePhase2(run, f, *b); })) {
          go_on = false;
        }
        refs_ahead.Used(a.Refs.data(), a.Refs.size() * sizeof(RefRecord));
        if (!go_on) return !(aborted = true);
        if (run.saved) run.saved->NoteFilePhase2(a, f);
        run.host.SetCounter(Counter::Refs, a.RefCount);
        return !a.UserBreak;
      },
      [&] { IdleWhileWorkersRun(run, stop); }, [&](int32_t f) { ForgetFilePhase2(a, f); });
  return completed && !aborted;
}

// Returns false when phase 2 did not complete (user break or Abort).
bool RunPhase2(AnalysisRun& run) {
  Analysis& a = run.a;
  run.host.ShowPhase("2/2");
  // The sizes phase 1 took; files added since (libraries named by Declare
  // statements) are asked for.
  int64_t source_bytes = 0;
  for (int32_t f = 1; f <= a.FileCount; ++f)
    source_bytes +=
        static_cast<size_t>(f) < run.phase1_bytes.size() ? run.phase1_bytes[f] : SourceBytes(a, f);
  run.host.GaugeStart(source_bytes);
  std::string data_folder =
      a.Env.DataDirectory.empty() ? ProgramDataDirectory() : a.Env.DataDirectory;
  if (!Guarded(run, "LoadFreqKeywords", [&] { LoadFreqKeywords(a, run.host, data_folder); }))
    return false;
  // With a saved analysis that may restore files, the indexes are built when
  // the first file is to be resolved from its source: none is when every
  // file was restored.
  bool indexes_built = false;
  auto build_indexes = [&] {
    indexes_built = true;
    return Guarded(run, "BuildLookupIndexes", [&] { BuildLookupIndexes(a, run.indexes); });
  };
  if (!(run.saved && run.saved->RestoresFiles()) && !build_indexes()) return false;
  // Up to about one reference per line (code seldom has more than 1.1):
  // room for a quarter more is reserved once, so that the table is not grown
  // by copying it near its end (pages that are never written cost no memory).
  // Never more than the table may hold.
  const int64_t lines = std::max<int64_t>(a.TotalLines, 0);
  const size_t refs =
      static_cast<size_t>(std::min<int64_t>(lines + lines / 4, std::max<int32_t>(a.RefLimit, 0))) +
      1;
  if (a.Refs.capacity() < refs) {
    a.Refs.reserve(refs);
    AdviseLargePages(a.Refs.data(), a.Refs.capacity() * sizeof(RefRecord));
  }
  if (run.saved) run.saved->BeginPhase2(a);
  if (const int32_t threads = WorkerThreads(run, a.FileCount); threads > 0) {
    if (!RunPhase2Parallel(run, threads)) return false;
    if (run.saved) run.saved->EndPhase2(a);
    return true;
  }
  const int32_t restored_at_once =
      run.saved ? run.saved->RestoreFilesPhase2(a, run.host,
                                               [&](int32_t) {
                                                 run.host.SetCounter(Counter::Refs, a.RefCount);
                                                 return !a.UserBreak;
                                               })
                : 0;
  if (a.UserBreak) return false;
  for (int32_t f = restored_at_once + 1; f <= a.FileCount; ++f) {
    // Saved references stand in for resolving an up-to-date file.
    bool restored = run.saved && run.saved->RestoreFilePhase2(a, run.host, f);
    if (!restored && NeedsResolving(a, f) && !indexes_built && !build_indexes()) return false;
    if (!restored && !AnalyzeFileStep(run, f)) return false;
    if (run.saved) run.saved->NoteFilePhase2(a, f);
    run.host.SetCounter(Counter::Refs, a.RefCount);
    if (a.UserBreak) return false;
  }
  if (run.saved) run.saved->EndPhase2(a);
  return true;
}

}  // namespace

void SetAnalysisFaultHook(std::function<void(const char* step)> hook) {
  FaultHook() = std::move(hook);
}

void RunAnalysisFaultHook(const char* step) {
  const auto& hook = FaultHook();
  if (hook) hook(step);
}

std::string StateFolder(const Analysis& a) {
  if (!a.Env.StateDirectory.empty()) return a.Env.StateDirectory;
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg)
    return std::string(xdg) + "/korvalin";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::string(home) + "/.local/state/korvalin";
  return "korvalin-state";
}

bool WriteDiagnosticLists(const Analysis& a, const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  auto write = [&](const char* name, auto&& lines) {
    std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    lines(out);
    return static_cast<bool>(out);
  };
  bool ok = true;
  ok &= write("errproc.lst", [&](std::ostream& out) {
    for (int32_t p = 1; p <= a.ProcCount; ++p) out << a.Procs[p].Name << "\r\n";
  });
  ok &= write("errgproc.lst", [&](std::ostream& out) {
    for (int32_t i = 1; i <= a.GlobalProcCount; ++i)
      out << a.GlobalProcIndex[i].LowerName << "\r\n";
  });
  ok &= write("errpdecl.lst", [&](std::ostream& out) {
    for (int32_t p = 1; p <= a.ProcCount; ++p) {
      const ProcRecord& proc = a.Procs[p];
      out << (proc.IsGlobal ? "Public" : "Private");
      switch (proc.PropertyKind) {
        case kPropertyGet:
          out << " Property Get";
          break;
        case kPropertyLet:
          out << " Property Let";
          break;
        case kPropertySet:
          out << " Property Set";
          break;
        default:
          out << (proc.IsFunction ? " Function" : " Sub");
          break;
      }
      out << " " << proc.Name << "\r\n";
    }
  });
  ok &= write("errident.lst", [&](std::ostream& out) {
    for (int32_t i = 1; i <= a.GlobalIdentCount; ++i) out << a.GlobalIdents[i].Name << "\r\n";
  });
  return ok;
}

namespace {

// While a run lasts, each path's status is asked of the file system once.
class StatusKept {
 public:
  explicit StatusKept(FileSystem& fs) : fs_(fs) { fs_.KeepStatus(true); }
  ~StatusKept() { fs_.KeepStatus(false); }

 private:
  FileSystem& fs_;
};

void RunAnalysisWith(Analysis& a, EngineHost& host, SavedResults* saved) {
  if (saved && !saved->TakesPart()) saved = nullptr;
  AnalysisRun run{a, host, false, {}, {}, MatchRecorder{&a, &host, {}, {}}, saved, {}, {}};
  StatusKept kept(*a.Fs);
  a.AnalysisPhase = 0;
  const ScopedTextCodePage text_page(a.ProjectInfo.CodePage);

  // Phase 1: declarations.
  host.ShowPhase("1/2");
  // The sizes are taken once, for the gauge's total and for each file's step.
  int64_t source_bytes = 0;
  run.phase1_bytes.assign(static_cast<size_t>(a.FileCount) + 1, 0);
  for (int32_t f = 1; f <= a.FileCount; ++f)
    source_bytes += run.phase1_bytes[f] = SourceBytes(a, f);
  host.GaugeStart(source_bytes);
  // Room for the local identifiers, at about one per 64 bytes of source,
  // reserved once rather than grown by moving every record (pages that are
  // never written cost no memory).
  const size_t locals = static_cast<size_t>(source_bytes / 64) + 1;
  if (a.LocalIdents.capacity() < locals) {
    a.LocalIdents.reserve(locals);
    AdviseLargePages(a.LocalIdents.data(), a.LocalIdents.capacity() * sizeof(IdentRec));
  }
  if (saved) saved->BeginPhase1(a);
  if (!RunPhase1Files(run)) return;
  if (!Guarded(run, "ShowProjectIcon", [&] { ShowProjectIconStep(run); })) return;
  a.ProjectInfo.ModuleCount = 0;
  for (int32_t f = 1; f <= a.FileCount; ++f)
    if (a.Files[f].IsSource) ++a.ProjectInfo.ModuleCount;
  host.SetCounter(Counter::SourceFiles, a.ProjectInfo.ModuleCount);
  if (!RunClosingSteps(run)) return;
  // Phase 1's working index is not needed again by this run (a later use
  // builds it anew): its memory goes back before phase 2 fills the
  // reference table.
  a.Phase1Names = GlobalNameIndex{};
#if defined(__GLIBC__)
  // The buffers of the files read apart were freed into the workers' own
  // memory pools, where the main thread's tables of phase 2 cannot use them:
  // they go back to the system.
  if (WorkerThreads(run, a.FileCount) > 0) malloc_trim(0);
#endif

  // Phase 2: references, calls, metrics; then liveness and the complexity base.
  if (!RunPhase2(run)) return;
  if (!Guarded(run, "MarkLiveProcedures", [&] {
        if (!(saved && saved->RestoreLiveness(a))) MarkLiveProcedures(a, host);
      }))
    return;
  if (saved) saved->NoteLiveness(a);
  if (!Guarded(run, "FinishComplexity", [&] { FinishComplexity(a); })) return;
  a.AnalysisPhase = 2;
}

}  // namespace

void RunAnalysis(Analysis& a, EngineHost& host) {
  RunAnalysisWith(a, host, nullptr);
}

void RunAnalysis(Analysis& a, EngineHost& host, SavedResults& saved) {
  RunAnalysisWith(a, host, &saved);
}

}  // namespace korvalin
