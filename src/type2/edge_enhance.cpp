#include "type2/edge_enhance.hpp"

#include "common/fixed.hpp"
#include "common/primitives.hpp"
#include "type2/level_falloff.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

namespace {

// Knee curve of an edge term. Knees and limits are in units of 4, scaled in
// 16 bits; slopes in 1/8. Between the knees the term passes unchanged.
struct knee_curve {
  int32_t knee_pos, slope_pos, knee_neg, slope_neg, limit_pos, limit_neg;
};

int32_t apply_knee(int32_t value, const knee_curve& curve) {
  const int32_t x = as16(value);
  const int32_t upper = as16(mul32(4, curve.knee_pos));
  // The knee is 16-bit; its negation is not, so a knee that wraps to -32768
  // gives a lower bound of +32768.
  const int32_t lower = neg32(as16(mul32(4, curve.knee_neg)));
  int32_t knee = 0, slope = 8;
  if (x > upper) {
    knee = upper;
    slope = curve.slope_pos;
  } else if (x < lower) {
    knee = lower;
    slope = curve.slope_neg;
  }
  return clamp_range(add32(knee, mul32(x - knee, slope) / 8),
                     mul32(4, curve.limit_pos), mul32(-4, curve.limit_neg));
}

// Weighted, cored detail term: gain in 1/32, coring threshold in units of 4.
int32_t cored_term(int32_t detail, int32_t coring, int32_t gain) {
  return mul32(gain, core(detail, mul32(4, coring))) / 32;
}

int32_t abs32(int32_t v) { return v < 0 ? neg32(v) : v; }

// Edge gain by luma level: mode 1 to 5 take a quarter, half, one, two or four
// times the distance beyond the knee; other modes add no edge.
level_falloff edge_level_falloff(int32_t mode) {
  switch (mode) {
    case 0:
      return keep_level;
    case 1:
      return {1, 2, 0};
    case 2:
      return {1, 1, 0};
    case 3:
      return {1, 0, 0};
    case 4:
      return {2, 0, 0};
    case 5:
      return {4, 0, 0};
    default:
      return remove_level;
  }
}

// Edge level, fine, coarse and luma terms of one position; the second
// difference of the luma is passed in (0 at the row ends).
struct edge_settings {
  int32_t mix;
  knee_curve fine_curve, coarse_curve;
  int32_t luma_edge_coring, luma_edge_gain, fine_edge_coring, fine_edge_gain;
  int32_t coarse_h_coring, coarse_h_gain, coarse_v_coring, coarse_v_gain;
};

inline void edge_position(int32_t d, int32_t h, int32_t v,
                          int32_t second_difference, const edge_settings& s,
                          int16_t& edge_signal, int16_t& edge_magnitude) {
  // Edge level: fine detail mixed toward the coarse block detail.
  const int32_t e = add32(d, mul32(as16(h + v) - d, s.mix) / 16);
  edge_magnitude = static_cast<int16_t>(abs32(e / 4));
  const int32_t luma_term =
      cored_term(clamp_range(second_difference, 2047, -2047),
                 s.luma_edge_coring, s.luma_edge_gain);
  const int32_t fine = apply_knee(
      cored_term(d, s.fine_edge_coring, s.fine_edge_gain), s.fine_curve);
  const int32_t coarse =
      apply_knee(add32(cored_term(h, s.coarse_h_coring, s.coarse_h_gain),
                       cored_term(v, s.coarse_v_coring, s.coarse_v_gain)),
                 s.coarse_curve);
  edge_signal = static_cast<int16_t>(
      clamp_range(add32(add32(fine, coarse), luma_term), 1023, -1024));
}

[[gnu::noinline]] void edge_signal_row(const int16_t* __restrict luma,
                                       const int16_t* __restrict green_detail,
                                       const int16_t* __restrict h_block_detail,
                                       const int16_t* __restrict v_block_detail,
                                       int32_t width,
                                       const edge_settings& settings,
                                       int16_t* __restrict edge_signal,
                                       int16_t* __restrict edge_magnitude) {
  const edge_settings s = settings;
  // The row ends have no second difference; it is 0 there but still cored,
  // so a negative coring threshold leaves a term.
  edge_position(green_detail[0], h_block_detail[0], v_block_detail[0], 0, s,
                edge_signal[0], edge_magnitude[0]);
  for (int32_t j = 1; j < width - 1; ++j)
    edge_position(green_detail[j], h_block_detail[j], v_block_detail[j],
                  as16(2 * luma[j] - luma[j + 1] - luma[j - 1]), s,
                  edge_signal[j], edge_magnitude[j]);
  if (width > 1) {
    const int32_t j = width - 1;
    edge_position(green_detail[j], h_block_detail[j], v_block_detail[j], 0, s,
                  edge_signal[j], edge_magnitude[j]);
  }
}

}  // namespace

