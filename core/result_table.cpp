#include "core/result_table.h"

#include "core/texts.h"

namespace pelkora {

ResultTable::ResultTable() {
  for (int r = 0; r < SlotCount; ++r) {
    const int number = r + 1;
    cells_[r][NumberColumn] = JoinTexts(number < 10 ? "0" : "", NumberToText(number));
    cells_[r][AddressColumn] = NoRecordText;
  }
}

void ResultTable::SetChangeObserver(ChangeObserver observer) { observer_ = std::move(observer); }

void ResultTable::SetSelectionSource(SelectionSource source) { selection_ = std::move(source); }

void ResultTable::WriteLocked(int row, int column, const Text& text) {
  Text& cell = cells_[row][column];
  if (cell.size() == text.size() && CompareTexts(cell, text) == 0) return;
  cell = text;
  if (observer_) observer_(row, column, cell);
  if (column != AddressColumn) return;
  // Rows before the first missing one are all recorded.
  const int number = row + 1;
  int first = firstMissing_.load(std::memory_order_relaxed);
  if (CompareTexts(cell, NoRecordText) == 0) {
    if (number < first) first = number;
  } else if (number == first) {
    while (first <= SlotCount &&
           CompareTexts(cells_[first - 1][AddressColumn], NoRecordText) != 0) {
      ++first;
    }
  }
  firstMissing_.store(first, std::memory_order_release);
}

Text ResultTable::GetCell(int row, int column) const {
  if (!InTable(row, column)) return Text();
  std::lock_guard lock(TableLock);
  return cells_[row][column];
}

void ResultTable::SetCell(int row, int column, const Text& text) {
  if (!InTable(row, column)) return;
  std::lock_guard lock(TableLock);
  WriteLocked(row, column, text);
}

int ResultTable::SelectedRow() const { return selection_ ? selection_() : -1; }

bool ResultTable::RecordIfNew(int row, const Text& address, const Text& time) {
  if (!InTable(row, AddressColumn)) return false;
  std::lock_guard lock(TableLock);
  if (CompareTexts(cells_[row][AddressColumn], NoRecordText) != 0) return false;
  WriteLocked(row, AddressColumn, address);
  WriteLocked(row, TimeColumn, time);
  return true;
}

void ResultTable::RecordSighting(int row, const Text& address, const Text& time) {
  if (!InTable(row, AddressColumn)) return;
  std::lock_guard lock(TableLock);
  WriteLocked(row, AddressColumn, address);
  WriteLocked(row, TimeColumn, time);
}

bool ResultTable::RecordNewOrSighting(int row, const Text& address, const Text& time) {
  if (!InTable(row, AddressColumn)) return false;
  std::lock_guard lock(TableLock);
  const bool isNew = CompareTexts(cells_[row][AddressColumn], NoRecordText) == 0;
  WriteLocked(row, AddressColumn, address);
  WriteLocked(row, TimeColumn, time);
  return isNew;
}

int ResultTable::FirstMissingPiece() const { return firstMissing_.load(std::memory_order_acquire); }

}  // namespace pelkora
