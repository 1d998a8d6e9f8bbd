#include <sys/mman.h>

#include <cstddef>

#include "net/zlib_memory.h"

namespace pelkora {

namespace {

// zlib's memory, each block mapped on its own and unmapped when zlib frees
// it: the 40 KB of a stream (its window, mostly) go back to the system at
// the end of every reply, instead of staying with the worker's thread.
constexpr size_t BlockHeader = 16;  // the block's mapped length, before it

voidpf MapBlock(voidpf, uInt items, uInt size) {
  const size_t length = BlockHeader + size_t{items} * size;
  // cppcheck-suppress invalidFunctionArg ; an anonymous mapping takes -1 as its descriptor
  void* block = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return Z_NULL;
  *static_cast<size_t*>(block) = length;
  return static_cast<char*>(block) + BlockHeader;
}

void UnmapBlock(voidpf, voidpf address) {
  char* block = static_cast<char*>(address) - BlockHeader;
  munmap(block, *reinterpret_cast<size_t*>(block));
}

}  // namespace

void SetStreamMemory(z_stream& stream) {
  stream.zalloc = &MapBlock;
  stream.zfree = &UnmapBlock;
}

}  // namespace pelkora
