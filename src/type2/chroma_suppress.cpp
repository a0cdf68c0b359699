#include "type2/chroma_suppress.hpp"

#include "common/fixed.hpp"
#include "common/primitives.hpp"
#include "type2/level_falloff.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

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

// The settings of the three suppressions, gathered once per call.
struct suppression {
  int32_t dark_knee, bright_knee;
  level_falloff dark, bright;
  int32_t edge_threshold;
  level_falloff edge;
  int32_t cb_knee_pos, cb_slope_pos, cb_knee_neg, cb_slope_neg;
  int32_t cr_knee_pos, cr_slope_pos, cr_knee_neg, cr_slope_neg;
};

inline suppression suppression_of(const type2_context& context) {
  return {context.chroma_dark_knee,
          context.chroma_bright_knee,
          luma_falloff(context.chroma_dark_mode),
          luma_falloff(context.chroma_bright_mode),
          context.chroma_edge_threshold,
          edge_falloff(context.chroma_edge_mode),
          context.cb_knee_pos,
          context.cb_slope_pos,
          context.cb_knee_neg,
          context.cb_slope_neg,
          context.cr_knee_pos,
          context.cr_slope_pos,
          context.cr_knee_neg,
          context.cr_slope_neg};
}

// Colour gain by luma level. The dark rule wins where the knees overlap;
// between the knees the colour is unchanged.
inline int32_t luma_gain(const suppression& s, int32_t luma) {
  const int32_t q = luma / 4;
  const bool is_dark = q < s.dark_knee;
  const bool is_bright = !is_dark && q >= s.bright_knee;
  const int32_t dark_gain = level_falloff_gain(s.dark, s.dark_knee - q);
  const int32_t bright_gain = level_falloff_gain(s.bright, q - s.bright_knee);
  return is_dark ? dark_gain : (is_bright ? bright_gain : 128);
}

// Colour gain by edge level.
inline int32_t edge_gain(const suppression& s, int32_t e) {
  return e < s.edge_threshold
             ? 128
             : level_falloff_gain(s.edge, as16(e - s.edge_threshold));
}

inline int16_t apply_gain(int32_t x, int32_t gain) {
  return static_cast<int16_t>(mul32(x, gain) / 128);
}

inline int16_t cb_curve(const suppression& s, int32_t cb) {
  return shape(cb, s.cb_knee_pos, s.cb_slope_pos, s.cb_knee_neg,
               s.cb_slope_neg);
}

inline int16_t cr_curve(const suppression& s, int32_t cr) {
  return shape(cr, s.cr_knee_pos, s.cr_slope_pos, s.cr_knee_neg,
               s.cr_slope_neg);
}

// Samples of a band treated as one run (every position is independent), or
// none for an empty band.
int32_t band_samples(const type2_context& context) {
  if (context.plane_width <= 0 || context.plane_rows <= 0) return 0;
  return context.plane_width * context.plane_rows;
}

}  // namespace

void type2_chroma_luma_attenuate(const int16_t* luma_plane, int16_t* cb_plane,
                                 int16_t* cr_plane,
                                 const type2_context& context) {
  const suppression s = suppression_of(context);
  const int32_t count = band_samples(context);
  for (int32_t k = 0; k < count; ++k) {
    const int32_t g = luma_gain(s, luma_plane[k]);
    cb_plane[k] = apply_gain(cb_plane[k], g);
    cr_plane[k] = apply_gain(cr_plane[k], g);
  }
}

void type2_chroma_edge_attenuate(const int16_t* edge_magnitude_plane,
                                 int16_t* cb_plane, int16_t* cr_plane,
                                 const type2_context& context) {
  const suppression s = suppression_of(context);
  const int32_t count = band_samples(context);
  for (int32_t k = 0; k < count; ++k) {
    const int32_t g = edge_gain(s, edge_magnitude_plane[k]);
    cb_plane[k] = apply_gain(cb_plane[k], g);
    cr_plane[k] = apply_gain(cr_plane[k], g);
  }
}

void type2_chroma_curve(int16_t* cb_plane, int16_t* cr_plane,
                        const type2_context& context) {
  const suppression s = suppression_of(context);
  const int32_t count = band_samples(context);
  for (int32_t k = 0; k < count; ++k) {
    cb_plane[k] = cb_curve(s, cb_plane[k]);
    cr_plane[k] = cr_curve(s, cr_plane[k]);
  }
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
