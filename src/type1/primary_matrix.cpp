#include "type1/primary_matrix.hpp"

#include <cstddef>

#include "common/fixed.hpp"
#include "common/primitives.hpp"
#include "type1/context.hpp"

namespace rawdev::inline RAWDEV_TARGET {

namespace {

// Weighted sum of luma (1/256) and the two colour differences (1/128), each
// product truncated on its own; green subtracts the colour differences.
int32_t weighted_sum(int32_t t, int32_t m, int32_t l, int32_t luma_weight,
                     int32_t chroma1_weight, int32_t chroma2_weight,
                     bool subtract_chroma) {
  const int32_t from_luma = div32(mul32(t, luma_weight), 256);
  const int32_t from_chroma1 = div32(mul32(m, chroma1_weight), 128);
  const int32_t from_chroma2 = div32(mul32(l, chroma2_weight), 128);
  if (subtract_chroma) {
    return sub32(sub32(from_luma, from_chroma1), from_chroma2);
  }
  return add32(add32(from_luma, from_chroma1), from_chroma2);
}

// Halved sum less the offset, then scaled by a white-balance gain in 1/128.
int32_t balanced(int32_t sum, int32_t offset, int32_t gain) {
  const int32_t corrected = as16(sub32(sum / 2, offset));
  return clamp_zero_high(div32(mul32(corrected, gain), 128), 4095);
}

}  // namespace

void type1_primary_matrix_row(int16_t* __restrict red_plane,
                              int16_t* __restrict green_plane,
                              int16_t* __restrict blue_plane,
                              const int16_t* __restrict sep_luma_plane,
                              const int16_t* __restrict sep_chroma1_plane,
                              const int16_t* __restrict sep_chroma2_plane,
                              const type1_context& context) {
  const int32_t count = context.plane_width;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t t = sep_luma_plane[i];
    const int32_t m = sep_chroma1_plane[i];
    const int32_t l = sep_chroma2_plane[i];
    const int32_t red =
        weighted_sum(t, m, l, context.red_from_luma, context.red_from_chroma1,
                     context.red_from_chroma2, false);
    const int32_t green = weighted_sum(t, m, l, context.green_from_luma,
                                       context.green_from_chroma1,
                                       context.green_from_chroma2, true);
    const int32_t blue =
        weighted_sum(t, m, l, context.blue_from_luma, context.blue_from_chroma1,
                     context.blue_from_chroma2, false);
    red_plane[i] = static_cast<int16_t>(
        balanced(red, context.red_offset, context.red_gain));
    green_plane[i] = static_cast<int16_t>(
        clamp_zero_high(sub32(green / 2, context.green_offset), 4095));
    blue_plane[i] = static_cast<int16_t>(
        balanced(blue, context.blue_offset, context.blue_gain));
  }
}

void type1_primary_matrix(int16_t* red_plane, int16_t* green_plane,
                          int16_t* blue_plane, const int16_t* sep_luma_plane,
                          const int16_t* sep_chroma1_plane,
                          const int16_t* sep_chroma2_plane,
                          const type1_context& context) {
  for (int32_t i = 0; i < context.band_rows; ++i) {
    const std::ptrdiff_t row =
        static_cast<std::ptrdiff_t>(i) * context.plane_width;
    type1_primary_matrix_row(red_plane + row, green_plane + row,
                             blue_plane + row, sep_luma_plane + row,
                             sep_chroma1_plane + row, sep_chroma2_plane + row,
                             context);
  }
}

}  // namespace rawdev::inline RAWDEV_TARGET
