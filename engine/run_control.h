// Starting and stopping a run: the click handler of 按钮1.
#pragma once

#include <functional>
#include <memory>

#include "core/ports.h"
#include "core/run_statistics.h"
#include "engine/run_state.h"
#include "engine/sort_state.h"
#include "records/record_file.h"
#include "sorting/report_sorter.h"

namespace pelkora {

class RunControl {
 public:
  // Starts a thread running `body`; returns false when it could not start.
  // Tests replace the default (a detached std::thread) to run workers their
  // own way.
  using ThreadStarter = std::function<bool(std::function<void()> body)>;
  // Makes the body of worker `threadNumber`'s thread: its loop, holding
  // whatever the loop uses for as long as the body exists.
  using WorkerBodyMaker = std::function<std::function<void()>(int threadNumber)>;

  // What run control uses; each outlives it.
  struct Parts {
    ReportList& list;  // 超级列表框1, sorted at the start of a run
    RunStatistics& statistics;
    RecordFile& records;
    RunStateCell& runState;
    // Shared with every worker thread, which counts itself out after it
    // has let go of everything else.
    std::shared_ptr<WorkerCount> workers;
    SortState& sort;
    WindowPort& window;
    WindowGuiPort& gui;
    Clock& clock;
    WorkerBodyMaker workerBody;
  };

  explicit RunControl(Parts parts, ThreadStarter starter = {});

  // 按钮1: StartRun when idle, StopRun otherwise.
  void OnRunButton();
  void StartRun();
  void StopRun();

 private:
  void StartWorker(int threadNumber);

  Parts parts_;
  ThreadStarter starter_;
};

}  // namespace pelkora
