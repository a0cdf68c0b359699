// Primary colour matrix: separated luma and colour differences to linear red,
// green and blue, with the white-balance gains on red and blue.
#pragma once

#include <cstdint>

#include "common/fixed.hpp"
#include "common/plane.hpp"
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
// With luma_in_range the caller guarantees a luma of 0..32767 and luma
// weights of 0..65535: the luma products are then not negative and do not
// wrap, and their quotients are shifts.
template <bool luma_in_range>
inline int32_t weighted_sum(int32_t t, int32_t m, int32_t l,
                            int32_t luma_weight, int32_t chroma1_weight,
                            int32_t chroma2_weight, bool subtract_chroma) {
  const int32_t from_luma = luma_in_range ? mul32(t, luma_weight) >> 8
                                          : div32(mul32(t, luma_weight), 256);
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

// Whether the three luma weights are 0..65535, so that a separated luma
// (0..32767) may take the luma_in_range sums.
constexpr bool type1_luma_weights_in_range(const type1_context& context) {
  const auto in_range = [](int32_t w) { return w >= 0 && w <= 65535; };
  return in_range(context.red_from_luma) && in_range(context.green_from_luma) &&
         in_range(context.blue_from_luma);
}

// The primary matrix of one sample: separated luma t, colour differences m
// and l. Inlined into the row loops that run it; luma_in_range as for
// weighted_sum.
template <bool luma_in_range = false>
inline type1_linear_rgb type1_primary_sample(int32_t t, int32_t m, int32_t l,
                                             const type1_context& context) {
  using type1_primary::balanced;
  constexpr auto weighted_sum = type1_primary::weighted_sum<luma_in_range>;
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

// Linear red, green and blue (0..4095) of every sample of the separated
// planes; the separated luma must lie in 0..32767, as the separation leaves
// it.
void type1_primary_matrix(const_plane sep_luma, const_plane sep_chroma1,
                          const_plane sep_chroma2, plane red, plane green,
                          plane blue, const type1_context& context,
                          plane_hints hints = plane_hints::none);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
