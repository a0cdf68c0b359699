// Fall-off modes decoded once, outside the pixel loops. Every attenuation of
// the type-1 stages turns an excess d (how far a measured value lies beyond
// its knee) into a fall-off f through a small mode table, then into the gain
// 128 - f. Each table entry is either a power-of-two multiple of d (d / 4 up
// to 16 d) or a constant, so a mode becomes four numbers and the loops run the
// same branch-free arithmetic for every mode.
#pragma once

#include <cstdint>

#include "common/fixed.hpp"
#include "common/primitives.hpp"
#include "common/target.hpp"

namespace rawdev::inline RAWDEV_TARGET {

struct type1_falloff {
  int32_t right_shift;  // d is divided by 2^right_shift, truncating
  int32_t left_shift;   // then multiplied by 2^left_shift, wrapping
  int32_t scaled_mask;  // -1 when the mode scales d, 0 when it is constant
  int32_t constant;     // the fall-off of a constant mode
};

// f = d x 2^(left_shift - right_shift).
constexpr type1_falloff type1_falloff_scaled(int32_t right_shift,
                                             int32_t left_shift) {
  return {right_shift, left_shift, -1, 0};
}

constexpr type1_falloff type1_falloff_constant(int32_t falloff) {
  return {0, 0, 0, falloff};
}

// Modes 1, 2, 3, ... give d / 4, d / 2, d, 2 d, ...
constexpr type1_falloff type1_falloff_from_quarter(int32_t mode) {
  return mode <= 3 ? type1_falloff_scaled(3 - mode, 0)
                   : type1_falloff_scaled(0, mode - 3);
}

// Modes 1, 2, 3, ... give d, 2 d, 4 d, ...
constexpr type1_falloff type1_falloff_from_unit(int32_t mode) {
  return type1_falloff_scaled(0, mode - 1);
}

// d divided by 2^shift, truncating toward zero as the division does.
constexpr int32_t type1_divide_pow2(int32_t d, int32_t shift) {
  const int32_t bias = shr32(d, 31) & (shl32(1, shift) - 1);
  return shr32(add32(d, bias), shift);
}

constexpr int32_t type1_falloff_of(int32_t d, const type1_falloff& mode) {
  const int32_t scaled =
      shl32(type1_divide_pow2(d, mode.right_shift), mode.left_shift);
  return (scaled & mode.scaled_mask) + mode.constant;
}

// Gain in 1/128 of a measured value against a threshold: 128 below it,
// falling off by the excess at or beyond it.
constexpr int32_t type1_threshold_gain(int32_t value, int32_t threshold,
                                       const type1_falloff& mode) {
  const int32_t gain =
      falloff_gain(type1_falloff_of(sub32(value, threshold), mode));
  return value < threshold ? 128 : gain;
}

}  // namespace rawdev::inline RAWDEV_TARGET
