#include "core/run_control.h"

#include <system_error>
#include <thread>

#include "core/poll_worker.h"
#include "core/texts.h"
#include "sorting/report_sorter.h"

namespace pelkora {

namespace {

// Workers are detached: nothing ever waits for them. Each holds the engine
// by shared_ptr, so whatever it touches stays alive until it returns.
bool StartDetachedThread(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace

RunControl::RunControl(std::shared_ptr<Engine> engine, ThreadStarter starter)
    : engine_(std::move(engine)),
      starter_(starter ? std::move(starter) : ThreadStarter(StartDetachedThread)) {}

void RunControl::OnRunButton() {
  if (engine_->GetRunState() == RunState::Idle) {
    StartRun();
  } else {
    StopRun();
  }
}

void RunControl::StartRun() {
  Engine& engine = *engine_;
  WindowPort& window = engine.Window();

  // Workers find piece n at row n - 1. While workers of an earlier run are
  // still alive no sort has happened since that run started, so the rows
  // are still in number order and must not be touched.
  if (engine.LiveWorkers.load() == 0) {
    ResultList list(engine);
    ReportSorter(list, NumberColumn);
  }
  const int32_t threadCount = TextToInt32(window.ThreadCountText());
  window.ShowStatus(texts::RunStarting);
  engine.Statistics.ResetCounters();
  window.SetSettingsEnabled(false);
  engine.SortAllowed = false;
  engine.Statistics.RunStart.store(engine.TheClock().Now());
  engine.SetRunState(RunState::Running);
  for (int32_t i = 1; i <= threadCount; ++i) StartWorker(i);
}

void RunControl::StartWorker(int threadNumber) {
  engine_->LiveWorkers.fetch_add(1);
  std::shared_ptr<Engine> engine = engine_;
  const bool started = starter_([engine, threadNumber] {
    {
      PollWorker worker(engine, threadNumber);
      worker.Run();
    }
    engine->LiveWorkers.fetch_sub(1);
  });
  if (!started) engine_->LiveWorkers.fetch_sub(1);
}

void RunControl::StopRun() {
  Engine& engine = *engine_;
  engine.SetRunState(RunState::Idle);
  engine.Window().ShowStatus(texts::RunStopping);
  engine.Window().SetSettingsEnabled(true);
  engine.SortAllowed = true;
  engine.Records.SaveRecordsWithStatus();
}

}  // namespace pelkora
