// Per-call record of the type-2 pipeline: band geometry, the six scalar
// arguments and the 16-bit settings decoded from the parameter record.
#pragma once

#include <cstdint>

namespace rawdev {

struct type2_context {
  // Band geometry, maintained by the driver.
  int16_t first_band;  // 1 in the first band, else 0
  int16_t params_version;
  int16_t plane_width;  // columns - 6
  int16_t plane_rows;
  int16_t raw_columns;  // columns
  int16_t window_rows;
  int16_t out_width;  // columns - 16
  int16_t band_rows;
  // Sample indices into raw and out; 64-bit so wide, tall frames do not
  // overflow.
  int64_t raw_offset;
  int64_t out_offset;

  // Scalar arguments of the call.
  int32_t red_gain;
  int32_t blue_gain;
  int32_t sharpness_mode;
  int32_t tone_mode;
  int32_t exposure_gain;
  int32_t saturation;
};

}  // namespace rawdev
