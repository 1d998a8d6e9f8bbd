/*
 * Builds the engine's parts around the shared ports, publishes the run state, and holds commands
 * back while a sort is running.
 */
#include "core/engine.h"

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

// The public members are declared before window_ and clock_, so they are built before the
// parameters are moved from.
Engine::Engine(std::shared_ptr<WindowPort> window, std::shared_ptr<Clock> clock,
               HttpClientFactory httpFactory)
    : Statistics(*clock, *window),
      Records(Table, *window),
      window_(std::move(window)),
      clock_(std::move(clock)),
      httpFactory_(std::move(httpFactory)) {
  Table.SetSelectionSource([port = window_.get()] { return port->SelectedRow(); });
}

void Engine::SetRunState(RunState state) {
  runState_.store(state);
  window_->ShowRunCaption(RunStateCaption(state));
}

void Engine::RunWhenNotSorting(std::function<void()> command) {
  if (sorting_) {
    afterSort_.push_back(std::move(command));
  } else {
    command();
  }
}

void Engine::EndSort() {
  sorting_ = false;
  auto commands = std::move(afterSort_);
  afterSort_.clear();
  // A command may begin another sort; those after it are then queued again, into the list emptied
  // above.
  for (auto& command : commands) RunWhenNotSorting(std::move(command));
}

}  // namespace pelkora
