#include "common/memory.hpp"

#include <cstdlib>

namespace rawdev {

#if defined(RAWDEV_TESTING)
namespace {
// Per-thread so that concurrent tests do not disturb each other's counts.
thread_local long fail_index = -1;
thread_local long attempted = 0;
thread_local long live = 0;
}  // namespace

namespace testing {
void fail_allocation_at(long fail_at) {
  fail_index = fail_at;
  attempted = 0;
}
long allocations_attempted() { return attempted; }
long allocations_live() { return live; }
}  // namespace testing

void* allocate(std::size_t bytes) {
  if (attempted++ == fail_index) return nullptr;
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block != nullptr) ++live;
  return block;
}

void release(void* block) {
  if (block == nullptr) return;
  --live;
  std::free(block);
}
#else
void* allocate(std::size_t bytes) {
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void release(void* block) { std::free(block); }
#endif

}  // namespace rawdev
