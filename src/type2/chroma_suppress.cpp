#include "type2/chroma_suppress.hpp"

#include "common/fixed.hpp"
#include "common/primitives.hpp"
#include "type2/level_falloff.hpp"

namespace rawdev::inline RAWDEV_TARGET {

namespace {

// How steeply the colour falls off beyond a luma knee (distance in luma/4):
// modes 1 to 6 take a quarter, half, one, two, four or eight times the
// distance; other modes remove the colour.
level_falloff luma_falloff(int32_t mode) {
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
    case 6:
      return {8, 0, 0};
    default:
      return remove_level;
  }
}

// How steeply the colour falls off above the edge-level threshold: modes 1
// to 5 take one, two, four, eight or sixteen times the distance.
level_falloff edge_falloff(int32_t mode) {
  switch (mode) {
    case 0:
      return keep_level;
    case 1:
      return {1, 0, 0};
    case 2:
      return {2, 0, 0};
    case 3:
      return {4, 0, 0};
    case 4:
      return {8, 0, 0};
    case 5:
      return {16, 0, 0};
    default:
      return remove_level;
  }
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
  if (context.plane_width <= 0 || context.plane_rows <= 0) return;
  const int32_t count = context.plane_width * context.plane_rows;
  const int32_t dark_knee = context.chroma_dark_knee;
  const int32_t bright_knee = context.chroma_bright_knee;
  const level_falloff dark = luma_falloff(context.chroma_dark_mode);
  const level_falloff bright = luma_falloff(context.chroma_bright_mode);
  for (int32_t k = 0; k < count; ++k) {
    const int32_t q = luma_plane[k] / 4;
    // The dark rule wins where the knees overlap; between the knees the
    // colour is unchanged.
    const bool is_dark = q < dark_knee;
    const bool is_bright = !is_dark && q >= bright_knee;
    const int32_t dark_gain = level_falloff_gain(dark, dark_knee - q);
    const int32_t bright_gain = level_falloff_gain(bright, q - bright_knee);
    const int32_t g = is_dark ? dark_gain : (is_bright ? bright_gain : 128);
    cb_plane[k] = static_cast<int16_t>(mul32(cb_plane[k], g) / 128);
    cr_plane[k] = static_cast<int16_t>(mul32(cr_plane[k], g) / 128);
  }
}

void type2_chroma_edge_attenuate(const int16_t* edge_magnitude_plane,
                                 int16_t* cb_plane, int16_t* cr_plane,
                                 const type2_context& context) {
  if (context.plane_width <= 0 || context.plane_rows <= 0) return;
  const int32_t count = context.plane_width * context.plane_rows;
  const int32_t threshold = context.chroma_edge_threshold;
  const level_falloff rule = edge_falloff(context.chroma_edge_mode);
  for (int32_t k = 0; k < count; ++k) {
    const int32_t e = edge_magnitude_plane[k];
    const int32_t g =
        e < threshold ? 128 : level_falloff_gain(rule, as16(e - threshold));
    cb_plane[k] = static_cast<int16_t>(mul32(cb_plane[k], g) / 128);
    cr_plane[k] = static_cast<int16_t>(mul32(cr_plane[k], g) / 128);
  }
}

void type2_chroma_curve(int16_t* cb_plane, int16_t* cr_plane,
                        const type2_context& context) {
  if (context.plane_width <= 0 || context.plane_rows <= 0) return;
  const int32_t count = context.plane_width * context.plane_rows;
  const int32_t cb_knee_pos = context.cb_knee_pos,
                cb_slope_pos = context.cb_slope_pos,
                cb_knee_neg = context.cb_knee_neg,
                cb_slope_neg = context.cb_slope_neg;
  const int32_t cr_knee_pos = context.cr_knee_pos,
                cr_slope_pos = context.cr_slope_pos,
                cr_knee_neg = context.cr_knee_neg,
                cr_slope_neg = context.cr_slope_neg;
  for (int32_t k = 0; k < count; ++k) {
    cb_plane[k] = shape(cb_plane[k], cb_knee_pos, cb_slope_pos, cb_knee_neg,
                        cb_slope_neg);
    cr_plane[k] = shape(cr_plane[k], cr_knee_pos, cr_slope_pos, cr_knee_neg,
                        cr_slope_neg);
  }
}

}  // namespace rawdev::inline RAWDEV_TARGET
