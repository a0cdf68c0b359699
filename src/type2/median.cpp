#include "type2/median.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "common/fixed.hpp"
#include "common/lanes.hpp"
#include "common/primitives.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

namespace {

// Smaller and larger of two samples, by value.
inline int16_t lower(int16_t a, int16_t b) { return b < a ? b : a; }
inline int16_t upper(int16_t a, int16_t b) { return a < b ? b : a; }

// Median of three by min and max.
inline int16_t median3(int16_t a, int16_t b, int16_t c) {
  return upper(lower(a, b), lower(upper(a, b), c));
}

// Columns of a row whose medians are formed together, on 16-bit values.
constexpr int32_t chunk_columns = 2048;

// The vertical triples of a chunk's columns, sorted: the lowest, middle and
// highest sample of each. Every column serves the neighbourhoods of three
// centres, so it is sorted once.
struct sorted_columns {
  int16_t low[chunk_columns + 16], middle[chunk_columns + 16],
      high[chunk_columns + 16];
};

[[gnu::noinline]] void sort_columns(const int16_t* __restrict above,
                                    const int16_t* __restrict row,
                                    const int16_t* __restrict below, int32_t n,
                                    sorted_columns& out) {
  for (int32_t j = 0; j < n; ++j) {
    const int16_t a = above[j], b = row[j], c = below[j];
    const int16_t low = lower(a, b), high = upper(a, b);
    const int16_t low_of_rest = lower(high, c);
    out.low[j] = lower(low, low_of_rest);
    out.middle[j] = upper(low, low_of_rest);
    out.high[j] = upper(high, c);
  }
}

// The limits of the two sides, compared with the quarter sizes of the green
// detail and of the deviation for any samples.
struct quarter_limits {
  int16_t luma_detail, luma_deviation, chroma_detail, chroma_deviation;
};

// The same limits for colour samples in 0..4095 and green details within
// +-2047, compared with the sizes themselves: a quarter size below a limit
// L >= 1 is a size below 4L, and no size of such samples reaches 8192.
struct size_limits {
  int16_t luma_detail, luma_deviation, chroma_detail, chroma_deviation;
};

size_limits size_limits_of(const quarter_limits& q) {
  const auto four_fold = [](int16_t limit) {
    return static_cast<int16_t>(std::clamp(4 * int32_t{limit}, 0, 8192));
  };
  return {four_fold(q.luma_detail), four_fold(q.luma_deviation),
          four_fold(q.chroma_detail), four_fold(q.chroma_deviation)};
}

// The medians of the 3x3 neighbourhoods of centres 0 .. n - 1 (the fifth
// smallest of nine): the median of the largest column low, the median of the
// column middles and the smallest column high; column j + 1 is the centre's.
// Each side takes the median where the green detail and the sample's
// deviation from the median are both below its limits. Every value here fits
// 16 bits for any samples: a quarter detail is at most 8192 in size, and the
// deviation's size, larger minus smaller, at most 65535 unsigned.
template <class Limits>
[[gnu::noinline]] void choose(const int16_t* __restrict row,
                              const sorted_columns& columns,
                              const int16_t* __restrict green_detail, int32_t n,
                              Limits limits, int16_t* __restrict luma_side,
                              int16_t* __restrict chroma_side) {
  const int16_t* __restrict low = columns.low;
  const int16_t* __restrict middle = columns.middle;
  const int16_t* __restrict high = columns.high;
  for (int32_t j = 0; j < n; ++j) {
    const int16_t m = median3(upper(upper(low[j], low[j + 1]), low[j + 2]),
                              median3(middle[j], middle[j + 1], middle[j + 2]),
                              lower(lower(high[j], high[j + 1]), high[j + 2]));
    const int16_t c = row[j];
    int16_t g, l;
    if constexpr (std::is_same_v<Limits, size_limits>) {
      g = static_cast<int16_t>(magnitude16(green_detail[j]));
      l = static_cast<int16_t>(magnitude16(static_cast<int16_t>(c - m)));
    } else {
      // |detail / 4| with truncation is |detail| / 4, and the size of -32768
      // shifts as unsigned to 8192.
      g = static_cast<int16_t>(magnitude16(green_detail[j]) >> 2);
      const auto deviation = static_cast<uint16_t>(upper(c, m) - lower(c, m));
      l = static_cast<int16_t>(deviation >> 2);
    }
    // Both tests are evaluated, so the choice stays a select.
    const bool luma_smooth =
        (g < limits.luma_detail) & (l < limits.luma_deviation);
    const bool chroma_smooth =
        (g < limits.chroma_detail) & (l < limits.chroma_deviation);
    luma_side[j] = luma_smooth ? m : c;
    chroma_side[j] = chroma_smooth ? m : c;
  }
}

// The inner positions first .. end - 1 of a plane in chunks, each chunk's
// columns sorted once; a chunk's columns run from one left of its first
// centre to one right of its last, sorted in whole vectors while the row
// below has samples for them (up to position end).
template <class Limits>
void median_run(const int16_t* source, const int16_t* green_detail,
                int32_t first, int32_t end, int32_t stride, Limits limits,
                int16_t* luma_side, int16_t* chroma_side) {
  sorted_columns columns;
  for (int32_t k = first; k < end; k += chunk_columns) {
    const int32_t n = std::min(chunk_columns, end - k);
    const int32_t sorted = std::min((n + 2 + 15) & -16, end - k + 2);
    const int16_t* const row = source + k - 1;
    sort_columns(row - stride, row, row + stride, sorted, columns);
    choose(source + k, columns, green_detail + k, n, limits, luma_side + k,
           chroma_side + k);
  }
}

}  // namespace

