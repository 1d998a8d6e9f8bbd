// The two mouse handlers of 超级列表框1.
#pragma once

#include "core/ports.h"
#include "core/result_table.h"
#include "engine/run_state.h"
#include "engine/sort_state.h"
#include "sorting/report_sorter.h"

namespace pelkora {

class ListInteractions {
 public:
  // What the handlers use; each outlives them.
  struct Parts {
    ResultTable& table;
    ReportList& list;  // the table as the sort sees it
    WorkerCount& workers;
    SortState& sort;
    WindowPort& window;
  };

  explicit ListInteractions(const Parts& parts) : parts_(parts) {}

  // A header click: sorts by that column, alternating directions, only while
  // sorting is allowed and no worker is alive; the time column by time, the
  // others as texts. Returns whether it sorted.
  bool SortOnHeaderClick(int column);
  // A double-click: opens the selected row's address in the browser.
  void OpenSelectedPiece();

 private:
  Parts parts_;
};

}  // namespace pelkora
