// The built-in parameter records of the demo's two sensors, built from named
// settings, and the scalar arguments that go with them. Developed with these,
// the demo scene comes out as it was shot: greys neutral, colours in their
// hue, a moderate tone curve, sharpening and colour filtering.
#pragma once

#include <cstdint>
#include <vector>

#include "rawdev/development.hpp"

namespace rawdev::tool {

// The six scalar arguments of sig_proc_ex.
using ScalarSettings = rawdev::settings;

// Type 1: gains in 1/128 (the demo's type-1 sensor is balanced for its
// light), exposure in 1/256; saturation multiplies the record's
// colour-difference weights (their product is in 1/32768).
inline constexpr ScalarSettings kType1DefaultSettings{128, 128, 0, 0, 256, 128};
// Type 2: red and blue white-balance gains and saturation in 1/256.
inline constexpr ScalarSettings kType2DefaultSettings{464, 336, 0, 0, 256, 256};

// 656 bytes.
std::vector<uint8_t> type1_default_record();
// 1536 bytes.
std::vector<uint8_t> type2_default_record();

const ScalarSettings& default_settings(int sensor_type);
std::vector<uint8_t> default_record(int sensor_type);

}  // namespace rawdev::tool
