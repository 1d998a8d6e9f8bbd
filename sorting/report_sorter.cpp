#include "sorting/report_sorter.h"

#include <vector>

#include "core/datetime.h"
#include "core/texts.h"

namespace pelkora {

namespace {

// Tells the list that the sort is over on every way out of it.
class SortGuard {
 public:
  explicit SortGuard(ReportList& list) : list_(list) { list_.SortStarted(); }
  ~SortGuard() { list_.SortFinished(); }
  SortGuard(const SortGuard&) = delete;
  SortGuard& operator=(const SortGuard&) = delete;

 private:
  ReportList& list_;
};

// Numbers that differ by no more than this count as equal.
constexpr double NumberTolerance = 0.0000001;

// One row not yet placed. The key is converted once, when the row is
// collected: `text` is the upper-case form for a case-insensitive text sort
// (the cells keep their own texts), `value` the number or the linear
// date-time for the other sort types.
struct SortCandidate {
  Text text;
  double value = 0;
  int row = 0;
};

SortCandidate MakeCandidate(const Text& cell, int row, bool caseSensitive, int sortType) {
  SortCandidate candidate;
  candidate.row = row;
  switch (sortType) {
    case SortAsNumber:
      candidate.value = TextToNumber(cell);
      break;
    case SortAsDateTime:
      candidate.value = LinearDate(ClampDate(TextToDateTime(cell)));
      break;
    default:
      // Only the bytes a-z fold. A trail byte of a double-byte GBK character
      // may be one of them and folds as well: that changes the order among
      // such characters only, and always the same way.
      candidate.text = caseSensitive ? cell : UpperAscii(cell);
      break;
  }
  return candidate;
}

// Whether the current choice's key is >= (ascending) or <= (descending) the
// visited one; equal keys pass in both directions.
bool VisitedWins(const SortCandidate& current, const SortCandidate& visited, bool ascending,
                 int sortType) {
  switch (sortType) {
    case SortAsNumber: {
      const double difference = current.value - visited.value;
      return ascending ? difference >= -NumberTolerance : difference <= NumberTolerance;
    }
    case SortAsDateTime:
      return ascending ? current.value >= visited.value : current.value <= visited.value;
    default: {
      const int order = CompareTexts(current.text, visited.text);
      return ascending ? order >= 0 : order <= 0;
    }
  }
}

}  // namespace

Text ReportSorter(ReportList& list, int column, bool ascending, bool caseSensitive, int sortType) {
  if (!list.IsReportView()) return texts::SortNotReport;
  const int rows = list.RowCount();
  const int columns = list.ColumnCount();
  if (column < 0 || column > columns - 1) return texts::SortBadColumn;
  switch (sortType) {
    case SortAsNumberCode3:
    case SortAsNumberCode4:
      sortType = SortAsNumber;
      break;
    case SortAsNumber:
    case SortAsDateTime:
    case SortAsText:
      break;
    default:
      return texts::SortBadType;
  }
  // A list without rows has nothing to order; it is left as it is.
  if (rows <= 0) return texts::SortDone;

  SortGuard guard(list);

  std::vector<std::vector<Text>> cellCopy(rows);
  for (int r = 0; r < rows; ++r) {
    cellCopy[r].reserve(columns);
    for (int c = 0; c < columns; ++c) cellCopy[r].push_back(list.GetCell(r, c));
    list.ProcessPendingEvents();
  }

  std::vector<SortCandidate> candidates;
  candidates.reserve(rows);
  for (int r = 0; r < rows; ++r) {
    candidates.push_back(MakeCandidate(list.GetCell(r, column), r, caseSensitive, sortType));
    list.ProcessPendingEvents();
  }

  // Selection: each pass takes the smallest (largest) key left; among equal
  // keys the last one in the list wins.
  std::vector<int> rowOrder;
  rowOrder.reserve(rows);
  while (candidates.size() > 1) {
    size_t choice = 0;
    for (size_t i = 1; i < candidates.size(); ++i) {
      if (VisitedWins(candidates[choice], candidates[i], ascending, sortType)) choice = i;
      list.ProcessPendingEvents();
    }
    rowOrder.push_back(candidates[choice].row);
    candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(choice));
    list.ProcessPendingEvents();
  }
  rowOrder.push_back(candidates.front().row);

  for (int i = 0; i < rows; ++i) {
    const std::vector<Text>& source = cellCopy[rowOrder[i]];
    for (int c = 0; c < columns; ++c) list.SetCell(i, c, source[c]);
    list.ProcessPendingEvents();
  }
  return texts::SortDone;
}

}  // namespace pelkora
