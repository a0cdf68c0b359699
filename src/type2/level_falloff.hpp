// The attenuation modes of the type-2 edge and chroma stages, decided once
// per call: a mode becomes a rule that turns a distance beyond a knee into a
// gain in 1/128 with the same arithmetic for every mode, so a row runs
// without a branch on the mode.
#pragma once

#include <cstdint>

#include "common/target.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// Reduction = (distance x multiplier) >> shift + bias, read as 16 bits. A
// rule shifts only with multiplier 1, so the product's low 16 bits are all
// the reduction needs. Mode 0 has multiplier 0 (full gain); a mode that
// removes the signal has bias 129, past 128.
struct level_falloff {
  uint16_t multiplier;
  int16_t shift;
  int16_t bias;
};

inline constexpr level_falloff keep_level = {0, 0, 0};
inline constexpr level_falloff remove_level = {0, 0, 129};

// The distance is held as 16 bits unsigned: beyond a luma knee it is
// 0..40959, beyond the edge threshold it is already read as 16 bits. The gain
// is 128 - reduction, or 0 once the reduction passes 128; a negative
// reduction gives a gain of up to 32896.
inline uint16_t level_falloff_gain(const level_falloff& rule,
                                   uint16_t distance) {
  const auto product = static_cast<uint16_t>(distance * rule.multiplier);
  const auto reduction =
      static_cast<int16_t>((product >> (rule.shift & 15)) + rule.bias);
  return reduction <= 128 ? static_cast<uint16_t>(128 - reduction)
                          : uint16_t{0};
}

// The knees of a gain by luma level (in units of luma/4) and their rules.
struct level_knees {
  int16_t dark_knee, bright_knee;
  level_falloff dark, bright;
};

// Gain by luma level: the dark rule below the dark knee (it wins where the
// knees overlap), the bright rule at and above the bright knee, full gain
// between them. Each distance is positive where its rule applies. Masks
// rather than selects keep the gain in 16-bit lanes.
inline uint16_t luma_level_gain(const level_knees& k, int16_t luma) {
  const auto q = static_cast<int16_t>(luma / 4);
  const auto dark = static_cast<uint16_t>(-int32_t{q < k.dark_knee});
  const auto inner = static_cast<uint16_t>(-int32_t{q < k.bright_knee});
  const uint16_t dark_gain =
      level_falloff_gain(k.dark, static_cast<uint16_t>(k.dark_knee - q));
  const uint16_t bright_gain =
      level_falloff_gain(k.bright, static_cast<uint16_t>(q - k.bright_knee));
  const auto not_dark =
      static_cast<uint16_t>((128 & inner) | (bright_gain & ~inner));
  return static_cast<uint16_t>((dark_gain & dark) | (not_dark & ~dark));
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
