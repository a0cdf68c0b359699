#include "type1/separate.hpp"

#include <cstddef>

#include "common/fixed.hpp"
#include "common/memory.hpp"
#include "common/primitives.hpp"

namespace rawdev::inline RAWDEV_TARGET {

namespace {

constexpr int32_t kBlockSamples = 16;

// Sample (r, c) of a 4 x 4 block, sign-extended.
inline int32_t at(const int16_t* block, int32_t r, int32_t c) {
  return block[r * 4 + c];
}

int32_t select_luma(int32_t mode, int32_t j_sum, int32_t k_sum, int32_t w_sum) {
  switch (mode) {
    case 1:
      return (7 * j_sum + k_sum) / 8;
    case 2:
      return (3 * j_sum + k_sum) / 4;
    case 3:
      return (w_sum + 6 * j_sum + k_sum) / 8;
    case 4:
      return (w_sum + 2 * j_sum + k_sum) / 4;
    default:
      return j_sum;
  }
}

// Attenuation of the detail signals in bright areas, 128 = none.
int32_t detail_attenuation(int32_t j_sum, const type1_context& context) {
  const int32_t t = j_sum / 16;
  if (t < context.detail_bright_knee) return 128;
  const int32_t d = sub32(t, context.detail_bright_knee);
  int32_t p = 0;
  switch (context.detail_bright_mode) {
    case 1:
      p = d / 4;
      break;
    case 2:
      p = d / 2;
      break;
    case 3:
      p = d;
      break;
    case 4:
      p = mul32(2, d);
      break;
    case 5:
      p = mul32(4, d);
      break;
    case 6:
    case 7:
      p = 128;
      break;
    default:
      p = 0;
      break;
  }
  return falloff_gain(p);
}

// Bounds a colour difference by +-limit: first the upper bound, then the
// lower one.
int32_t limit_chroma(int32_t c, int32_t limit) {
  if (c > limit) c = limit;
  if (c < neg32(limit)) c = neg32(limit);
  return c;
}

}  // namespace

int32_t type1_colour_at(int32_t y, int32_t x, const type1_context& context) {
  const int32_t row_parity = (y + context.row_phase) & 1;
  const int32_t column_parity = (x + context.column_phase) & 1;
  if (row_parity == 1) return column_parity == 0 ? 0 : 1;
  return column_parity == 1 ? 2 : 3;
}

void type1_input_gain(const int16_t* raw, int16_t* gained,
                      const type1_context& context) {
  const int16_t* window = raw + context.raw_offset;
  const std::ptrdiff_t count =
      static_cast<std::ptrdiff_t>(context.window_rows) * context.raw_columns;
  for (std::ptrdiff_t k = 0; k < count; ++k) {
    int32_t q = as16(div32(mul32(window[k], context.exposure_gain), 256));
    if (q > 4095) q = 4095;
    gained[k] = static_cast<int16_t>(q);
  }
}

void type1_prefilter(const int16_t* gained, int16_t* prefiltered,
                     const type1_context& context) {
  const int32_t columns = context.raw_columns;
  for (int32_t y = 0; y < context.window_rows; ++y) {
    const int16_t* g = gained + static_cast<std::ptrdiff_t>(y) * columns;
    int16_t* f = prefiltered + static_cast<std::ptrdiff_t>(y) * columns;
    for (int32_t x = 0; x < columns; ++x) {
      if (x >= 2 && x <= columns - 3)
        f[x] = static_cast<int16_t>((g[x - 2] + g[x + 2] + 2 * g[x]) / 4);
      else
        f[x] = g[x];
    }
  }
}

type1_separated type1_separate_pixel(const int16_t* block1,
                                     const int16_t* block2, int32_t j,
                                     int32_t i, const type1_context& context) {
  // Colour gains (128 = factor 1), then the clip level of the gained block.
  const int32_t clip = as16(add32(context.clip_offset, 3840));
  int32_t v[4][4];
  for (int32_t r = 0; r < 4; ++r) {
    for (int32_t c = 0; c < 4; ++c) {
      const int32_t k = type1_colour_at(i + r, j + c, context);
      int32_t g =
          as16(div32(mul32(at(block1, r, c), context.colour_gain[k]), 128));
      if (g > clip) g = clip;
      v[r][c] = g;
    }
  }

  // Each sum holds one sample of every colour; the corners are not used.
  const int32_t centre = v[1][1] + v[1][2] + v[2][1] + v[2][2];
  const int32_t outer_columns = v[1][0] + v[1][3] + v[2][0] + v[2][3];
  const int32_t outer_rows = v[0][1] + v[0][2] + v[3][1] + v[3][2];
  const int32_t j_sum = as16(centre);
  const int32_t k_sum = as16(outer_columns);
  const int32_t w_sum = as16(outer_rows);

  type1_separated s{};
  int32_t luma =
      as16(sub32(select_luma(context.sep_luma_mode, j_sum, k_sum, w_sum),
                 context.luma_black_level));
  if (luma < 0) luma = 0;
  s.luma = static_cast<int16_t>(luma);

  const int32_t half_centre = centre / 2;
  int32_t m = as16(half_centre - outer_columns / 2);
  int32_t n = as16(half_centre - outer_rows / 2);
  m = m > 2047 ? 2047 : (m < -2048 ? -2048 : m);
  n = n > 2047 ? 2047 : (n < -2048 ? -2048 : n);
  const int32_t a = detail_attenuation(j_sum, context);
  s.h_detail = static_cast<int16_t>(m * a / 128);
  s.v_detail = static_cast<int16_t>(n * a / 128);

  // Each colour of the centre 2 x 2, interpolated to the block's centre line
  // from the same colour two rows away, with a highlight knee.
  int32_t e[4];
  for (int32_t rc = 1; rc <= 2; ++rc) {
    const int32_t ro = rc == 1 ? 3 : 0;
    for (int32_t cc = 1; cc <= 2; ++cc) {
      const int32_t k = type1_colour_at(i + rc, j + cc, context);
      int32_t estimate =
          as16((3 * at(block2, rc, cc) + at(block2, ro, cc)) / 4);
      const int32_t knee = as16(add32(mul32(context.colour_knee[k], 8), 2055));
      if (estimate > knee) estimate = (knee + estimate) / 2;
      e[k] = estimate;
    }
  }

  const int32_t* w1 = context.chroma1_weight;
  const int32_t* w2 = context.chroma2_weight;
  const int32_t c1_colours = sub32(
      add32(sub32(mul32(w1[0], e[0]), mul32(w1[1], e[1])), mul32(w1[2], e[2])),
      mul32(w1[3], e[3]));
  const int32_t c2_colours = add32(
      sub32(sub32(mul32(w2[0], e[0]), mul32(w2[1], e[1])), mul32(w2[2], e[2])),
      mul32(w2[3], e[3]));
  const int32_t c1 =
      as16(add32(div32(c1_colours, 16),
                 div32(mul32(context.chroma1_luma_weight, j_sum), 512)));
  const int32_t c2 =
      as16(add32(div32(c2_colours, 16),
                 div32(mul32(context.chroma2_luma_weight, j_sum), 512)));
  s.chroma1 = static_cast<int16_t>(limit_chroma(c1, context.sep_chroma_limit));
  s.chroma2 = static_cast<int16_t>(limit_chroma(c2, context.sep_chroma_limit));
  return s;
}

void type1_gather_windows(const int16_t* gained, const int16_t* prefiltered,
                          int16_t* block1, int16_t* block2,
                          int16_t* sep_luma_plane, int16_t* sep_chroma1_plane,
                          int16_t* sep_chroma2_plane, int16_t* h_detail_plane,
                          int16_t* v_detail_plane,
                          const type1_context& context) {
  const std::ptrdiff_t columns = context.raw_columns;
  for (int32_t i = 0; i < context.band_rows; ++i) {
    for (int32_t j = 0; j < context.plane_width; ++j) {
      for (int32_t r = 0; r < 4; ++r) {
        const std::ptrdiff_t row = (i + r) * columns + j;
        for (int32_t c = 0; c < 4; ++c) {
          block1[r * 4 + c] = gained[row + c];
          block2[r * 4 + c] = prefiltered[row + c];
        }
      }
      const type1_separated s =
          type1_separate_pixel(block1, block2, j, i, context);
      const std::ptrdiff_t p =
          static_cast<std::ptrdiff_t>(i) * context.plane_width + j;
      sep_luma_plane[p] = s.luma;
      sep_chroma1_plane[p] = s.chroma1;
      sep_chroma2_plane[p] = s.chroma2;
      h_detail_plane[p] = s.h_detail;
      v_detail_plane[p] = s.v_detail;
    }
  }
}

int type1_separate(const int16_t* raw, int16_t* sep_luma_plane,
                   int16_t* sep_chroma1_plane, int16_t* sep_chroma2_plane,
                   int16_t* h_detail_plane, int16_t* v_detail_plane,
                   const type1_context& context) {
  const std::size_t window_samples =
      static_cast<std::size_t>(context.window_rows) *
      static_cast<std::size_t>(context.raw_columns);
  int16_t* gained = allocate_array<int16_t>(window_samples);
  if (gained == nullptr) return 0;
  int16_t* block1 = allocate_array<int16_t>(kBlockSamples);
  if (block1 == nullptr) {
    release(gained);
    return 0;
  }
  int16_t* prefiltered = allocate_array<int16_t>(window_samples);
  if (prefiltered == nullptr) {
    release(block1);
    release(gained);
    return 0;
  }
  int16_t* block2 = allocate_array<int16_t>(kBlockSamples);
  if (block2 == nullptr) {
    release(prefiltered);
    release(block1);
    release(gained);
    return 0;
  }

  type1_input_gain(raw, gained, context);
  type1_prefilter(gained, prefiltered, context);
  type1_gather_windows(gained, prefiltered, block1, block2, sep_luma_plane,
                       sep_chroma1_plane, sep_chroma2_plane, h_detail_plane,
                       v_detail_plane, context);

  release(block2);
  release(prefiltered);
  release(block1);
  release(gained);
  return 1;
}

}  // namespace rawdev::inline RAWDEV_TARGET
