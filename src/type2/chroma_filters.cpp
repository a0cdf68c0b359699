#include "type2/chroma_filters.hpp"

#include "common/fixed.hpp"
#include "common/primitives.hpp"

namespace rawdev::inline RAWDEV_TARGET {

namespace {

// Horizontal pre-filter of one colour difference at index k, for a column
// with two neighbours on each side.
int32_t prefilter_sample(const int16_t* x, int32_t k, int32_t mode) {
  switch (mode) {
    case 1:
      return shr32(x[k] + x[k + 1], 1);
    case 2:
      return shr32(x[k - 1] + 2 * x[k] + x[k + 1], 2);
    case 3:
      return shr32(shr32(x[k] + 2 * x[k + 1] + x[k + 2], 2) +
                       shr32(x[k - 1] + 2 * x[k] + x[k + 1], 2),
                   1);
    case 4:
      return shr32(x[k - 1] + x[k] + x[k + 1] + x[k + 2], 2);
    case 5:
      return shr32(shr32(x[k] + 2 * x[k + 1] + x[k + 2], 2) +
                       shr32(x[k - 2] + 2 * x[k - 1] + x[k], 2),
                   1);
    default:
      return x[k];
  }
}

// Start-up filters of rows 1 and 2, which lack the three rows above that the
// programmable vertical taps read.
int32_t vertical_start_up(const int16_t* s, int32_t k, int32_t i, int32_t w,
                          int32_t mode) {
  if (i == 0) return s[k];
  if (mode == 1) return (s[k - w] + s[k]) / 2;
  if (mode == 2) {
    if (i == 1) return (s[k - w] + s[k]) / 2;
    return (s[k - 2 * w] + 2 * s[k - w] + s[k]) / 4;
  }
  return s[k];
}

// Start-up filters of luma columns 1 to 4: mode m gives column j the j-th
// filter of the family (pair mean, 1-2-1, four-tap mean, 1-2-2-2-1), up to the
// m-th, which then serves the remaining start-up columns.
int32_t luma_horizontal_start_up(const int16_t* t, int32_t k, int32_t j,
                                 int32_t mode) {
  const int32_t reach = mode >= 1 && mode <= 4 ? (j < mode ? j : mode) : 0;
  switch (reach) {
    case 1:
      return (t[k - 1] + t[k]) / 2;
    case 2:
      return (t[k - 2] + 2 * t[k - 1] + t[k]) / 4;
    case 3:
      return (t[k - 3] + t[k - 2] + t[k - 1] + t[k]) / 4;
    case 4:
      return (t[k - 4] + 2 * t[k - 3] + 2 * t[k - 2] + 2 * t[k - 1] + t[k]) / 8;
    default:
      return t[k];
  }
}

// Power-of-two divisor of the programmable luma filters; the shift is kept
// within the 16-bit range of powers of two.
int32_t luma_divisor(int32_t shift) {
  if (shift < 0) shift = 0;
  if (shift > 14) shift = 14;
  return 1 << shift;
}

int32_t chroma_shift(int32_t shift) {
  if (shift < 0) return 0;
  if (shift > 31) return 31;
  return shift;
}

int32_t vertical_taps(const int16_t* s, int32_t k, int32_t w,
                      const int16_t* taps) {
  return add32(
      add32(mul32(taps[0], s[k - 3 * w]), mul32(taps[1], s[k - 2 * w])),
      add32(mul32(taps[2], s[k - w]), mul32(taps[3], s[k])));
}

}  // namespace

void type2_chroma_prefilter(const int16_t* luma_plane, const int16_t* cb_plane,
                            const int16_t* cr_plane,
                            int16_t* demosaic_red_plane,
                            int16_t* demosaic_green_plane,
                            int16_t* demosaic_blue_plane,
                            const type2_context& context) {
  const int32_t w = context.plane_width;
  const int32_t rows = context.plane_rows;
  const int32_t cb_offset = as16(mul32(16, context.cb_offset));
  const int32_t cr_offset = as16(mul32(16, context.cr_offset));
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < w; ++j) {
      const int32_t k = i * w + j;
      int32_t y = luma_plane[k];
      if (context.luma_pair_mode == 1 && j > 0 && j < w - 1)
        y = (luma_plane[k] + luma_plane[k + 1]) / 2;

      int32_t cb = cb_plane[k], cr = cr_plane[k];
      if (j >= 2 && j < w - 2) {
        cb = prefilter_sample(cb_plane, k, context.chroma_filter_mode);
        cr = prefilter_sample(cr_plane, k, context.chroma_filter_mode);
      }
      if (context.chroma_offset_only == 1) cb = cr = 0;

      demosaic_red_plane[k] = static_cast<int16_t>(y);
      demosaic_green_plane[k] =
          static_cast<int16_t>(clamp_range(cb_offset + cb, 2047, -2048));
      demosaic_blue_plane[k] =
          static_cast<int16_t>(clamp_range(cr_offset + cr, 2047, -2048));
    }
  }
}

