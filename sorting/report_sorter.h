// Sorting a report-style list by one column: a selection of the smallest (or
// largest) key among the rows not yet placed, then every cell written back.
#pragma once

#include "core/engine.h"
#include "core/text.h"

namespace pelkora {

inline constexpr int SortAsNumber3 = 3;
inline constexpr int SortAsNumber4 = 4;
inline constexpr int SortAsNumber = 6;
inline constexpr int SortAsDateTime = 8;
inline constexpr int SortAsText = 10;

// What the sort needs of a list.
class ReportList {
 public:
  virtual ~ReportList() = default;
  virtual bool IsReportView() const = 0;
  virtual int RowCount() const = 0;
  virtual int ColumnCount() const = 0;
  virtual Text GetCell(int row, int column) const = 0;
  virtual void SetCell(int row, int column, const Text& text) = 0;
  // Handles the window events waiting now.
  virtual void ProcessPendingEvents() = 0;
  // Called around the part of a sort that reads, reorders and rewrites.
  virtual void SortStarted() {}
  virtual void SortFinished() {}
};

// 超级列表框1: the ResultTable, with the window's event processing. Marks the
// engine as sorting while a sort runs on it, which holds back the commands
// that must not act in the middle of one.
class ResultList : public ReportList {
 public:
  explicit ResultList(Engine& engine) : engine_(engine) {}
  bool IsReportView() const override { return true; }
  int RowCount() const override { return engine_.Table.RowCount(); }
  int ColumnCount() const override { return engine_.Table.ColumnCount(); }
  Text GetCell(int row, int column) const override { return engine_.Table.GetCell(row, column); }
  void SetCell(int row, int column, const Text& text) override {
    engine_.Table.SetCell(row, column, text);
  }
  void ProcessPendingEvents() override { engine_.Window().ProcessPendingEvents(); }
  void SortStarted() override { engine_.BeginSort(); }
  void SortFinished() override { engine_.EndSort(); }

 private:
  Engine& engine_;
};

// Returns "排序完成", or a refusal text with the list untouched.
Text ReportSorter(ReportList& list, int column, bool ascending = true, bool caseSensitive = false,
                  int sortType = SortAsText);

}  // namespace pelkora
