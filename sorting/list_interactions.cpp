#include "sorting/list_interactions.h"

#include "core/texts.h"
#include "sorting/report_sorter.h"

namespace pelkora {

void ListInteractions::SortOnHeaderClick(int column) {
  Engine& engine = *engine_;
  // No sort during a run, while a worker of a stopped run still lives, or
  // from a click handled inside a sort that is going on.
  if (!engine.SortAllowed || engine.LiveWorkers.load() > 0 || engine.Sorting()) return;
  if (column < 0 || column >= static_cast<int>(engine.SortDirections.size())) return;
  ResultList list(engine);
  ReportSorter(list, column, engine.SortDirections[column]);
  engine.SortDirections[column] = !engine.SortDirections[column];
}

void ListInteractions::OpenSelectedPiece() {
  Engine& engine = *engine_;
  const Text address = engine.Table.GetCell(engine.Table.SelectedRow(), AddressColumn);
  // With no row selected the cell reads as the empty text: there is nothing
  // to open then, as for a piece not seen yet.
  if (address.empty() || CompareTexts(address, NoRecordText) == 0) return;
  engine.Window().LaunchProgram(texts::BrowserProgram, address);
}

}  // namespace pelkora