void type2_luma_filters(const int16_t* source_plane, int16_t* destination_plane,
                        int16_t* scratch_plane, const type2_context& context) {
  const int32_t w = context.plane_width;
  const int32_t rows = context.plane_rows;
  const int32_t v_divisor = luma_divisor(context.luma_v_shift);
  const int32_t h_divisor = luma_divisor(context.luma_h_shift);
  const int16_t* h = context.luma_h_taps;
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < w; ++j) {
      const int32_t k = i * w + j;
      const int32_t sum =
          i < 3 ? vertical_start_up(source_plane, k, i, w,
                                    context.vertical_filter_mode)
                : div32(vertical_taps(source_plane, k, w, context.luma_v_taps),
                        v_divisor);
      scratch_plane[k] = static_cast<int16_t>(clamp_range(sum, 8191, -8192));
    }
  }
  const int16_t* t = scratch_plane;
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < w; ++j) {
      const int32_t k = i * w + j;
      int32_t sum;
      if (j < 5) {
        sum = luma_horizontal_start_up(t, k, j, context.horizontal_filter_mode);
      } else {
        sum = add32(add32(add32(mul32(h[0], t[k - 5]), mul32(h[1], t[k - 4])),
                          add32(mul32(h[2], t[k - 3]), mul32(h[3], t[k - 2]))),
                    add32(mul32(h[4], t[k - 1]), mul32(h[5], t[k])));
        sum = div32(sum, h_divisor);
      }
      destination_plane[k] = static_cast<int16_t>(clamp_range(sum, 4095, 0));
    }
  }
}

void type2_chroma_filters(int16_t* interleaved_plane, int16_t* scratch_plane,
                          const type2_context& context) {
  const int32_t w = context.plane_width;
  const int32_t rows = context.plane_rows;
  const int32_t v_shift = chroma_shift(context.chroma_v_shift);
  const int32_t h_shift = chroma_shift(context.chroma_h_shift);
  const int16_t* h = context.chroma_h_taps;
  const int16_t* s = interleaved_plane;
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < w; ++j) {
      const int32_t k = i * w + j;
      const int32_t sum =
          i < 3 ? vertical_start_up(s, k, i, w, context.vertical_filter_mode)
                : shr32(vertical_taps(s, k, w, context.chroma_v_taps), v_shift);
      scratch_plane[k] = static_cast<int16_t>(clamp_range(sum, 2047, -2048));
    }
  }
  // The same colour difference lies two indexes apart.
  const int32_t mode = context.horizontal_filter_mode;
  const int16_t* t = scratch_plane;
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < w; ++j) {
      const int32_t k = i * w + j;
      int32_t sum;
      if (j < 2) {
        sum = t[k];
      } else if (j < 4) {
        if (mode == 3 || mode == 4)
          sum = (t[k - 2] + t[k]) / 2;
        else if (mode >= 0 && mode <= 2)
          sum = t[k];
        else
          sum = 0;
      } else {
        sum = shr32(add32(add32(mul32(h[0], t[k - 4]), mul32(h[1], t[k - 2])),
                          mul32(h[2], t[k])),
                    h_shift);
      }
      interleaved_plane[k] =
          static_cast<int16_t>(clamp_range(sum, 2047, -2048));
    }
  }
}

void type2_final_filters(const int16_t* demosaic_red_plane,
                         const int16_t* demosaic_green_plane,
                         const int16_t* demosaic_blue_plane,
                         int16_t* luma_plane, int16_t* cb_plane,
                         int16_t* cr_plane, int16_t* luma_red_plane,
                         int16_t* luma_green_plane, int16_t* luma_blue_plane,
                         const type2_context& context) {
  const int32_t w = context.plane_width;
  const int32_t rows = context.plane_rows;
  const int32_t samples = w > 0 && rows > 0 ? w * rows : 0;
  // Each pair of flat indexes keeps the blue and red colour difference of its
  // first sample. With an odd sample count the last sample has no partner: it
  // carries its blue colour difference through the filters and keeps its
  // pre-filtered red one.
  for (int32_t k = 0; k < samples; k += 2) {
    luma_red_plane[k] = demosaic_green_plane[k];
    if (k + 1 < samples) luma_red_plane[k + 1] = demosaic_blue_plane[k];
  }
  type2_luma_filters(demosaic_red_plane, luma_plane, luma_green_plane, context);
  type2_chroma_filters(luma_red_plane, luma_blue_plane, context);
  for (int32_t k = 0; k < samples; k += 2) {
    if (k + 1 < samples) {
      cb_plane[k] = cb_plane[k + 1] = luma_red_plane[k];
      cr_plane[k] = cr_plane[k + 1] = luma_red_plane[k + 1];
    } else {
      cb_plane[k] = luma_red_plane[k];
      cr_plane[k] = demosaic_blue_plane[k];
    }
  }
}

}  // namespace rawdev::inline RAWDEV_TARGET
