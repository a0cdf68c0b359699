#include "common/memory.hpp"

#include <cstdlib>

#if defined(RAWDEV_TESTING)
#include <atomic>
#endif

namespace rawdev {

#if defined(RAWDEV_TESTING)
namespace {
// Every allocation is counted both for its thread and for the process; the
// scope chosen last decides which count fails and which the queries read.
struct counters {
  long fail_index = -1;
  long attempted = 0;
  long live = 0;
};
thread_local counters this_thread;

std::atomic<bool> process_scope{false};
std::atomic<long> process_fail_index{-1};
std::atomic<long> process_attempted{0};
std::atomic<long> process_live{0};
}  // namespace

namespace testing {
void fail_allocation_at(long fail_at, scope counted) {
  const bool process = counted == scope::process;
  this_thread.fail_index = process ? -1 : fail_at;
  this_thread.attempted = 0;
  process_fail_index.store(process ? fail_at : -1);
  process_attempted.store(0);
  process_scope.store(process);
}
long allocations_attempted() {
  return process_scope.load() ? process_attempted.load()
                              : this_thread.attempted;
}
long allocations_live() {
  return process_scope.load() ? process_live.load() : this_thread.live;
}
}  // namespace testing

void* allocate(std::size_t bytes) {
  const bool fail_here = this_thread.attempted++ == this_thread.fail_index;
  const bool fail_in_process =
      process_attempted.fetch_add(1) == process_fail_index.load();
  if (fail_here || fail_in_process) return nullptr;
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block != nullptr) {
    ++this_thread.live;
    process_live.fetch_add(1);
  }
  return block;
}

void release(void* block) {
  if (block == nullptr) return;
  --this_thread.live;
  process_live.fetch_sub(1);
  std::free(block);
}
#else
void* allocate(std::size_t bytes) {
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void release(void* block) { std::free(block); }
#endif

}  // namespace rawdev
