// Arithmetic written once for two lane types. A kernel runs on int16_t when
// its caller has shown that every intermediate fits 16 bits (12-bit samples,
// settings in the ranges the record reader gives them), twice as many lanes
// as the int32_t kernel that any other call takes; both give the same values.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "common/fixed.hpp"
#include "common/primitives.hpp"
#include "common/target.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// x as a lane of type T; an int16_t lane keeps its low 16 bits.
template <typename T>
T lane(int32_t x) {
  return static_cast<T>(x);
}

// x / 2^n of a value that is non-negative in the int16_t kernels; the shift
// is the same quotient there.
template <typename T>
T lane_divide(int32_t x, int n) {
  if constexpr (sizeof(T) == 2)
    return lane<T>(x >> n);
  else
    return lane<T>(x / (1 << n));
}

// clamp_range(x, high, low): x reduced to 16 bits, then clamped. An int16_t
// lane holds its reduced value already.
template <typename T>
T lane_clamp(T x, int32_t low, int32_t high) {
  if constexpr (sizeof(T) == 2)
    return std::min<T>(std::max<T>(x, lane<T>(low)), lane<T>(high));
  else
    return clamp_range(x, high, low);
}

// lane_clamp(x, -limit, limit): the magnitude of x clamped, with the sign of
// x. The int16_t kernels never hold -32768 here.
template <typename T>
T lane_clamp_symmetric(T x, int32_t limit) {
  if constexpr (sizeof(T) == 2) {
    const auto sign = lane<T>(x >> 15);  // 0 or -1
    const T magnitude = std::min<T>(lane<T>(std::abs(x)), lane<T>(limit));
    return lane<T>((magnitude ^ sign) - sign);
  } else {
    return clamp_range(x, limit, -limit);
  }
}

// clamp_range(x, high, 0) of a value that the int16_t kernels know to be
// non-negative, clamped there as unsigned.
template <typename T>
T lane_clamp_nonnegative(T x, int32_t high) {
  if constexpr (sizeof(T) == 2)
    return lane<T>(
        std::min(static_cast<uint16_t>(x), static_cast<uint16_t>(high)));
  else
    return clamp_range(x, high, 0);
}

// clamp_range(x, high, low) of a value that the int16_t kernels know to lie
// in low..high already.
template <typename T>
T lane_clamp_within(T x, int32_t low, int32_t high) {
  if constexpr (sizeof(T) == 2)
    return x;
  else
    return clamp_range(x, high, low);
}

// (a * b) / 2^n truncated toward zero. The int16_t kernels have b >= 0 and
// |a| * b below 65536: the magnitude is scaled on unsigned 16-bit lanes and
// takes the sign of a.
template <int n, typename T>
T lane_scaled_product(T a, T b) {
  if constexpr (sizeof(T) == 2) {
    const auto magnitude = static_cast<uint16_t>(
        static_cast<uint16_t>(std::abs(a)) * static_cast<uint16_t>(b));
    const auto q = static_cast<T>(static_cast<uint16_t>(magnitude >> n));
    const auto sign = lane<T>(a >> 15);  // 0 or -1
    return lane<T>((q ^ sign) - sign);
  } else {
    return mul32(a, b) / (1 << n);
  }
}

// (a * b) / 32 truncated toward zero. The int16_t kernels have |a| <= 4095
// and b in 0..32, whose product may pass 16 bits: the magnitude is the high
// half of the unsigned product (|a| * 16) * (b * 128).
template <typename T>
T lane_scaled_product_32(T a, T b) {
  if constexpr (sizeof(T) == 2) {
    const auto high = static_cast<uint16_t>(
        (uint32_t{static_cast<uint16_t>(std::abs(a) << 4)} *
         static_cast<uint16_t>(b << 7)) >>
        16);
    const auto q = static_cast<T>(high);
    const auto sign = lane<T>(a >> 15);  // 0 or -1
    return lane<T>((q ^ sign) - sign);
  } else {
    return mul32(a, b) / 32;
  }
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

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
