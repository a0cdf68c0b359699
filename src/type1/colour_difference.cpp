#include "type1/colour_difference.hpp"

#include <algorithm>
#include <cstddef>

#include "common/fixed.hpp"
#include "common/primitives.hpp"
#include "type1/context.hpp"

namespace rawdev::inline RAWDEV_TARGET {

namespace {

// Weighted colour difference times the saturation, in 1/32768, cored and
// clamped to the signed 12-bit range.
int32_t colour_difference(int32_t red_minus_green, int32_t blue_minus_green,
                          int32_t rg_weight, int32_t bg_weight,
                          const type1_context& context) {
  const int32_t weighted = add32(mul32(rg_weight, red_minus_green),
                                 mul32(bg_weight, blue_minus_green));
  const int32_t v = core32(div32(mul32(weighted, context.saturation), 32768),
                           context.cd_coring);
  return std::clamp(v, -2048, 2047);
}

}  // namespace

void type1_colour_difference_row(const int16_t* __restrict red_plane,
                                 const int16_t* __restrict green_plane,
                                 const int16_t* __restrict blue_plane,
                                 const int16_t* __restrict chroma_red_plane,
                                 const int16_t* __restrict chroma_green_plane,
                                 const int16_t* __restrict chroma_blue_plane,
                                 int16_t* __restrict luma_plane,
                                 int16_t* __restrict cb_plane,
                                 int16_t* __restrict cr_plane,
                                 const type1_context& context) {
  const int32_t count = context.plane_width;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t sum =
        add32(add32(mul32(red_plane[i], context.y_red_weight),
                    mul32(green_plane[i], context.y_green_weight)),
              mul32(blue_plane[i], context.y_blue_weight));
    // Only the top is bounded here; the edge enhancement clamps below later.
    const int32_t y = sub32(sum / 1024, context.y_offset);
    luma_plane[i] = static_cast<int16_t>(y > 4095 ? 4095 : as16(y));

    const int32_t dr = chroma_red_plane[i] - chroma_green_plane[i];
    const int32_t db = chroma_blue_plane[i] - chroma_green_plane[i];
    cb_plane[i] = static_cast<int16_t>(colour_difference(
        dr, db, context.cb_rg_weight, context.cb_bg_weight, context));
    cr_plane[i] = static_cast<int16_t>(colour_difference(
        dr, db, context.cr_rg_weight, context.cr_bg_weight, context));
  }
}

void type1_colour_difference(const int16_t* red_plane,
                             const int16_t* green_plane,
                             const int16_t* blue_plane,
                             const int16_t* chroma_red_plane,
                             const int16_t* chroma_green_plane,
                             const int16_t* chroma_blue_plane,
                             int16_t* luma_plane, int16_t* cb_plane,
                             int16_t* cr_plane, const type1_context& context) {
  for (int32_t i = 0; i < context.band_rows; ++i) {
    const std::ptrdiff_t row =
        static_cast<std::ptrdiff_t>(i) * context.plane_width;
    type1_colour_difference_row(red_plane + row, green_plane + row,
                                blue_plane + row, chroma_red_plane + row,
                                chroma_green_plane + row,
                                chroma_blue_plane + row, luma_plane + row,
                                cb_plane + row, cr_plane + row, context);
  }
}

}  // namespace rawdev::inline RAWDEV_TARGET
