#include "type2/chroma_suppress.hpp"

#include "common/fixed.hpp"
#include "common/primitives.hpp"

namespace rawdev::inline RAWDEV_TARGET {

namespace {

// Colour gain in 1/128 from a reduction read as 16 bits; reductions beyond
// 128 remove the colour.
int32_t gain_from_reduction(int32_t r) { return falloff_gain(as16(r)); }

// How steeply the colour falls off beyond a luma knee (distance in luma/4).
int32_t luma_gain(int32_t distance, int32_t mode) {
  switch (mode) {
    case 0:
      return 128;
    case 1:
      return gain_from_reduction(distance / 4);
    case 2:
      return gain_from_reduction(distance / 2);
    case 3:
      return gain_from_reduction(distance);
    case 4:
      return gain_from_reduction(mul32(2, distance));
    case 5:
      return gain_from_reduction(mul32(4, distance));
    case 6:
      return gain_from_reduction(mul32(8, distance));
    default:
      return 0;
  }
}

// How steeply the colour falls off above the edge-level threshold.
int32_t edge_gain(int32_t distance, int32_t mode) {
  switch (mode) {
    case 0:
      return 128;
    case 1:
      return gain_from_reduction(distance);
    case 2:
      return gain_from_reduction(mul32(2, distance));
    case 3:
      return gain_from_reduction(mul32(4, distance));
    case 4:
      return gain_from_reduction(mul32(8, distance));
    case 5:
      return gain_from_reduction(mul32(16, distance));
    default:
      return 0;
  }
}

void apply_gain(int16_t& cb, int16_t& cr, int32_t gain) {
  cb = static_cast<int16_t>(mul32(cb, gain) / 128);
  cr = static_cast<int16_t>(mul32(cr, gain) / 128);
}

// Identity between -4 * knee_neg and 4 * knee_pos, slope in 1/8 beyond them.
int16_t shape(int32_t x, int32_t knee_pos, int32_t slope_pos, int32_t knee_neg,
              int32_t slope_neg) {
  const int32_t upper = mul32(4, knee_pos);
  const int32_t lower = mul32(-4, knee_neg);
  int32_t knee = 0, slope = 8;
  if (x > upper) {
    knee = upper;
    slope = slope_pos;
  } else if (x < lower) {
    knee = lower;
    slope = slope_neg;
  }
  int32_t y = as16(add32(knee, mul32(sub32(x, knee), slope) / 8));
  if (y > 2047) y = 2047;
  if (y < -2048) y = -2048;
  return static_cast<int16_t>(y);
}

}  // namespace

void type2_chroma_luma_attenuate(const int16_t* luma_plane, int16_t* cb_plane,
                                 int16_t* cr_plane,
                                 const type2_context& context) {
  const int32_t width = context.plane_width;
  const int32_t rows = context.plane_rows;
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < width; ++j) {
      const int32_t k = i * width + j;
      const int32_t q = luma_plane[k] / 4;
      // The dark rule wins where the knees overlap.
      if (q < context.chroma_dark_knee)
        apply_gain(
            cb_plane[k], cr_plane[k],
            luma_gain(context.chroma_dark_knee - q, context.chroma_dark_mode));
      else if (q >= context.chroma_bright_knee)
        apply_gain(cb_plane[k], cr_plane[k],
                   luma_gain(q - context.chroma_bright_knee,
                             context.chroma_bright_mode));
    }
  }
}

void type2_chroma_edge_attenuate(const int16_t* edge_magnitude_plane,
                                 int16_t* cb_plane, int16_t* cr_plane,
                                 const type2_context& context) {
  const int32_t width = context.plane_width;
  const int32_t rows = context.plane_rows;
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < width; ++j) {
      const int32_t k = i * width + j;
      const int32_t e = edge_magnitude_plane[k];
      if (e < context.chroma_edge_threshold) continue;
      apply_gain(cb_plane[k], cr_plane[k],
                 edge_gain(as16(e - context.chroma_edge_threshold),
                           context.chroma_edge_mode));
    }
  }
}

void type2_chroma_curve(int16_t* cb_plane, int16_t* cr_plane,
                        const type2_context& context) {
  const int32_t width = context.plane_width;
  const int32_t rows = context.plane_rows;
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < width; ++j) {
      const int32_t k = i * width + j;
      cb_plane[k] =
          shape(cb_plane[k], context.cb_knee_pos, context.cb_slope_pos,
                context.cb_knee_neg, context.cb_slope_neg);
      cr_plane[k] =
          shape(cr_plane[k], context.cr_knee_pos, context.cr_slope_pos,
                context.cr_knee_neg, context.cr_slope_neg);
    }
  }
}

}  // namespace rawdev::inline RAWDEV_TARGET
