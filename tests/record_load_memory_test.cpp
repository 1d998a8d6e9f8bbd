// What loading the record file asks of the memory: the file as it is, not
// the largest file it may be.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "records/record_file.h"
#include "tests/support/fakes.h"

namespace {

// The largest block asked for with operator new while watching.
std::atomic<bool> watching{false};
std::atomic<size_t> largest{0};

}  // namespace

void* operator new(size_t size) {
  if (watching.load(std::memory_order_relaxed)) {
    size_t seen = largest.load(std::memory_order_relaxed);
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
  }
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

// Every form that pairs with the delete below, so that no block from the
// library's own new (a sanitizer's, say) reaches std::free.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace pelkora {
namespace {

TEST(RecordLoadMemory, ASmallFileIsReadWithoutAllocatingTheWholeBudget) {
  testing::TempDir dir;
  const std::string path = dir.Path() + "/records.txt";
  testing::WriteFileBytes(path, testing::InitialFile());
  largest = 0;
  watching = true;
  const RecordFileContent content = ReadRecordFile(path, SlotCount);
  watching = false;
  ASSERT_EQ(content.state, RecordFileContent::State::Read);
  EXPECT_EQ(content.lines.size(), 28u);
  EXPECT_LT(largest.load(), 64u * 1024) << "the largest block asked for while reading";

  // A file past the budget is still cut at the budget.
  testing::WriteFileBytes(path, std::string(RecordByteBudget + 100, 'x'));
  const RecordFileContent large = ReadRecordFile(path, SlotCount);
  ASSERT_EQ(large.lines.size(), 1u);
  EXPECT_EQ(large.lines[0].size(), RecordByteBudget);
}

}  // namespace
}  // namespace pelkora
