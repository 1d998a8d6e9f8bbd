// The shared state of the program: the table, the run statistics, the record
// file, the run state and the worker count, with the ports they use. Workers
// hold it by shared_ptr, so it outlives the window for as long as any of them
// still runs; the window port it holds turns into a no-op once the window is
// gone.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "core/ports.h"
#include "core/result_table.h"
#include "core/run_statistics.h"
#include "records/record_file.h"

namespace pelkora {

enum class RunState { Idle, Running, Complete };

// The caption of 按钮1 that shows the state.
const char* RunStateCaption(RunState state);

class Engine {
 public:
  Engine(std::shared_ptr<WindowPort> window, std::shared_ptr<Clock> clock,
         HttpClientFactory httpFactory);
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  WindowPort& Window() { return *window_; }
  Clock& TheClock() { return *clock_; }
  std::unique_ptr<HttpClient> NewHttpClient() { return httpFactory_(); }

  ResultTable Table;
  RunStatistics Statistics;
  RecordFile Records;

  // RunState, shown as the caption of 按钮1. Setting it updates the caption.
  RunState GetRunState() const { return runState_.load(); }
  void SetRunState(RunState state);

  // Worker threads started and not yet ended, of every run.
  std::atomic<int> LiveWorkers{0};

  // GUI thread only.
  bool SortAllowed = false;
  std::array<bool, 3> SortDirections{false, false, false};

  // While a sort processes window events, commands that would start a run,
  // save, close or end the program wait: RunWhenNotSorting runs `command`
  // now, or right after the sort has returned. GUI thread only.
  bool Sorting() const { return sorting_; }
  void RunWhenNotSorting(std::function<void()> command);
  void BeginSort() { sorting_ = true; }
  void EndSort();

 private:
  std::shared_ptr<WindowPort> window_;
  std::shared_ptr<Clock> clock_;
  HttpClientFactory httpFactory_;
  std::atomic<RunState> runState_{RunState::Idle};
  bool sorting_ = false;
  std::vector<std::function<void()>> afterSort_;
};

}  // namespace pelkora
