#include "type2/edge_enhance.hpp"

#include "common/fixed.hpp"
#include "common/primitives.hpp"

namespace rawdev::inline RAWDEV_TARGET {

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

// Edge gain in 1/128 from how far the luma lies beyond a knee.
int32_t level_gain(int32_t distance, int32_t mode) {
  int32_t r;
  switch (mode) {
    case 0:
      return 128;
    case 1:
      r = distance / 4;
      break;
    case 2:
      r = distance / 2;
      break;
    case 3:
      r = distance;
      break;
    case 4:
      r = mul32(2, distance);
      break;
    case 5:
      r = mul32(4, distance);
      break;
    default:
      return 0;
  }
  return falloff_gain(as16(r));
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
  const int32_t rows = context.plane_rows;
  const int32_t mix = context.edge_mix <= 16 ? context.edge_mix : 16;
  const knee_curve fine_curve{context.fine_knee_pos,  context.fine_slope_pos,
                              context.fine_knee_neg,  context.fine_slope_neg,
                              context.fine_limit_pos, context.fine_limit_neg};
  const knee_curve coarse_curve{
      context.coarse_knee_pos,  context.coarse_slope_pos,
      context.coarse_knee_neg,  context.coarse_slope_neg,
      context.coarse_limit_pos, context.coarse_limit_neg};
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < width; ++j) {
      const int32_t k = i * width + j;
      const int32_t d = green_detail_plane[k];
      const int32_t h = h_block_detail_plane[k];
      const int32_t v = v_block_detail_plane[k];

      // Edge level: fine detail mixed toward the coarse block detail.
      const int32_t e = add32(d, mul32(as16(h + v) - d, mix) / 16);
      edge_magnitude_plane[k] = static_cast<int16_t>(abs32(e / 4));

      // The row ends have no second difference; it is 0 there but still
      // cored, so a negative coring threshold leaves a term.
      int32_t second_difference = 0;
      if (j != 0 && j != width - 1)
        second_difference =
            as16(2 * luma_plane[k] - luma_plane[k + 1] - luma_plane[k - 1]);
      const int32_t luma_term =
          cored_term(clamp_range(second_difference, 2047, -2047),
                     context.luma_edge_coring, context.luma_edge_gain);
      const int32_t fine = apply_knee(
          cored_term(d, context.fine_edge_coring, context.fine_edge_gain),
          fine_curve);
      const int32_t coarse = apply_knee(
          add32(cored_term(h, context.coarse_h_coring, context.coarse_h_gain),
                cored_term(v, context.coarse_v_coring, context.coarse_v_gain)),
          coarse_curve);
      edge_signal_plane[k] = static_cast<int16_t>(
          clamp_range(add32(add32(fine, coarse), luma_term), 1023, -1024));
    }
  }
}

void type2_edge_enhance(int16_t* luma_plane, const int16_t* edge_signal_plane,
                        const type2_context& context) {
  const int32_t width = context.plane_width;
  const int32_t rows = context.plane_rows;
  const int32_t ceiling = as16(add32(mul32(context.luma_ceiling, 32), 3615));
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < width; ++j) {
      const int32_t k = i * width + j;
      const int32_t y = luma_plane[k];
      const int32_t q = y / 4;
      // The dark rule wins where the knees overlap.
      int32_t g = 128;
      if (q < context.edge_dark_knee)
        g = level_gain(context.edge_dark_knee - q, context.edge_dark_mode);
      else if (q >= context.edge_bright_knee)
        g = level_gain(q - context.edge_bright_knee, context.edge_bright_mode);
      const int32_t capped = clamp_range(y, ceiling, 0);
      luma_plane[k] = static_cast<int16_t>(clamp_range(
          add32(capped, mul32(edge_signal_plane[k], g) / 128), 4095, 0));
    }
  }
}

}  // namespace rawdev::inline RAWDEV_TARGET
