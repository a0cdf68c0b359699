// What the camera-file fuzz targets require of a frame that comes out of the
// mapping: whole, 12-bit, in the library's geometry, with gains and levels
// that keep the pipeline's arithmetic in range, and developable.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/common/harness.hpp"
#include "rawdev/rawdev.hpp"
#include "tools/camera_file.hpp"

namespace rawdev::fuzz {

// Frames up to this many samples are also developed.
inline constexpr std::size_t kMaxDevelopedSamples = 1 << 13;

inline void check_frame(const rawdev::tool::CameraFrame& f) {
  require(f.columns % 2 == 0 && f.columns >= rawdev::min_columns + 1 &&
              f.columns <= rawdev::max_dimension,
          "the frame's width suits sensor 2");
  require(f.rows >= rawdev::min_rows(rawdev::sensor::type2) &&
              f.rows <= rawdev::max_dimension,
          "the frame's height suits sensor 2");
  require(f.mosaic.size() == std::size_t(f.rows) * std::size_t(f.columns),
          "the mosaic fills the frame");
  require(f.columns == (f.width + 1) / 2 * 2 + 16 && f.rows == f.height + 5,
          "the mosaic is the visible area and the margin its development "
          "consumes");
  require(f.flip >= 0 && f.flip <= 7, "a flip LibRaw defines");
  for (int16_t s : f.mosaic) require(s >= 0 && s <= 4095, "12-bit samples");
  require(f.record.size() == RAWDEV_TYPE2_PARAMS_SIZE, "a type-2 record");
  // Below one only when the balance needs more than eight times between
  // its colours and the brightness was lowered to keep it.
  const int least = f.brightness_limited ? 1 : 256;
  require(f.scalars.red_gain >= least && f.scalars.red_gain <= 2048 &&
              f.scalars.blue_gain >= least && f.scalars.blue_gain <= 2048,
          "red and blue gains at most eight");
  for (const auto& v : f.fields) {
    if (v.name == "wb_gain_1" || v.name == "wb_gain_2")
      require(v.value >= (f.brightness_limited ? 1 : 512) && v.value <= 4096,
              "green gains at most eight");
    if (v.name == "white_level")
      require(v.value >= 1 && v.value <= 4095, "a white level in 1..4095");
  }
  require(!f.matrix_fitted || std::isfinite(f.matrix_error),
          "a fitted matrix has a finite error");
  require(!rawdev::tool::inspect_json(f).empty(), "inspect reports");
  if (f.mosaic.size() > kMaxDevelopedSamples) return;
  std::vector<int16_t> out(
      rawdev::output_samples(rawdev::sensor::type2, f.rows, f.columns));
  const rawdev::result r = rawdev::develop(
      rawdev::sensor::type2, f.mosaic, f.rows, f.columns,
      {f.scalars.red_gain, f.scalars.blue_gain, f.scalars.sharpness_mode,
       f.scalars.tone_mode, f.scalars.exposure_gain, f.scalars.saturation},
      std::as_bytes(std::span(f.record)), out);
  require(static_cast<bool>(r), "the frame develops");
}

}  // namespace rawdev::fuzz
