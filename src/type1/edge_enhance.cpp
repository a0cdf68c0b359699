#include "type1/edge_enhance.hpp"

#include <algorithm>
#include <cstddef>

#include "common/fixed.hpp"
#include "common/primitives.hpp"
#include "type1/context.hpp"
#include "type1/falloff.hpp"

namespace rawdev::inline RAWDEV_TARGET {

namespace {

// Colour by luma: modes 1..6 fall off at d/4 up to 8d; any other mode but 0
// removes the colour beyond the knee.
type1_falloff chroma_luma_falloff(int32_t mode) {
  if (mode == 0) return type1_falloff_constant(0);
  if (mode >= 1 && mode <= 6) return type1_falloff_from_quarter(mode);
  return type1_falloff_constant(128);
}

// Colour by edge level: modes 1..5 fall off at d up to 16d; any other mode
// but 0 removes the colour beyond the threshold.
type1_falloff chroma_edge_falloff(int32_t mode) {
  if (mode == 0) return type1_falloff_constant(0);
  if (mode >= 1 && mode <= 5) return type1_falloff_from_unit(mode);
  return type1_falloff_constant(128);
}

// Sharpening by luma: modes 1..5 fall off at d/4 up to 4d; any other mode
// keeps full strength.
type1_falloff sharpen_luma_falloff(int32_t mode) {
  if (mode >= 1 && mode <= 5) return type1_falloff_from_quarter(mode);
  return type1_falloff_constant(0);
}

// A dark and a bright knee of the quarter-luma with the fall-off beyond each.
struct luma_knees {
  int32_t dark_knee;
  type1_falloff dark;
  int32_t bright_knee;
  type1_falloff bright;
};

// Gain of a quarter-luma q: full between the knees, falling off by the
// distance beyond either.
inline int32_t knee_gain(int32_t q, const luma_knees& k) {
  const int32_t below =
      falloff_gain(type1_falloff_of(sub32(k.dark_knee, q), k.dark));
  const int32_t above =
      falloff_gain(type1_falloff_of(sub32(q, k.bright_knee), k.bright));
  return q < k.dark_knee ? below : (q < k.bright_knee ? 128 : above);
}

// Scales by a gain in 1/128; the result is what a 16-bit register holds.
inline int32_t scaled16(int32_t value, int32_t gain) {
  return as16(mul32(value, gain) / 128);
}

// Detail term: a 1/16 gain times a detail sample, held in 16 bits.
inline int32_t detail_term(int32_t gain, int32_t detail) {
  return as16(mul32(gain, detail) / 16);
}

void second_difference_row(const int16_t* __restrict y,
                           int16_t* __restrict detail,
                           int16_t* __restrict level, int32_t width,
                           int32_t coring) {
  for (int32_t j = 1; j < width - 1; ++j) {
    const int32_t s =
        std::clamp(as16(2 * y[j] - y[j + 1] - y[j - 1]), -2047, 2047);
    level[j] = static_cast<int16_t>(std::abs(s) / 4);
    detail[j] = static_cast<int16_t>(core32(s, coring));
  }
  for (const int32_t j : {0, width - 1}) {
    if (j < 0) continue;
    detail[j] = 0;
    level[j] = 0;
  }
}

}  // namespace

void type1_luma_detail_row(const int16_t* luma_row, int16_t* luma_detail_row,
                           int16_t* edge_level_row,
                           const type1_context& context) {
  second_difference_row(luma_row, luma_detail_row, edge_level_row,
                        context.plane_width, context.luma_detail_coring);
}

void type1_chroma_attenuate_row(const int16_t* __restrict luma_plane,
                                int16_t* __restrict cb_plane,
                                int16_t* __restrict cr_plane,
                                const int16_t* __restrict edge_level_plane,
                                const type1_context& context) {
  const std::ptrdiff_t count = context.plane_width;
  const luma_knees knees{context.chroma_dark_knee,
                         chroma_luma_falloff(context.chroma_dark_mode),
                         context.chroma_bright_knee,
                         chroma_luma_falloff(context.chroma_bright_mode)};
  const int32_t knee_pos = context.cr_half_knee_pos;
  const int32_t knee_neg = context.cr_half_knee_neg;
  const int32_t edge_threshold = context.chroma_edge_threshold;
  const type1_falloff edge_mode = chroma_edge_falloff(context.chroma_edge_mode);
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    // A quarter of a 16-bit sample always fits in 16 bits.
    const int32_t g1 = knee_gain(luma_plane[i] / 4, knees);
    const int32_t cb1 = scaled16(cb_plane[i], g1);
    const int32_t cr1 = scaled16(cr_plane[i], g1);

    // Beyond either knee the red colour difference grows at half slope.
    const int32_t above = add32(cr1, knee_pos) / 2;
    const int32_t below = sub32(cr1, knee_neg) / 2;
    const int32_t cr2 =
        cr1 > knee_pos ? above : (cr1 < neg32(knee_neg) ? below : cr1);

    const int32_t g2 =
        type1_threshold_gain(edge_level_plane[i], edge_threshold, edge_mode);
    cb_plane[i] = static_cast<int16_t>(scaled16(cb1, g2));
    cr_plane[i] = static_cast<int16_t>(scaled16(as16(cr2), g2));
  }
}

