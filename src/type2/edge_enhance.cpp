#include "type2/edge_enhance.hpp"

#include <algorithm>
#include <cstdint>

#include "common/fixed.hpp"
#include "common/lanes.hpp"
#include "type2/level_falloff.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

namespace {

// Knee curve of an edge term. Knees and limits are in units of 4, scaled in
// 16 bits; slopes in 1/8. The upper knee is 16-bit; the lower one is its
// negation, so a knee that wraps to -32768 gives a lower knee of +32768.
knee_lanes edge_knee(int32_t knee_pos, int32_t slope_pos, int32_t knee_neg,
                     int32_t slope_neg, int32_t limit_pos, int32_t limit_neg) {
  return knee_lanes_of(as16(mul32(4, knee_pos)), slope_pos,
                       neg32(as16(mul32(4, knee_neg))), slope_neg,
                       mul32(4, limit_pos), mul32(-4, limit_neg));
}

// Edge gain by luma level: modes 1 to 5 take a quarter up to four times the
// distance beyond the knee.
constexpr falloff16 edge_level_falloff(int32_t mode) {
  return level_falloff(mode, 5);
}

// Coring thresholds (already times 4) and gains (in 1/32) of the four
// terms, and the knee curves of the fine and coarse terms.
struct edge_settings {
  int16_t mix;
  knee_lanes fine_curve, coarse_curve;
  int16_t luma_coring, fine_coring, coarse_h_coring, coarse_v_coring;
  signed_factor luma_gain, fine_gain, coarse_h_gain, coarse_v_gain;
};

// Edge level |e / 4| with e = d + ((h + v) - d) * mix / 16. With mix in
// 0..16, e lies between d and h + v, so it is found from the 16-bit distance
// between them; a negative mix extrapolates past 16 bits.
template <bool convex_mix>
inline int16_t edge_level(int16_t d, int16_t hv, int16_t mix) {
  if constexpr (convex_mix) {
    const bool rising = hv >= d;
    const int16_t high = rising ? hv : d, low = rising ? d : hv;
    const auto span = static_cast<uint16_t>(high - low);
    const uint16_t step = shifted_product<4>(
        span, split_factor_of<4>(static_cast<uint16_t>(mix)));
    const auto e = rising ? static_cast<int16_t>(d + step)
                          : static_cast<int16_t>(d - step);
    const int32_t magnitude = e < 0 ? -e : e;
    return static_cast<int16_t>(static_cast<uint16_t>(magnitude) >> 2);
  } else {
    const int32_t e = add32(d, mul32(hv - d, mix) / 16);
    const int32_t quarter = e / 4;
    return static_cast<int16_t>(quarter < 0 ? neg32(quarter) : quarter);
  }
}

// The terms a call may promise: that every coring threshold and gain is
// non-negative, the luma gain at most 32 (one in 1/32), and that both knee
// curves are ordered (knee_range::ordered), which lets each term core, scale
// and shape with fewer steps.
enum class edge_terms : uint8_t { any, narrow };

template <edge_terms terms>
inline int16_t core_term(int16_t value, int16_t threshold) {
  if constexpr (terms == edge_terms::narrow)
    return core16_nonnegative(value, threshold);
  else
    return core16(value, threshold);
}

// A term times its gain in 1/32, truncated toward zero: a non-negative gain
// leaves the term's own sign.
template <edge_terms terms>
inline int16_t gain_term(int16_t value, signed_factor gain) {
  if constexpr (terms == edge_terms::narrow)
    return with_sign(shifted_product<5>(magnitude16(value), gain.magnitude),
                     sign16(value));
  else
    return scaled_product<5>(value, gain);
}

// The luma term times its gain: a cored second difference lies within
// -2047..2047, so with a gain of at most 32 its product fits 16 bits.
template <edge_terms terms>
inline int16_t luma_gain_term(int16_t value, signed_factor gain) {
  if constexpr (terms == edge_terms::narrow)
    return with_sign(
        static_cast<uint16_t>(
            static_cast<uint16_t>(magnitude16(value) * gain.magnitude) >> 5),
        sign16(value));
  else
    return gain_term<terms>(value, gain);
}

template <edge_terms terms>
inline int16_t knee_term(int16_t value, const knee_lanes& curve) {
  if constexpr (terms == edge_terms::narrow)
    return knee16<knee_range::ordered>(value, curve);
  else
    return knee16<knee_range::any>(value, curve);
}

// Edge level, luma term and fine term of one position; the second
// difference of the luma is passed in (0 at the row ends).
template <bool convex_mix, edge_terms terms>
inline void fine_position(int16_t d, int16_t h, int16_t v,
                          int16_t second_difference, const edge_settings& s,
                          int16_t& partial_signal, int16_t& edge_magnitude) {
  edge_magnitude =
      edge_level<convex_mix>(d, static_cast<int16_t>(h + v), s.mix);
  const int16_t luma_term = luma_gain_term<terms>(
      core_term<terms>(clamp16_ordered(second_difference, 2047, -2047),
                       s.luma_coring),
      s.luma_gain);
  const int16_t fine = knee_term<terms>(
      gain_term<terms>(core_term<terms>(d, s.fine_coring), s.fine_gain),
      s.fine_curve);
  partial_signal = static_cast<int16_t>(fine + luma_term);
}

// The coarse term added to the partial signal, and the sum clamped.
template <edge_terms terms>
inline int16_t coarse_position(int16_t h, int16_t v, int16_t partial_signal,
                               const edge_settings& s) {
  const auto coarse_sum = static_cast<int16_t>(
      gain_term<terms>(core_term<terms>(h, s.coarse_h_coring),
                       s.coarse_h_gain) +
      gain_term<terms>(core_term<terms>(v, s.coarse_v_coring),
                       s.coarse_v_gain));
  const int16_t coarse = knee_term<terms>(coarse_sum, s.coarse_curve);
  return clamp16_ordered(static_cast<int16_t>(partial_signal + coarse), 1023,
                         -1024);
}

// Whether the settings keep the promise of edge_terms::narrow.
bool narrow_terms(const edge_settings& s) {
  const auto ordered_knee = [](const knee_lanes& k) {
    return k.lower != INT16_MIN && k.lower <= k.upper &&
           k.limit_low <= k.limit_high;
  };
  const auto non_negative = [](signed_factor gain) {
    return gain.negative == 0;
  };
  return s.luma_gain.magnitude <= 32 && s.luma_coring >= 0 &&
         s.fine_coring >= 0 && s.coarse_h_coring >= 0 &&
         s.coarse_v_coring >= 0 && non_negative(s.luma_gain) &&
         non_negative(s.fine_gain) && non_negative(s.coarse_h_gain) &&
         non_negative(s.coarse_v_gain) && ordered_knee(s.fine_curve) &&
         ordered_knee(s.coarse_curve);
}

// Two passes over each row, each with fewer settings to hold: the edge level
// and the luma and fine terms, then the coarse term. The first pass takes
// every second difference from the row's neighbours; the row ends, which
// have none, are then redone with 0. Padded rows run on into their pads.
template <bool convex_mix, edge_terms terms>
[[gnu::noinline]] void edge_signal_band(
    const int16_t* __restrict luma, const int16_t* __restrict green_detail,
    const int16_t* __restrict h_block_detail,
    const int16_t* __restrict v_block_detail, int32_t width, int32_t rows,
    int32_t stride, plane_hints hints, const edge_settings& settings,
    int16_t* __restrict edge_signal, int16_t* __restrict edge_magnitude) {
  const edge_settings s = settings;
  const int32_t inner_end = loop_end(1, width - 1, hints);
  const int32_t row_end = loop_end(0, width, hints);
  // A zero second difference is still cored, so a negative coring threshold
  // leaves a term at the row ends.
  const auto end_position = [&](int32_t k) {
    fine_position<convex_mix, terms>(green_detail[k], h_block_detail[k],
                                     v_block_detail[k], 0, s, edge_signal[k],
                                     edge_magnitude[k]);
  };
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t first = i * stride;
    for (int32_t k = first + 1; k < first + inner_end; ++k)
      fine_position<convex_mix, terms>(
          green_detail[k], h_block_detail[k], v_block_detail[k],
          static_cast<int16_t>(2 * luma[k] - luma[k + 1] - luma[k - 1]), s,
          edge_signal[k], edge_magnitude[k]);
    end_position(first);
    end_position(first + width - 1);
    for (int32_t k = first; k < first + row_end; ++k)
      edge_signal[k] = coarse_position<terms>(
          h_block_detail[k], v_block_detail[k], edge_signal[k], s);
  }
}

}  // namespace

