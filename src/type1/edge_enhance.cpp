#include "type1/edge_enhance.hpp"

#include <algorithm>

#include "common/fixed.hpp"
#include "common/primitives.hpp"
#include "type1/context.hpp"

namespace rawdev::inline RAWDEV_TARGET {

namespace {

// Colour by luma: modes 1..6 fall off at d/4 up to 8d; any other mode but 0
// removes the colour beyond the knee.
int32_t chroma_luma_gain(int32_t d, int32_t mode) {
  switch (mode) {
    case 0:
      return falloff_gain(0);
    case 1:
      return falloff_gain(d / 4);
    case 2:
      return falloff_gain(d / 2);
    case 3:
      return falloff_gain(d);
    case 4:
      return falloff_gain(mul32(d, 2));
    case 5:
      return falloff_gain(mul32(d, 4));
    case 6:
      return falloff_gain(mul32(d, 8));
    default:
      return 0;
  }
}

// Colour by edge level: modes 1..5 fall off at d up to 16d; any other mode
// but 0 removes the colour beyond the threshold.
int32_t chroma_edge_gain(int32_t d, int32_t mode) {
  switch (mode) {
    case 0:
      return falloff_gain(0);
    case 1:
      return falloff_gain(d);
    case 2:
      return falloff_gain(mul32(d, 2));
    case 3:
      return falloff_gain(mul32(d, 4));
    case 4:
      return falloff_gain(mul32(d, 8));
    case 5:
      return falloff_gain(mul32(d, 16));
    default:
      return 0;
  }
}

// Sharpening by luma: modes 1..5 fall off at d/4 up to 4d; any other mode
// keeps full strength.
int32_t sharpen_luma_gain(int32_t d, int32_t mode) {
  switch (mode) {
    case 1:
      return falloff_gain(d / 4);
    case 2:
      return falloff_gain(d / 2);
    case 3:
      return falloff_gain(d);
    case 4:
      return falloff_gain(mul32(d, 2));
    case 5:
      return falloff_gain(mul32(d, 4));
    default:
      return 128;
  }
}

// Gain of a quarter-luma q against a dark and a bright knee: full between
// them, falling off by the distance beyond either.
template <typename Falloff>
int32_t luma_gain(int32_t q, int32_t dark_knee, int32_t dark_mode,
                  int32_t bright_knee, int32_t bright_mode, Falloff falloff) {
  if (q < dark_knee) return falloff(sub32(dark_knee, q), dark_mode);
  if (q < bright_knee) return 128;
  return falloff(sub32(q, bright_knee), bright_mode);
}

// Scales by a gain in 1/128; the result is what a 16-bit register holds.
int32_t scaled16(int32_t value, int32_t gain) {
  return as16(div32(mul32(value, gain), 128));
}

// Detail term: a 1/16 gain times a detail sample, held in 16 bits.
int32_t detail_term(int32_t gain, int32_t detail) {
  return as16(div32(mul32(gain, detail), 16));
}

}  // namespace

void type1_luma_detail(const int16_t* luma_plane, int16_t* luma_detail_plane,
                       int16_t* edge_level_plane,
                       const type1_context& context) {
  const int32_t width = context.plane_width;
  const int32_t c = context.luma_detail_coring;
  for (int32_t row = 0; row < context.band_rows; ++row) {
    const int16_t* y = luma_plane + row * width;
    int16_t* detail = luma_detail_plane + row * width;
    int16_t* level = edge_level_plane + row * width;
    for (int32_t j = 0; j < width; ++j) {
      if (j == 0 || j == width - 1) {
        detail[j] = 0;
        level[j] = 0;
        continue;
      }
      const int32_t s =
          std::clamp(as16(2 * y[j] - y[j + 1] - y[j - 1]), -2047, 2047);
      level[j] = static_cast<int16_t>((s < 0 ? -s : s) / 4);
      detail[j] = static_cast<int16_t>(core32(s, c));
    }
  }
}

void type1_chroma_attenuate(const int16_t* luma_plane, int16_t* cb_plane,
                            int16_t* cr_plane, const int16_t* edge_level_plane,
                            const type1_context& context) {
  const int32_t count = context.plane_width * context.band_rows;
  const int32_t knee_pos = context.cr_half_knee_pos;
  const int32_t knee_neg = context.cr_half_knee_neg;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t q = as16(luma_plane[i] / 4);
    const int32_t g1 =
        luma_gain(q, context.chroma_dark_knee, context.chroma_dark_mode,
                  context.chroma_bright_knee, context.chroma_bright_mode,
                  chroma_luma_gain);
    const int32_t cb1 = scaled16(cb_plane[i], g1);
    const int32_t cr1 = scaled16(cr_plane[i], g1);

    // Beyond either knee the red colour difference grows at half slope.
    int32_t cr2 = cr1;
    if (cr1 > knee_pos) {
      cr2 = add32(cr1, knee_pos) / 2;
    } else if (cr1 < neg32(knee_neg)) {
      cr2 = sub32(cr1, knee_neg) / 2;
    }

    const int32_t e = edge_level_plane[i];
    const int32_t threshold = context.chroma_edge_threshold;
    const int32_t g2 =
        e < threshold
            ? 128
            : chroma_edge_gain(sub32(e, threshold), context.chroma_edge_mode);
    cb_plane[i] = static_cast<int16_t>(scaled16(cb1, g2));
    cr_plane[i] = static_cast<int16_t>(scaled16(as16(cr2), g2));
  }
}

void type1_edge_enhance(int16_t* luma_plane, const int16_t* h_detail_plane,
                        const int16_t* v_detail_plane,
                        const int16_t* luma_detail_plane,
                        const type1_context& context) {
  const int32_t mode = context.sharpness_mode;
  const type1_sharpen_preset& preset =
      context.sharpen_preset[mode >= 1 && mode <= 4 ? mode : 0];
  const int32_t ceiling = add32(mul32(context.luma_ceiling, 32), 3615);
  const int32_t count = context.plane_width * context.band_rows;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t t1 = detail_term(
        preset.h_gain, core(h_detail_plane[i], context.h_detail_coring));
    const int32_t t2 = detail_term(
        preset.v_gain, core(v_detail_plane[i], context.v_detail_coring));
    const int32_t t3 = detail_term(preset.luma_gain, luma_detail_plane[i]);
    const int32_t e = std::clamp(t1 + t2 + t3, -4096, 4095);

    if (luma_plane[i] > ceiling) luma_plane[i] = static_cast<int16_t>(ceiling);
    const int32_t y = luma_plane[i];
    const int32_t g =
        luma_gain(y / 4, context.sharpen_dark_knee, context.sharpen_dark_mode,
                  context.sharpen_bright_knee, context.sharpen_bright_mode,
                  sharpen_luma_gain);
    const int32_t r = as16(add32(div32(mul32(g, e), 128), y));
    luma_plane[i] = static_cast<int16_t>(std::clamp(r, 0, 4095));
  }
}

}  // namespace rawdev::inline RAWDEV_TARGET
