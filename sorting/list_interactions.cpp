#include "sorting/list_interactions.h"

namespace pelkora {
void ListInteractions::SortOnHeaderClick(int) {}
void ListInteractions::OpenSelectedPiece() {}
}  // namespace pelkora