void type2_edge_signal(const_plane luma, const_plane green_detail,
                       const_plane h_block_detail, const_plane v_block_detail,
                       plane edge_signal, plane edge_magnitude,
                       const type2_context& context, plane_hints hints) {
  const int32_t width = luma.width;
  if (width <= 0) return;
  const type2_context& c = context;
  const auto times4 = [](int32_t v) {
    return static_cast<int16_t>(mul32(4, v));
  };
  const edge_settings settings{
      .mix = c.edge_mix <= 16 ? c.edge_mix : int16_t{16},
      .fine_curve =
          edge_knee(c.fine_knee_pos, c.fine_slope_pos, c.fine_knee_neg,
                    c.fine_slope_neg, c.fine_limit_pos, c.fine_limit_neg),
      .coarse_curve =
          edge_knee(c.coarse_knee_pos, c.coarse_slope_pos, c.coarse_knee_neg,
                    c.coarse_slope_neg, c.coarse_limit_pos, c.coarse_limit_neg),
      .luma_coring = times4(c.luma_edge_coring),
      .fine_coring = times4(c.fine_edge_coring),
      .coarse_h_coring = times4(c.coarse_h_coring),
      .coarse_v_coring = times4(c.coarse_v_coring),
      .luma_gain = signed_factor_of(c.luma_edge_gain),
      .fine_gain = signed_factor_of(c.fine_edge_gain),
      .coarse_h_gain = signed_factor_of(c.coarse_h_gain),
      .coarse_v_gain = signed_factor_of(c.coarse_v_gain)};
  const bool narrow = narrow_terms(settings);
  const auto band = settings.mix >= 0
                        ? (narrow ? edge_signal_band<true, edge_terms::narrow>
                                  : edge_signal_band<true, edge_terms::any>)
                        : (narrow ? edge_signal_band<false, edge_terms::narrow>
                                  : edge_signal_band<false, edge_terms::any>);
  band(luma.data, green_detail.data, h_block_detail.data, v_block_detail.data,
       width, luma.rows, static_cast<int32_t>(luma.stride), hints, settings,
       edge_signal.data, edge_magnitude.data);
}

