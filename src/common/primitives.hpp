// Clamping, coring, fall-off gains and packed-field decoding shared by the
// stages and the record readers. Most look only at the low 16 bits of their
// arguments, so an intermediate that has outgrown 16 bits wraps before it is
// compared.
#pragma once

#include <cstdint>

#include "common/fixed.hpp"
#include "common/target.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// Clamps to low..high, testing the upper bound first (so inverted bounds give
// high for values above it). All three arguments are read as 16 bits.
constexpr int32_t clamp_range(int32_t value, int32_t high, int32_t low) {
  const int32_t v = as16(value), h = as16(high), l = as16(low);
  if (v > h) return h;
  if (v < l) return l;
  return v;
}

// Clamps to 0..high, testing zero first; both arguments read as 16 bits.
constexpr int32_t clamp_zero_high(int32_t value, int32_t high) {
  const int32_t v = as16(value), h = as16(high);
  if (v < 0) return 0;
  if (v > h) return h;
  return v;
}

// Dead-zone coring: moves value toward zero by threshold, or to zero inside
// the dead zone. A negative threshold pushes values away from zero.
constexpr int32_t core(int32_t value, int32_t threshold) {
  const int32_t v = as16(value), t = as16(threshold);
  if (v >= t) return as16(v - t);
  if (v <= -t) return as16(v + t);
  return 0;
}

// As core, with 32-bit value and threshold: moves value toward zero by
// threshold, wrapping, or to zero inside the dead zone.
constexpr int32_t core32(int32_t value, int32_t threshold) {
  if (value > threshold) return sub32(value, threshold);
  if (value < neg32(threshold)) return add32(value, threshold);
  return 0;
}

// Decodes an isolated n-bit two's-complement field. The argument is not
// masked: 2^n is subtracted once from values at or above half.
constexpr int32_t sign_extend32(int32_t value, int32_t n) {
  const int32_t half = (1 << n) / 2;
  if (value < half) return value;
  return sub32(value, 1 << n);
}

// Smaller and larger of two values. Taken by value (std::min and std::max
// take references), so that loops over rows become min and max instructions.
constexpr int32_t min32(int32_t a, int32_t b) { return b < a ? b : a; }
constexpr int32_t max32(int32_t a, int32_t b) { return a < b ? b : a; }

// Gain in 1/128 left after a falloff: 128 - falloff, none once the falloff
// passes 128 (a negative falloff raises the gain).
constexpr int32_t falloff_gain(int32_t falloff) {
  return falloff <= 128 ? sub32(128, falloff) : 0;
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
