#include "type2/demosaic.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "common/fixed.hpp"
#include "common/lanes.hpp"
#include "common/primitives.hpp"
#include "type2/develop.hpp"
#include "type2/window.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

namespace {

// Output positions come in pairs (2m, 2m + 1) of a chunk; one of them reads
// its window left to right, the other right to left. With the window rows
// split into their even and odd columns, both read contiguous runs.
constexpr int32_t chunk_pairs = 1024;

// The six window rows of an output row over one chunk, in the layout where
// red sits in the lower and blue in the upper row of the centre block (a row
// phase that puts red above blue takes them bottom up), split by column
// parity: even[r][n] is column 2n of the chunk in row r, odd[r][n] column
// 2n + 1.
struct window_rows {
  const int16_t* even[6];
  const int16_t* odd[6];
};

template <class Lane>
struct demosaic_settings {
  Lane texture_threshold, texture_slope;
};

template <class Lane>
struct blend_settings {
  Lane flat_detail_gain;
  // Unblended block details go through the blend with factor 32 and flat
  // gain 16, which return them unchanged.
  Lane block_flat_gain, block_factor_floor;
};

// Reads position 2m + parity of a chunk in the layout where red sits at (3,3)
// and blue at (2,2) of its window (right to left when mirrored): window
// column c is chunk column 2m + parity + c, or + 5 - c.
template <int parity, bool mirrored>
struct window_reader {
  const window_rows& w;
  int32_t m;

