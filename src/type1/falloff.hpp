// Fall-off modes decoded once, outside the pixel loops. Every attenuation of
// the type-1 stages turns an excess d (how far a measured value lies beyond
// its knee) into a fall-off f through a small mode table, then into the gain
// 128 - f. Each table entry is either a power-of-two multiple of d (d / 4 up
// to 16 d) or a constant, so a mode becomes four numbers and the loops run the
// same branch-free arithmetic for every mode; in 16-bit lanes it becomes the
// common fall-off rule.
#pragma once

#include <algorithm>
#include <cstdint>

#include "common/fixed.hpp"
#include "common/lanes.hpp"
#include "common/primitives.hpp"
#include "common/target.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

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

// Colour against a measured level (a neighbour step, an edge level): mode 0
// never attenuates, 1..5 fall off at d up to 16 d, any other mode removes the
// colour at or beyond the threshold.
constexpr type1_falloff type1_colour_level_falloff(int32_t mode) {
  if (mode >= 1 && mode <= 5) return type1_falloff_from_unit(mode);
  return type1_falloff_constant(mode == 0 ? 0 : 128);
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

// The same gains in 16-bit lanes. Every mode scales by 2^-2 .. 2^4, so an
// excess clamped to 0..1023 keeps the product with the 16-bit multiplier
// below 2^16, and an excess of 516 or more already removes all gain (its
// fall-off is at least 129): for excesses that do not wrap in 32 bits the
// clamp changes no gain.
constexpr int32_t type1_excess16_limit = 1023;

// A mode as a 16-bit fall-off: the excess times 2^(2 - right_shift +
// left_shift), shifted right by 2; a constant mode is the bias alone.
constexpr int type1_falloff16_shift = 2;

constexpr falloff16 type1_narrowed(const type1_falloff& mode) {
  return {static_cast<uint16_t>(((4 >> mode.right_shift) << mode.left_shift) &
                                mode.scaled_mask),
          type1_falloff16_shift, static_cast<int16_t>(mode.constant)};
}

constexpr int16_t type1_falloff_gain16(int16_t d, const falloff16& mode) {
  const int16_t excess =
      std::clamp(d, int16_t{0}, int16_t{type1_excess16_limit});
  return static_cast<int16_t>(falloff16_gain<type1_falloff16_shift>(
      mode, static_cast<uint16_t>(excess)));
}

// A threshold and its fall-off in 16-bit lanes. For a threshold that is not
// negative the excess of every value that reaches it is exact in 16 bits
// and does not wrap in 32; a threshold above every 16-bit value never
// attenuates.
struct type1_threshold16 {
  int16_t level;
  falloff16 mode;
};

constexpr type1_threshold16 type1_narrowed_threshold(
    int32_t level, const type1_falloff& mode) {
  if (level > 32767) return {32767, keep_gain};
  return {static_cast<int16_t>(level), type1_narrowed(mode)};
}

constexpr int16_t type1_threshold_gain16(int16_t value,
                                         const type1_threshold16& t) {
  const int16_t gain =
      type1_falloff_gain16(static_cast<int16_t>(value - t.level), t.mode);
  return value < t.level ? int16_t{128} : gain;
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
