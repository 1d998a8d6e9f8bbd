#include "engine/list_interactions.h"

#include "core/texts.h"

namespace pelkora {

bool ListInteractions::SortOnHeaderClick(int column) {
  SortState& sort = parts_.sort;
  // No sort during a run, while a worker of a stopped run still lives, or
  // from a click handled inside a sort that is going on.
  if (!sort.SortAllowed || parts_.workers.Live() > 0 || sort.Sorting()) return false;
  if (column < 0 || column >= static_cast<int>(sort.SortDirections.size())) return false;
  // The times sort as times: as texts "9时" would come after "10时".
  const int sortType = column == TimeColumn ? SortAsDateTime : SortAsText;
  ReportSorter(parts_.list, column, sort.SortDirections[column], false, sortType);
  sort.SortDirections[column] = !sort.SortDirections[column];
  return true;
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
