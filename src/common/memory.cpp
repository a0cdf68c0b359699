#include "common/memory.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace rawdev {

#if defined(RAWDEV_TESTING)
namespace {
// Per-thread so that concurrent tests do not disturb each other's counts.
thread_local long fail_index = -1;
thread_local long attempted = 0;
thread_local long live = 0;
thread_local std::size_t live_bytes = 0;
thread_local std::size_t peak_bytes = 0;

// Each block carries its size in a header, so that release can count bytes;
// the header keeps the block aligned as malloc aligns.
constexpr std::size_t header = alignof(std::max_align_t);
}  // namespace

namespace testing {
void fail_allocation_at(long fail_at) {
  fail_index = fail_at;
  attempted = 0;
}
long allocations_attempted() { return attempted; }
long allocations_live() { return live; }
void reset_peak_bytes() { peak_bytes = live_bytes; }
std::size_t peak_bytes_live() { return peak_bytes; }
}  // namespace testing

void* allocate(std::size_t bytes) {
  if (attempted++ == fail_index) return nullptr;
  const std::size_t size = bytes == 0 ? 1 : bytes;
  if (size > SIZE_MAX - header) return nullptr;
  auto* base = static_cast<unsigned char*>(std::malloc(header + size));
  if (base == nullptr) return nullptr;
  std::memcpy(base, &size, sizeof size);
  ++live;
  live_bytes += size;
  peak_bytes = std::max(peak_bytes, live_bytes);
  return base + header;
}

void release(void* block) {
  if (block == nullptr) return;
  unsigned char* base = static_cast<unsigned char*>(block) - header;
  std::size_t size;
  std::memcpy(&size, base, sizeof size);
  --live;
  live_bytes -= size;
  std::free(base);
}
#else
void* allocate(std::size_t bytes) {
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void release(void* block) { std::free(block); }
#endif

}  // namespace rawdev
