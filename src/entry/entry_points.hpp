// What each target's copy of the pipeline offers the dispatch: a table of its
// entry points, defined once per target in entry/target_entry_points.cpp.
// The entry points take only plain types, so that one table type serves
// every copy.
#pragma once

#include <cstdint>

#include "common/band_driver.hpp"
#include "common/target.hpp"
#include "rawdev/rawdev.h"

namespace rawdev {

// A pipeline's driver: the arguments of sig_proc_ex's first thirteen.
using develop_fn = int(const int16_t* raw, int32_t rows, int32_t columns,
                       int32_t red_gain, int32_t blue_gain,
                       int32_t sharpness_mode, int32_t tone_mode,
                       int32_t exposure_gain, int32_t saturation,
                       const void* params, progress_fn progress,
                       void* progress_context, int16_t* out);

struct entry_points {
  develop_fn* type1_develop;
  develop_fn* type2_develop;
  // The same drivers in pieces, for the threaded development.
  const band_driver* type1_bands;
  const band_driver* type2_bands;
};

inline namespace RAWDEV_TARGET {
extern const entry_points target_entry_points;
}  // namespace RAWDEV_TARGET

}  // namespace rawdev
