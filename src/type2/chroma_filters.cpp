#include "type2/chroma_filters.hpp"

#include <algorithm>

#include "common/fixed.hpp"
#include "common/primitives.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

namespace {

// Horizontal pre-filter of one colour difference at index k, for a column
// with two neighbours on each side.
template <int mode>
inline int32_t prefilter_sample(const int16_t* x, int32_t k) {
  if constexpr (mode == 1)
    return shr32(x[k] + x[k + 1], 1);
  else if constexpr (mode == 2)
    return shr32(x[k - 1] + 2 * x[k] + x[k + 1], 2);
  else if constexpr (mode == 3)
    return shr32(shr32(x[k] + 2 * x[k + 1] + x[k + 2], 2) +
                     shr32(x[k - 1] + 2 * x[k] + x[k + 1], 2),
                 1);
  else if constexpr (mode == 4)
    return shr32(x[k - 1] + x[k] + x[k + 1] + x[k + 2], 2);
  else if constexpr (mode == 5)
    return shr32(shr32(x[k] + 2 * x[k + 1] + x[k + 2], 2) +
                     shr32(x[k - 2] + 2 * x[k - 1] + x[k], 2),
                 1);
  else
    return x[k];
}

// Offsets and the switch that replaces the filtered colour differences by 0.
struct prefilter_offsets {
  int32_t keep;  // 0 when only the offsets remain, else 1
  int32_t cb, cr;
};

// One row of the pre-filter; filter_mode and luma pairing are fixed for the
// call. Columns 0, 1, w - 2 and w - 1 keep their colour differences
// unfiltered, the first and last luma samples are not paired.
template <int filter_mode, bool luma_pairs>
[[gnu::noinline]] void prefilter_row(const int16_t* __restrict luma,
                                     const int16_t* __restrict cb,
                                     const int16_t* __restrict cr, int32_t w,
                                     prefilter_offsets offsets,
                                     int16_t* __restrict luma_out,
                                     int16_t* __restrict cb_out,
                                     int16_t* __restrict cr_out) {
  const auto finish = [&](int32_t j, int32_t y, int32_t b, int32_t r) {
    luma_out[j] = static_cast<int16_t>(y);
    cb_out[j] = static_cast<int16_t>(
        clamp_range(offsets.cb + b * offsets.keep, 2047, -2048));
    cr_out[j] = static_cast<int16_t>(
        clamp_range(offsets.cr + r * offsets.keep, 2047, -2048));
  };
  const auto paired = [&](int32_t j) -> int32_t {
    if constexpr (luma_pairs)
      return (luma[j] + luma[j + 1]) / 2;
    else
      return luma[j];
  };
  const int32_t inner_begin = 2, inner_end = w - 2;
  for (int32_t j = 0; j < w && j < inner_begin; ++j)
    finish(j, j > 0 && j < w - 1 ? paired(j) : luma[j], cb[j], cr[j]);
  for (int32_t j = inner_begin; j < inner_end; ++j)
    finish(j, paired(j), prefilter_sample<filter_mode>(cb, j),
           prefilter_sample<filter_mode>(cr, j));
  for (int32_t j = std::max(inner_begin, inner_end); j < w; ++j)
    finish(j, j > 0 && j < w - 1 ? paired(j) : luma[j], cb[j], cr[j]);
}

template <int filter_mode>
void prefilter_rows(const int16_t* luma_plane, const int16_t* cb_plane,
                    const int16_t* cr_plane, int16_t* demosaic_red_plane,
                    int16_t* demosaic_green_plane, int16_t* demosaic_blue_plane,
                    const type2_context& context) {
  const int32_t w = context.plane_width;
  const prefilter_offsets offsets{
      .keep = context.chroma_offset_only == 1 ? 0 : 1,
      .cb = as16(mul32(16, context.cb_offset)),
      .cr = as16(mul32(16, context.cr_offset))};
  const bool pairs = context.luma_pair_mode == 1;
  for (int32_t i = 0; i < context.plane_rows; ++i) {
    const int32_t k = i * w;
    if (pairs)
      prefilter_row<filter_mode, true>(
          luma_plane + k, cb_plane + k, cr_plane + k, w, offsets,
          demosaic_red_plane + k, demosaic_green_plane + k,
          demosaic_blue_plane + k);
    else
      prefilter_row<filter_mode, false>(
          luma_plane + k, cb_plane + k, cr_plane + k, w, offsets,
          demosaic_red_plane + k, demosaic_green_plane + k,
          demosaic_blue_plane + k);
  }
}

// A vertical filter of four rows (three above and the current one) with its
// divisor 2^shift: the luma filters and every start-up rule divide,
// truncating, the programmable colour-difference filter shifts, flooring.
struct vertical_filter {
  int32_t taps[4];
  int32_t shift;
  bool truncating;
};

// Start-up filters of rows 0 to 2, which lack the three rows above that the
// programmable vertical taps read.
vertical_filter vertical_start_up(int32_t i, int32_t mode) {
  if (i == 1 && (mode == 1 || mode == 2)) return {{0, 0, 1, 1}, 1, true};
  if (i == 2 && mode == 1) return {{0, 0, 1, 1}, 1, true};
  if (i == 2 && mode == 2) return {{0, 1, 2, 1}, 2, true};
  return {{0, 0, 0, 1}, 0, true};
}

// Sum divided by 2^shift, truncating toward zero or flooring.
inline int32_t scale_down(int32_t sum, int32_t shift, int32_t truncate_bias) {
  return shr32(add32(sum, (sum >> 31) & truncate_bias), shift);
}

// One row of a vertical pass; rows the filter lacks are given as the current
// row with a zero tap.
[[gnu::noinline]] void vertical_row(const int16_t* __restrict up3,
                                    const int16_t* __restrict up2,
                                    const int16_t* __restrict up1,
                                    const int16_t* __restrict row, int32_t w,
                                    const vertical_filter& filter, int32_t high,
                                    int32_t low, int16_t* __restrict out) {
  const int32_t t0 = filter.taps[0], t1 = filter.taps[1], t2 = filter.taps[2],
                t3 = filter.taps[3];
  const int32_t shift = filter.shift;
  const int32_t bias = filter.truncating ? (1 << shift) - 1 : 0;
  for (int32_t j = 0; j < w; ++j) {
    const int32_t sum = add32(add32(mul32(t0, up3[j]), mul32(t1, up2[j])),
                              add32(mul32(t2, up1[j]), mul32(t3, row[j])));
    out[j] = static_cast<int16_t>(
        clamp_range(scale_down(sum, shift, bias), high, low));
  }
}

void vertical_pass(const int16_t* source, int16_t* destination,
                   const int16_t* taps, int32_t shift, bool truncating,
                   int32_t high, int32_t low, const type2_context& context) {
  const int32_t w = context.plane_width;
  const vertical_filter programmable{
      {taps[0], taps[1], taps[2], taps[3]}, shift, truncating};
  for (int32_t i = 0; i < context.plane_rows; ++i) {
    const int16_t* row = source + i * w;
    const bool start_up = i < 3;
    const vertical_filter filter =
        start_up ? vertical_start_up(i, context.vertical_filter_mode)
                 : programmable;
    vertical_row(start_up ? row : row - 3 * w, i >= 2 ? row - 2 * w : row,
                 i >= 1 ? row - w : row, row, w, filter, high, low,
                 destination + i * w);
  }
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

// Columns 5 on of a horizontal luma row: six taps, truncating division.
[[gnu::noinline]] void luma_horizontal_row(const int16_t* __restrict t,
                                           int32_t w, const int16_t* taps,
                                           int32_t shift,
                                           int16_t* __restrict out) {
  const int32_t h0 = taps[0], h1 = taps[1], h2 = taps[2], h3 = taps[3],
                h4 = taps[4], h5 = taps[5];
  const int32_t bias = (1 << shift) - 1;
  for (int32_t j = 5; j < w; ++j) {
    const int32_t sum =
        add32(add32(add32(mul32(h0, t[j - 5]), mul32(h1, t[j - 4])),
                    add32(mul32(h2, t[j - 3]), mul32(h3, t[j - 2]))),
              add32(mul32(h4, t[j - 1]), mul32(h5, t[j])));
    out[j] = static_cast<int16_t>(
        clamp_range(scale_down(sum, shift, bias), 4095, 0));
  }
}

// Columns 4 on of a horizontal colour-difference row: the same colour
// difference lies two indexes apart; three taps, flooring shift.
[[gnu::noinline]] void chroma_horizontal_row(const int16_t* __restrict t,
                                             int32_t w, const int16_t* taps,
                                             int32_t shift,
                                             int16_t* __restrict out) {
  const int32_t h0 = taps[0], h1 = taps[1], h2 = taps[2];
  for (int32_t j = 4; j < w; ++j) {
    const int32_t sum =
        add32(add32(mul32(h0, t[j - 4]), mul32(h1, t[j - 2])), mul32(h2, t[j]));
    out[j] = static_cast<int16_t>(clamp_range(shr32(sum, shift), 2047, -2048));
  }
}

// Power-of-two divisor of the programmable luma filters, kept within the
// 16-bit range of powers of two.
int32_t luma_shift(int32_t shift) {
  if (shift < 0) return 0;
  if (shift > 14) return 14;
  return shift;
}

int32_t chroma_shift(int32_t shift) {
  if (shift < 0) return 0;
  if (shift > 31) return 31;
  return shift;
}

}  // namespace

void type2_chroma_prefilter(const int16_t* luma_plane, const int16_t* cb_plane,
                            const int16_t* cr_plane,
                            int16_t* demosaic_red_plane,
                            int16_t* demosaic_green_plane,
                            int16_t* demosaic_blue_plane,
                            const type2_context& context) {
  if (context.plane_width <= 0) return;
  switch (context.chroma_filter_mode) {
    case 1:
      return prefilter_rows<1>(luma_plane, cb_plane, cr_plane,
                               demosaic_red_plane, demosaic_green_plane,
                               demosaic_blue_plane, context);
    case 2:
      return prefilter_rows<2>(luma_plane, cb_plane, cr_plane,
                               demosaic_red_plane, demosaic_green_plane,
                               demosaic_blue_plane, context);
    case 3:
      return prefilter_rows<3>(luma_plane, cb_plane, cr_plane,
                               demosaic_red_plane, demosaic_green_plane,
                               demosaic_blue_plane, context);
    case 4:
      return prefilter_rows<4>(luma_plane, cb_plane, cr_plane,
                               demosaic_red_plane, demosaic_green_plane,
                               demosaic_blue_plane, context);
    case 5:
      return prefilter_rows<5>(luma_plane, cb_plane, cr_plane,
                               demosaic_red_plane, demosaic_green_plane,
                               demosaic_blue_plane, context);
    default:
      return prefilter_rows<0>(luma_plane, cb_plane, cr_plane,
                               demosaic_red_plane, demosaic_green_plane,
                               demosaic_blue_plane, context);
  }
}

void type2_luma_filters(const int16_t* source_plane, int16_t* destination_plane,
                        int16_t* scratch_plane, const type2_context& context) {
  const int32_t w = context.plane_width;
  if (w <= 0) return;
  vertical_pass(source_plane, scratch_plane, context.luma_v_taps,
                luma_shift(context.luma_v_shift), true, 8191, -8192, context);
  const int32_t h_shift = luma_shift(context.luma_h_shift);
  for (int32_t i = 0; i < context.plane_rows; ++i) {
    const int16_t* t = scratch_plane + i * w;
    int16_t* out = destination_plane + i * w;
    for (int32_t j = 0; j < w && j < 5; ++j)
      out[j] = static_cast<int16_t>(clamp_range(
          luma_horizontal_start_up(t, j, j, context.horizontal_filter_mode),
          4095, 0));
    luma_horizontal_row(t, w, context.luma_h_taps, h_shift, out);
  }
}

void type2_chroma_filters(int16_t* interleaved_plane, int16_t* scratch_plane,
                          const type2_context& context) {
  const int32_t w = context.plane_width;
  if (w <= 0) return;
  vertical_pass(interleaved_plane, scratch_plane, context.chroma_v_taps,
                chroma_shift(context.chroma_v_shift), false, 2047, -2048,
                context);
  const int32_t mode = context.horizontal_filter_mode;
  const int32_t h_shift = chroma_shift(context.chroma_h_shift);
  for (int32_t i = 0; i < context.plane_rows; ++i) {
    const int16_t* t = scratch_plane + i * w;
    int16_t* out = interleaved_plane + i * w;
    // The first pair is copied; the second pair gets the start-up rule.
    for (int32_t j = 0; j < w && j < 4; ++j) {
      int32_t sum = t[j];
      if (j >= 2) {
        if (mode == 3 || mode == 4)
          sum = (t[j - 2] + t[j]) / 2;
        else if (mode < 0 || mode > 2)
          sum = 0;
      }
      out[j] = static_cast<int16_t>(clamp_range(sum, 2047, -2048));
    }
    chroma_horizontal_row(t, w, context.chroma_h_taps, h_shift, out);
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
  const int32_t pairs = samples / 2;
  for (int32_t m = 0; m < pairs; ++m) {
    luma_red_plane[2 * m] = demosaic_green_plane[2 * m];
    luma_red_plane[2 * m + 1] = demosaic_blue_plane[2 * m];
  }
  if (samples % 2 != 0)
    luma_red_plane[samples - 1] = demosaic_green_plane[samples - 1];
  type2_luma_filters(demosaic_red_plane, luma_plane, luma_green_plane, context);
  type2_chroma_filters(luma_red_plane, luma_blue_plane, context);
  for (int32_t m = 0; m < pairs; ++m) {
    const int16_t cb = luma_red_plane[2 * m], cr = luma_red_plane[2 * m + 1];
    cb_plane[2 * m] = cb_plane[2 * m + 1] = cb;
    cr_plane[2 * m] = cr_plane[2 * m + 1] = cr;
  }
  if (samples % 2 != 0) {
    cb_plane[samples - 1] = luma_red_plane[samples - 1];
    cr_plane[samples - 1] = demosaic_blue_plane[samples - 1];
  }
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
