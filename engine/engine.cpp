#include "engine/engine.h"

#include <stdexcept>

namespace pelkora {

Engine::Engine(Ports ports)
    : ports_(std::move(ports)),
      statistics_(*ports_.clock, *ports_.window),
      records_(table_, *ports_.window),
      runState_(*ports_.window),
      list_(table_, *ports_.gui, sort_),
      runControl_(RunControlParts(), ports_.starter),
      interactions_({table_, list_, *workers_, sort_, *ports_.window}) {
  if (ports_.eventBase.empty()) throw std::invalid_argument("Engine: no event server address");
  // Every change of a cell reaches the list through the window port, like
  // every other output; the selection comes from the list.
  table_.SetChangeObserver([window = ports_.window.get()](int row, int column, const Text& text) {
    window->ShowCell(row, column, text);
  });
  table_.SetSelectionSource([gui = ports_.gui.get()] { return gui->SelectedRow(); });
  // Commands held back during a sort run from the event loop afterwards.
  sort_.SetPoster(
      [gui = ports_.gui.get()](std::function<void()> task) { gui->Post(std::move(task)); });
}

void Engine::StopWorkers() {
  runState_.Set(RunState::Idle);
  ports_.clock->WakeSleepers();
}

PollWorker::Parts Engine::WorkerParts() {
  return {table_,         statistics_,   records_,        runState_,
          *ports_.window, *ports_.clock, ports_.eventBase};
}

RunControl::Parts Engine::RunControlParts() {
  return {list_,          statistics_,
          records_,       runState_,
          workers_,       sort_,
          *ports_.window, *ports_.gui,
          *ports_.clock,  [this](int threadNumber) { return WorkerBody(threadNumber); }};
}

std::function<void()> Engine::WorkerBody(int threadNumber) {
  // Taken on the thread that starts the worker, while the engine is alive.
  std::shared_ptr<Engine> self = shared_from_this();
  return [self, threadNumber] {
    PollWorker(threadNumber, self->WorkerParts(), self->ports_.http ? self->ports_.http() : nullptr)
        .Run();
  };
}

}  // namespace pelkora
