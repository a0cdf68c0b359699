/*
 * Narrows a buffer to the whole 2 MiB units inside it and passes those to madvise, ignoring the
 * result, since the advice is optional.
 */
#include "fileio/huge_pages.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace rawdev::tool {

void advise_huge_pages(void* start, size_t bytes) {
#if defined(MADV_HUGEPAGE)
  constexpr uintptr_t kUnit = uintptr_t{2} << 20;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(start);
  // The start rounds up and the end down: 1 MiB to 5 MiB gives 2 MiB to 4 MiB.
  const uintptr_t first = (begin + kUnit - 1) / kUnit * kUnit;
  const uintptr_t end = (begin + bytes) / kUnit * kUnit;
  if (end > first)
    madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)start;
  (void)bytes;
#endif
}

}  // namespace rawdev::tool
