// The 28 puzzle pieces: number, picture address and time of the latest
// sighting. The only in-memory state of the collection; 超级列表框1 is a view
// of it, kept current through the change observer.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <mutex>

#include "core/text.h"

namespace pelkora {

inline constexpr int SlotCount = 28;
inline constexpr int NumberColumn = 0;
inline constexpr int AddressColumn = 1;
inline constexpr int TimeColumn = 2;

class ResultTable {
 public:
  static constexpr int ColumnTotal = 3;

  // Told every change of a cell with the cell's new text (a write of the
  // text the cell holds already is no change). Called on the thread that
  // made the change, with TableLock held, so the changes of one cell reach
  // it in their order; it must not call back into the table.
  using ChangeObserver = std::function<void(int row, int column, const Text& text)>;
  // Gives the row selected in the view, -1 for none.
  using SelectionSource = std::function<int()>;

  ResultTable();

  // Set before any worker runs; not guarded.
  void SetChangeObserver(ChangeObserver observer);
  void SetSelectionSource(SelectionSource source);

  int RowCount() const { return SlotCount; }
  int ColumnCount() const { return ColumnTotal; }

  // A cell outside the table reads as the empty text and cannot be written.
  Text GetCell(int row, int column) const;
  void SetCell(int row, int column, const Text& text);
  int SelectedRow() const;

  // When the row's address is NoRecordText: writes address and time, true.
  // Otherwise (or for a row outside the table) changes nothing, false.
  bool RecordIfNew(int row, const Text& address, const Text& time);
  // Writes address and time of the row; a row outside the table is ignored.
  void RecordSighting(int row, const Text& address, const Text& time);
  // A sighting in one step: RecordIfNew when the row's address is
  // NoRecordText (true), otherwise RecordSighting (false).
  bool RecordNewOrSighting(int row, const Text& address, const Text& time);
  // 1-based number of the first row whose address is NoRecordText; 29 when
  // every piece is recorded.
  int FirstMissingPiece() const;

 private:
  static bool InTable(int row, int column) {
    return row >= 0 && row < SlotCount && column >= 0 && column < ColumnTotal;
  }
  // With TableLock held: writes a cell, tells the observer when it changed
  // and keeps firstMissing_ current.
  void WriteLocked(int row, int column, const Text& text);

  // The first missing piece, kept with every write of an address so that
  // the workers' scan after each poll takes no lock.
  std::atomic<int> firstMissing_{1};

  mutable std::mutex TableLock;
  std::array<std::array<Text, ColumnTotal>, SlotCount> cells_;
  ChangeObserver observer_;
  SelectionSource selection_;
};

}  // namespace pelkora
