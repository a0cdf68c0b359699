#include "common/memory.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(RAWDEV_TESTING)
#include <atomic>
#endif

namespace rawdev {

#if defined(RAWDEV_TESTING)
namespace {
// Every allocation is counted both for its thread and for the process; the
// scope chosen last decides which count fails and which the queries read.
// Bytes are counted per thread.
struct counters {
  long fail_index = -1;
  long attempted = 0;
  long live = 0;
  std::size_t live_bytes = 0;
  std::size_t peak_bytes = 0;
};
thread_local counters this_thread;

std::atomic<bool> process_scope{false};
std::atomic<long> process_fail_index{-1};
std::atomic<long> process_attempted{0};
std::atomic<long> process_live{0};

// Each block carries its size in a header, so that release can count bytes;
// the header keeps the block aligned as malloc aligns.
constexpr std::size_t header = alignof(std::max_align_t);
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
void reset_peak_bytes() { this_thread.peak_bytes = this_thread.live_bytes; }
std::size_t peak_bytes_live() { return this_thread.peak_bytes; }
}  // namespace testing

void* allocate(std::size_t bytes) {
  const bool fail_here = this_thread.attempted++ == this_thread.fail_index;
  const bool fail_in_process =
      process_attempted.fetch_add(1) == process_fail_index.load();
  if (fail_here || fail_in_process) return nullptr;
  const std::size_t size = bytes == 0 ? 1 : bytes;
  if (size > SIZE_MAX - header) return nullptr;
  auto* base = static_cast<unsigned char*>(std::malloc(header + size));
  if (base == nullptr) return nullptr;
  std::memcpy(base, &size, sizeof size);
  ++this_thread.live;
  process_live.fetch_add(1);
  this_thread.live_bytes += size;
  this_thread.peak_bytes =
      std::max(this_thread.peak_bytes, this_thread.live_bytes);
  return base + header;
}

void release(void* block) {
  if (block == nullptr) return;
  unsigned char* base = static_cast<unsigned char*>(block) - header;
  std::size_t size;
  std::memcpy(&size, base, sizeof size);
  --this_thread.live;
  process_live.fetch_sub(1);
  this_thread.live_bytes -= size;
  std::free(base);
}
#else
void* allocate(std::size_t bytes) {
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void release(void* block) { std::free(block); }
#endif

}  // namespace rawdev