void type2_edge_signal(const int16_t* luma_plane,
                       const int16_t* green_detail_plane,
                       const int16_t* h_block_detail_plane,
                       const int16_t* v_block_detail_plane,
                       int16_t* edge_signal_plane,
                       int16_t* edge_magnitude_plane,
                       const type2_context& context) {
  const int32_t width = context.plane_width;
  if (width <= 0) return;
  const edge_settings settings{
      .mix = context.edge_mix <= 16 ? context.edge_mix : 16,
      .fine_curve = {context.fine_knee_pos, context.fine_slope_pos,
                     context.fine_knee_neg, context.fine_slope_neg,
                     context.fine_limit_pos, context.fine_limit_neg},
      .coarse_curve = {context.coarse_knee_pos, context.coarse_slope_pos,
                       context.coarse_knee_neg, context.coarse_slope_neg,
                       context.coarse_limit_pos, context.coarse_limit_neg},
      .luma_edge_coring = context.luma_edge_coring,
      .luma_edge_gain = context.luma_edge_gain,
      .fine_edge_coring = context.fine_edge_coring,
      .fine_edge_gain = context.fine_edge_gain,
      .coarse_h_coring = context.coarse_h_coring,
      .coarse_h_gain = context.coarse_h_gain,
      .coarse_v_coring = context.coarse_v_coring,
      .coarse_v_gain = context.coarse_v_gain};
  for (int32_t i = 0; i < context.plane_rows; ++i) {
    const int32_t k = i * width;
    edge_signal_row(luma_plane + k, green_detail_plane + k,
                    h_block_detail_plane + k, v_block_detail_plane + k, width,
                    settings, edge_signal_plane + k, edge_magnitude_plane + k);
  }
}

void type2_edge_enhance(int16_t* luma_plane, const int16_t* edge_signal_plane,
                        const type2_context& context) {
  if (context.plane_width <= 0 || context.plane_rows <= 0) return;
  const int32_t count = context.plane_width * context.plane_rows;
  const int32_t ceiling = as16(add32(mul32(context.luma_ceiling, 32), 3615));
  const int32_t dark_knee = context.edge_dark_knee;
  const int32_t bright_knee = context.edge_bright_knee;
  const level_falloff dark = edge_level_falloff(context.edge_dark_mode);
  const level_falloff bright = edge_level_falloff(context.edge_bright_mode);
  for (int32_t k = 0; k < count; ++k) {
    const int32_t y = luma_plane[k];
    const int32_t q = y / 4;
    // The dark rule wins where the knees overlap; between the knees the gain
    // is full.
    const bool is_dark = q < dark_knee;
    const bool is_bright = !is_dark && q >= bright_knee;
    const int32_t dark_gain = level_falloff_gain(dark, dark_knee - q);
    const int32_t bright_gain = level_falloff_gain(bright, q - bright_knee);
    const int32_t g = is_dark ? dark_gain : (is_bright ? bright_gain : 128);
    const int32_t capped = clamp_range(y, ceiling, 0);
    luma_plane[k] = static_cast<int16_t>(clamp_range(
        add32(capped, mul32(edge_signal_plane[k], g) / 128), 4095, 0));
  }
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
