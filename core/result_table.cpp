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

void ResultTable::NotifyLocked(int row, int column) const {
  if (observer_) observer_(row, column, cells_[row][column]);
}

Text ResultTable::GetCell(int row, int column) const {
  if (!InTable(row, column)) return Text();
  std::lock_guard lock(TableLock);
  return cells_[row][column];
}

void ResultTable::SetCell(int row, int column, const Text& text) {
  if (!InTable(row, column)) return;
  std::lock_guard lock(TableLock);
  cells_[row][column] = text;
  NotifyLocked(row, column);
}

int ResultTable::SelectedRow() const { return selection_ ? selection_() : -1; }

bool ResultTable::RecordIfNew(int row, const Text& address, const Text& time) {
  if (!InTable(row, AddressColumn)) return false;
  std::lock_guard lock(TableLock);
  if (CompareTexts(cells_[row][AddressColumn], NoRecordText) != 0) return false;
  cells_[row][AddressColumn] = address;
  cells_[row][TimeColumn] = time;
  NotifyLocked(row, AddressColumn);
  NotifyLocked(row, TimeColumn);
  return true;
}

void ResultTable::RecordSighting(int row, const Text& address, const Text& time) {
  if (!InTable(row, AddressColumn)) return;
  std::lock_guard lock(TableLock);
  cells_[row][AddressColumn] = address;
  cells_[row][TimeColumn] = time;
  NotifyLocked(row, AddressColumn);
  NotifyLocked(row, TimeColumn);
}

int ResultTable::FirstMissingPiece() const {
  std::lock_guard lock(TableLock);
  for (int n = 1; n <= SlotCount; ++n) {
    if (CompareTexts(cells_[n - 1][AddressColumn], NoRecordText) == 0) return n;
  }
  return SlotCount + 1;
}

}  // namespace pelkora
