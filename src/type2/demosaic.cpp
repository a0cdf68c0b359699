#include "type2/demosaic.hpp"

#include <cstdlib>

#include "common/fixed.hpp"
#include "common/primitives.hpp"

namespace rawdev::inline RAWDEV_TARGET {

namespace {

// A 6x6 window read in the layout where red sits at (3,3) and blue at (2,2)
// of the centre block: the other phases mirror the columns, the rows or both.
struct phased_window {
  const int16_t* samples;
  bool mirror_columns;
  bool mirror_rows;

  int32_t operator()(int r, int c) const {
    if (mirror_rows) r = 5 - r;
    if (mirror_columns) c = 5 - c;
    return samples[6 * r + c];
  }
};

int32_t clamp(int32_t x, int32_t low, int32_t high) {
  return clamp_range(x, high, low);
}

// A detail keeps flat_detail_gain / 16 of itself in flat areas and moves to
// its full value as the blend factor rises to 32.
int16_t blend_detail(int32_t detail, int32_t factor,
                     const type2_context& context) {
  const int32_t flat = (detail * context.flat_detail_gain) / 16;
  return static_cast<int16_t>(flat + ((detail - flat) * factor) / 32);
}

}  // namespace

void type2_gather_window(const int16_t* plane, int16_t* window, int32_t j,
                         int32_t i, const type2_context& context) {
  for (int32_t r = 0; r < 6; ++r)
    for (int32_t c = 0; c < 6; ++c)
      window[6 * r + c] = plane[(i + r) * context.raw_columns + j + c];
}

void type2_demosaic(const int16_t* raw_window_plane,
                    const int16_t* second_window_plane,
                    int16_t* demosaic_red_plane, int16_t* demosaic_green_plane,
                    int16_t* demosaic_blue_plane, int16_t* luma_red_plane,
                    int16_t* luma_green_plane, int16_t* luma_blue_plane,
                    int16_t* chroma_red_plane, int16_t* chroma_green_plane,
                    int16_t* chroma_blue_plane, int16_t* green_detail_plane,
                    int16_t* h_block_detail_plane,
                    int16_t* v_block_detail_plane, int16_t* colour_hf_plane,
                    const type2_context& context) {
  int16_t raw_block[36];
  int16_t second_block[36];
  for (int32_t i = 0; i < context.plane_rows; ++i) {
    for (int32_t j = 0; j < context.plane_width; ++j) {
      type2_gather_window(raw_window_plane, raw_block, j, i, context);
      type2_gather_window(second_window_plane, second_block, j, i, context);
      const bool f = (j + context.demosaic_column_phase) % 2 == 1;
      const bool h = (i + context.demosaic_row_phase + 1) % 2 == 1;
      const phased_window P{raw_block, f, h};
      const phased_window Q{second_block, f, h};
      const int32_t k = i * context.plane_width + j;

      // Centre red and blue count twice, their same-colour neighbours two
      // sites away (away from the block centre) once each.
      const auto red = static_cast<int16_t>(
          clamp((P(1, 3) + 2 * P(3, 3) + P(3, 1)) / 4, 0, 4095));
      const auto blue = static_cast<int16_t>(
          clamp((P(4, 2) + 2 * P(2, 2) + P(2, 4)) / 4, 0, 4095));
      const auto green = static_cast<int16_t>((P(3, 2) + P(2, 3)) / 2);
      demosaic_red_plane[k] = luma_red_plane[k] = chroma_red_plane[k] = red;
      demosaic_green_plane[k] = luma_green_plane[k] = chroma_green_plane[k] =
          green;
      demosaic_blue_plane[k] = luma_blue_plane[k] = chroma_blue_plane[k] = blue;

      // Green high-pass: the centre pair against the ring of six greens.
      const int32_t g0 = Q(3, 2), g1 = Q(2, 3);
      const int32_t green_detail =
          clamp(2 * (g0 + g1) - (Q(4, 3) + Q(3, 4)) / 2 - (Q(4, 1) + g0) / 2 -
                    (Q(2, 1) + Q(1, 2)) / 2 - (g1 + Q(1, 4)) / 2,
                -2047, 2047);

      // Texture: green steps along the rising diagonal (the centre pair
      // weighted 4) and the falling diagonal.
      const int32_t t1 = std::abs(Q(4, 1) - g0) + 4 * std::abs(g0 - g1) +
                         std::abs(Q(4, 3) - Q(3, 4)) +
                         std::abs(Q(2, 1) - Q(1, 2)) + std::abs(g1 - Q(1, 4));
      const int32_t t2 = std::abs(Q(4, 3) - g0) + std::abs(g0 - Q(2, 1)) +
                         std::abs(Q(3, 4) - g1) + std::abs(g1 - Q(1, 2));
      const int32_t texture =
          clamp(as16((as16(t1) + as16(2 * t2)) / 2) / 4, 0, 1023);

      const int32_t dr = as16(2 * P(3, 3) - P(1, 3) - P(3, 1)) / 4;
      const int32_t db = as16(2 * P(2, 2) - P(4, 2) - P(2, 4)) / 4;
      colour_hf_plane[k] = static_cast<int16_t>(
          clamp((std::abs(dr) + std::abs(db)) / 4, 0, 511));

      // Block detail compares the centre 2x2 mean with the blocks beside it;
      // it is symmetric, so the phase plays no part.
      const auto raw = [&](int r, int c) -> int32_t {
        return raw_block[6 * r + c];
      };
      const int32_t centre =
          (raw(2, 2) + raw(2, 3) + raw(3, 2) + raw(3, 3)) / 2;
      const int32_t left = (raw(2, 0) + raw(2, 1) + raw(3, 0) + raw(3, 1)) / 4;
      const int32_t right = (raw(2, 4) + raw(2, 5) + raw(3, 4) + raw(3, 5)) / 4;
      const int32_t top = (raw(0, 2) + raw(0, 3) + raw(1, 2) + raw(1, 3)) / 4;
      const int32_t bottom =
          (raw(4, 2) + raw(4, 3) + raw(5, 2) + raw(5, 3)) / 4;
      const int32_t horizontal = clamp(centre - left - right, -1023, 1023);
      const int32_t vertical = clamp(centre - top - bottom, -1023, 1023);

      int32_t factor = 0;
      if (texture >= context.texture_threshold) {
        factor =
            ((texture - context.texture_threshold) * context.texture_slope) / 8;
        if (factor > 32) factor = 32;
      }
      green_detail_plane[k] = blend_detail(green_detail, factor, context);
      if (context.hv_detail_attenuation == 1) {
        h_block_detail_plane[k] = blend_detail(horizontal, factor, context);
        v_block_detail_plane[k] = blend_detail(vertical, factor, context);
      } else {
        h_block_detail_plane[k] = static_cast<int16_t>(horizontal);
        v_block_detail_plane[k] = static_cast<int16_t>(vertical);
      }
    }
  }
}

}  // namespace rawdev::inline RAWDEV_TARGET
