// The calls every entry point refuses before reading, writing or allocating
// anything, and so before a driver is chosen: an unknown sensor type, a width
// (its low 16 bits, signed) with no output pixel, an odd type-2 width (it
// would shift the colour mosaic from one raw row to the next), a null
// buffer.
#pragma once

#include <cstdint>

#include "common/fixed.hpp"
#include "rawdev/development.hpp"
#include "rawdev/rawdev.h"

namespace rawdev {

inline bool refused(const int16_t* raw, int32_t columns, const void* params,
                    const int16_t* out, int sensor_type) {
  if (sensor_type != RAWDEV_SENSOR_TYPE1 && sensor_type != RAWDEV_SENSOR_TYPE2)
    return true;
  const int32_t width = as16(columns);
  if (width < min_columns) return true;
  if (sensor_type == RAWDEV_SENSOR_TYPE2 && width % 2 != 0) return true;
  return raw == nullptr || params == nullptr || out == nullptr;
}

}  // namespace rawdev
