// Frames the benchmarks develop: the demo scene at the size of a 24-megapixel
// camera, generated once per sensor type.
#pragma once

#include <cstdint>
#include <vector>

#include "demo/demo_scene.hpp"

namespace rawdev::bench {

inline constexpr int kFrameColumns = 6016;
inline constexpr int kFrameRows = 4016;

inline const std::vector<int16_t>& demo_frame(int sensor_type) {
  static const std::vector<int16_t> type1 =
      tool::type1_demo_mosaic(kFrameRows, kFrameColumns);
  static const std::vector<int16_t> type2 =
      tool::type2_demo_mosaic(kFrameRows, kFrameColumns);
  return sensor_type == 1 ? type1 : type2;
}

}  // namespace rawdev::bench
