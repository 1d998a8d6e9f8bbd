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
  state_.store(state);
  window_.ShowRunCaption(RunStateCaption(state));
}

}  // namespace pelkora
