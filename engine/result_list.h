// 超级列表框1 as the sort sees it: the ResultTable, with the window's event
// processing. Marks a sort as running while it reorders the rows, which
// holds back the commands that must not act in the middle of one.
#pragma once

#include "core/ports.h"
#include "core/result_table.h"
#include "engine/sort_state.h"
#include "sorting/report_sorter.h"

namespace pelkora {

class ResultList : public ReportList {
 public:
  ResultList(ResultTable& table, WindowGuiPort& gui, SortState& sort)
      : table_(table), gui_(gui), sort_(sort) {}
  bool IsReportView() const override { return true; }
  int RowCount() const override { return table_.RowCount(); }
  int ColumnCount() const override { return table_.ColumnCount(); }
  Text GetCell(int row, int column) const override { return table_.GetCell(row, column); }
  void SetCell(int row, int column, const Text& text) override {
    table_.SetCell(row, column, text);
  }
  void ProcessPendingEvents() override { gui_.ProcessPendingEvents(); }
  void SortStarted() override { sort_.BeginSort(); }
  void SortFinished() override { sort_.EndSort(); }

 private:
  ResultTable& table_;
  WindowGuiPort& gui_;
  SortState& sort_;
};

}  // namespace pelkora
