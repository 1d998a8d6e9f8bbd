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
  for (auto& command : commands) RunWhenNotSorting(std::move(command));
}

}  // namespace pelkora
