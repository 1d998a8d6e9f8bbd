// Where zlib's memory for a stream comes from.
#pragma once

#include <zlib.h>

namespace pelkora {

// Sets where the memory of `stream` comes from, before inflateInit2: on
// Linux each block is mapped on its own and unmapped when zlib frees it
// (zlib_memory_posix.cpp, _windows.cpp).
void SetStreamMemory(z_stream& stream);

}  // namespace pelkora
