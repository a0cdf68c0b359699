// The attenuation modes of the type-2 edge and chroma stages, decided once
// per call: a mode becomes a rule that turns a distance beyond a knee into a
// gain in 1/128 with the same arithmetic for every mode, so a row runs
// without a branch on the mode.
#pragma once

#include <cstdint>

#include "common/lanes.hpp"
#include "common/target.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// Rules of the common 16-bit fall-off (common/lanes.hpp). A rule shifts only
// with multiplier 1, so the product's low 16 bits are all the reduction
// needs. The distance is held as 16 bits unsigned: beyond a luma knee it is
// 0..40959, beyond the edge threshold it is already read as 16 bits; a
// negative reduction gives a gain of up to 32896.

// The rule of a luma-level mode (distance in luma/4): 0 keeps the gain,
// 1 to steepest take a quarter, half, one, two, four, ... times the distance,
// any other mode removes the gain.
constexpr falloff16 level_falloff(int32_t mode, int32_t steepest) {
  if (mode == 0) return keep_gain;
  if (mode < 1 || mode > steepest) return remove_gain;
  if (mode <= 3) return {1, static_cast<int16_t>(3 - mode), 0};
  return {static_cast<uint16_t>(1 << (mode - 3)), 0, 0};
}

// The knees of a gain by luma level (in units of luma/4) and their rules.
struct level_knees {
  int16_t dark_knee, bright_knee;
  falloff16 dark, bright;
};

// Gain by the luma's quarter level q: the dark rule below the dark knee (it
// wins where the knees overlap), the bright rule at and above the bright knee,
// full gain between them. Each distance is positive where its rule applies.
// Masks rather than selects keep the gain in 16-bit lanes.
inline uint16_t quarter_level_gain(const level_knees& k, int16_t q) {
  const auto dark = static_cast<uint16_t>(-int32_t{q < k.dark_knee});
  const auto inner = static_cast<uint16_t>(-int32_t{q < k.bright_knee});
  const uint16_t dark_gain =
      falloff16_gain(k.dark, static_cast<uint16_t>(k.dark_knee - q));
  const uint16_t bright_gain =
      falloff16_gain(k.bright, static_cast<uint16_t>(q - k.bright_knee));
  const auto not_dark =
      static_cast<uint16_t>((128 & inner) | (bright_gain & ~inner));
  return static_cast<uint16_t>((dark_gain & dark) | (not_dark & ~dark));
}

// The gain of a luma sample, whose quarter level truncates toward zero.
inline uint16_t luma_level_gain(const level_knees& k, int16_t luma) {
  return quarter_level_gain(k, static_cast<int16_t>(luma / 4));
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
