// Primary colour matrix: separated luma and colour differences to linear red,
// green and blue, with the white-balance gains on red and blue.
#pragma once

#include <cstdint>

#include "common/fixed.hpp"
#include "common/primitives.hpp"
#include "common/target.hpp"
#include "type1/context.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// Linear red, green and blue of one sample, each 0..4095.
struct type1_linear_rgb {
  int32_t red;
  int32_t green;
  int32_t blue;
};

namespace type1_primary {

// Weighted sum of luma (1/256) and the two colour differences (1/128), each
// product truncated on its own; green subtracts the colour differences.
inline int32_t weighted_sum(int32_t t, int32_t m, int32_t l,
                            int32_t luma_weight, int32_t chroma1_weight,
                            int32_t chroma2_weight, bool subtract_chroma) {
  const int32_t from_luma = div32(mul32(t, luma_weight), 256);
  const int32_t from_chroma1 = div32(mul32(m, chroma1_weight), 128);
  const int32_t from_chroma2 = div32(mul32(l, chroma2_weight), 128);
  if (subtract_chroma) {
    return sub32(sub32(from_luma, from_chroma1), from_chroma2);
  }
  return add32(add32(from_luma, from_chroma1), from_chroma2);
}

// Halved sum less the offset, then scaled by a white-balance gain in 1/128.
inline int32_t balanced(int32_t sum, int32_t offset, int32_t gain) {
  const int32_t corrected = as16(sub32(sum / 2, offset));
  return clamp_zero_high(div32(mul32(corrected, gain), 128), 4095);
}

}  // namespace type1_primary

// The primary matrix of one sample: separated luma t, colour differences m
// and l. Inlined into the row loops that run it.
inline type1_linear_rgb type1_primary_sample(int32_t t, int32_t m, int32_t l,
                                             const type1_context& context) {
  using type1_primary::balanced;
  using type1_primary::weighted_sum;
  const int32_t red =
      weighted_sum(t, m, l, context.red_from_luma, context.red_from_chroma1,
                   context.red_from_chroma2, false);
  const int32_t green =
      weighted_sum(t, m, l, context.green_from_luma, context.green_from_chroma1,
                   context.green_from_chroma2, true);
  const int32_t blue =
      weighted_sum(t, m, l, context.blue_from_luma, context.blue_from_chroma1,
                   context.blue_from_chroma2, false);
  return {
      .red = balanced(red, context.red_offset, context.red_gain),
      .green = clamp_zero_high(sub32(green / 2, context.green_offset), 4095),
      .blue = balanced(blue, context.blue_offset, context.blue_gain)};
}

// Per sample over the whole band; outputs are 0..4095.
void type1_primary_matrix(int16_t* red_plane, int16_t* green_plane,
                          int16_t* blue_plane, const int16_t* sep_luma_plane,
                          const int16_t* sep_chroma1_plane,
                          const int16_t* sep_chroma2_plane,
                          const type1_context& context);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