void type1_edge_enhance_row(int16_t* __restrict luma_plane,
                            const int16_t* __restrict h_detail_plane,
                            const int16_t* __restrict v_detail_plane,
                            const int16_t* __restrict luma_detail_plane,
                            const type1_context& context) {
  const int32_t mode = context.sharpness_mode;
  const type1_sharpen_preset preset =
      context.sharpen_preset[mode >= 1 && mode <= 4 ? mode : 0];
  // A capped sample holds the ceiling's low 16 bits.
  const int32_t ceiling = add32(mul32(context.luma_ceiling, 32), 3615);
  const int32_t capped = as16(ceiling);
  const luma_knees knees{context.sharpen_dark_knee,
                         sharpen_luma_falloff(context.sharpen_dark_mode),
                         context.sharpen_bright_knee,
                         sharpen_luma_falloff(context.sharpen_bright_mode)};
  const int32_t h_coring = context.h_detail_coring;
  const int32_t v_coring = context.v_detail_coring;
  const std::ptrdiff_t count = context.plane_width;
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    const int32_t t1 =
        detail_term(preset.h_gain, core(h_detail_plane[i], h_coring));
    const int32_t t2 =
        detail_term(preset.v_gain, core(v_detail_plane[i], v_coring));
    const int32_t t3 = detail_term(preset.luma_gain, luma_detail_plane[i]);
    const int32_t e = std::clamp(t1 + t2 + t3, -4096, 4095);

    const int32_t y = luma_plane[i] > ceiling ? capped : luma_plane[i];
    const int32_t g = knee_gain(y / 4, knees);
    const int32_t r = as16(add32(mul32(g, e) / 128, y));
    luma_plane[i] = static_cast<int16_t>(std::clamp(r, 0, 4095));
  }
}

void type1_luma_detail(const int16_t* luma_plane, int16_t* luma_detail_plane,
                       int16_t* edge_level_plane,
                       const type1_context& context) {
  for (int32_t i = 0; i < context.band_rows; ++i) {
    const std::ptrdiff_t row =
        static_cast<std::ptrdiff_t>(i) * context.plane_width;
    type1_luma_detail_row(luma_plane + row, luma_detail_plane + row,
                          edge_level_plane + row, context);
  }
}

void type1_chroma_attenuate(const int16_t* luma_plane, int16_t* cb_plane,
                            int16_t* cr_plane, const int16_t* edge_level_plane,
                            const type1_context& context) {
  for (int32_t i = 0; i < context.band_rows; ++i) {
    const std::ptrdiff_t row =
        static_cast<std::ptrdiff_t>(i) * context.plane_width;
    type1_chroma_attenuate_row(luma_plane + row, cb_plane + row, cr_plane + row,
                               edge_level_plane + row, context);
  }
}

void type1_edge_enhance(int16_t* luma_plane, const int16_t* h_detail_plane,
                        const int16_t* v_detail_plane,
                        const int16_t* luma_detail_plane,
                        const type1_context& context) {
  for (int32_t i = 0; i < context.band_rows; ++i) {
    const std::ptrdiff_t row =
        static_cast<std::ptrdiff_t>(i) * context.plane_width;
    type1_edge_enhance_row(luma_plane + row, h_detail_plane + row,
                           v_detail_plane + row, luma_detail_plane + row,
                           context);
  }
}

}  // namespace rawdev::inline RAWDEV_TARGET
