#include "type2/colour_difference.hpp"

#include "common/fixed.hpp"
#include "common/primitives.hpp"

namespace rawdev::inline RAWDEV_TARGET {

void type2_colour_difference(const int16_t* luma_red_plane,
                             const int16_t* luma_green_plane,
                             const int16_t* luma_blue_plane,
                             const int16_t* chroma_red_plane,
                             const int16_t* chroma_green_plane,
                             const int16_t* chroma_blue_plane,
                             int16_t* luma_plane, int16_t* cb_plane,
                             int16_t* cr_plane, const type2_context& context) {
  const int32_t width = context.plane_width;
  const int32_t rows = context.plane_rows;
  const int32_t offset = mul32(4, context.luma_offset);
  const int32_t coring = mul32(4, context.chroma_coring);
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < width; ++j) {
      const int32_t k = i * width + j;
      const int32_t s =
          add32(add32(mul32(context.luma_red_weight, luma_red_plane[k]),
                      mul32(context.luma_green_weight, luma_green_plane[k])),
                mul32(context.luma_blue_weight, luma_blue_plane[k]));
      luma_plane[k] =
          static_cast<int16_t>(clamp_range(add32(s / 1024, offset), 4095, 0));

      const int32_t dr = chroma_red_plane[k] - chroma_green_plane[k];
      const int32_t db = chroma_blue_plane[k] - chroma_green_plane[k];
      const int32_t u = as16(shr32(add32(mul32(context.cb_red_weight, dr),
                                         mul32(context.cb_blue_weight, db)),
                                   9));
      const int32_t v = as16(shr32(add32(mul32(context.cr_red_weight, dr),
                                         mul32(context.cr_blue_weight, db)),
                                   9));
      const int32_t cb =
          clamp_range(mul32(u, context.saturation) / 256, 2047, -2048);
      const int32_t cr =
          clamp_range(mul32(v, context.saturation) / 256, 2047, -2048);
      cb_plane[k] = static_cast<int16_t>(core(cb, coring));
      cr_plane[k] = static_cast<int16_t>(core(cr, coring));
    }
  }
}

}  // namespace rawdev::inline RAWDEV_TARGET
