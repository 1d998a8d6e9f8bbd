// Header-click sorting: whether it is allowed, the next direction of each
// column, and the commands held back while a sort processes window events.
// GUI thread only.
#pragma once

#include <array>
#include <functional>
#include <vector>

namespace pelkora {

class SortState {
 public:
  // True while a header click may sort (outside runs).
  bool SortAllowed = false;
  // Per column: true when the next header-click sort of it is ascending.
  std::array<bool, 3> SortDirections{false, false, false};

  // While a sort processes window events, commands that would start a run,
  // save, close or end the program wait: RunWhenNotSorting runs `command`
  // now, or from the event loop once the sort, and the handler that sorted,
  // have returned (never from inside the sort: a command held back while
  // StartRun sorts must not run inside StartRun).
  bool Sorting() const { return sorting_; }
  void RunWhenNotSorting(std::function<void()> command);
  void BeginSort() { sorting_ = true; }
  void EndSort();

  // How held-back commands reach the event loop.
  using Poster = std::function<void(std::function<void()> task)>;
  void SetPoster(Poster poster) { poster_ = std::move(poster); }

 private:
  bool sorting_ = false;
  Poster poster_;
  std::vector<std::function<void()>> afterSort_;
};

}  // namespace pelkora
