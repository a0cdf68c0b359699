#include "type2/chroma_filters.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "common/fixed.hpp"
#include "common/lanes.hpp"
#include "common/primitives.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

namespace {

// The planes these stages receive are bounded: the edge enhancement leaves
// luma in 0..4095 and the chroma curve colour differences in -2048..2047;
// the pre-filter clamps its colour differences to -2048..2047 and the
// vertical passes clamp their results. Within these bounds the pre-filter's
// sums fit 16 bits, and so do a programmable filter's whenever the sum of its
// tap magnitudes times the bound of its samples does; such filters run in
// int16_t lanes, twice as many as the int32_t lanes of the others.
constexpr int32_t luma_bound = 4095;
constexpr int32_t chroma_bound = 2048;
constexpr int32_t luma_scratch_bound = 8192;

// clamp_range(v, high, low) for bounds in order (low <= high).
inline int16_t clamp_ordered(int32_t v, int16_t low, int16_t high) {
  return clamp16_ordered(static_cast<int16_t>(as16(v)), high, low);
}

// The chroma_filter_mode that replaces every filtered colour difference by
// 0, leaving the offsets alone.
constexpr int offsets_only = -1;

// Horizontal pre-filter of one colour difference at index k, for a column
// with two neighbours on each side. The sums are of at most four colour
// differences, exact in 16 bits.
template <int mode>
inline int32_t prefilter_sample(const int16_t* x, int32_t k) {
  if constexpr (mode == offsets_only)
    return 0;
  else if constexpr (mode == 1)
    return as16(x[k] + x[k + 1]) >> 1;
  else if constexpr (mode == 2)
    return as16(x[k - 1] + 2 * x[k] + x[k + 1]) >> 2;
  else if constexpr (mode == 3)
    return as16((as16(x[k] + 2 * x[k + 1] + x[k + 2]) >> 2) +
                (as16(x[k - 1] + 2 * x[k] + x[k + 1]) >> 2)) >>
           1;
  else if constexpr (mode == 4)
    return as16(x[k - 1] + x[k] + x[k + 1] + x[k + 2]) >> 2;
  else if constexpr (mode == 5)
    return as16((as16(x[k] + 2 * x[k + 1] + x[k + 2]) >> 2) +
                (as16(x[k - 2] + 2 * x[k - 1] + x[k]) >> 2)) >>
           1;
  else
    return x[k];
}

// An unfiltered colour difference, or 0 when only the offsets remain.
template <int mode>
inline int32_t unfiltered_sample(const int16_t* x, int32_t k) {
  if constexpr (mode == offsets_only)
    return 0;
  else
    return x[k];
}

// Offsets of the blue and red colour differences, 16 times the settings
// taken as 16 bits.
struct prefilter_offsets {
  int32_t cb, cr;
};

// The pre-filter of a band; filter_mode and luma pairing are fixed for the
// call. Columns 0, 1, w - 2 and w - 1 of every row keep their colour
// differences unfiltered, the first and last luma samples of a row are not
// paired. Luma pairs are summed in 16 bits. The inner columns take the same
// rule at every position, so the band is filtered as one run, the gaps
// between rows included, whose positions near the row ends, which reach past
// them, are then given their own rules.
template <int filter_mode, bool luma_pairs>
[[gnu::noinline]] void prefilter_band(
    const int16_t* __restrict luma, const int16_t* __restrict cb,
    const int16_t* __restrict cr, int32_t w, int32_t rows, int32_t stride,
    prefilter_offsets offsets, int16_t* __restrict luma_out,
    int16_t* __restrict cb_out, int16_t* __restrict cr_out) {
  const int32_t samples = (rows - 1) * stride + w;
  // Without pairing the luma is copied row by row (short copies stay vector
  // moves).
  if constexpr (luma_pairs) {
    for (int32_t k = 1; k < samples - 1; ++k)
      luma_out[k] = static_cast<int16_t>(as16(luma[k] + luma[k + 1]) / 2);
    for (int32_t k = 0; k < samples; k += stride) {
      luma_out[k] = luma[k];
      luma_out[k + w - 1] = luma[k + w - 1];
    }
  } else {
    for (int32_t k = 0; k < samples; k += stride)
      std::memcpy(luma_out + k, luma + k,
                  sizeof(int16_t) * static_cast<size_t>(w));
  }
  const auto finish = [&](int32_t k, int32_t b, int32_t r) {
    cb_out[k] = clamp_ordered(offsets.cb + b, -2048, 2047);
    cr_out[k] = clamp_ordered(offsets.cr + r, -2048, 2047);
  };
  for (int32_t k = 2; k < samples - 2; ++k)
    finish(k, prefilter_sample<filter_mode>(cb, k),
           prefilter_sample<filter_mode>(cr, k));
  for (int32_t k = 0; k < samples; k += stride) {
    for (const int32_t j : {0, 1, w - 2, w - 1}) {
      if (j >= 0 && j < w)
        finish(k + j, unfiltered_sample<filter_mode>(cb, k + j),
               unfiltered_sample<filter_mode>(cr, k + j));
    }
  }
}

template <int filter_mode>
void prefilter_rows(const int16_t* luma_plane, const int16_t* cb_plane,
                    const int16_t* cr_plane, int16_t* demosaic_red_plane,
                    int16_t* demosaic_green_plane, int16_t* demosaic_blue_plane,
                    int32_t w, int32_t rows, int32_t stride,
                    const type2_context& context) {
  if (rows <= 0) return;
  const prefilter_offsets offsets{.cb = as16(mul32(16, context.cb_offset)),
                                  .cr = as16(mul32(16, context.cr_offset))};
  if (context.luma_pair_mode == 1)
    prefilter_band<filter_mode, true>(
        luma_plane, cb_plane, cr_plane, w, rows, stride, offsets,
        demosaic_red_plane, demosaic_green_plane, demosaic_blue_plane);
  else
    prefilter_band<filter_mode, false>(
        luma_plane, cb_plane, cr_plane, w, rows, stride, offsets,
        demosaic_red_plane, demosaic_green_plane, demosaic_blue_plane);
}

// Sum of the magnitudes of a filter's taps.
int32_t tap_magnitude(const int32_t* taps, int32_t count) {
  int32_t total = 0;
  for (int32_t n = 0; n < count; ++n) total += std::abs(taps[n]);
  return total;
}

// Whether a filter runs on lane16: every product and partial sum of its taps
// times samples of magnitude up to bound fits 16 bits.
template <int count>
bool fits16(const std::array<int32_t, count>& taps, int32_t bound) {
  return tap_magnitude(taps.data(), count) * bound <= 32767;
}

// A filter's sum divided by 2^shift, truncating (adding bias = 2^shift - 1
// to negative sums first) or flooring. A shift held as a 16-bit field and
// read through a reference lets the compiler shift int16_t lanes as 16-bit
// lanes; 16-bit sums lose nothing by a shift beyond 15 taken as 15.
struct divisor {
  int16_t shift;
  int32_t bias;
};

template <class Lane, bool truncating>
inline Lane scale_down(Lane sum, const divisor& d) {
  if constexpr (truncating) {
    const Lane biased = static_cast<Lane>(add32(sum, (sum >> 31) & d.bias));
    return static_cast<Lane>(biased >> d.shift);
  } else {
    return static_cast<Lane>(sum >> d.shift);
  }
}

// The divisor of a filter whose sums run in lanes of type Lane.
template <class Lane>
divisor divisor_of(int32_t shift) {
  const int32_t lane_shift =
      std::is_same_v<Lane, lane16> ? std::min(shift, 15) : shift;
  return {static_cast<int16_t>(lane_shift), (1 << std::min(shift, 30)) - 1};
}

// A filter of count taps over samples at fixed offsets from the output
// position (rows above, or columns to the left), with its divisor: the luma
// filters and every start-up rule divide, truncating, the programmable
// colour-difference filters shift, flooring.
template <int count>
struct tap_filter {
  std::array<int32_t, count> taps;
  std::array<int32_t, count> offsets;
  int32_t shift;
  bool truncating;
};

// Positions begin .. end - 1 of a filtered row, clamped to low..high. Taps
// before first are zero and skipped: a programme shorter than its reach
// reads only the samples it weighs. Wrapping sums do not depend on the order
// of their terms.
template <class Lane, int count, int first, bool truncating>
[[gnu::noinline]] void filter_row(const int16_t* __restrict source,
                                  int32_t begin, int32_t end,
                                  const tap_filter<count>& filter,
                                  const divisor& d, int16_t low, int16_t high,
                                  int16_t* __restrict out) {
  const std::array<int32_t, count> taps = filter.taps;
  const std::array<int32_t, count> offsets = filter.offsets;
  for (int32_t j = begin; j < end; ++j) {
    int32_t sum = 0;
    for (int n = first; n < count; ++n)
      sum = add32(sum, mul32(taps[n], source[j + offsets[n]]));
    out[j] = clamp_ordered(
        scale_down<Lane, truncating>(static_cast<Lane>(sum), d), low, high);
  }
}

template <class Lane, int count, int first = 0>
void filter_row_from(int32_t first_tap, const int16_t* source, int32_t begin,
                     int32_t end, const tap_filter<count>& filter, int16_t low,
                     int16_t high, int16_t* out) {
  if constexpr (first < count - 1) {
    if (first_tap > first)
      return filter_row_from<Lane, count, first + 1>(
          first_tap, source, begin, end, filter, low, high, out);
  }
  // Without a shift, truncating and flooring agree.
  const divisor d = divisor_of<Lane>(filter.shift);
  if (filter.truncating && filter.shift > 0)
    filter_row<Lane, count, first, true>(source, begin, end, filter, d, low,
                                         high, out);
  else
    filter_row<Lane, count, first, false>(source, begin, end, filter, d, low,
                                          high, out);
}

// A row of a filter over samples of magnitude up to bound, in the lanes its
// taps allow.
template <int count>
void run_filter_row(const int16_t* source, int32_t begin, int32_t end,
                    const tap_filter<count>& filter, int32_t bound, int16_t low,
                    int16_t high, int16_t* out) {
  int32_t first_tap = 0;
  while (first_tap < count - 1 && filter.taps[first_tap] == 0) ++first_tap;
  if (fits16<count>(filter.taps, bound))
    filter_row_from<lane16, count>(first_tap, source, begin, end, filter, low,
                                   high, out);
  else
    filter_row_from<lane32, count>(first_tap, source, begin, end, filter, low,
                                   high, out);
}

// Taps of a start-up rule or programme, read as 32-bit.
template <int count>
std::array<int32_t, count> taps_of(const int16_t* taps) {
  std::array<int32_t, count> out;
  std::copy_n(taps, count, out.begin());
  return out;
}

// Start-up filters of rows 0 to 2, which lack the three rows above that the
// programmable vertical taps read; rows they lack are given as the current
// row with a zero tap.
tap_filter<4> vertical_start_up(int32_t i, int32_t mode, int32_t stride) {
  const std::array<int32_t, 4> offsets{0, i >= 2 ? -2 * stride : 0,
                                       i >= 1 ? -stride : 0, 0};
  if (i == 1 && (mode == 1 || mode == 2))
    return {{0, 0, 1, 1}, offsets, 1, true};
  if (i == 2 && mode == 1) return {{0, 0, 1, 1}, offsets, 1, true};
  if (i == 2 && mode == 2) return {{0, 1, 2, 1}, offsets, 2, true};
  return {{0, 0, 0, 1}, offsets, 0, true};
}

// A vertical pass over samples of magnitude up to bound, clamped to
// low..high, for rows first_row on: four taps for the rows three, two and
// one above and the current one. Rows lie stride samples apart.
void vertical_pass(const int16_t* source, int16_t* destination,
                   const int16_t* taps, int32_t shift, bool truncating,
                   int32_t bound, int16_t low, int16_t high, int32_t first_row,
                   int32_t w, int32_t rows, int32_t stride,
                   const type2_context& context) {
  const tap_filter<4> programmable{taps_of<4>(taps),
                                   {-3 * stride, -2 * stride, -stride, 0},
                                   shift,
                                   truncating};
  const int32_t start_up_end = std::min(rows, 3);
  for (int32_t i = first_row; i < start_up_end; ++i)
    run_filter_row(source + i * stride, 0, w,
                   vertical_start_up(i, context.vertical_filter_mode, stride),
                   bound, low, high, destination + i * stride);
  // From row 3 on every position takes the same taps at the same offsets:
  // those rows are one run, the gaps between them included.
  const int32_t first = std::max(first_row, 3);
  if (first < rows)
    run_filter_row(source + first * stride, 0, (rows - first - 1) * stride + w,
                   programmable, bound, low, high,
                   destination + first * stride);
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

// Largest magnitude of the vertical luma pass's results: its clamp, or less
// when its taps and divisor cannot reach the clamp. Start-up rows keep the
// magnitude of their source.
int32_t luma_scratch_reach(const type2_context& context) {
  const std::array<int32_t, 4> taps = taps_of<4>(context.luma_v_taps);
  const int32_t shift = luma_shift(context.luma_v_shift);
  const int32_t reach =
      (tap_magnitude(taps.data(), 4) * luma_bound + (1 << shift) - 1) >> shift;
  return std::min(luma_scratch_bound, std::max(luma_bound, reach));
}

}  // namespace

void type2_chroma_prefilter(const_plane luma, const_plane cb, const_plane cr,
                            plane demosaic_red, plane demosaic_green,
                            plane demosaic_blue, const type2_context& context) {
  if (luma.width <= 0) return;
  const auto run = [&]<int mode>() {
    prefilter_rows<mode>(luma.data, cb.data, cr.data, demosaic_red.data,
                         demosaic_green.data, demosaic_blue.data, luma.width,
                         luma.rows, static_cast<int32_t>(luma.stride), context);
  };
  if (context.chroma_offset_only == 1) return run.operator()<offsets_only>();
  switch (context.chroma_filter_mode) {
    case 1:
      return run.operator()<1>();
    case 2:
      return run.operator()<2>();
    case 3:
      return run.operator()<3>();
    case 4:
      return run.operator()<4>();
    case 5:
      return run.operator()<5>();
    default:
      return run.operator()<0>();
  }
}

void type2_luma_filters(const_plane source, plane destination, plane scratch,
                        const type2_context& context, int32_t first_row) {
  const int32_t w = source.width;
  const auto stride = static_cast<int32_t>(source.stride);
  if (w <= 0) return;
  int16_t* const scratch_plane = scratch.data;
  int16_t* const destination_plane = destination.data;
  vertical_pass(source.data, scratch_plane, context.luma_v_taps,
                luma_shift(context.luma_v_shift), true, luma_bound, -8192, 8191,
                first_row, w, source.rows, stride, context);
  const tap_filter<6> horizontal{taps_of<6>(context.luma_h_taps),
                                 {-5, -4, -3, -2, -1, 0},
                                 luma_shift(context.luma_h_shift),
                                 true};
  // The rows as one run of the programmable filter, whose first five
  // positions of every row are then given their start-up rule.
  const int32_t first = first_row * stride;
  if (first_row < source.rows)
    run_filter_row(scratch_plane + first, 5,
                   (source.rows - first_row - 1) * stride + w, horizontal,
                   luma_scratch_reach(context), 0, 4095,
                   destination_plane + first);
  for (int32_t i = first_row; i < source.rows; ++i) {
    const int16_t* t = scratch_plane + i * stride;
    int16_t* out = destination_plane + i * stride;
    for (int32_t j = 0; j < w && j < 5; ++j)
      out[j] = static_cast<int16_t>(clamp_range(
          luma_horizontal_start_up(t, j, j, context.horizontal_filter_mode),
          4095, 0));
  }
}

void type2_chroma_filters(plane interleaved, plane scratch,
                          const type2_context& context, int32_t first_row) {
  const int32_t w = interleaved.width;
  const auto stride = static_cast<int32_t>(interleaved.stride);
  if (w <= 0) return;
  int16_t* const interleaved_plane = interleaved.data;
  int16_t* const scratch_plane = scratch.data;
  vertical_pass(interleaved_plane, scratch_plane, context.chroma_v_taps,
                chroma_shift(context.chroma_v_shift), false, chroma_bound,
                -2048, 2047, first_row, w, interleaved.rows, stride, context);
  const int32_t mode = context.horizontal_filter_mode;
  const tap_filter<3> horizontal{taps_of<3>(context.chroma_h_taps),
                                 {-4, -2, 0},
                                 chroma_shift(context.chroma_h_shift),
                                 false};
  // The rows as one run of the programmable filter, whose first two pairs
  // of every row are then given their start-up rules.
  const int32_t first = first_row * stride;
  if (first_row < interleaved.rows)
    run_filter_row(scratch_plane + first, 4,
                   (interleaved.rows - first_row - 1) * stride + w, horizontal,
                   chroma_bound, -2048, 2047, interleaved_plane + first);
  for (int32_t i = first_row; i < interleaved.rows; ++i) {
    const int16_t* t = scratch_plane + i * stride;
    int16_t* out = interleaved_plane + i * stride;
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
  }
}

void type2_final_filters(const_plane demosaic_red, const_plane demosaic_green,
                         const_plane demosaic_blue, plane luma, plane cb,
                         plane cr, plane luma_red, plane luma_green,
                         plane luma_blue, const type2_context& context,
                         int32_t first_row) {
  const int16_t* const demosaic_green_plane = demosaic_green.data;
  const int16_t* const demosaic_blue_plane = demosaic_blue.data;
  int16_t* const cb_plane = cb.data;
  int16_t* const cr_plane = cr.data;
  int16_t* const luma_red_plane = luma_red.data;
  const int32_t rows = luma.rows;
  const auto stride = static_cast<int32_t>(luma.stride);
  const int32_t samples = run_samples(luma);
  // With an odd stride the pairs cross row ends, and every row is filtered.
  const int32_t first =
      stride % 2 == 0 ? std::clamp(first_row, 0, std::max(rows, 0)) : 0;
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
  type2_luma_filters(demosaic_red, luma, luma_green, context, first);
  type2_chroma_filters(luma_red, luma_blue, context, first);
  for (int32_t m = first * stride / 2; m < pairs; ++m) {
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
