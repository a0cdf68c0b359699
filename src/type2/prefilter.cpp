#include "type2/prefilter.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "common/lanes.hpp"
#include "common/primitives.hpp"
#include "type2/window.hpp"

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

// A green site c pulled toward the most uniform group of itself and three of
// its diagonal neighbours p1 .. p4. The int16_t kernel takes 12-bit samples
// and a threshold and a slope in 0..255.
template <class Lane>
inline int16_t directional_site(Lane c, Lane p1, Lane p2, Lane p3, Lane p4,
                                const directional_settings<Lane>& s) {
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
  return static_cast<int16_t>(
      lane<Lane>(c + lane_scaled_product_32(lane<Lane>(mean - c), weight)));
}

// n green sites side by side in a half row, filtered by site from their
// diagonal neighbours: those of site k lie at k and k + 1 of the other
// halves up and down.
template <class Site>
[[gnu::noinline]] void filter_sites(const int16_t* __restrict centre,
                                    const int16_t* __restrict up,
                                    const int16_t* __restrict down, int32_t n,
                                    Site site, int16_t* __restrict out) {
  for (int32_t k = 0; k < n; ++k)
    out[k] = site(centre[k], up[k], up[k + 1], down[k], down[k + 1]);
}

// The halves of a window row.
struct split_row {
  const int16_t* half[2];
  int16_t column(int32_t x) const { return half[x & 1][x >> 1]; }
};

// Runs site over the green sites inside a border of the given width; the
// other sites, the border and every sample of a too small window are
// copied. With mosaic phases of 0 or 1 the green sites of a row are one of
// its halves.
template <typename Site>
void filter_window(const_plane raw_window, plane filtered_window,
                   int32_t border, const type2_context& context,
                   prefilter_hints hints, Site site) {
  const int32_t w = raw_window.width, rows = raw_window.rows;
  if (w <= 0) return;
  const int32_t column_phase = context.raw_column_phase;
  const bool by_halves =
      (column_phase == 0 || column_phase == 1) &&
      (context.raw_row_phase == 0 || context.raw_row_phase == 1);
  const auto copy = [](const int16_t* from, int16_t* to, int32_t first,
                       int32_t end) {
    if (end > first)
      std::memcpy(to + first, from + first,
                  sizeof(int16_t) * static_cast<std::size_t>(end - first));
  };
  for (int32_t y = 0; y < rows; ++y) {
    const split_row row{
        {window_half(raw_window, y, 0), window_half(raw_window, y, 1)}};
    int16_t* const out[2] = {window_half(filtered_window, y, 0),
                             window_half(filtered_window, y, 1)};
    const bool inside = y >= border && y < rows - border && w > 2 * border;
    // The green sites, positions 1 and 2 of the mosaic, are those where
    // the column and row parities agree.
    const int32_t green_parity = (context.raw_row_phase + y) % 2;
    if (!inside || !by_halves) {
      for (int32_t parity = 0; parity < 2; ++parity)
        copy(row.half[parity], out[parity], 0, half_columns(w, parity));
      if (!inside) continue;
      const split_row up{{window_half(raw_window, y - 1, 0),
                          window_half(raw_window, y - 1, 1)}};
      const split_row down{{window_half(raw_window, y + 1, 0),
                            window_half(raw_window, y + 1, 1)}};
      for (int32_t x = border; x < w - border; ++x)
        if ((column_phase + x) % 2 == green_parity)
          out[x & 1][x >> 1] =
              site(row.column(x), up.column(x - 1), up.column(x + 1),
                   down.column(x - 1), down.column(x + 1));
      continue;
    }
    // Green site k of the row is column 2k + g; its diagonal neighbours are
    // columns 2k + g - 1 and 2k + g + 1, sites k + g - 1 and k + g of the
    // other halves up and down. A filter running on through whole vectors
    // writes green sites of the border, which are copied afterwards.
    const int32_t g = (green_parity ^ column_phase) & 1;
    const int32_t first = (border - g + 1) / 2;
    const int32_t end = (w - border - g + 1) / 2;
    const int32_t n = has(hints, prefilter_hints::padded_rows)
                          ? loop_end(0, end - first, plane_hints::padded)
                          : end - first;
    copy(row.half[1 - g], out[1 - g], 0, half_columns(w, 1 - g));
    filter_sites(row.half[g] + first,
                 window_half(raw_window, y - 1, 1 - g) + first + g - 1,
                 window_half(raw_window, y + 1, 1 - g) + first + g - 1, n, site,
                 out[g] + first);
    copy(row.half[g], out[g], 0, first);
    copy(row.half[g], out[g], end, half_columns(w, g));
  }
}

template <class Lane>
void prefilter_median(const_plane raw_window, plane filtered_window,
                      const type2_context& context, Lane strength,
                      prefilter_hints hints) {
  const median_settings<Lane> s{strength, context.median_edge_threshold,
                                context.median_edge_slope};
  filter_window(raw_window, filtered_window, 2, context, hints,
                [s](Lane c, Lane p1, Lane p2, Lane p3, Lane p4) {
                  return median_site<Lane>(c, p1, p2, p3, p4, s);
                });
}

template <class Lane>
void prefilter_directional(const_plane raw_window, plane filtered_window,
                           const type2_context& context, Lane strength,
                           prefilter_hints hints) {
  const directional_settings<Lane> s{strength, context.directional_threshold,
                                     context.directional_slope};
  filter_window(raw_window, filtered_window, 1, context, hints,
                [s](Lane c, Lane p1, Lane p2, Lane p3, Lane p4) {
                  return directional_site<Lane>(c, p1, p2, p3, p4, s);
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
                                  static_cast<int16_t>(strength), hints);
  else
    prefilter_directional<lane32>(raw_window, filtered_window, context,
                                  strength, hints);
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
