#include "ui/analysis_worker.h"

#include <QMetaObject>
#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace korvalin {

// What the job's thread and the user-interface thread share. One per job, so
// that nothing a finished job left behind can reach the next one.
struct AnalysisWorker::Shared {
  std::mutex m;
  std::condition_variable cv;
  bool cancelled = false;  // under m: no call will be answered any more
  std::atomic<bool> stop{false};
  // Read and written on the user-interface thread only: false once the job
  // was stopped and joined or has finished; its posted calls are then dropped.
  bool live = true;
};

MsgResult CancellingAnswer(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::OK:
      return MsgResult::OK;
    case MsgButtons::AbortRetryIgnore:
      return MsgResult::Abort;
    case MsgButtons::YesNo:
      return MsgResult::No;
    case MsgButtons::OKCancel:
    case MsgButtons::YesNoCancel:
    case MsgButtons::RetryCancel:
      return MsgResult::Cancel;
  }
  return MsgResult::Cancel;
}

namespace {

using Shared = AnalysisWorker::Shared;
using UiCall = std::function<void(EngineHost& ui)>;

constexpr auto kBatchInterval = std::chrono::milliseconds(20);
constexpr size_t kCounters = 9;  // the members of Counter

// The host the engine sees on the job's thread.
class RelayHost : public EngineHost {
 public:
  RelayHost(QObject* context, EngineHost& ui, std::shared_ptr<Shared> shared, Analysis& a)
      : context_(context), ui_(ui), shared_(std::move(shared)), a_(a) {
    last_flush_ = std::chrono::steady_clock::now();
  }

  MsgResult Message(const std::string& text, const std::string& title, MsgIcon icon,
                    MsgButtons buttons) override {
    auto answer = std::make_shared<MsgResult>(CancellingAnswer(buttons));
    RunAndWait([=, shared = shared_](EngineHost& ui) {
      const MsgResult pressed = ui.Message(text, title, icon, buttons);
      std::lock_guard<std::mutex> lock(shared->m);
      *answer = pressed;
    });
    SeeStop();
    std::lock_guard<std::mutex> lock(shared_->m);
    return *answer;
  }
  void FileListAdd(const std::string& row, int32_t file) override {
    Queue([=](EngineHost& ui) { ui.FileListAdd(row, file); });
  }
  void FileListAppend(int32_t file, const std::string& text) override {
    Queue([=](EngineHost& ui) { ui.FileListAppend(file, text); });
  }
  void SetCounter(Counter which, int64_t value) override {
    const auto slot = static_cast<size_t>(which);
    if (slot < kCounters) {
      counters_[slot] = value;
      counter_set_[slot] = true;
    }
    Tick();
  }
  void MarkBinaryFilesFound() override {
    Queue([](EngineHost& ui) { ui.MarkBinaryFilesFound(); });
  }
  void ShowProjectTitle(const std::string& title) override {
    Queue([=](EngineHost& ui) { ui.ShowProjectTitle(title); });
  }
  void ShowPhase(const std::string& text) override {
    RunAndWait([=](EngineHost& ui) { ui.ShowPhase(text); });
    SeeStop();
  }
  void ShowStep(const std::string& step) override {
    Queue([=](EngineHost& ui) { ui.ShowStep(step); });
  }
  void GaugeStart(int64_t maximum) override {
    TakeGauge();
    Queue([=](EngineHost& ui) { ui.GaugeStart(maximum); });
  }
  void GaugeAdd(int64_t value) override {
    gauge_sum_ += value;
    gauge_pending_ = true;
    Tick();
  }
  void ShowProjectIcon(const std::vector<uint8_t>& picture) override {
    Queue([=](EngineHost& ui) { ui.ShowProjectIcon(picture); });
  }
  void ShowProcedures() override {
    // The window reads the procedure table: the engine waits meanwhile.
    RunAndWait([](EngineHost& ui) { ui.ShowProcedures(); });
    SeeStop();
  }
  void ProcessEvents() override { Tick(); }

