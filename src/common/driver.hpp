// The driver of both pipelines: develops a frame band by band, whole on one
// thread or in pieces on several.
//
// band_driver is the driver as a table of plain functions, the same layout
// for every instruction-set target (hence plain rawdev::), so that the
// threaded development and the entry point, compiled once, can drive any
// copy. driver<Pipeline> builds that table, once per target, from what a
// pipeline says of itself:
//   context        its per-call context, which no band changes;
//   schedule       how a band is laid out on a pool (column tiles, say);
//   band_height    output rows of a full band; the last band takes the rest;
//   lost_rows      raw rows of a frame beyond its output rows;
//   pool_buffers   buffers in a pool;
//   fill(context&, columns, settings, params)
//                  the context of a call of that width;
//   schedule_for(context, bands_at_once)
//                  the schedule of bands developed one at a time (1) or
//                  several at once, sharing the processor's cache;
//   buffer_samples(context, schedule, n)
//                  samples of pool buffer n, 0 for a buffer not needed;
//   clear_buffer(context, schedule, n, buffer, samples)
//                  zeroes what the stages of a band read of a fresh pool
//                  buffer n before they write it;
//   set_band(band, call, k, rows)
//                  points band, a copy of the call's context, at band k of
//                  rows output rows;
//   develop_band(raw, out, band, schedule, pool)
//                  develops that band: 1, or 0 when scratch memory runs out
//                  (nothing of the band reaches out then).
// Every band reads only the raw frame, the call and its pool, so bands with
// different pools can run at the same time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "common/fixed.hpp"
#include "common/memory.hpp"
#include "common/target.hpp"
#include "rawdev/development.hpp"
#include "rawdev/rawdev.h"

namespace rawdev {

// Pools laid out in memory of their own start at a multiple of this, and so
// does each of their buffers.
inline constexpr std::size_t pool_alignment = 64;

struct band_driver {
  // The whole development on the calling thread: sig_proc_ex's arguments but
  // the sensor type, which the call has passed (entry/refused.hpp). Returns
  // 1, or 0 when memory runs out or progress asks to stop.
  int (*develop)(const int16_t* raw, int32_t rows, int32_t columns,
                 const settings& values, const void* params,
                 progress_fn progress, void* progress_context, int16_t* out);

