// Starting and stopping a run: the click handler of 按钮1.
#pragma once

#include <functional>
#include <memory>

#include "core/engine.h"

namespace pelkora {

class RunControl {
 public:
  // Starts a thread running `body`; returns false when it could not start.
  // Tests replace the default (a detached std::thread) to run workers their
  // own way.
  using ThreadStarter = std::function<bool(std::function<void()> body)>;

  explicit RunControl(std::shared_ptr<Engine> engine, ThreadStarter starter = {});

  // 按钮1: StartRun when idle, StopRun otherwise.
  void OnRunButton();
  void StartRun();
  void StopRun();

  int LiveWorkers() const { return engine_->LiveWorkers.load(); }

 private:
  void StartWorker(int threadNumber);

  std::shared_ptr<Engine> engine_;
  ThreadStarter starter_;
};

}  // namespace pelkora
