// The attenuation modes of the type-2 edge and chroma stages, decided once
// per call: a mode becomes a rule that turns a distance beyond a knee into a
// gain in 1/128 with the same arithmetic for every mode, so a row runs
// without a branch on the mode.
#pragma once

#include <cstdint>

#include "common/fixed.hpp"
#include "common/primitives.hpp"
#include "common/target.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// Reduction = (distance x multiplier) >> shift + bias, read as 16 bits. The
// distances are never negative, so the shift divides. Mode 0 has multiplier
// 0 (full gain); a mode that removes the signal has bias 129, past 128.
struct level_falloff {
  int32_t multiplier;
  int32_t shift;
  int32_t bias;
};

inline constexpr level_falloff keep_level = {0, 0, 0};
inline constexpr level_falloff remove_level = {0, 0, 129};

constexpr int32_t level_falloff_gain(const level_falloff& rule,
                                     int32_t distance) {
  return falloff_gain(as16(
      add32(shr32(mul32(distance, rule.multiplier), rule.shift), rule.bias)));
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
