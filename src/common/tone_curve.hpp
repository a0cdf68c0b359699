// The analytic tone-curve family: a base curve blended against the identity by
// strength, times a shadow roll-off selected by shape.
#pragma once

#include <array>
#include <cstdint>

#include "common/target.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

using tone_table = std::array<int16_t, 4096>;

// Fills all 4096 entries. strength is a weight in units of 1.0 (the settings
// hold it in 1/64); shape 0 means no roll-off, 64k - m - 1 selects roll-off
// band k with weight m; full_scale is 4095.0 for type 1 and 4095.9 for type 2.
void build_tone_curve(tone_table& table, double strength, int32_t shape,
                      double full_scale);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
