#include "type2/median.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/fixed.hpp"
#include "common/primitives.hpp"

namespace rawdev::inline RAWDEV_TARGET {

namespace {

// Median of three by min and max.
inline int16_t median3(int16_t a, int16_t b, int16_t c) {
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// The vertical triple of a column, sorted.
struct sorted_column {
  int16_t low, middle, high;
};

inline sorted_column sort_column(int16_t a, int16_t b, int16_t c) {
  const int16_t low = std::min(a, b), high = std::max(a, b);
  const int16_t high_of_rest = std::max(high, c);
  const int16_t low_of_rest = std::min(high, c);
  return {std::min(low, low_of_rest), std::max(low, low_of_rest), high_of_rest};
}

// One inner row: the median of each 3x3 neighbourhood (the fifth smallest
// of nine) is the median of the largest column low, the median of the
// column middles and the smallest column high, with every column sorted
// first.
[[gnu::noinline]] void median_row(const int16_t* __restrict above,
                                  const int16_t* __restrict row,
                                  const int16_t* __restrict below,
                                  const int16_t* __restrict green_detail,
                                  int32_t width, const type2_context& context,
                                  int16_t* __restrict luma_side,
                                  int16_t* __restrict chroma_side) {
  const int32_t luma_detail_limit = context.luma_median_detail_limit;
  const int32_t luma_deviation_limit = context.luma_median_deviation_limit;
  const int32_t chroma_detail_limit = context.chroma_median_detail_limit;
  const int32_t chroma_deviation_limit = context.chroma_median_deviation_limit;
  luma_side[0] = chroma_side[0] = row[0];
  for (int32_t j = 1; j < width - 1; ++j) {
    const sorted_column left =
        sort_column(above[j - 1], row[j - 1], below[j - 1]);
    const sorted_column centre = sort_column(above[j], row[j], below[j]);
    const sorted_column right =
        sort_column(above[j + 1], row[j + 1], below[j + 1]);
    const int16_t m =
        median3(std::max(std::max(left.low, centre.low), right.low),
                median3(left.middle, centre.middle, right.middle),
                std::min(std::min(left.high, centre.high), right.high));
    const int16_t c = row[j];
    const int32_t quarter_detail = green_detail[j] / 4;
    const int32_t g =
        as16(quarter_detail < 0 ? -quarter_detail : quarter_detail);
    const int32_t deviation = c - m;
    const int32_t l = as16((deviation < 0 ? -deviation : deviation) / 4);
    const bool luma_smooth = g < luma_detail_limit && l < luma_deviation_limit;
    const bool chroma_smooth =
        g < chroma_detail_limit && l < chroma_deviation_limit;
    luma_side[j] = luma_smooth ? m : c;
    chroma_side[j] = chroma_smooth ? m : c;
  }
  if (width > 1) luma_side[width - 1] = chroma_side[width - 1] = row[width - 1];
}

}  // namespace

void type2_median(const int16_t* source_plane, int16_t* luma_side_plane,
                  int16_t* chroma_side_plane, const int16_t* green_detail_plane,
                  const type2_context& context) {
  const int32_t width = context.plane_width;
  const int32_t rows = context.plane_rows;
  if (width <= 0) return;
  const std::size_t bytes = sizeof(int16_t) * static_cast<std::size_t>(width);
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t k = i * width;
    if (i == 0 || i == rows - 1) {
      // The outermost rows keep the source samples on both sides.
      std::memcpy(luma_side_plane + k, source_plane + k, bytes);
      std::memcpy(chroma_side_plane + k, source_plane + k, bytes);
      continue;
    }
    median_row(source_plane + k - width, source_plane + k,
               source_plane + k + width, green_detail_plane + k, width, context,
               luma_side_plane + k, chroma_side_plane + k);
  }
}

void type2_colour_blend(int16_t* chroma_red_plane,
                        const int16_t* chroma_green_plane,
                        int16_t* chroma_blue_plane,
                        const int16_t* green_detail_plane,
                        const int16_t* colour_hf_plane,
                        const type2_context& context) {
  if (context.plane_width <= 0 || context.plane_rows <= 0) return;
  const int32_t count = context.plane_width * context.plane_rows;
  const int32_t detail_threshold = mul32(4, context.detail_coring);
  const int32_t red_gain = context.red_detail_gain;
  const int32_t blue_gain = context.blue_detail_gain;
  const int32_t threshold = context.false_colour_threshold;
  const int32_t slope = context.false_colour_slope;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t dc = core(green_detail_plane[k], detail_threshold);
    const int32_t r1 =
        clamp_range(chroma_red_plane[k] + mul32(red_gain, dc) / 32, 4095, 0);
    const int32_t b1 =
        clamp_range(chroma_blue_plane[k] + mul32(blue_gain, dc) / 32, 4095, 0);

    // Pull toward green in 64ths, growing with the colour high-frequency
    // level above the threshold and stopping short of green itself.
    const int32_t above = std::max(colour_hf_plane[k] - threshold, 0);
    const int32_t o = std::min(mul32(above, slope) / 16, 63);
    const int32_t g = chroma_green_plane[k];
    chroma_red_plane[k] =
        static_cast<int16_t>(r1 + mul32(as16(g - r1), o) / 64);
    chroma_blue_plane[k] =
        static_cast<int16_t>(b1 + mul32(as16(g - b1), o) / 64);
  }
}

}  // namespace rawdev::inline RAWDEV_TARGET
