// Type-1 driver: develops a whole frame band by band.
#pragma once

#include <cstdint>

#include "rawdev/rawdev.h"

namespace rawdev {

// Arguments as sig_proc_ex's first thirteen. Returns 1 on success, 0 on an
// allocation failure or when the callback asks to stop.
int type1_develop(const int16_t* raw, int32_t rows, int32_t columns,
                  int32_t red_gain, int32_t blue_gain, int32_t sharpness_mode,
                  int32_t tone_mode, int32_t exposure_gain, int32_t saturation,
                  const void* params, progress_fn progress,
                  void* progress_context, int16_t* out);

}  // namespace rawdev