namespace {

// Caps each luma, adds its level-dependent edge and clamps. A luma known to
// lie in 0..4095 is held there first, which changes none of them but lets
// the gain take y / 4 as a shift and the cap skip its lower bound.
template <bool luma_12_bit>
[[gnu::noinline]] void enhance_run(int16_t* __restrict luma_plane,
                                   const int16_t* __restrict edge_signal_plane,
                                   int32_t count, int16_t ceiling,
                                   const level_knees knees) {
  for (int32_t k = 0; k < count; ++k) {
    const int16_t y =
        luma_12_bit ? static_cast<int16_t>(std::min(
                          static_cast<uint16_t>(luma_plane[k]), uint16_t{4095}))
                    : luma_plane[k];
    const uint16_t g = luma_level_gain(knees, y);
    const int16_t edge =
        scaled_product<7>(edge_signal_plane[k], signed_factor{g, 0});
    luma_plane[k] = clamp16_ordered(
        static_cast<int16_t>(clamp16(y, ceiling, 0) + edge), 4095, 0);
  }
}

}  // namespace

void type2_edge_enhance(plane luma, const_plane edge_signal,
                        const type2_context& context,
                        edge_enhance_hints hints) {
  const auto ceiling =
      static_cast<int16_t>(add32(mul32(context.luma_ceiling, 32), 3615));
  const level_knees knees{context.edge_dark_knee, context.edge_bright_knee,
                          edge_level_falloff(context.edge_dark_mode),
                          edge_level_falloff(context.edge_bright_mode)};
  const auto run = has(hints, edge_enhance_hints::luma_12_bit)
                       ? enhance_run<true>
                       : enhance_run<false>;
  run(luma.data, edge_signal.data, run_samples(luma), ceiling, knees);
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