  int32_t operator()(int r, int c) const {
    const int x = parity + (mirrored ? 5 - c : c);
    return x % 2 == 0 ? w.even[r][m + x / 2] : w.odd[r][m + x / 2];
  }
};

template <class Lane>
struct colour_values {
  Lane red, green, blue, colour_hf;
};

// With 12-bit samples the sums below stay within +-16380.
template <class Lane, int parity, bool mirrored>
inline colour_values<Lane> colours(const window_reader<parity, mirrored>& P) {
  colour_values<Lane> v;
  // Centre red and blue count twice, their same-colour neighbours two sites
  // away (away from the block centre) once each.
  v.red = lane_clamp_within<Lane>(
      lane_divide<Lane>(lane<Lane>(P(1, 3) + 2 * P(3, 3) + P(3, 1)), 2), 0,
      4095);
  v.blue = lane_clamp_within<Lane>(
      lane_divide<Lane>(lane<Lane>(P(4, 2) + 2 * P(2, 2) + P(2, 4)), 2), 0,
      4095);
  v.green =
      lane<Lane>(as16(lane_divide<Lane>(lane<Lane>(P(3, 2) + P(2, 3)), 1)));
  // |x / 4| is |x| / 4, and a shift divides the non-negative |x| exactly.
  const Lane dr =
      lane<Lane>(std::abs(lane<lane16>(2 * P(3, 3) - P(1, 3) - P(3, 1))) >> 2);
  const Lane db =
      lane<Lane>(std::abs(lane<lane16>(2 * P(2, 2) - P(4, 2) - P(2, 4))) >> 2);
  v.colour_hf =
      lane_clamp_nonnegative<Lane>(lane<Lane>(lane<Lane>(dr + db) >> 2), 511);
  return v;
}

template <class Lane>
struct green_values {
  Lane green_detail, factor;
};

// With 12-bit samples the high-pass stays within +-16380, t1 within 32760
// and t2 within 16380.
template <class Lane, int parity, bool mirrored>
inline green_values<Lane> green_detail(const window_reader<parity, mirrored>& Q,
                                       const demosaic_settings<Lane>& s) {
  // Green high-pass: the centre pair against the ring of six greens.
  const int32_t g0 = Q(3, 2), g1 = Q(2, 3);
  green_values<Lane> v;
  v.green_detail = lane_clamp<Lane>(
      lane<Lane>(2 * lane<Lane>(g0 + g1) -
                 lane_divide<Lane>(lane<Lane>(Q(4, 3) + Q(3, 4)), 1) -
                 lane_divide<Lane>(lane<Lane>(Q(4, 1) + g0), 1) -
                 lane_divide<Lane>(lane<Lane>(Q(2, 1) + Q(1, 2)), 1) -
                 lane_divide<Lane>(lane<Lane>(g1 + Q(1, 4)), 1)),
      -2047, 2047);

  // Texture: green steps along the rising diagonal (the centre pair weighted
  // 4) and the falling diagonal.
  const Lane t1 = lane<Lane>(std::abs(lane<Lane>(Q(4, 1) - g0)) +
                             4 * std::abs(lane<Lane>(g0 - g1)) +
                             std::abs(lane<Lane>(Q(4, 3) - Q(3, 4))) +
                             std::abs(lane<Lane>(Q(2, 1) - Q(1, 2))) +
                             std::abs(lane<Lane>(g1 - Q(1, 4))));
  const Lane t2 = lane<Lane>(
      std::abs(lane<Lane>(Q(4, 3) - g0)) + std::abs(lane<Lane>(g0 - Q(2, 1))) +
      std::abs(lane<Lane>(Q(3, 4) - g1)) + std::abs(lane<Lane>(g1 - Q(1, 2))));
  // Half the sum t1 + 2 t2 taken as 16 bits; both terms are non-negative
  // and within 16 bits when the samples are, and 2 t2 is even, so then the
  // half is t1 / 2 + t2.
  Lane half;
  if constexpr (std::is_same_v<Lane, lane16>)
    half = lane<Lane>((t1 >> 1) + t2);
  else
    half = lane<Lane>(as16((as16(t1) + as16(2 * t2)) / 2));
  // A negative half clamps to 0 whether it is divided or shifted.
  const Lane texture =
      lane_clamp_nonnegative<Lane>(lane<Lane>(half >> 2), 1023);

  // The blend factor is 0 up to the texture threshold, at most 32. The
  // int16_t kernels take thresholds in 0..1023 and slopes in 0..31, whose
  // rise stays within 16 bits.
  const Lane rise = lane_scaled_product<3>(
      std::max<Lane>(lane<Lane>(texture - s.texture_threshold), 0),
      s.texture_slope);
  v.factor = std::min<Lane>(rise, 32);
  return v;
}

template <class Lane>
struct block_values {
  Lane horizontal, vertical;
};

// Block detail compares the centre 2x2 mean with the blocks beside it; it is
// symmetric, so the mirrored reading gives the same values.
// With 12-bit samples the block sums stay within 16380.
template <class Lane, int parity, bool mirrored>
inline block_values<Lane> block_detail(
    const window_reader<parity, mirrored>& P) {
  // Column pairs of rows first: the two positions of a pair share them.
  const auto pair = [&P](int r, int c) { return P(r, c) + P(r + 1, c); };
  const Lane centre = lane_divide<Lane>(lane<Lane>(pair(2, 2) + pair(2, 3)), 1);
  const Lane left = lane_divide<Lane>(lane<Lane>(pair(2, 0) + pair(2, 1)), 2);
  const Lane right = lane_divide<Lane>(lane<Lane>(pair(2, 4) + pair(2, 5)), 2);
  const Lane top = lane_divide<Lane>(lane<Lane>(pair(0, 2) + pair(0, 3)), 2);
  const Lane bottom = lane_divide<Lane>(lane<Lane>(pair(4, 2) + pair(4, 3)), 2);
  return {lane_clamp_symmetric<Lane>(lane<Lane>(centre - left - right), 1023),
          lane_clamp_symmetric<Lane>(lane<Lane>(centre - top - bottom), 1023)};
}

// A detail keeps flat_detail_gain / 16 of itself in flat areas and moves to
// its full value as the blend factor rises to 32. In the int16_t kernels the
// details lie within +-2047, the gain in 0..31 and the factor in 0..32, so
// the flat part and the difference lie within +-3966 and +-2047.
template <class Lane>
inline Lane blend_detail(Lane detail, Lane factor, Lane flat_detail_gain) {
  const Lane flat = lane_scaled_product<4>(detail, flat_detail_gain);
  const Lane part =
      lane_scaled_product<5>(lane<Lane>(sub32(detail, flat)), factor);
  return lane<Lane>(add32(flat, part));
}

// The thirteen output rows of a chunk: each colour into its demosaic,
// luma-side and colour-side plane (the three start equal), and the four
// details.
struct chunk_outputs {
  int16_t* colour[3][3];  // [red, green, blue][demosaic, luma, chroma]
  int16_t *green_detail, *h_block_detail, *v_block_detail, *colour_hf;
  // Whether the luma-side and colour-side planes get copies of the colours.
  bool copies;
};

// The positions of a chunk, count columns of the row, in two passes that
// each keep their values in registers: green detail with the blend factor
// from the second window, then colours and block detail from the first,
// which share its samples. column_phase says whether the even positions read
// right to left; Lane is the lane type; copies whether the colours also go to
// the luma-side and colour-side planes.
template <class Lane, int column_phase, bool copies>
[[gnu::noinline]] void demosaic_chunk(
    const window_rows& p_window, const window_rows& q_window, int32_t count,
    const demosaic_settings<Lane>& settings, const blend_settings<Lane>& blend,
    int16_t* __restrict red0, int16_t* __restrict red1,
    int16_t* __restrict red2, int16_t* __restrict green0,
    int16_t* __restrict green1, int16_t* __restrict green2,
    int16_t* __restrict blue0, int16_t* __restrict blue1,
    int16_t* __restrict blue2, int16_t* __restrict green_detail_out,
    int16_t* __restrict h_block_detail, int16_t* __restrict v_block_detail,
    int16_t* __restrict colour_hf) {
  constexpr bool even_mirrored = column_phase == 1;
  constexpr bool odd_mirrored = column_phase == 0;
  using even_reader = window_reader<0, even_mirrored>;
  using odd_reader = window_reader<1, odd_mirrored>;
  const window_rows p = p_window;
  const window_rows q = q_window;
  const demosaic_settings<Lane> s = settings;
  const blend_settings<Lane> b = blend;
  const int32_t pairs = count / 2;
  // The lone last position of an odd count is the even one of a pair.
  const int32_t lone = count % 2 != 0 ? pairs : -1;

  const auto store_colours = [&](const colour_values<Lane>& v, int32_t j) {
    red0[j] = static_cast<int16_t>(v.red);
    green0[j] = static_cast<int16_t>(v.green);
    blue0[j] = static_cast<int16_t>(v.blue);
    if constexpr (copies) {
      red1[j] = red2[j] = red0[j];
      green1[j] = green2[j] = green0[j];
      blue1[j] = blue2[j] = blue0[j];
    }
    colour_hf[j] = static_cast<int16_t>(v.colour_hf);
  };

  // The blend factors of the even and odd positions, kept apart as the
  // passes compute them.
  Lane factor[2][chunk_pairs + 1];
  const auto store_green = [&](const green_values<Lane>& v, int32_t j,
                               Lane& f) {
    f = v.factor;
    green_detail_out[j] = static_cast<int16_t>(
        blend_detail(v.green_detail, v.factor, b.flat_detail_gain));
  };
  for (int32_t m = 0; m < pairs; ++m) {
    store_green(green_detail<Lane>(even_reader{q, m}, s), 2 * m, factor[0][m]);
    store_green(green_detail<Lane>(odd_reader{q, m}, s), 2 * m + 1,
                factor[1][m]);
  }
  if (lone >= 0)
    store_green(green_detail<Lane>(even_reader{q, lone}, s), 2 * lone,
                factor[0][lone]);

  const auto store_block = [&](const block_values<Lane>& v, int32_t j, Lane f) {
    const Lane block_factor = std::max<Lane>(f, b.block_factor_floor);
    h_block_detail[j] = static_cast<int16_t>(
        blend_detail(v.horizontal, block_factor, b.block_flat_gain));
    v_block_detail[j] = static_cast<int16_t>(
        blend_detail(v.vertical, block_factor, b.block_flat_gain));
  };
  for (int32_t m = 0; m < pairs; ++m) {
    store_colours(colours<Lane>(even_reader{p, m}), 2 * m);
    store_colours(colours<Lane>(odd_reader{p, m}), 2 * m + 1);
    store_block(block_detail<Lane>(even_reader{p, m}), 2 * m, factor[0][m]);
    store_block(block_detail<Lane>(odd_reader{p, m}), 2 * m + 1, factor[1][m]);
  }
  if (lone >= 0) {
    store_colours(colours<Lane>(even_reader{p, lone}), 2 * lone);
    store_block(block_detail<Lane>(even_reader{p, lone}), 2 * lone,
                factor[0][lone]);
  }
}

template <class Lane, int column_phase>
void demosaic_chunk(const window_rows& p, const window_rows& q, int32_t count,
                    const demosaic_settings<Lane>& settings,
                    const blend_settings<Lane>& blend, const chunk_outputs& out,
                    int32_t k) {
  const auto chunk = out.copies ? demosaic_chunk<Lane, column_phase, true>
                                : demosaic_chunk<Lane, column_phase, false>;
  chunk(p, q, count, settings, blend, out.colour[0][0] + k,
        out.colour[0][1] + k, out.colour[0][2] + k, out.colour[1][0] + k,
        out.colour[1][1] + k, out.colour[1][2] + k, out.colour[2][0] + k,
        out.colour[2][1] + k, out.colour[2][2] + k, out.green_detail + k,
        out.h_block_detail + k, out.v_block_detail + k, out.colour_hf + k);
}

// Chunks are whole numbers of vector steps of every target: with padded
// rows the last one runs on through the pads; otherwise a band wider than
// one step ends in a chunk of one step, moved left over positions already
// done, which get the same values again.
constexpr int32_t chunk_step = 64;

// The band's positions chunk by chunk, on lanes of type Lane.
template <class Lane>
void demosaic_band(const_plane raw_window, const_plane second_window,
                   int32_t width, int32_t plane_rows, int32_t out_stride,
                   bool padded, const chunk_outputs& out,
                   const type2_context& context) {
  const demosaic_settings<Lane> settings{lane<Lane>(context.texture_threshold),
                                         lane<Lane>(context.texture_slope)};
  const bool blend_block_detail = context.hv_detail_attenuation == 1;
  // Blend factors are never negative in the int16_t kernels.
  const Lane no_floor =
      std::is_same_v<Lane, lane16> ? Lane{0} : std::numeric_limits<Lane>::min();
  const blend_settings<Lane> blend{
      lane<Lane>(context.flat_detail_gain),
      blend_block_detail ? lane<Lane>(context.flat_detail_gain) : Lane{16},
      blend_block_detail ? no_floor : Lane{32}};
  // Column 0 of every row has the phase of the record's column phase; the
  // chunks start at even columns.
  const bool even_mirrored = (context.demosaic_column_phase % 2) != 0;
  for (int32_t first = 0, count = 0; first < width; first += count) {
    count = std::min(2 * chunk_pairs, width - first);
    if (padded) {
      count = (count + chunk_step - 1) / chunk_step * chunk_step;
    } else if (count > chunk_step) {
      count -= count % chunk_step;
    } else if (first > 0 && count < chunk_step) {
      first = (width - chunk_step + 1) / 2 * 2;
      count = width - first;
    }
    // An odd last position is read as a pair whose second position is not
    // stored; its window still lies inside the raw rows.
    for (int32_t i = 0; i < plane_rows; ++i) {
      const bool mirror_rows = (i + context.demosaic_row_phase + 1) % 2 == 1;
      window_rows p, q;
      for (int r = 0; r < 6; ++r) {
        const int32_t y = i + (mirror_rows ? 5 - r : r);
        p.even[r] = window_half(raw_window, y, 0) + first / 2;
        p.odd[r] = window_half(raw_window, y, 1) + first / 2;
        q.even[r] = window_half(second_window, y, 0) + first / 2;
        q.odd[r] = window_half(second_window, y, 1) + first / 2;
      }
      const int32_t k = i * out_stride + first;
      if (even_mirrored)
        demosaic_chunk<Lane, 1>(p, q, count, settings, blend, out, k);
      else
        demosaic_chunk<Lane, 0>(p, q, count, settings, blend, out, k);
    }
  }
}

// Whether every sample of a window's rows lies in 0..4095.
bool window_within_12_bits(const_plane w) {
  for (int32_t parity = 0; parity < 2; ++parity)
    if (!within_12_bits(const_plane{window_half(w, 0, parity),
                                    half_columns(w.width, parity), w.rows,
                                    w.stride}))
      return false;
  return true;
}

// The rows of the two windows a band reads and what the caller knows of
// their samples.
struct windows_known {
  const_plane raw, second;
  demosaic_hints hints;
};

// Whether the band runs on lane16: the blend settings keep the factor and
// the blends within 16 bits, and both windows hold samples in 0..4095 only
// (known to the caller, or found by scanning them).
bool fits16(const type2_context& settings, const windows_known& w) {
  return settings.texture_threshold >= 0 &&
         settings.texture_threshold <= 1023 && settings.texture_slope >= 0 &&
         settings.texture_slope <= 31 && settings.flat_detail_gain >= 0 &&
         settings.flat_detail_gain <= 31 &&
         (has(w.hints, demosaic_hints::raw_window_12_bit) ||
          window_within_12_bits(w.raw)) &&
         (has(w.hints, demosaic_hints::second_window_12_bit) ||
          w.raw.data == w.second.data || window_within_12_bits(w.second));
}

}  // namespace

