// Sorting a report-style list by one column: a selection of the smallest (or
// largest) key among the rows not yet placed, then every cell written back.
#pragma once

#include "core/text.h"

namespace pelkora {

// Sort types. 3 and 4 are older codes of the number sort and sort as 6.
inline constexpr int SortAsNumberCode3 = 3;
inline constexpr int SortAsNumberCode4 = 4;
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

// Returns "排序完成", or a refusal text with the list untouched.
Text ReportSorter(ReportList& list, int column, bool ascending = true, bool caseSensitive = false,
                  int sortType = SortAsText);

}  // namespace pelkora