  // Output rows of a frame of rows raw rows (only the low 16 bits count).
  // They are developed in bands of band_height rows, the last band taking
  // the remainder; none when the count is 0 or negative.
  int32_t (*output_rows)(int32_t rows);
  int32_t band_height;
  // Allocates the call: its context filled from the arguments and the record,
  // and the schedule of bands developed one at a time; nullptr when memory
  // runs out.
  void* (*begin)(int32_t columns, const settings& values, const void* params);
  void (*end)(void* call);
  // Schedules the call's bands to be developed bands_at_once at a time;
  // before its pools are allocated.
  void (*share_cache)(void* call, int32_t bands_at_once);
  // Bytes of one pool of buffers for the call's schedule laid out in one
  // piece, a multiple of pool_alignment.
  std::size_t (*pool_bytes)(const void* call);
  // Lays a pool out in memory of pool_bytes at a multiple of pool_alignment:
  // its table of buffers first, then the buffers, as a fresh pool is
  // cleared. Returns the table.
  int16_t** (*lay_out_pool)(const void* call, void* memory);
  // Develops bands first .. last - 1 with one pool, calling progress (if not
  // null) after each as the whole development does. Returns 1, or 0 when a
  // band cannot obtain memory (that band writes nothing) or progress asks to
  // stop.
  int (*develop_bands)(const int16_t* raw, int32_t rows, const void* call,
                       int16_t* const* pool, int32_t first, int32_t last,
                       progress_fn progress, void* progress_context,
                       int16_t* out);
};

inline namespace RAWDEV_TARGET {

// The output rows of a frame and its bands.
struct band_plan {
  int32_t total_rows;  // 0 or negative: no band
  int32_t height;

  int32_t bands() const {
    return total_rows > 0 ? (total_rows - 1) / height + 1 : 0;
  }
  int32_t rows_of(int32_t band) const {
    return std::min(height, total_rows - band * height);
  }
};

template <class Pipeline>
struct driver {
  using context = typename Pipeline::context;
  using schedule = typename Pipeline::schedule;

  // What a call keeps from begin to end: the algorithm's context and the
  // schedule of its bands.
  struct call {
    context algorithm;
    schedule bands;
  };

  static band_plan plan_of(int32_t rows) {
    return {as16(rows) - Pipeline::lost_rows, Pipeline::band_height};
  }

  static call* begin(int32_t columns, const settings& values,
                     const void* params) {
    call* c = allocate_array<call>(1);
    if (c == nullptr) return nullptr;
    *c = call{};
    Pipeline::fill(c->algorithm, columns, values, params);
    c->bands = Pipeline::schedule_for(c->algorithm, 1);
    return c;
  }

  static void release_buffers(int16_t** pool, int allocated) {
    for (int n = 0; n < allocated; ++n) release(pool[n]);
    release(pool);
  }

  static int16_t** allocate_pool(const call& c) {
    auto** pool = allocate_array<int16_t*>(Pipeline::pool_buffers);
    if (pool == nullptr) return nullptr;
    for (int n = 0; n < Pipeline::pool_buffers; ++n) {
      const std::size_t samples =
          Pipeline::buffer_samples(c.algorithm, c.bands, n);
      pool[n] = samples > 0 ? allocate_array<int16_t>(samples) : nullptr;
      if (samples > 0 && pool[n] == nullptr) {
        release_buffers(pool, n);
        return nullptr;
      }
      if (samples > 0)
        Pipeline::clear_buffer(c.algorithm, c.bands, n, pool[n], samples);
    }
    return pool;
  }

  static void release_pool(int16_t** pool) {
    release_buffers(pool, Pipeline::pool_buffers);
  }

  static std::size_t aligned_bytes(std::size_t bytes) {
    return (bytes + pool_alignment - 1) / pool_alignment * pool_alignment;
  }

  static std::size_t pool_bytes(const call& c) {
    std::size_t bytes =
        aligned_bytes(sizeof(int16_t*) * Pipeline::pool_buffers);
    for (int n = 0; n < Pipeline::pool_buffers; ++n)
      bytes += aligned_bytes(Pipeline::buffer_samples(c.algorithm, c.bands, n) *
                             sizeof(int16_t));
    return bytes;
  }

  static int16_t** lay_out_pool(const call& c, void* memory) {
    auto** pool = static_cast<int16_t**>(memory);
    auto* at = static_cast<std::byte*>(memory) +
               aligned_bytes(sizeof(int16_t*) * Pipeline::pool_buffers);
    for (int n = 0; n < Pipeline::pool_buffers; ++n) {
      const std::size_t samples =
          Pipeline::buffer_samples(c.algorithm, c.bands, n);
      pool[n] = samples > 0 ? reinterpret_cast<int16_t*>(at) : nullptr;
      if (samples > 0)
        Pipeline::clear_buffer(c.algorithm, c.bands, n, pool[n], samples);
      at += aligned_bytes(samples * sizeof(int16_t));
    }
    return pool;
  }

  static int develop_bands(const int16_t* raw, int32_t rows, const call& c,
                           int16_t* const* pool, int32_t first, int32_t last,
                           progress_fn progress, void* progress_context,
                           int16_t* out) {
    const band_plan plan = plan_of(rows);
    context band = c.algorithm;
    for (int32_t k = first; k < last; ++k) {
      const int32_t band_rows = plan.rows_of(k);
      Pipeline::set_band(band, c.algorithm, k, band_rows);
      if (Pipeline::develop_band(raw, out, band, c.bands, pool) == 0 ||
          (progress != nullptr &&
           progress(k * plan.height + band_rows, plan.total_rows,
                    progress_context) == 0))
        return 0;
    }
    return 1;
  }

  static int develop(const int16_t* raw, int32_t rows, int32_t columns,
                     const settings& values, const void* params,
                     progress_fn progress, void* progress_context,
                     int16_t* out) {
    call* c = begin(columns, values, params);
    if (c == nullptr) return 0;
    int16_t** pool = allocate_pool(*c);
    if (pool == nullptr) {
      release(c);
      return 0;
    }
    const int result =
        develop_bands(raw, rows, *c, pool, 0, plan_of(rows).bands(), progress,
                      progress_context, out);
    release_pool(pool);
    release(c);
    return result;
  }

  static constexpr band_driver table() {
    return {
        .develop = develop,
        .output_rows = [](int32_t rows) { return plan_of(rows).total_rows; },
        .band_height = Pipeline::band_height,
        .begin = [](int32_t columns, const settings& values, const void* params)
            -> void* { return begin(columns, values, params); },
        .end = release,
        .share_cache =
            [](void* c, int32_t bands_at_once) {
              auto& shared = *static_cast<call*>(c);
              shared.bands =
                  Pipeline::schedule_for(shared.algorithm, bands_at_once);
            },
        .pool_bytes =
            [](const void* c) {
              return pool_bytes(*static_cast<const call*>(c));
            },
        .lay_out_pool =
            [](const void* c, void* memory) {
              return lay_out_pool(*static_cast<const call*>(c), memory);
            },
        .develop_bands =
            [](const int16_t* raw, int32_t rows, const void* c,
               int16_t* const* pool, int32_t first, int32_t last,
               progress_fn progress, void* progress_context, int16_t* out) {
              return develop_bands(raw, rows, *static_cast<const call*>(c),
                                   pool, first, last, progress,
                                   progress_context, out);
            },
    };
  }
};

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
