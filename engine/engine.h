// The program's collection engine: it owns the parts (the table, the run
// statistics, the record file, the run state, the worker count, the sort
// state) and wires each to the ports and to the others it uses. Hold it by
// shared_ptr: every worker thread keeps it alive until the worker returns,
// so nothing a worker touches is freed under it; the window port it holds
// turns into a no-op once the window is gone.
#pragma once

#include <memory>

#include "core/ports.h"
#include "core/result_table.h"
#include "core/run_statistics.h"
#include "engine/list_interactions.h"
#include "engine/poll_worker.h"
#include "engine/result_list.h"
#include "engine/run_control.h"
#include "engine/run_state.h"
#include "engine/sort_state.h"
#include "records/record_file.h"

namespace pelkora {

class Engine : public std::enable_shared_from_this<Engine> {
 public:
  struct Ports {
    std::shared_ptr<WindowPort> window;
    std::shared_ptr<WindowGuiPort> gui;
    std::shared_ptr<Clock> clock;
    HttpClientFactory http;  // one client per worker
    // The event server's scheme and host, as the program's start decided
    // it. Required.
    Text eventBase;
    RunControl::ThreadStarter starter = {};  // detached std::threads when empty
  };

  // Create with std::make_shared: workers hold the engine through it.
  // Throws std::invalid_argument without an event server address.
  explicit Engine(Ports ports);
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  ResultTable& Table() { return table_; }
  RunStatistics& Statistics() { return statistics_; }
  RecordFile& Records() { return records_; }
  RunStateCell& State() { return runState_; }
  WorkerCount& Workers() { return *workers_; }
  SortState& Sort() { return sort_; }
  ReportList& List() { return list_; }
  RunControl& Runs() { return runControl_; }
  ListInteractions& Interactions() { return interactions_; }

  // The parts of a worker, and of run control with `starter` (tests run
  // workers their own way through it).
  PollWorker::Parts WorkerParts();
  RunControl::Parts RunControlParts();

  // At the program's end, once the window is gone: the run becomes idle,
  // sleeping workers wake and transfers in progress are given up, so every
  // worker ends at its next loop test. Wait for them with Workers().
  void StopWorkers();

 private:
  // The body of one worker's thread; it holds the engine while it runs.
  std::function<void()> WorkerBody(int threadNumber);

  Ports ports_;
  ResultTable table_;
  RunStatistics statistics_;
  RecordFile records_;
  RunStateCell runState_;
  std::shared_ptr<WorkerCount> workers_ = std::make_shared<WorkerCount>();
  SortState sort_;
  ResultList list_;
  RunControl runControl_;
  ListInteractions interactions_;
};

}  // namespace pelkora
