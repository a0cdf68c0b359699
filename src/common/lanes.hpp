// The arithmetic of the stages on vector lanes, written once.
//
// 16-bit lanes: every helper gives exactly the low 16 bits of the 32-bit
// computation it replaces, for the operands its comment allows; the stages
// keep only those bits of their products and quotients. A truncating
// division of a product becomes the product of the magnitudes, shifted, with
// the sign restored afterwards.
//
// Two lane types: a kernel runs on lane16 when its caller has shown that
// every intermediate fits 16 bits (12-bit samples, settings in the ranges
// the record reader gives them), twice as many lanes as the lane32 kernel
// that any other call takes; both give the same values.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "common/fixed.hpp"
#include "common/plane.hpp"
#include "common/primitives.hpp"
#include "common/target.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// ---------------------------------------------------------------------------
// Signs and magnitudes

// -1 for a negative value, else 0.
constexpr int16_t sign16(int16_t value) {
  return static_cast<int16_t>(value >> 15);
}

// |value| as unsigned 16 bits; -32768 gives 32768.
constexpr uint16_t magnitude16(int16_t value) {
  return static_cast<uint16_t>(value < 0 ? -int32_t{value} : int32_t{value});
}

// magnitude, negated where negative is -1: the sign restored.
constexpr int16_t with_sign(uint16_t magnitude, int16_t negative) {
  return static_cast<int16_t>((magnitude ^ negative) - negative);
}

// ---------------------------------------------------------------------------
// Scaled products: (a * b) / 2^n truncated toward zero

// Low 16 bits of floor(a * b / 2^shift) for unsigned 16-bit a and b, from the
// low and high halves of the 32-bit product. The low half is taken from a
// product with b read as signed (the same low bits), which keeps it a 16-bit
// multiplication.
template <int shift>
constexpr uint16_t shifted_product(uint16_t a, uint16_t b) {
  static_assert(shift > 0 && shift < 16);
  const auto low = static_cast<uint16_t>(int32_t{a} * static_cast<int16_t>(b));
  const auto high = static_cast<uint16_t>((uint32_t{a} * uint32_t{b}) >> 16);
  return static_cast<uint16_t>((high << (16 - shift)) | (low >> shift));
}

// An unsigned 16-bit factor b split for a division by 2^shift: its whole
// multiples of 2^shift and the rest, moved up to 16 bits.
template <int shift>
struct split_factor {
  int16_t multiples;
  uint16_t rest;
};

template <int shift>
constexpr split_factor<shift> split_factor_of(uint16_t b) {
  static_assert(shift > 0 && shift < 16);
  return {static_cast<int16_t>(b >> shift),
          static_cast<uint16_t>(b << (16 - shift))};
}

