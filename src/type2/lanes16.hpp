// The 16-bit arithmetic of the type-2 edge and chroma stages, written so that
// a row runs on 16-bit lanes. Each helper gives exactly the low 16 bits of the
// 32-bit computation it replaces, for every 16-bit operand: the stages keep
// only those bits of their products and quotients. Truncating division of a
// product becomes the product of the magnitudes, shifted, with the sign put
// back afterwards.
#pragma once

#include <cstdint>

#include "common/fixed.hpp"
#include "common/primitives.hpp"
#include "common/target.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// Low 16 bits of floor(a * b / 2^shift) for unsigned 16-bit a and b, from the
// low and high halves of the 32-bit product. The low half is taken from a
// product with b read as signed (the same low bits), which keeps it a 16-bit
// multiplication.
template <int shift>
inline uint16_t shifted_product(uint16_t a, uint16_t b) {
  static_assert(shift > 0 && shift < 16);
  const auto low = static_cast<uint16_t>(int32_t{a} * static_cast<int16_t>(b));
  const auto high = static_cast<uint16_t>((uint32_t{a} * uint32_t{b}) >> 16);
  return static_cast<uint16_t>((high << (16 - shift)) | (low >> shift));
}

// A signed factor as its magnitude and a sign mask (-1 when negative).
struct signed_factor {
  uint16_t magnitude;
  int16_t negative;
};

constexpr signed_factor signed_factor_of(int32_t factor) {
  const int32_t magnitude = factor < 0 ? -factor : factor;
  return {static_cast<uint16_t>(magnitude),
          static_cast<int16_t>(factor < 0 ? -1 : 0)};
}

// Low 16 bits of (value * factor) / 2^shift, truncating toward zero, for a
// 16-bit value and a factor of magnitude at most 2^16 - 1.
template <int shift>
inline int16_t scaled_product(int16_t value, signed_factor factor) {
  const auto magnitude =
      static_cast<uint16_t>(value < 0 ? -int32_t{value} : int32_t{value});
  const uint16_t quotient = shifted_product<shift>(magnitude, factor.magnitude);
  const auto flip = static_cast<int16_t>((value >> 15) ^ factor.negative);
  return static_cast<int16_t>((quotient ^ flip) - flip);
}

// clamp_range on 16-bit operands: the upper bound is tested first.
inline int16_t clamp16(int16_t value, int16_t high, int16_t low) {
  const int16_t raised = value < low ? low : value;
  return value > high ? high : raised;
}

// As clamp16 for bounds known to be ordered (low <= high), where the two
// tests give the same result in either order.
inline int16_t clamp16_ordered(int16_t value, int16_t high, int16_t low) {
  const int16_t raised = value < low ? low : value;
  return raised > high ? high : raised;
}

// core on 16-bit operands. A threshold of -32768 keeps every value on the
// first rule, so its wrapped negation is never compared.
inline int16_t core16(int16_t value, int16_t threshold) {
  const auto negated = static_cast<int16_t>(-threshold);
  const auto lowered = static_cast<int16_t>(value - threshold);
  const auto raised = static_cast<int16_t>(value + threshold);
  const int16_t outer = value > negated ? int16_t{0} : raised;
  return value < threshold ? outer : lowered;
}

// A knee curve with its knees, slopes and limits in 16 bits: identity from
// the lower knee to the upper one, slope in 1/8 beyond them, then the limits.
// Values above upper take the upper slope; values up to below_max (the lower
// knee minus one) take the lower slope. The run beyond a knee is held
// unsigned; it reaches 2^16 only for -32768 below a lower knee of +32768, so
// the shaped value of -32768 is found once per call.
struct knee_lanes {
  int16_t upper, lower, below_max;
  signed_factor slope_above, slope_below;
  int16_t limit_high, limit_low;
  int16_t at_min;
};

// A curve from its upper knee (16-bit) and its lower knee (-32767..32768);
// both knee tests are strict. Below the lower knee the run is negative, so
// that slope's sign is turned over. -32768 is always below the lower knee.
constexpr knee_lanes knee_lanes_of(int32_t upper, int32_t slope_pos,
                                   int32_t lower, int32_t slope_neg,
                                   int32_t limit_high, int32_t limit_low) {
  const signed_factor below = signed_factor_of(slope_neg);
  const int32_t shaped_min =
      add32(lower, mul32(sub32(INT16_MIN, lower), slope_neg) / 8);
  return {static_cast<int16_t>(upper),
          static_cast<int16_t>(lower),
          static_cast<int16_t>(lower - 1),
          signed_factor_of(slope_pos),
          {below.magnitude, static_cast<int16_t>(slope_neg > 0 ? -1 : 0)},
          static_cast<int16_t>(limit_high),
          static_cast<int16_t>(limit_low),
          static_cast<int16_t>(clamp_range(shaped_min, limit_high, limit_low))};
}

// narrow_knees: the caller knows that the lower knee is at most 32767, so no
// run reaches 2^16, and that limit_low <= limit_high.
template <bool narrow_knees>
inline int16_t knee16(int16_t x, const knee_lanes& k) {
  const bool above = x > k.upper;
  const bool not_below = x > k.below_max;
  const auto run = above ? static_cast<uint16_t>(x - k.upper)
                         : static_cast<uint16_t>(k.lower - x);
  const uint16_t slope =
      above ? k.slope_above.magnitude : k.slope_below.magnitude;
  const int16_t flip = above ? k.slope_above.negative : k.slope_below.negative;
  const int16_t knee = above ? k.upper : k.lower;
  const uint16_t step = shifted_product<3>(run, slope);
  const auto shaped = static_cast<int16_t>(knee + ((step ^ flip) - flip));
  if constexpr (narrow_knees) {
    return clamp16_ordered(above || !not_below ? shaped : x, k.limit_high,
                           k.limit_low);
  } else {
    const int16_t limited =
        clamp16(above || !not_below ? shaped : x, k.limit_high, k.limit_low);
    return x == INT16_MIN ? k.at_min : limited;
  }
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
