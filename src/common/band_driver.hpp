// A pipeline's driver in the pieces that developing one frame on several
// threads needs: the per-call context, working pools, and the development of
// a range of bands with one pool. Every band reads only the raw frame, the
// context (which no band changes) and its pool, so bands with different
// pools can run at the same time.
//
// The table's layout is the same for every instruction-set target (hence
// plain rawdev::, not the target namespace); each pipeline copy provides one
// table per sensor type, which its entry points (entry/entry_points.hpp)
// name beside the whole single-threaded driver.
#pragma once

#include <cstdint>

#include "rawdev/rawdev.h"

namespace rawdev {

struct band_driver {
  // Output rows of a frame of rows raw rows (only the low 16 bits count).
  // They are developed in bands of band_height rows, the last band taking
  // the remainder; none when the count is 0 or negative.
  int32_t (*output_rows)(int32_t rows);
  int32_t band_height;
  // Allocates the call's context and fills it from the arguments and the
  // record; nullptr when memory runs out or the pipeline refuses the width.
  void* (*begin)(int32_t columns, int32_t red_gain, int32_t blue_gain,
                 int32_t sharpness_mode, int32_t tone_mode,
                 int32_t exposure_gain, int32_t saturation, const void* params);
  void (*end)(void* context);
  // Prepares the context, before its pools are allocated, for bands
  // developed on several threads at once, which share the processor's
  // cache; null when the pipeline develops such bands as any other.
  void (*prepare_for_threads)(void* context);
  // One pool of plane buffers for the context's width; nullptr when memory
  // runs out, with nothing left allocated.
  int16_t** (*allocate_pool)(const void* context);
  void (*release_pool)(int16_t** planes);
  // Develops bands first .. last - 1 with one pool, calling progress (if not
  // null) after each as the single-threaded development does. Returns 1, or
  // 0 when a stage cannot obtain memory (that band writes nothing) or
  // progress asks to stop.
  int (*develop_bands)(const int16_t* raw, int32_t rows, const void* context,
                       int16_t* const* planes, int32_t first, int32_t last,
                       progress_fn progress, void* progress_context,
                       int16_t* out);
};

}  // namespace rawdev