void type2_median(const_plane source, plane luma_side, plane chroma_side,
                  const_plane green_detail, const type2_context& context,
                  median_hints hints) {
  const int16_t* const source_plane = source.data;
  int16_t* const luma_side_plane = luma_side.data;
  int16_t* const chroma_side_plane = chroma_side.data;
  const int16_t* const green_detail_plane = green_detail.data;
  const int32_t width = source.width;
  const int32_t rows = source.rows;
  const auto stride = static_cast<int32_t>(source.stride);
  if (width <= 0) return;
  const std::size_t bytes = sizeof(int16_t) * static_cast<std::size_t>(width);
  const quarter_limits limits{context.luma_median_detail_limit,
                              context.luma_median_deviation_limit,
                              context.chroma_median_detail_limit,
                              context.chroma_median_deviation_limit};
  // The inner rows as one run of positions, gaps between rows included, in
  // chunks: a position's 3x3 neighbourhood lies one row up and down, and the
  // first and last column of every inner row, whose neighbourhoods reach
  // past the row's ends, are put back afterwards.
  const int32_t first = stride + 1, end = (rows - 2) * stride + width - 1;
  if (has(hints, median_hints::twelve_bit))
    median_run(source_plane, green_detail_plane, first, end, stride,
               size_limits_of(limits), luma_side_plane, chroma_side_plane);
  else
    median_run(source_plane, green_detail_plane, first, end, stride, limits,
               luma_side_plane, chroma_side_plane);
  for (int32_t i = 1; i < rows - 1; ++i) {
    for (const int32_t j : {0, width - 1}) {
      const int32_t k = i * stride + j;
      luma_side_plane[k] = chroma_side_plane[k] = source_plane[k];
    }
  }
  // The outermost rows keep the source samples on both sides.
  for (const int32_t i : {0, rows - 1}) {
    if (i < 0 || i >= rows) continue;
    std::memcpy(luma_side_plane + i * stride, source_plane + i * stride, bytes);
    std::memcpy(chroma_side_plane + i * stride, source_plane + i * stride,
                bytes);
  }
}

