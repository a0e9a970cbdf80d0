// The analysis off the user-interface thread: AnalysisWorker runs a job (the
// project read and both phases) on a thread of its own with an EngineHost
// that hands every call on to the window's host on the user-interface thread.
//
// What the engine reports is posted to the window in batches, at most every
// 20 ms (the gauge's segments summed, each counter's last value), in the
// order the engine made the calls. Calls that need an answer (the message
// boxes) or that read the tables (ShowProcedures) and the phase changes wait
// for the window to have run them: the tables stand still while the window
// reads them, and a Stop clicked when a phase is announced is seen before the
// phase does any work. Stop is a flag the engine's thread turns into
// Analysis::UserBreak at its next host call, so nothing but the engine's own
// thread writes the tables while the job runs.
//
// StopAndJoin (and the destructor) stops the job and waits for its thread:
// a question the worker is waiting on is answered with its cancelling button
// (Abort, Cancel or No), and calls posted by the job that have not run yet
// are dropped. The window owns one worker and runs one job at a time.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "engine/engine_host.h"
#include "engine/tables.h"

namespace korvalin {

class AnalysisWorker {
 public:
  // `context` is the window: posted calls run in its thread and are dropped
  // with it; `ui` is its host, only ever called on that thread.
  AnalysisWorker(QObject* context, EngineHost& ui);
  ~AnalysisWorker();
  AnalysisWorker(const AnalysisWorker&) = delete;
  AnalysisWorker& operator=(const AnalysisWorker&) = delete;

  // Runs `job` on the worker thread with the relaying host; `a` is the
  // analysis the job works on (its UserBreak is set there on Stop). `done`
  // runs on the user-interface thread once the job has returned and its
  // calls have been shown. Requires: no job is running.
  void Start(Analysis& a, std::function<void(EngineHost& host)> job, std::function<void()> done);
  // True from Start until `done` has run (or StopAndJoin returned).
  bool Running() const { return running_; }
  // The Stop button: the job ends at its next host call.
  void RequestStop();
  // Stops the job and waits for its thread; `done` is not run.
  void StopAndJoin();

  struct Shared;

 private:
  void Finished(uint64_t generation);

  QObject* context_;
  EngineHost& ui_;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
  std::function<void()> done_;
  bool running_ = false;
  uint64_t generation_ = 0;  // of the job running; posted calls of others are dropped
};

// The answer a box gets when nobody may answer it any more: the button that
// cancels (Abort, Cancel, No), or OK when that is the only one.
MsgResult CancellingAnswer(MsgButtons buttons);

}  // namespace korvalin
