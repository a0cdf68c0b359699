/*
 * Counts the CPUs in the scheduler's affinity mask, or falls back to the standard library's count.
 */
#include "fileio/cores.hpp"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace rawdev::tool {

int usable_cores() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    return std::max(1, CPU_COUNT(&set));
#endif
  // hardware_concurrency may return 0 when it cannot tell.
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace rawdev::tool
