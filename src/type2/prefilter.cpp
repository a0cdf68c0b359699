#include "type2/prefilter.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "common/primitives.hpp"

namespace rawdev::inline RAWDEV_TARGET {

namespace {

// The green sites are positions 1 and 2 of the mosaic, where the column and
// row parities agree.
bool is_green_site(int32_t x, int32_t y, const type2_context& context) {
  return (context.raw_column_phase + x) % 2 == (context.raw_row_phase + y) % 2;
}

// Third smallest of five.
int32_t median_of_five(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
  int32_t v[5] = {a, b, c, d, e};
  for (int pass = 0; pass < 3; ++pass)
    for (int k = 4; k > pass; --k)
      if (v[k] < v[k - 1]) std::swap(v[k], v[k - 1]);
  return v[2];
}

}  // namespace

void type2_prefilter_median(const int16_t* raw_window_plane,
                            int16_t* filtered_window_plane,
                            const type2_context& context) {
  const int32_t w = context.raw_columns;
  const int32_t rows = context.window_rows;
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const int32_t k = y * w + x;
      const int32_t c = raw_window_plane[k];
      const bool inside = y >= 2 && y < rows - 2 && x >= 2 && x < w - 2;
      if (!inside || !is_green_site(x, y, context)) {
        filtered_window_plane[k] = static_cast<int16_t>(c);
        continue;
      }
      const int32_t p1 = raw_window_plane[k - w - 1];
      const int32_t p2 = raw_window_plane[k - w + 1];
      const int32_t p3 = raw_window_plane[k + w - 1];
      const int32_t p4 = raw_window_plane[k + w + 1];
      const int32_t s4 = p1 + p2 + p3 + p4;
      const int32_t g = std::abs(clamp_range((2 * c - s4 / 2) / 4, 511, -511));
      const int32_t m = median_of_five(c, p1, p2, p3, p4);
      int32_t h = context.prefilter_strength;
      if (g >= context.median_edge_threshold)
        h -= ((g - context.median_edge_threshold) * context.median_edge_slope) /
             8;
      h = std::clamp(h, 0, 32);
      filtered_window_plane[k] = static_cast<int16_t>(c + ((m - c) * h) / 32);
    }
  }
}

void type2_prefilter_directional(const int16_t* raw_window_plane,
                                 int16_t* filtered_window_plane,
                                 const type2_context& context) {
  const int32_t w = context.raw_columns;
  const int32_t rows = context.window_rows;
  const int32_t strength = std::min<int32_t>(context.prefilter_strength, 32);
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const int32_t k = y * w + x;
      const int32_t c = raw_window_plane[k];
      const bool inside = y >= 1 && y < rows - 1 && x >= 1 && x < w - 1;
      if (!inside || !is_green_site(x, y, context)) {
        filtered_window_plane[k] = static_cast<int16_t>(c);
        continue;
      }
      const int32_t p[4] = {
          raw_window_plane[k - w - 1], raw_window_plane[k - w + 1],
          raw_window_plane[k + w - 1], raw_window_plane[k + w + 1]};
      const int32_t total = c + p[0] + p[1] + p[2] + p[3];
      // Leaving out neighbour n: the mean of the other four samples and
      // their mean absolute deviation from it.
      int32_t mean[4], deviation[4];
      for (int n = 0; n < 4; ++n) {
        mean[n] = (total - p[n]) / 4;
        int32_t sum = std::abs(mean[n] - c);
        for (int j = 0; j < 4; ++j)
          if (j != n) sum += std::abs(mean[n] - p[j]);
        deviation[n] = std::min(sum / 4, 511);
      }
      const int first = deviation[0] < deviation[1] ? 0 : 1;
      const int second = deviation[2] < deviation[3] ? 2 : 3;
      const int best = deviation[first] < deviation[second] ? first : second;
      const int32_t q = deviation[best] / 4;
      const int32_t v = q < context.directional_threshold
                            ? 0
                            : ((q - context.directional_threshold) *
                               context.directional_slope) /
                                  16;
      const int32_t weight = v <= strength ? strength - v : 0;
      filtered_window_plane[k] =
          static_cast<int16_t>(c + ((mean[best] - c) * weight) / 32);
    }
  }
}

}  // namespace rawdev::inline RAWDEV_TARGET
