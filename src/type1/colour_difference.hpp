// Colour-difference matrix: the luma from the luma-path values, Cb and Cr
// from the colour-path values, scaled by the saturation and cored; the
// stage renders the linear planes through both tone curves first.
#pragma once

#include <algorithm>
#include <cstdint>

#include "common/fixed.hpp"
#include "common/plane.hpp"
#include "common/primitives.hpp"
#include "common/target.hpp"
#include "type1/context.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// Luma, Cb and Cr of one sample.
struct type1_luma_chroma {
  int32_t luma;  // capped at 4095 but not bounded below
  int32_t cb;    // -2048..2047
  int32_t cr;    // -2048..2047
};

namespace type1_colour {

// Weighted colour difference times the saturation, in 1/32768, cored and
// clamped to the signed 12-bit range.
inline int32_t colour_difference(int32_t red_minus_green,
                                 int32_t blue_minus_green, int32_t rg_weight,
                                 int32_t bg_weight,
                                 const type1_context& context) {
  const int32_t weighted = add32(mul32(rg_weight, red_minus_green),
                                 mul32(bg_weight, blue_minus_green));
  const int32_t v = core32(div32(mul32(weighted, context.saturation), 32768),
                           context.cd_coring);
  return std::clamp(v, -2048, 2047);
}

}  // namespace type1_colour

// The colour-difference matrix of one sample: luma-path red, green and blue,
// colour-path red, green and blue. Inlined into the row loops that run it.
inline type1_luma_chroma type1_colour_difference_sample(
    int32_t red, int32_t green, int32_t blue, int32_t chroma_red,
    int32_t chroma_green, int32_t chroma_blue, const type1_context& context) {
  using type1_colour::colour_difference;
  const int32_t sum = add32(add32(mul32(red, context.y_red_weight),
                                  mul32(green, context.y_green_weight)),
                            mul32(blue, context.y_blue_weight));
  // Only the top is bounded here; the edge enhancement clamps below later.
  const int32_t y = sub32(sum / 1024, context.y_offset);
  const int32_t dr = chroma_red - chroma_green;
  const int32_t db = chroma_blue - chroma_green;
  return {.luma = y > 4095 ? 4095 : as16(y),
          .cb = colour_difference(dr, db, context.cb_rg_weight,
                                  context.cb_bg_weight, context),
          .cr = colour_difference(dr, db, context.cr_rg_weight,
                                  context.cr_bg_weight, context)};
}

// Luma, Cb and Cr of every sample of the linear planes (0..4095), each
// rendered through the luma curve for the luma and through the colour curve
// for the colour differences.
void type1_colour_difference(const_plane red, const_plane green,
                             const_plane blue, plane luma, plane cb, plane cr,
                             const type1_context& context,
                             plane_hints hints = plane_hints::none);

// type1_primary_matrix and type1_colour_difference in one pass, without the
// linear planes between them.
void type1_primary_colour_difference(const_plane sep_luma,
                                     const_plane sep_chroma1,
                                     const_plane sep_chroma2, plane luma,
                                     plane cb, plane cr,
                                     const type1_context& context,
                                     plane_hints hints = plane_hints::none);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