  // Posts what is queued.
  void Flush() {
    TakeGauge();
    for (size_t i = 0; i < kCounters; ++i) {
      if (!counter_set_[i]) continue;
      counter_set_[i] = false;
      ops_.push_back([which = static_cast<Counter>(i), value = counters_[i]](EngineHost& ui) {
        ui.SetCounter(which, value);
      });
    }
    if (!ops_.empty()) {
      Post([ops = std::move(ops_)](EngineHost& ui) {
        for (const UiCall& op : ops) op(ui);
      });
      ops_.clear();
    }
    last_flush_ = std::chrono::steady_clock::now();
  }

  // Posts `call` to run on the user-interface thread after what was queued.
  void Post(UiCall call) {
    EngineHost* ui = &ui_;
    QMetaObject::invokeMethod(
        context_,
        [shared = shared_, ui, call = std::move(call)] {
          if (shared->live) call(*ui);
        },
        Qt::QueuedConnection);
  }

 private:
  void SeeStop() {
    if (shared_->stop.load(std::memory_order_relaxed)) a_.UserBreak = true;
  }
  void Queue(UiCall call) {
    TakeGauge();
    ops_.push_back(std::move(call));
    Tick();
  }
  void TakeGauge() {
    if (!gauge_pending_) return;
    ops_.push_back([value = gauge_sum_](EngineHost& ui) { ui.GaugeAdd(value); });
    gauge_sum_ = 0;
    gauge_pending_ = false;
  }
  // Called on every host call: the Stop flag, and a batch when it is due.
  // The clock is read on every 64th call only: the engine calls after every
  // line.
  void Tick() {
    SeeStop();
    if ((++calls_ & 63) != 0) return;
    if (std::chrono::steady_clock::now() - last_flush_ >= kBatchInterval) Flush();
  }
  void RunAndWait(UiCall call) {
    Flush();
    auto done = std::make_shared<bool>(false);
    Post([shared = shared_, done, call = std::move(call)](EngineHost& ui) {
      call(ui);
      {
        std::lock_guard<std::mutex> lock(shared->m);
        *done = true;
      }
      shared->cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(shared_->m);
    shared_->cv.wait(lock, [&] { return *done || shared_->cancelled; });
  }

  QObject* context_;
  EngineHost& ui_;
  std::shared_ptr<Shared> shared_;
  Analysis& a_;
  std::vector<UiCall> ops_;
  int64_t gauge_sum_ = 0;
  bool gauge_pending_ = false;
  std::array<int64_t, kCounters> counters_{};
  std::array<bool, kCounters> counter_set_{};
  uint32_t calls_ = 0;
  std::chrono::steady_clock::time_point last_flush_;
};

}  // namespace

AnalysisWorker::AnalysisWorker(QObject* context, EngineHost& ui) : context_(context), ui_(ui) {}

AnalysisWorker::~AnalysisWorker() {
  StopAndJoin();
}

void AnalysisWorker::Start(Analysis& a, std::function<void(EngineHost& host)> job,
                           std::function<void()> done) {
  StopAndJoin();
  shared_ = std::make_shared<Shared>();
  done_ = std::move(done);
  running_ = true;
  const uint64_t generation = ++generation_;
  thread_ = std::thread([this, context = context_, ui = &ui_, shared = shared_, a = &a,
                         job = std::move(job), generation] {
    RelayHost host(context, *ui, shared, *a);
    job(host);
    host.Flush();
    // The last call posted: the window learns of the end after everything
    // the job showed.
    QMetaObject::invokeMethod(
        context,
        [this, shared, generation] {
          if (shared->live) Finished(generation);
        },
        Qt::QueuedConnection);
  });
}

void AnalysisWorker::RequestStop() {
  if (shared_) shared_->stop = true;
}

void AnalysisWorker::StopAndJoin() {
  if (!thread_.joinable()) return;
  shared_->stop = true;
  shared_->live = false;
  {
    std::lock_guard<std::mutex> lock(shared_->m);
    shared_->cancelled = true;
  }
  shared_->cv.notify_all();
  thread_.join();
  running_ = false;
  done_ = nullptr;
}

void AnalysisWorker::Finished(uint64_t generation) {
  if (generation != generation_ || !thread_.joinable()) return;
  // The job has returned: its thread ends with the call that posted this.
  thread_.join();
  shared_->live = false;
  running_ = false;
  std::function<void()> done = std::move(done_);
  done_ = nullptr;
  if (done) done();
}

}  // namespace korvalin