// shifted_product for a factor that several a share (one fixed for the call,
// or one per position taken by two samples): a times the multiples (the low
// half of a 16-bit product) plus a times the rest over 2^shift (the high
// half of one), which leaves out the shifts that join the halves.
template <int shift>
constexpr uint16_t shifted_product(uint16_t a, split_factor<shift> b) {
  const auto whole = static_cast<uint16_t>(int32_t{a} * b.multiples);
  const auto part =
      static_cast<uint16_t>((uint32_t{a} * uint32_t{b.rest}) >> 16);
  return static_cast<uint16_t>(whole + part);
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
// 16-bit value and a factor of magnitude at most 2^16 - 1. The factor is
// taken split, as it is mostly fixed for the call.
template <int shift>
constexpr int16_t scaled_product(int16_t value, signed_factor factor) {
  return with_sign(
      shifted_product<shift>(magnitude16(value),
                             split_factor_of<shift>(factor.magnitude)),
      static_cast<int16_t>(sign16(value) ^ factor.negative));
}

// (value * factor) / 2^shift, truncating toward zero, for a factor of
// 0..2^shift - 1 and a magnitude that fits below 2^(16 - value_shift): the
// quotient is the high half of the magnitude's product with factor, each
// moved up so that the two shifts make 16.
template <int shift, int value_shift = 0>
constexpr int16_t scaled_product_high(int16_t value, int16_t factor) {
  static_assert(shift > 0 && value_shift >= 0 && shift + value_shift <= 16);
  const auto high = static_cast<uint16_t>(
      (uint32_t{static_cast<uint16_t>(magnitude16(value) << value_shift)} *
       static_cast<uint16_t>(factor << (16 - shift - value_shift))) >>
      16);
  return with_sign(high, sign16(value));
}

// value x gain / 128, truncated toward zero, for a gain of 0..128. With the
// magnitude split as 128 a + b, the quotient is a x gain + b x gain / 128,
// and each product fits 16 unsigned bits.
constexpr int16_t scale16(int16_t value, int16_t gain) {
  const uint16_t magnitude = static_cast<uint16_t>(value < 0 ? -value : value);
  const uint16_t g = static_cast<uint16_t>(gain);
  const uint16_t whole = static_cast<uint16_t>((magnitude >> 7) * g);
  const uint16_t part =
      static_cast<uint16_t>(static_cast<uint16_t>((magnitude & 127) * g) >> 7);
  const uint16_t quotient = static_cast<uint16_t>(whole + part);
  return static_cast<int16_t>(value < 0 ? -quotient : quotient);
}

// ---------------------------------------------------------------------------
// Clamps, coring and knees on 16-bit operands

// clamp_range on 16-bit operands: the upper bound is tested first.
constexpr int16_t clamp16(int16_t value, int16_t high, int16_t low) {
  const int16_t raised = value < low ? low : value;
  return value > high ? high : raised;
}

// As clamp16 for bounds known to be ordered (low <= high), where the two
// tests give the same result in either order.
constexpr int16_t clamp16_ordered(int16_t value, int16_t high, int16_t low) {
  const int16_t raised = value < low ? low : value;
  return raised > high ? high : raised;
}

// core on 16-bit operands, for any threshold. A threshold of -32768 keeps
// every value on the first rule, so its wrapped negation is never compared.
constexpr int16_t core16(int16_t value, int16_t threshold) {
  const auto negated = static_cast<int16_t>(-threshold);
  const auto lowered = static_cast<int16_t>(value - threshold);
  const auto raised = static_cast<int16_t>(value + threshold);
  const int16_t outer = value > negated ? int16_t{0} : raised;
  return value < threshold ? outer : lowered;
}

// core16 of a threshold of 0..32767: the value less its own value held to
// -threshold..threshold.
constexpr int16_t core16_nonnegative(int16_t value, int16_t threshold) {
  const int16_t inside =
      std::clamp(value, static_cast<int16_t>(-threshold), threshold);
  return static_cast<int16_t>(value - inside);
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

// The knees a caller may promise: that the lower knee is at most 32767, so
// no run reaches 2^16, and that limit_low <= limit_high (narrow); and, on
// top of that, that the lower knee is at most the upper one (ordered), so
// that x held between the knees is the knee it lies beyond, or x itself.
enum class knee_range : uint8_t { any, narrow, ordered };

template <knee_range range>
constexpr int16_t knee16(int16_t x, const knee_lanes& k) {
  if constexpr (range == knee_range::ordered) {
    const bool above = x > k.upper;
    const int16_t knee = std::clamp(x, k.lower, k.upper);
    const auto run = above ? static_cast<uint16_t>(x - knee)
                           : static_cast<uint16_t>(knee - x);
    const uint16_t slope =
        above ? k.slope_above.magnitude : k.slope_below.magnitude;
    const int16_t flip =
        above ? k.slope_above.negative : k.slope_below.negative;
    const uint16_t step = shifted_product<3>(run, slope);
    return clamp16_ordered(static_cast<int16_t>(knee + with_sign(step, flip)),
                           k.limit_high, k.limit_low);
  }
  const bool above = x > k.upper;
  const bool not_below = x > k.below_max;
  const auto run = above ? static_cast<uint16_t>(x - k.upper)
                         : static_cast<uint16_t>(k.lower - x);
  const uint16_t slope =
      above ? k.slope_above.magnitude : k.slope_below.magnitude;
  const int16_t flip = above ? k.slope_above.negative : k.slope_below.negative;
  const int16_t knee = above ? k.upper : k.lower;
  const uint16_t step = shifted_product<3>(run, slope);
  const auto shaped = static_cast<int16_t>(knee + with_sign(step, flip));
  if constexpr (range == knee_range::narrow) {
    return clamp16_ordered(above || !not_below ? shaped : x, k.limit_high,
                           k.limit_low);
  } else {
    const int16_t limited =
        clamp16(above || !not_below ? shaped : x, k.limit_high, k.limit_low);
    return x == INT16_MIN ? k.at_min : limited;
  }
}

// ---------------------------------------------------------------------------
// Fall-off gains in 16-bit lanes

// A distance beyond a knee or threshold becomes a gain in 1/128 through one
// rule for every mode: reduction = (distance x multiplier) >> shift + bias,
// read as 16 bits; the gain is 128 - reduction, or 0 once the reduction
// passes 128. A mode that keeps the gain has multiplier 0 and bias 0, one
// that removes it bias 129; a negative reduction raises the gain.
struct falloff16 {
  uint16_t multiplier;
  int16_t shift;
  int16_t bias;
};

inline constexpr falloff16 keep_gain = {0, 0, 0};
inline constexpr falloff16 remove_gain = {0, 0, 129};

// The distance is held as 16 bits unsigned; only the low 16 bits of its
// product with the multiplier are kept. A stage whose rules all shift by one
// amount names it as fixed_shift, which makes the shift a constant of its
// kernel.
inline constexpr int own_shift = -1;

template <int fixed_shift = own_shift>
constexpr uint16_t falloff16_gain(const falloff16& rule, uint16_t distance) {
  static_assert(fixed_shift >= own_shift && fixed_shift < 16);
  const auto product = static_cast<uint16_t>(distance * rule.multiplier);
  const int shift = fixed_shift == own_shift ? rule.shift & 15 : fixed_shift;
  const auto reduction = static_cast<int16_t>((product >> shift) + rule.bias);
  return reduction <= 128 ? static_cast<uint16_t>(128 - reduction)
                          : uint16_t{0};
}

// ---------------------------------------------------------------------------
// Operations over either lane type

// The two lane types. A kernel is written once as template <class Lane>
// over the operations below, which wrap as the 32-bit arithmetic does on
// lane32 and give its low 16 bits on lane16; a stage's fits16 picks the lane
// once per call.
using lane16 = int16_t;
using lane32 = int32_t;

// x as a Lane; a lane16 keeps its low 16 bits.
template <class Lane>
Lane lane(int32_t x) {
  return static_cast<Lane>(x);
}

// x / 2^n of a value that is non-negative in the lane16 kernels; the shift
// is the same quotient there.
template <class Lane>
Lane lane_divide(int32_t x, int n) {
  if constexpr (std::is_same_v<Lane, lane16>)
    return lane<Lane>(x >> n);
  else
    return lane<Lane>(x / (1 << n));
}

// clamp_range(x, high, low): x reduced to 16 bits, then clamped. A lane16
// holds its reduced value already.
template <class Lane>
Lane lane_clamp(Lane x, int32_t low, int32_t high) {
  if constexpr (std::is_same_v<Lane, lane16>)
    return std::min<Lane>(std::max<Lane>(x, lane<Lane>(low)), lane<Lane>(high));
  else
    return clamp_range(x, high, low);
}

// lane_clamp(x, -limit, limit): the magnitude of x clamped, with the sign of
// x. The lane16 kernels never hold -32768 here.
template <class Lane>
Lane lane_clamp_symmetric(Lane x, int32_t limit) {
  if constexpr (std::is_same_v<Lane, lane16>) {
    const Lane magnitude =
        std::min<Lane>(lane<Lane>(std::abs(x)), lane<Lane>(limit));
    return with_sign(static_cast<uint16_t>(magnitude), sign16(x));
  } else {
    return clamp_range(x, limit, -limit);
  }
}

// clamp_range(x, high, 0) of a value that the lane16 kernels know to be
// non-negative, clamped there as unsigned.
template <class Lane>
Lane lane_clamp_nonnegative(Lane x, int32_t high) {
  if constexpr (std::is_same_v<Lane, lane16>)
    return lane<Lane>(
        std::min(static_cast<uint16_t>(x), static_cast<uint16_t>(high)));
  else
    return clamp_range(x, high, 0);
}

// clamp_range(x, high, low) of a value that the lane16 kernels know to lie
// in low..high already.
template <class Lane>
Lane lane_clamp_within(Lane x, int32_t low, int32_t high) {
  if constexpr (std::is_same_v<Lane, lane16>)
    return x;
  else
    return clamp_range(x, high, low);
}

// (a * b) / 2^n truncated toward zero. The lane16 kernels have b >= 0 and
// |a| * b below 65536: the magnitude is scaled on unsigned 16-bit lanes and
// takes the sign of a.
template <int n, class Lane>
Lane lane_scaled_product(Lane a, Lane b) {
  if constexpr (std::is_same_v<Lane, lane16>) {
    const auto magnitude = static_cast<uint16_t>(
        static_cast<uint16_t>(std::abs(a)) * static_cast<uint16_t>(b));
    return with_sign(static_cast<uint16_t>(magnitude >> n), sign16(a));
  } else {
    return mul32(a, b) / (1 << n);
  }
}

// (a * b) / 32 truncated toward zero. The lane16 kernels have |a| <= 4095
// and b in 0..32, whose product may pass 16 bits.
template <class Lane>
Lane lane_scaled_product_32(Lane a, Lane b) {
  if constexpr (std::is_same_v<Lane, lane16>)
    return scaled_product_high<5, 4>(a, b);
  else
    return mul32(a, b) / 32;
}

// Whether every one of the count samples lies in 0..4095: read as unsigned,
// the negative ones lie above 32767. The two halves are scanned side by
// side, which halves the loop steps.
inline bool within_12_bits(const int16_t* samples, int32_t count) {
  const int32_t half = std::max(count, 0) / 2;
  uint16_t high = 0, high_second = 0;
  for (int32_t k = 0; k < half; ++k) {
    high = std::max(high, static_cast<uint16_t>(samples[k]));
    high_second =
        std::max(high_second, static_cast<uint16_t>(samples[half + k]));
  }
  for (int32_t k = 2 * half; k < count; ++k)
    high = std::max(high, static_cast<uint16_t>(samples[k]));
  return std::max(high, high_second) <= 4095;
}

// Whether every sample of a plane's rows lies in 0..4095.
inline bool within_12_bits(const_plane p) {
  for (int32_t y = 0; y < p.rows; ++y)
    if (!within_12_bits(p.row(y), p.width)) return false;
  return true;
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
