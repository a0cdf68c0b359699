#include "type2/demosaic.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "common/fixed.hpp"
#include "common/primitives.hpp"

namespace rawdev::inline RAWDEV_TARGET {

namespace {

int32_t clamp(int32_t x, int32_t low, int32_t high) {
  return clamp_range(x, high, low);
}

// The six raw rows of an output row's windows, in the layout where red sits
// in the lower and blue in the upper row of the centre block; a row phase
// that puts red above blue reads them bottom up.
struct window_rows {
  const int16_t* row[6];

  window_rows(const int16_t* plane, int32_t i, bool mirror_rows,
              int32_t stride) {
    for (int r = 0; r < 6; ++r)
      row[r] = plane + (i + (mirror_rows ? 5 - r : r)) * stride;
  }
};

// The phase-dependent values of one output position, from its windows P
// (colours) and Q (green detail and texture) in the layout where red sits at
// (3,3) and blue at (2,2); mirrored reads the columns right to left.
struct phased_values {
  int32_t red, green, blue, green_detail, texture, colour_hf;
};

template <bool mirrored>
inline phased_values phased(const window_rows& p_rows,
                            const window_rows& q_rows, int32_t j) {
  const auto P = [&](int r, int c) -> int32_t {
    return p_rows.row[r][j + (mirrored ? 5 - c : c)];
  };
  const auto Q = [&](int r, int c) -> int32_t {
    return q_rows.row[r][j + (mirrored ? 5 - c : c)];
  };
  phased_values v;
  // Centre red and blue count twice, their same-colour neighbours two sites
  // away (away from the block centre) once each.
  v.red = clamp((P(1, 3) + 2 * P(3, 3) + P(3, 1)) / 4, 0, 4095);
  v.blue = clamp((P(4, 2) + 2 * P(2, 2) + P(2, 4)) / 4, 0, 4095);
  v.green = as16((P(3, 2) + P(2, 3)) / 2);

  // Green high-pass: the centre pair against the ring of six greens.
  const int32_t g0 = Q(3, 2), g1 = Q(2, 3);
  v.green_detail =
      clamp(2 * (g0 + g1) - (Q(4, 3) + Q(3, 4)) / 2 - (Q(4, 1) + g0) / 2 -
                (Q(2, 1) + Q(1, 2)) / 2 - (g1 + Q(1, 4)) / 2,
            -2047, 2047);

  // Texture: green steps along the rising diagonal (the centre pair weighted
  // 4) and the falling diagonal.
  const int32_t t1 = std::abs(Q(4, 1) - g0) + 4 * std::abs(g0 - g1) +
                     std::abs(Q(4, 3) - Q(3, 4)) + std::abs(Q(2, 1) - Q(1, 2)) +
                     std::abs(g1 - Q(1, 4));
  const int32_t t2 = std::abs(Q(4, 3) - g0) + std::abs(g0 - Q(2, 1)) +
                     std::abs(Q(3, 4) - g1) + std::abs(g1 - Q(1, 2));
  v.texture = clamp(as16((as16(t1) + as16(2 * t2)) / 2) / 4, 0, 1023);

  const int32_t dr = as16(2 * P(3, 3) - P(1, 3) - P(3, 1)) / 4;
  const int32_t db = as16(2 * P(2, 2) - P(4, 2) - P(2, 4)) / 4;
  v.colour_hf = clamp((std::abs(dr) + std::abs(db)) / 4, 0, 511);
  return v;
}

// A detail keeps flat_detail_gain / 16 of itself in flat areas and moves to
// its full value as the blend factor rises to 32.
inline int32_t blend_detail(int32_t detail, int32_t factor,
                            int32_t flat_detail_gain) {
  const int32_t flat = (detail * flat_detail_gain) / 16;
  return flat + ((detail - flat) * factor) / 32;
}

// Value a where mask is all ones, b where it is 0: a select that stays a
// select, so both phases are computed side by side.
inline int32_t pick(int32_t mask, int32_t a, int32_t b) {
  return b ^ ((a ^ b) & mask);
}

// Columns of an output row handled together, so that the intermediate rows
// stay in registers and the first-level cache.
constexpr int32_t chunk_columns = 64;

// One output row into the demosaic colour planes and the four detail
// planes, in chunks. Both column phases are evaluated at every position and
// the one of the column kept, so the loops run without a branch.
[[gnu::noinline]] void demosaic_row(
    const window_rows& p, const window_rows& q, const window_rows& b,
    int32_t width, const type2_context& context, int16_t* __restrict red_out,
    int16_t* __restrict green_out, int16_t* __restrict blue_out,
    int16_t* __restrict green_detail_out, int16_t* __restrict h_out,
    int16_t* __restrict v_out, int16_t* __restrict colour_hf_out) {
  const int32_t texture_threshold = context.texture_threshold;
  const int32_t texture_slope = context.texture_slope;
  const int32_t flat_detail_gain = context.flat_detail_gain;
  // Unblended block details go through the blend with factor 32 and flat
  // gain 16, which return them unchanged.
  const bool blend_block_detail = context.hv_detail_attenuation == 1;
  const int32_t block_flat_gain = blend_block_detail ? flat_detail_gain : 16;
  const int32_t block_factor_floor = blend_block_detail ? INT32_MIN : 32;
  const int32_t column_phase = context.demosaic_column_phase & 1;
  for (int32_t j0 = 0; j0 < width; j0 += chunk_columns) {
    const int32_t n_end = std::min(chunk_columns, width - j0);
    int32_t green_detail[chunk_columns], factor[chunk_columns];
    for (int32_t n = 0; n < n_end; ++n) {
      const int32_t j = j0 + n;
      const phased_values even = phased<false>(p, q, j);
      const phased_values odd = phased<true>(p, q, j);
      const int32_t odd_mask = -((j + column_phase) & 1);
      red_out[j] = static_cast<int16_t>(pick(odd_mask, odd.red, even.red));
      green_out[j] =
          static_cast<int16_t>(pick(odd_mask, odd.green, even.green));
      blue_out[j] = static_cast<int16_t>(pick(odd_mask, odd.blue, even.blue));
      colour_hf_out[j] =
          static_cast<int16_t>(pick(odd_mask, odd.colour_hf, even.colour_hf));
      green_detail[n] = pick(odd_mask, odd.green_detail, even.green_detail);
      // The blend factor is 0 up to the texture threshold, at most 32.
      const int32_t texture = pick(odd_mask, odd.texture, even.texture);
      const int32_t rise =
          (std::max(texture - texture_threshold, 0) * texture_slope) / 8;
      factor[n] = std::min(rise, 32);
    }
    for (int32_t n = 0; n < n_end; ++n) {
      const int32_t j = j0 + n;
      green_detail_out[j] = static_cast<int16_t>(
          blend_detail(green_detail[n], factor[n], flat_detail_gain));

      // Block detail compares the centre 2x2 mean with the blocks beside it.
      const auto B = [&](int r, int c) -> int32_t { return b.row[r][j + c]; };
      const int32_t centre = (B(2, 2) + B(2, 3) + B(3, 2) + B(3, 3)) / 2;
      const int32_t left = (B(2, 0) + B(2, 1) + B(3, 0) + B(3, 1)) / 4;
      const int32_t right = (B(2, 4) + B(2, 5) + B(3, 4) + B(3, 5)) / 4;
      const int32_t top = (B(0, 2) + B(0, 3) + B(1, 2) + B(1, 3)) / 4;
      const int32_t bottom = (B(4, 2) + B(4, 3) + B(5, 2) + B(5, 3)) / 4;
      const int32_t horizontal = clamp(centre - left - right, -1023, 1023);
      const int32_t vertical = clamp(centre - top - bottom, -1023, 1023);
      const int32_t block_factor = std::max(factor[n], block_factor_floor);
      h_out[j] = static_cast<int16_t>(
          blend_detail(horizontal, block_factor, block_flat_gain));
      v_out[j] = static_cast<int16_t>(
          blend_detail(vertical, block_factor, block_flat_gain));
    }
  }
}

}  // namespace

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
  const int32_t width = context.plane_width;
  const int32_t stride = context.raw_columns;
  if (width <= 0) return;
  for (int32_t i = 0; i < context.plane_rows; ++i) {
    const bool mirror_rows = (i + context.demosaic_row_phase + 1) % 2 == 1;
    // Block detail is symmetric, so it reads the rows in plane order.
    const window_rows p_rows(raw_window_plane, i, mirror_rows, stride);
    const window_rows q_rows(second_window_plane, i, mirror_rows, stride);
    const window_rows b_rows(raw_window_plane, i, false, stride);
    const int32_t k = i * width;
    demosaic_row(p_rows, q_rows, b_rows, width, context, demosaic_red_plane + k,
                 demosaic_green_plane + k, demosaic_blue_plane + k,
                 green_detail_plane + k, h_block_detail_plane + k,
                 v_block_detail_plane + k, colour_hf_plane + k);
    // The luma-side and colour-side copies start equal to the demosaic's.
    const std::size_t bytes = sizeof(int16_t) * static_cast<std::size_t>(width);
    std::memcpy(luma_red_plane + k, demosaic_red_plane + k, bytes);
    std::memcpy(chroma_red_plane + k, demosaic_red_plane + k, bytes);
    std::memcpy(luma_green_plane + k, demosaic_green_plane + k, bytes);
    std::memcpy(chroma_green_plane + k, demosaic_green_plane + k, bytes);
    std::memcpy(luma_blue_plane + k, demosaic_blue_plane + k, bytes);
    std::memcpy(chroma_blue_plane + k, demosaic_blue_plane + k, bytes);
  }
}

}  // namespace rawdev::inline RAWDEV_TARGET
