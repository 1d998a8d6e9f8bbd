#include "engine/run_control.h"

#include <cstdio>
#include <system_error>
#include <thread>

#include "core/texts.h"

namespace pelkora {

namespace {

// Workers are detached: nothing ever waits for them. Each body holds what
// its loop touches, so it stays alive until the worker returns.
bool StartDetachedThread(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace

RunControl::RunControl(Parts parts, ThreadStarter starter)
    : parts_(std::move(parts)),
      starter_(starter ? std::move(starter) : ThreadStarter(StartDetachedThread)) {}

void RunControl::OnRunButton() {
  if (parts_.runState.Get() == RunState::Idle) {
    StartRun();
  } else {
    StopRun();
  }
}

void RunControl::StartRun() {
  // Workers find piece n at row n - 1. While workers of an earlier run are
  // still alive no sort has happened since that run started, so the rows
  // are still in number order and must not be touched.
  if (parts_.workers->Live() == 0) ReportSorter(parts_.list, NumberColumn);
  const int32_t threadCount = TextToInt32(parts_.window.ThreadCountText());
  parts_.window.ShowStatus(texts::RunStarting);
  parts_.statistics.ResetCounters();
  parts_.gui.SetSettingsEnabled(false);
  parts_.sort.SortAllowed = false;
  parts_.statistics.RunStart.store(parts_.clock.Now());
  parts_.runState.Set(RunState::Running);
  for (int32_t i = 1; i <= threadCount; ++i) StartWorker(i);
}

namespace {

// Counts a worker out when its thread body ends, however it ends.
class CountedOut {
 public:
  explicit CountedOut(std::shared_ptr<WorkerCount> workers) : workers_(std::move(workers)) {}
  ~CountedOut() { workers_->Ended(); }
  CountedOut(const CountedOut&) = delete;
  CountedOut& operator=(const CountedOut&) = delete;

 private:
  std::shared_ptr<WorkerCount> workers_;
};

}  // namespace

void RunControl::StartWorker(int threadNumber) {
  std::shared_ptr<WorkerCount> workers = parts_.workers;
  workers->Started();
  // The body holds what the loop uses. It is let go before the count goes
  // down, so that whoever waits for the count to reach 0 may then free it.
  const bool started = starter_([workers, body = parts_.workerBody(threadNumber)]() mutable {
    const CountedOut countedOut(workers);
    try {
      body();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "pelkora: a worker ended on an error: %s\n", error.what());
    } catch (...) {
      std::fprintf(stderr, "pelkora: a worker ended on an unknown error\n");
    }
    body = nullptr;
  });
  if (!started) workers->Ended();
}

void RunControl::StopRun() {
  parts_.runState.Set(RunState::Idle);
  // Sleeping workers wake and end at their loop test; a transfer in
  // progress is given up (the worker's client aborts once it sees idle).
  parts_.clock.WakeSleepers();
  parts_.window.ShowStatus(texts::RunStopping);
  parts_.gui.SetSettingsEnabled(true);
  parts_.sort.SortAllowed = true;
  parts_.records.SaveRecordsWithStatus();
}

}  // namespace pelkora
