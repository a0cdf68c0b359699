#include "type2/prefilter.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "common/lanes.hpp"
#include "common/primitives.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

namespace {

// Third smallest of five by min and max: the median of e and the two middle
// values of the pairs (a, b) and (c, d).
template <class Lane>
inline Lane median_of_five(Lane a, Lane b, Lane c, Lane d, Lane e) {
  const Lane f = std::max(std::min(a, b), std::min(c, d));
  const Lane g = std::min(std::max(a, b), std::max(c, d));
  return std::max(std::min(e, f), std::min(std::max(e, f), g));
}

// The filter settings of the median pre-filter, on lanes of type Lane.
template <class Lane>
struct median_settings {
  Lane strength, edge_threshold, edge_slope;
};

// A green site c pulled toward the median of itself and its diagonal
// neighbours p1 .. p4. The int16_t kernel takes 12-bit samples, an edge
// threshold in 0..511, a slope in 0..15 and a strength lowered into
// -1..1023, which leaves the weight as it is since the reduction lies in
// 0..958.
template <class Lane>
inline int16_t median_site(Lane c, Lane p1, Lane p2, Lane p3, Lane p4,
                           const median_settings<Lane>& s) {
  // The int16_t kernel's sum of 12-bit samples is not negative, so halving
  // it is a shift.
  const Lane s4 = lane<Lane>(p1 + p2 + p3 + p4);
  const Lane d = lane<Lane>(2 * c - lane_divide<Lane>(s4, 1));
  // |d / 4| is |d| / 4, and the clamp is symmetric.
  Lane g;
  if constexpr (std::is_same_v<Lane, lane16>)
    g = std::min<Lane>(lane<Lane>(lane<Lane>(std::abs(d)) >> 2), 511);
  else
    g = std::abs(clamp_range(d / 4, 511, -511));
  const Lane m = median_of_five(c, p1, p2, p3, p4);
  // Full strength up to the edge threshold, less above it.
  const Lane reduction = lane_scaled_product<3>(
      std::max<Lane>(lane<Lane>(g - s.edge_threshold), 0), s.edge_slope);
  const Lane h =
      std::min<Lane>(std::max<Lane>(lane<Lane>(s.strength - reduction), 0), 32);
  return static_cast<int16_t>(
      lane<Lane>(c + lane_scaled_product_32(lane<Lane>(m - c), h)));
}

// One row inside the border: every column from first to last - 1 is
// filtered, and the green sites, where the column parity matches
// green_parity, take the result while the others keep their sample.
[[gnu::noinline]] void median_row(const int16_t* __restrict above,
                                  const int16_t* __restrict row,
                                  const int16_t* __restrict below,
                                  int32_t first, int32_t last,
                                  int32_t column_phase, int32_t green_parity,
                                  median_settings<lane32> s, prefilter_hints,
                                  int16_t* __restrict out) {
  for (int32_t x = first; x < last; ++x) {
    const bool green = (column_phase + x) % 2 == green_parity;
    out[x] = green ? median_site<lane32>(row[x], above[x - 1], above[x + 1],
                                         below[x - 1], below[x + 1], s)
                   : row[x];
  }
}

// Green sites of a row taken together, as even or odd columns.
constexpr int32_t green_run = 256;

// median_row on 16-bit lanes, for phases of 0 or 1, where the green sites
// are the columns of one parity: runs of green sites and the diagonal
// neighbours they read are taken apart from the rows, only the green sites
// are filtered, and the row is put together again.
[[gnu::noinline]] void median_row(
    const int16_t* __restrict above, const int16_t* __restrict row,
    const int16_t* __restrict below, int32_t first, int32_t last,
    int32_t column_phase, int32_t green_parity, median_settings<lane16> s,
    prefilter_hints hints, int16_t* __restrict out) {
  // The first green site, and the other site just before it.
  const int32_t green_first =
      first + ((first ^ column_phase ^ green_parity) & 1);
  if (green_first > first) out[first] = row[first];
  int16_t centre[green_run], up[green_run + 1], down[green_run + 1];
  int16_t filtered[green_run];
  for (int32_t x0 = green_first; x0 < last; x0 += 2 * green_run) {
    // Green sites x0, x0 + 2, ..., each with the other site after it unless
    // that lies at or beyond last; with padded rows a short last run goes on
    // to a whole number of vectors, through the border and the pad.
    const int32_t sites = std::min(green_run, (last - x0 + 1) / 2);
    const int32_t n = has(hints, prefilter_hints::padded_rows)
                          ? loop_end(0, sites, plane_hints::padded)
                          : sites;
    for (int32_t k = 0; k < n; ++k) centre[k] = row[x0 + 2 * k];
    for (int32_t k = 0; k <= n; ++k) {
      up[k] = above[x0 - 1 + 2 * k];
      down[k] = below[x0 - 1 + 2 * k];
    }
    for (int32_t k = 0; k < n; ++k)
      filtered[k] = median_site<lane16>(centre[k], up[k], up[k + 1], down[k],
                                        down[k + 1], s);
    const int32_t whole = n > sites || x0 + 2 * n <= last ? n : n - 1;
    for (int32_t k = 0; k < whole; ++k) {
      out[x0 + 2 * k] = filtered[k];
      out[x0 + 2 * k + 1] = row[x0 + 2 * k + 1];
    }
    if (whole < n) out[x0 + 2 * whole] = filtered[whole];
  }
}

// The filter settings of the directional pre-filter, on lanes of type Lane.
template <class Lane>
struct directional_settings {
  Lane strength, threshold, slope;
};

// The mean of four samples and their mean absolute deviation from it,
// at most 511: the group that leaves out one neighbour of c.
template <class Lane>
struct group {
  Lane mean, deviation;
};

template <class Lane>
inline group<Lane> leave_out(Lane total, Lane left_out, Lane c, Lane a, Lane b,
                             Lane d) {
  const Lane m = lane_divide<Lane>(lane<Lane>(total - left_out), 2);
  const Lane sum =
      lane<Lane>(std::abs(lane<Lane>(m - c)) + std::abs(lane<Lane>(m - a)) +
                 std::abs(lane<Lane>(m - b)) + std::abs(lane<Lane>(m - d)));
  return {m, std::min<Lane>(lane_divide<Lane>(sum, 2), 511)};
}

// As median_row, pulling toward the most uniform group. The int16_t kernel
// takes 12-bit samples, a threshold and a slope in 0..255 and phases of 0
// or 1.
template <class Lane>
[[gnu::noinline]] void directional_row(
    const int16_t* __restrict above, const int16_t* __restrict row,
    const int16_t* __restrict below, int32_t first, int32_t last,
    int32_t column_phase, int32_t green_parity, directional_settings<Lane> s,
    int16_t* __restrict out) {
  [[maybe_unused]] auto column =
      static_cast<uint16_t>(first ^ column_phase ^ green_parity);
  for (int32_t x = first; x < last; ++x) {
    const Lane c = row[x];
    const Lane p1 = above[x - 1], p2 = above[x + 1];
    const Lane p3 = below[x - 1], p4 = below[x + 1];
    const Lane total = lane<Lane>(c + p1 + p2 + p3 + p4);
    const group<Lane> g1 = leave_out(total, p1, c, p2, p3, p4);
    const group<Lane> g2 = leave_out(total, p2, c, p1, p3, p4);
    const group<Lane> g3 = leave_out(total, p3, c, p1, p2, p4);
    const group<Lane> g4 = leave_out(total, p4, c, p1, p2, p3);
    // The smaller of each pair wins, the later one on a tie.
    const bool first_1 = g1.deviation < g2.deviation;
    const Lane d12 = first_1 ? g1.deviation : g2.deviation;
    const Lane m12 = first_1 ? g1.mean : g2.mean;
    const bool second_3 = g3.deviation < g4.deviation;
    const Lane d34 = second_3 ? g3.deviation : g4.deviation;
    const Lane m34 = second_3 ? g3.mean : g4.mean;
    const bool first_wins = d12 < d34;
    const Lane deviation = first_wins ? d12 : d34;
    const Lane mean = first_wins ? m12 : m34;
    const Lane q = lane_divide<Lane>(deviation, 2);
    const Lane v = lane_scaled_product<4>(
        std::max<Lane>(lane<Lane>(q - s.threshold), 0), s.slope);
    const Lane weight = v <= s.strength ? lane<Lane>(s.strength - v) : Lane{0};
    const Lane filtered =
        lane<Lane>(c + lane_scaled_product_32(lane<Lane>(mean - c), weight));
    bool green;
    if constexpr (std::is_same_v<Lane, lane16>)
      green = (column++ & 1) == 0;
    else
      green = (column_phase + x) % 2 == green_parity;
    out[x] = static_cast<int16_t>(green ? filtered : c);
  }
}

// Runs row_filter over the rows and columns inside a border of the given
// width; the border and every sample of a too small window are copied.
template <typename RowFilter>
void filter_window(const_plane raw_window, plane filtered_window,
                   int32_t border, const type2_context& context,
                   RowFilter row_filter) {
  const int32_t w = raw_window.width, rows = raw_window.rows;
  if (w <= 0) return;
  const std::size_t bytes = sizeof(int16_t) * static_cast<std::size_t>(w);
  const std::ptrdiff_t stride = raw_window.stride;
  for (int32_t y = 0; y < rows; ++y) {
    const int16_t* row = raw_window.row(y);
    int16_t* out = filtered_window.row(y);
    if (y < border || y >= rows - border || w <= 2 * border) {
      std::memcpy(out, row, bytes);
      continue;
    }
    // The green sites, positions 1 and 2 of the mosaic, are those where
    // the column and row parities agree. A filter running on through whole
    // vectors writes the border after the row, which is copied afterwards.
    const int32_t green_parity = (context.raw_row_phase + y) % 2;
    row_filter(row - stride, row, row + stride, border, w - border,
               green_parity, out);
    for (int32_t x = 0; x < border; ++x) {
      out[x] = row[x];
      out[w - 1 - x] = row[w - 1 - x];
    }
  }
}

template <class Lane>
void prefilter_median(const_plane raw_window, plane filtered_window,
                      const type2_context& context, Lane strength,
                      prefilter_hints hints) {
  const median_settings<Lane> s{strength, context.median_edge_threshold,
                                context.median_edge_slope};
  const int32_t column_phase = context.raw_column_phase;
  filter_window(
      raw_window, filtered_window, 2, context,
      [&](const int16_t* above, const int16_t* row, const int16_t* below,
          int32_t first, int32_t last, int32_t green_parity, int16_t* out) {
        median_row(above, row, below, first, last, column_phase, green_parity,
                   s, hints, out);
      });
}

template <class Lane>
void prefilter_directional(const_plane raw_window, plane filtered_window,
                           const type2_context& context, Lane strength) {
  const directional_settings<Lane> s{strength, context.directional_threshold,
                                     context.directional_slope};
  const int32_t column_phase = context.raw_column_phase;
  filter_window(
      raw_window, filtered_window, 1, context,
      [&](const int16_t* above, const int16_t* row, const int16_t* below,
          int32_t first, int32_t last, int32_t green_parity, int16_t* out) {
        directional_row<Lane>(above, row, below, first, last, column_phase,
                              green_parity, s, out);
      });
}

// The edge weight of a pre-filter: its threshold and slope.
struct edge_weight {
  int32_t threshold, slope;
};

// Whether a pre-filter runs on lane16: its weight lies within 0..largest,
// the mosaic phases are 0 or 1 and the window holds samples in 0..4095,
// known to the caller or found by scanning it.
bool fits16(edge_weight weight, edge_weight largest, const_plane raw_window,
            const type2_context& context, prefilter_hints hints) {
  return weight.threshold >= 0 && weight.threshold <= largest.threshold &&
         weight.slope >= 0 && weight.slope <= largest.slope &&
         (context.raw_column_phase == 0 || context.raw_column_phase == 1) &&
         (context.raw_row_phase == 0 || context.raw_row_phase == 1) &&
         (has(hints, prefilter_hints::window_12_bit) ||
          within_12_bits(raw_window));
}

}  // namespace

void type2_prefilter_median(const_plane raw_window, plane filtered_window,
                            const type2_context& context,
                            prefilter_hints hints) {
  if (fits16({context.median_edge_threshold, context.median_edge_slope},
             {511, 15}, raw_window, context, hints))
    prefilter_median<lane16>(raw_window, filtered_window, context,
                             static_cast<int16_t>(std::clamp<int32_t>(
                                 context.prefilter_strength, -1, 1023)),
                             hints);
  else
    prefilter_median<lane32>(raw_window, filtered_window, context,
                             context.prefilter_strength, hints);
}

void type2_prefilter_directional(const_plane raw_window, plane filtered_window,
                                 const type2_context& context,
                                 prefilter_hints hints) {
  const int32_t strength = std::min<int32_t>(context.prefilter_strength, 32);
  if (fits16({context.directional_threshold, context.directional_slope},
             {255, 255}, raw_window, context, hints))
    prefilter_directional<lane16>(raw_window, filtered_window, context,
                                  static_cast<int16_t>(strength));
  else
    prefilter_directional<lane32>(raw_window, filtered_window, context,
                                  strength);
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
