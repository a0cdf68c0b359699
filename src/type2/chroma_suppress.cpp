#include "type2/chroma_suppress.hpp"

#include "common/fixed.hpp"
#include "common/lanes.hpp"
#include "type2/level_falloff.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

namespace {

// How steeply the colour falls off beyond a luma knee: modes 1 to 6 take a
// quarter up to eight times the distance.
constexpr falloff16 luma_falloff(int32_t mode) {
  return level_falloff(mode, 6);
}

// How steeply the colour falls off above the edge-level threshold: modes 1
// to 5 take one, two, four, eight or sixteen times the distance. No rule
// shifts.
falloff16 edge_falloff(int32_t mode) {
  switch (mode) {
    case 0:
      return keep_gain;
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
      return remove_gain;
  }
}

// Identity between -4 * knee_neg and 4 * knee_pos, slope in 1/8 beyond them.
// The knees are 32-bit, so this form serves every setting.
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

// Knees whose four-fold values lie in -32764..32764 leave every run beyond a
// knee below 2^16, so the curves run on 16-bit lanes.
bool fits16(const type2_context& c) {
  const auto fits = [](int32_t knee) { return knee >= -8191 && knee <= 8191; };
  return fits(c.cb_knee_pos) && fits(c.cb_knee_neg) && fits(c.cr_knee_pos) &&
         fits(c.cr_knee_neg);
}

knee_lanes curve_lanes(int32_t knee_pos, int32_t slope_pos, int32_t knee_neg,
                       int32_t slope_neg) {
  return knee_lanes_of(4 * knee_pos, slope_pos, -4 * knee_neg, slope_neg, 2047,
                       -2048);
}

// The settings of the two gains, gathered once per call.
struct suppression {
  level_knees luma;
  int16_t edge_threshold;
  falloff16 edge;
};

inline suppression suppression_of(const type2_context& context) {
  return {{context.chroma_dark_knee, context.chroma_bright_knee,
           luma_falloff(context.chroma_dark_mode),
           luma_falloff(context.chroma_bright_mode)},
          context.chroma_edge_threshold,
          edge_falloff(context.chroma_edge_mode)};
}

// Colour gain by edge level; the distance above the threshold is read as 16
// bits. A mask rather than a select keeps the gain in 16-bit lanes.
inline uint16_t edge_gain(const suppression& s, int16_t e) {
  const auto below = static_cast<uint16_t>(-int32_t{e < s.edge_threshold});
  const uint16_t falloff =
      falloff16_gain<0>(s.edge, static_cast<uint16_t>(e - s.edge_threshold));
  return static_cast<uint16_t>((128 & below) | (falloff & ~below));
}

inline int16_t apply_gain(int16_t x, uint16_t gain) {
  return scaled_product<7>(x, signed_factor{gain, 0});
}

// The luma attenuation of count positions; quarter gives the quarter level
// of a luma sample.
template <class Quarter>
[[gnu::noinline]] void attenuate_by_level(const int16_t* __restrict luma,
                                          int16_t* __restrict cb,
                                          int16_t* __restrict cr, int32_t count,
                                          const level_knees knees,
                                          Quarter quarter) {
  for (int32_t k = 0; k < count; ++k) {
    const uint16_t g = quarter_level_gain(knees, quarter(luma[k]));
    cb[k] = apply_gain(cb[k], g);
    cr[k] = apply_gain(cr[k], g);
  }
}

}  // namespace

void type2_chroma_luma_attenuate(const_plane luma, plane cb, plane cr,
                                 const type2_context& context,
                                 chroma_hints hints) {
  const int16_t* const luma_plane = luma.data;
  int16_t* const cb_plane = cb.data;
  int16_t* const cr_plane = cr.data;
  const suppression s = suppression_of(context);
  const int32_t count = run_samples(luma);
  // The quarter level of a luma in 0..4095 is its shift.
  if (has(hints, chroma_hints::luma_12_bit))
    return attenuate_by_level(
        luma_plane, cb_plane, cr_plane, count, s.luma,
        [](int16_t y) { return static_cast<int16_t>(y >> 2); });
  attenuate_by_level(luma_plane, cb_plane, cr_plane, count, s.luma,
                     [](int16_t y) { return static_cast<int16_t>(y / 4); });
}

void type2_chroma_edge_attenuate(const_plane edge_magnitude, plane cb, plane cr,
                                 const type2_context& context) {
  const int16_t* const edge_magnitude_plane = edge_magnitude.data;
  int16_t* const cb_plane = cb.data;
  int16_t* const cr_plane = cr.data;
  const suppression s = suppression_of(context);
  const int32_t count = run_samples(edge_magnitude);
  for (int32_t k = 0; k < count; ++k) {
    const uint16_t g = edge_gain(s, edge_magnitude_plane[k]);
    cb_plane[k] = apply_gain(cb_plane[k], g);
    cr_plane[k] = apply_gain(cr_plane[k], g);
  }
}

void type2_chroma_curve(plane cb, plane cr, const type2_context& context) {
  int16_t* const cb_plane = cb.data;
  int16_t* const cr_plane = cr.data;
  const type2_context& c = context;
  const int32_t count = run_samples(cb);
  if (fits16(c)) {
    const knee_lanes cb = curve_lanes(c.cb_knee_pos, c.cb_slope_pos,
                                      c.cb_knee_neg, c.cb_slope_neg);
    const knee_lanes cr = curve_lanes(c.cr_knee_pos, c.cr_slope_pos,
                                      c.cr_knee_neg, c.cr_slope_neg);
    // Knees that do not cross take the shorter ordered form.
    if (cb.lower <= cb.upper && cr.lower <= cr.upper) {
      for (int32_t k = 0; k < count; ++k) {
        cb_plane[k] = knee16<knee_range::ordered>(cb_plane[k], cb);
        cr_plane[k] = knee16<knee_range::ordered>(cr_plane[k], cr);
      }
      return;
    }
    for (int32_t k = 0; k < count; ++k) {
      cb_plane[k] = knee16<knee_range::narrow>(cb_plane[k], cb);
      cr_plane[k] = knee16<knee_range::narrow>(cr_plane[k], cr);
    }
    return;
  }
  for (int32_t k = 0; k < count; ++k) {
    cb_plane[k] = shape(cb_plane[k], c.cb_knee_pos, c.cb_slope_pos,
                        c.cb_knee_neg, c.cb_slope_neg);
    cr_plane[k] = shape(cr_plane[k], c.cr_knee_pos, c.cr_slope_pos,
                        c.cr_knee_neg, c.cr_slope_neg);
  }
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
