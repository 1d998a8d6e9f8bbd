#include "sorting/report_sorter.h"

#include "core/texts.h"

namespace pelkora {
Text ReportSorter(ReportList&, int, bool, bool, int) { return texts::SortDone; }
}  // namespace pelkora
