/*
 * Stores the run's state and shows its caption under one mutex, then, for idle, calls the
 * registered wakes under a second one. The worker count stands apart: ending threads lower it and
 * notify whoever waits for none.
 */
#include "engine/run_state.h"

#include "core/texts.h"

namespace pelkora {

const char* RunStateCaption(RunState state) {
  switch (state) {
    case RunState::Running:
      return texts::CaptionRunning;
    case RunState::Complete:
      return texts::CaptionComplete;
    case RunState::Idle:
      break;
  }
  return texts::CaptionIdle;
}

void RunStateCell::Set(RunState state) {
  {
    std::lock_guard lock(changing_);
    state_.store(state);
    window_.ShowRunCaption(RunStateCaption(state));
  }
  if (state != RunState::Idle) return;
  std::lock_guard lock(watchesMutex_);
  for (const auto& [id, wake] : watches_) wake();
}

RunStateCell::StopWatch::StopWatch(RunStateCell& cell, std::function<void()> wake) : cell_(cell) {
  std::lock_guard lock(cell_.watchesMutex_);
  id_ = cell_.nextWatch_++;
  cell_.watches_.emplace(id_, std::move(wake));
}

RunStateCell::StopWatch::~StopWatch() {
  // Blocks while wakes run, so `wake` is never called after this returns; a wake that destroyed a
  // watch would deadlock.
  std::lock_guard lock(cell_.watchesMutex_);
  cell_.watches_.erase(id_);
}

bool RunStateCell::CompleteUnlessStopped() {
  std::lock_guard lock(changing_);
  RunState expected = RunState::Running;
  if (state_.compare_exchange_strong(expected, RunState::Complete)) {
    window_.ShowRunCaption(RunStateCaption(RunState::Complete));
    return true;
  }
  // The failed exchange left the actual state in `expected`: Complete gives true, Idle false.
  return expected == RunState::Complete;
}

void WorkerCount::Ended() {
  // Without the lock, the count could drop between a waiter's test and its sleep, losing the
  // notification.
  std::lock_guard lock(mutex_);
  live_.fetch_sub(1);
  ended_.notify_all();
}

bool WorkerCount::WaitUntilNone(std::chrono::milliseconds deadline) {
  std::unique_lock lock(mutex_);
  return ended_.wait_for(lock, deadline, [this] { return live_.load() <= 0; });
}

}  // namespace pelkora
