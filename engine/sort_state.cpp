#include "engine/sort_state.h"

namespace pelkora {

void SortState::RunWhenNotSorting(std::function<void()> command) {
  if (sorting_) {
    afterSort_.push_back(std::move(command));
  } else {
    command();
  }
}

void SortState::EndSort() {
  sorting_ = false;
  auto commands = std::move(afterSort_);
  afterSort_.clear();
  for (auto& command : commands) {
    // Posted each by itself: a command that sorts again holds back those
    // after it once more.
    auto task = [this, command = std::move(command)]() mutable {
      RunWhenNotSorting(std::move(command));
    };
    if (poster_) {
      poster_(std::move(task));
    } else {
      task();
    }
  }
}

}  // namespace pelkora