namespace {

// The blend's settings on each lane. On lane16 the false-colour slope is not
// negative: the pull factor then lies in 0..63 for any input, and the level
// above the threshold only counts up to hf_ceiling, from where the factor is
// 63 already (or stays 0 with a zero slope); with the slope capped at 1008
// their product stays below 2016. Every value fits 16 bits. On lane32 a
// negative slope makes the pull factor negative and unbounded, and the
// products wrap in 32 bits.
template <class Lane>
struct blend_settings;

template <>
struct blend_settings<lane16> {
  int16_t detail_threshold, minus_detail_threshold;
  signed_factor red_gain, blue_gain;
  int16_t hf_threshold, hf_ceiling, slope;
};

template <>
struct blend_settings<lane32> {
  int32_t detail_threshold, red_gain, blue_gain, hf_threshold, slope;
};

// The blend runs on lane16 unless the false-colour slope is negative.
bool fits16(const type2_context& context) {
  return context.false_colour_slope >= 0;
}

blend_settings<lane16> blend16_of(const type2_context& context) {
  const int32_t threshold = as16(mul32(4, context.detail_coring));
  const int32_t slope = min32(context.false_colour_slope, 1008);
  const int32_t above_cap = slope > 0 ? (1008 + slope - 1) / slope : 0;
  const int32_t hf_threshold = context.false_colour_threshold;
  return {static_cast<int16_t>(threshold),
          // Only read when value < threshold, so not for threshold -32768.
          static_cast<int16_t>(as16(-threshold)),
          signed_factor_of(context.red_detail_gain),
          signed_factor_of(context.blue_detail_gain),
          static_cast<int16_t>(hf_threshold),
          static_cast<int16_t>(min32(hf_threshold + above_cap, 32767)),
          static_cast<int16_t>(slope)};
}

blend_settings<lane32> blend32_of(const type2_context& context) {
  return {mul32(4, context.detail_coring), context.red_detail_gain,
          context.blue_detail_gain, context.false_colour_threshold,
          context.false_colour_slope};
}

// The green detail cored. On lane16 as the distance from the dead zone's
// nearer edge, or from the sample itself inside it.
inline lane16 cored(const blend_settings<lane16>& s, int16_t d) {
  const int16_t edge = d >= s.detail_threshold ? s.detail_threshold
                       : d <= s.minus_detail_threshold
                           ? s.minus_detail_threshold
                           : d;
  return static_cast<int16_t>(d - edge);
}

inline lane32 cored(const blend_settings<lane32>& s, int16_t d) {
  return core(d, s.detail_threshold);
}

// A colour with the cored detail times its gain in 1/32 added, clamped to
// 0..4095.
inline lane16 with_detail(int16_t colour, lane16 dc, signed_factor gain) {
  return lower(
      upper(static_cast<int16_t>(colour + scaled_product<5>(dc, gain)), 0),
      4095);
}

inline lane32 with_detail(int16_t colour, lane32 dc, int32_t gain) {
  return clamp_range(colour + mul32(gain, dc) / 32, 4095, 0);
}

// The pull toward green in 64ths, growing with the colour high-frequency
// level above the threshold and stopping short of green itself.
inline lane16 pull_factor(const blend_settings<lane16>& s, int16_t hf) {
  const auto above = static_cast<int16_t>(
      lower(upper(hf, s.hf_threshold), s.hf_ceiling) - s.hf_threshold);
  const auto product = static_cast<int16_t>(above * s.slope);
  return lower(static_cast<int16_t>(product >> 4), 63);
}

inline lane32 pull_factor(const blend_settings<lane32>& s, int16_t hf) {
  const int32_t above = max32(hf - s.hf_threshold, 0);
  return min32(mul32(above, s.slope) / 16, 63);
}

// The low 16 bits of a colour's distance to green times the pull factor,
// in 1/64.
inline lane16 pulled(lane16 distance, lane16 o) {
  return scaled_product_high<6>(distance, o);
}

inline lane32 pulled(lane32 distance, lane32 o) {
  return mul32(as16(distance), o) / 64;
}

// Red and blue of the colour side take the cored green detail and are pulled
// toward green.
template <class Lane>
[[gnu::noinline]] void blend(int16_t* __restrict red,
                             const int16_t* __restrict green,
                             int16_t* __restrict blue,
                             const int16_t* __restrict green_detail,
                             const int16_t* __restrict colour_hf, int32_t count,
                             blend_settings<Lane> s) {
  for (int32_t k = 0; k < count; ++k) {
    const Lane dc = cored(s, green_detail[k]);
    const Lane r1 = with_detail(red[k], dc, s.red_gain);
    const Lane b1 = with_detail(blue[k], dc, s.blue_gain);
    const Lane o = pull_factor(s, colour_hf[k]);
    const int16_t g = green[k];
    red[k] = static_cast<int16_t>(r1 + pulled(lane<Lane>(g - r1), o));
    blue[k] = static_cast<int16_t>(b1 + pulled(lane<Lane>(g - b1), o));
  }
}

}  // namespace

void type2_colour_blend(plane chroma_red, const_plane chroma_green,
                        plane chroma_blue, const_plane green_detail,
                        const_plane colour_hf, const type2_context& context) {
  const int32_t count = run_samples(chroma_red);
  if (fits16(context))
    blend<lane16>(chroma_red.data, chroma_green.data, chroma_blue.data,
                  green_detail.data, colour_hf.data, count,
                  blend16_of(context));
  else
    blend<lane32>(chroma_red.data, chroma_green.data, chroma_blue.data,
                  green_detail.data, colour_hf.data, count,
                  blend32_of(context));
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
