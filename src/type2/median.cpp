#include "type2/median.hpp"

#include <utility>

#include "common/fixed.hpp"
#include "common/primitives.hpp"

namespace rawdev::inline RAWDEV_TARGET {

namespace {

// Fifth smallest of the nine samples around index k: five bubble passes from
// the last slot down bring the five smallest to the front in order.
int32_t median_of_nine(const int16_t* source, int32_t k, int32_t width) {
  int16_t slot[9];
  int n = 0;
  for (int32_t di = -1; di <= 1; ++di)
    for (int32_t dj = -1; dj <= 1; ++dj)
      slot[n++] = source[k + di * width + dj];
  for (int p = 0; p < 5; ++p)
    for (int q = 8; q > p; --q)
      if (slot[q] < slot[q - 1]) std::swap(slot[q], slot[q - 1]);
  return slot[4];
}

}  // namespace

void type2_median(const int16_t* source_plane, int16_t* luma_side_plane,
                  int16_t* chroma_side_plane, const int16_t* green_detail_plane,
                  const type2_context& context) {
  const int32_t width = context.plane_width;
  const int32_t rows = context.plane_rows;
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < width; ++j) {
      const int32_t k = i * width + j;
      const int32_t c = source_plane[k];
      if (i == 0 || i == rows - 1 || j == 0 || j == width - 1) {
        luma_side_plane[k] = static_cast<int16_t>(c);
        chroma_side_plane[k] = static_cast<int16_t>(c);
        continue;
      }
      const int32_t m = median_of_nine(source_plane, k, width);
      const int32_t quarter_detail = green_detail_plane[k] / 4;
      const int32_t g =
          as16(quarter_detail < 0 ? -quarter_detail : quarter_detail);
      const int32_t deviation = c - m;
      const int32_t l = as16((deviation < 0 ? -deviation : deviation) / 4);
      const bool luma_smooth = g < context.luma_median_detail_limit &&
                               l < context.luma_median_deviation_limit;
      const bool chroma_smooth = g < context.chroma_median_detail_limit &&
                                 l < context.chroma_median_deviation_limit;
      luma_side_plane[k] = static_cast<int16_t>(luma_smooth ? m : c);
      chroma_side_plane[k] = static_cast<int16_t>(chroma_smooth ? m : c);
    }
  }
}

void type2_colour_blend(int16_t* chroma_red_plane,
                        const int16_t* chroma_green_plane,
                        int16_t* chroma_blue_plane,
                        const int16_t* green_detail_plane,
                        const int16_t* colour_hf_plane,
                        const type2_context& context) {
  const int32_t width = context.plane_width;
  const int32_t rows = context.plane_rows;
  const int32_t detail_threshold = mul32(4, context.detail_coring);
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < width; ++j) {
      const int32_t k = i * width + j;
      const int32_t dc = core(green_detail_plane[k], detail_threshold);
      const int32_t r1 = clamp_range(
          chroma_red_plane[k] + mul32(context.red_detail_gain, dc) / 32, 4095,
          0);
      const int32_t b1 = clamp_range(
          chroma_blue_plane[k] + mul32(context.blue_detail_gain, dc) / 32, 4095,
          0);

      // Pull toward green in 64ths, growing with the colour high-frequency
      // level above the threshold and stopping short of green itself.
      const int32_t h = colour_hf_plane[k];
      int32_t o = 0;
      if (h >= context.false_colour_threshold) {
        o = mul32(h - context.false_colour_threshold,
                  context.false_colour_slope) /
            16;
        if (o > 63) o = 63;
      }
      const int32_t g = chroma_green_plane[k];
      chroma_red_plane[k] =
          static_cast<int16_t>(r1 + mul32(as16(g - r1), o) / 64);
      chroma_blue_plane[k] =
          static_cast<int16_t>(b1 + mul32(as16(g - b1), o) / 64);
    }
  }
}

}  // namespace rawdev::inline RAWDEV_TARGET