void type2_demosaic(const_plane raw_window, const_plane second_window,
                    const type2_demosaic_planes& out,
                    const type2_context& context, demosaic_hints hints) {
  const int32_t width = out.demosaic[0].width, rows = out.demosaic[0].rows;
  if (width <= 0 || rows <= 0) return;
  const chunk_outputs outputs{
      {{out.demosaic[0].data, out.luma_side[0].data, out.colour_side[0].data},
       {out.demosaic[1].data, out.luma_side[1].data, out.colour_side[1].data},
       {out.demosaic[2].data, out.luma_side[2].data, out.colour_side[2].data}},
      out.green_detail.data,
      out.h_block_detail.data,
      out.v_block_detail.data,
      out.colour_hf.data,
      !has(hints, demosaic_hints::no_side_copies)};
  const std::ptrdiff_t stride = raw_window.stride;
  const auto out_stride = static_cast<int32_t>(out.demosaic[0].stride);
  const const_plane used_raw{raw_window.data, raw_window.width, rows + 5,
                             stride};
  const const_plane used_second{second_window.data, raw_window.width, rows + 5,
                                stride};
  const bool padded = has(hints, demosaic_hints::padded_rows);
  if (fits16(context, {used_raw, used_second, hints}))
    demosaic_band<lane16>(used_raw, used_second, width, rows, out_stride,
                          padded, outputs, context);
  else
    demosaic_band<lane32>(used_raw, used_second, width, rows, out_stride,
                          padded, outputs, context);
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
