// The state of a run, shown as the caption of 按钮1, and the count of the
// worker threads still alive.
#pragma once

#include <atomic>

#include "core/ports.h"

namespace pelkora {

enum class RunState { Idle, Running, Complete };

// The caption of 按钮1 that shows the state.
const char* RunStateCaption(RunState state);

// RunState, read and set from any thread. Setting it shows its caption.
class RunStateCell {
 public:
  explicit RunStateCell(WindowPort& window) : window_(window) {}
  RunStateCell(const RunStateCell&) = delete;
  RunStateCell& operator=(const RunStateCell&) = delete;

  RunState Get() const { return state_.load(); }
  void Set(RunState state);

 private:
  WindowPort& window_;
  std::atomic<RunState> state_{RunState::Idle};
};

// LiveWorkers: worker threads started and not yet ended, of every run.
class WorkerCount {
 public:
  int Live() const { return live_.load(); }
  void Started() { live_.fetch_add(1); }
  void Ended() { live_.fetch_sub(1); }

 private:
  std::atomic<int> live_{0};
};

}  // namespace pelkora
