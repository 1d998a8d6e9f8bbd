#include "engine/list_interactions.h"

#include "core/texts.h"

namespace pelkora {

void ListInteractions::SortOnHeaderClick(int column) {
  SortState& sort = parts_.sort;
  // No sort during a run, while a worker of a stopped run still lives, or
  // from a click handled inside a sort that is going on.
  if (!sort.SortAllowed || parts_.workers.Live() > 0 || sort.Sorting()) return;
  if (column < 0 || column >= static_cast<int>(sort.SortDirections.size())) return;
  ReportSorter(parts_.list, column, sort.SortDirections[column]);
  sort.SortDirections[column] = !sort.SortDirections[column];
}

void ListInteractions::OpenSelectedPiece() {
  const ResultTable& table = parts_.table;
  const Text address = table.GetCell(table.SelectedRow(), AddressColumn);
  // With no row selected the cell reads as the empty text: there is nothing
  // to open then, as for a piece not seen yet.
  if (address.empty() || CompareTexts(address, NoRecordText) == 0) return;
  parts_.window.LaunchProgram(texts::BrowserProgram, address);
}

}  // namespace pelkora
