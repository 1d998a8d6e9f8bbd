// The state of a run, shown as the caption of 按钮1, and the count of the
// worker threads still alive.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

#include "core/ports.h"

namespace pelkora {

enum class RunState { Idle, Running, Complete };

// The caption of 按钮1 that shows the state.
const char* RunStateCaption(RunState state);

// RunState, read and set from any thread. Setting it shows its caption;
// changes are set and shown in one step, so the caption shown last is
// always the state's.
class RunStateCell {
 public:
  explicit RunStateCell(WindowPort& window) : window_(window) {}
  RunStateCell(const RunStateCell&) = delete;
  RunStateCell& operator=(const RunStateCell&) = delete;

  RunState Get() const { return state_.load(); }
  void Set(RunState state);
  // Running becomes complete, compared and exchanged in one step; idle
  // stays idle (a stop that came first wins). True when the run is complete
  // afterwards, also when another worker completed it first.
  bool CompleteUnlessStopped();

  // Any thread. `wake` runs each time the run is set idle, until the
  // returned watch goes: a worker has its request in progress woken by it,
  // to be given up at once.
  class StopWatch {
   public:
    StopWatch(RunStateCell& cell, std::function<void()> wake);
    ~StopWatch();
    StopWatch(const StopWatch&) = delete;
    StopWatch& operator=(const StopWatch&) = delete;

   private:
    RunStateCell& cell_;
    int id_;
  };

 private:
  WindowPort& window_;
  std::mutex changing_;
  std::atomic<RunState> state_{RunState::Idle};
  std::mutex watchesMutex_;  // held while a watch's wake runs
  std::map<int, std::function<void()>> watches_;
  int nextWatch_ = 0;
};

// LiveWorkers: worker threads started and not yet ended, of every run.
class WorkerCount {
 public:
  int Live() const { return live_.load(); }
  void Started() { live_.fetch_add(1); }
  void Ended();
  // Waits until no worker is alive; false when `deadline` passed first.
  bool WaitUntilNone(std::chrono::milliseconds deadline);

 private:
  std::atomic<int> live_{0};
  std::mutex mutex_;
  std::condition_variable ended_;
};

}  // namespace pelkora
