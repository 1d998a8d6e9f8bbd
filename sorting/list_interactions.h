// The two mouse handlers of 超级列表框1.
#pragma once

#include <memory>

#include "core/engine.h"

namespace pelkora {

class ListInteractions {
 public:
  explicit ListInteractions(std::shared_ptr<Engine> engine) : engine_(std::move(engine)) {}

  // A header click: sorts by that column, alternating directions, only while
  // sorting is allowed and no worker is alive.
  void SortOnHeaderClick(int column);
  // A double-click: opens the selected row's address in the browser.
  void OpenSelectedPiece();

 private:
  std::shared_ptr<Engine> engine_;
};

}  // namespace pelkora
