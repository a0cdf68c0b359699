// Two's-complement arithmetic of the pipelines: 32-bit sums and products wrap,
// 16-bit values are the low half of a 32-bit intermediate read as signed, and
// division truncates toward zero. Every operation that would be undefined on
// plain int (signed overflow, negating or dividing the most negative value,
// wide shifts, out-of-range double conversion) goes through these helpers.
#pragma once

#include <cstdint>

#include "common/target.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// Low 16 bits of a 32-bit intermediate, read as signed: what a 16-bit register
// holds.
constexpr int32_t as16(int32_t v) {
  return static_cast<int16_t>(static_cast<uint16_t>(v));
}

// as16 by shifts, for loops over 32-bit lanes: the value stays in its lane
// instead of being packed to 16 bits and widened again.
constexpr int32_t as16_lane(int32_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(v) << 16) >> 16;
}

// Low 32 bits of a wider value, read as signed.
constexpr int32_t wrap32(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

constexpr int32_t add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) +
                              static_cast<uint32_t>(b));
}

constexpr int32_t sub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) -
                              static_cast<uint32_t>(b));
}

constexpr int32_t mul32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) *
                              static_cast<uint32_t>(b));
}

constexpr int32_t neg32(int32_t a) {
  return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}

// Truncating division; the one unrepresentable quotient, INT32_MIN / -1,
// wraps to INT32_MIN. The divisor must not be zero.
constexpr int32_t div32(int32_t a, int32_t b) {
  if (b == -1) return neg32(a);
  return a / b;
}

// Remainder of the truncating division, with the sign of the dividend.
constexpr int32_t mod32(int32_t a, int32_t b) {
  if (b == -1) return 0;
  return a % b;
}

// Left shift of the 32-bit pattern; the count is taken modulo 32 as the
// processor does.
constexpr int32_t shl32(int32_t a, int32_t n) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) << (n & 31));
}

// Arithmetic (flooring) right shift; the count is taken modulo 32.
constexpr int32_t shr32(int32_t a, int32_t n) { return a >> (n & 31); }

// as16(v >> n) and as16(v / 2^n) (truncating) for 1 <= n <= 16, in the same
// way: the 16 bits of the quotient are moved to the top of the lane and
// shifted back.
constexpr int32_t shifted_as16_lane(int32_t v, int32_t n) {
  return static_cast<int32_t>(static_cast<uint32_t>(v) << (16 - n)) >> 16;
}

constexpr int32_t quotient_as16_lane(int32_t v, int32_t n) {
  return shifted_as16_lane(add32(v, shr32(v, 31) & ((1 << n) - 1)), n);
}

// Double to 32-bit integer, truncating toward zero. A value outside the 32-bit
// range, or NaN, gives INT32_MIN, the processor's "integer indefinite".
inline int32_t trunc32(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
