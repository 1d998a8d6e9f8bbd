#include "net/zlib_memory.h"

namespace pelkora {

// zlib's own allocator, the process heap.
void SetStreamMemory(z_stream&) {}

}  // namespace pelkora
