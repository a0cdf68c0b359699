// rawdev on every core: the checked development of rawdev.hpp with the bands
// of one frame developed on a pool of threads.
//
// The shared library exports sig_proc_ex alone and stays single-threaded;
// this development lives in the static library rawdev_threads (CMake target
// rawdev::rawdev_threads), which carries a copy of the pipeline of its own.
// Whatever the thread count, the picture is the one sig_proc_ex writes, bit
// for bit.
#ifndef RAWDEV_THREADS_HPP
#define RAWDEV_THREADS_HPP

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "rawdev/rawdev.h"
#include "rawdev/rawdev.hpp"

namespace rawdev {

struct threading {
  // Threads that develop bands; 0 means one per CPU that the calling thread
  // may run on (its affinity mask, which taskset, cpusets and containers
  // narrow, on systems that have one; else one per core). A frame never gets
  // more threads than it has bands, and one thread develops on the caller's
  // thread exactly as sig_proc_ex does.
  int threads = 0;
};

namespace detail {
// sig_proc_ex's arguments and results, developed on threads threads (0: one
// per usable CPU). progress is called on the calling thread only, and must not
// throw.
int develop_on_threads(int threads, const std::int16_t* raw, int rows,
                       int columns, const settings& values, const void* params,
                       progress_fn progress, void* progress_context,
                       std::int16_t* out, int sensor_type);
}  // namespace detail

// Develops one frame as rawdev::develop does, with its bands developed on
// how.threads threads at once. Each thread has a working pool of its own, at
// most as large as the one of a single-threaded call (on several threads a
// type-2 band is developed in column tiles of about 2048 output columns,
// whose pool is that of a frame of the tile's width); the frame itself is
// never copied. A negative thread count is refused as
// invalid_argument (argument::threads), after the checks of check().
//
// progress keeps its contract: it is called on this thread, in band order,
// with the same (done_rows, total_rows) sequence as a single-threaded call,
// each call once every row up to done_rows is written.
//
// When progress stops the development (cancelled) or memory runs out
// (out_of_memory), done_rows is what a single-threaded development stopping
// at the same band reports, and the first done_rows rows are written. The
// rows after them differ from a single-threaded call: the other threads may
// have finished some later bands before they stopped. Each later band is
// either written whole, with the samples of a complete development, or not
// touched at all; never in part. No thread is left running and all working
// memory is released when develop returns.
template <progress_function Progress>
result develop(sensor type, std::span<const std::int16_t> raw, int rows,
               int columns, const settings& values,
               std::span<const std::byte> params, std::span<std::int16_t> out,
               Progress&& progress, threading how) {
  const result r = check(type, raw, rows, columns, params, out);
  if (!r) return r;
  if (how.threads < 0)
    return detail::refuse(type, argument::threads, problem::out_of_range,
                          how.threads, 0, std::numeric_limits<int>::max());
  return detail::run_checked(r, progress, [&](progress_fn relay, void* state) {
    return detail::develop_on_threads(how.threads, raw.data(), rows, columns,
                                      values, params.data(), relay, state,
                                      out.data(), static_cast<int>(type));
  });
}

inline result develop(sensor type, std::span<const std::int16_t> raw, int rows,
                      int columns, const settings& values,
                      std::span<const std::byte> params,
                      std::span<std::int16_t> out, threading how) {
  return develop(type, raw, rows, columns, values, params, out,
                 detail::no_progress{}, how);
}

}  // namespace rawdev

#endif  // RAWDEV_THREADS_HPP
