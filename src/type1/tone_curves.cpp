#include "type1/tone_curves.hpp"

#include <algorithm>

#include "common/primitives.hpp"
#include "common/tone_curve.hpp"
#include "type1/context.hpp"

namespace rawdev::inline RAWDEV_TARGET {

namespace {

// tone_mode 1..5 picks its own preset; every other value falls back to 0.
const type1_tone_preset& selected_preset(const type1_context& context) {
  const int32_t mode = context.tone_mode;
  return context.tone_preset[mode >= 1 && mode <= 5 ? mode : 0];
}

}  // namespace

void type1_apply_tone_curve(int16_t* plane_a, int16_t* plane_b,
                            int16_t* plane_c, int32_t shape, double strength,
                            const type1_context& context) {
  tone_table table;
  build_tone_curve(table, strength, shape, 4095.0);
  const int32_t count = context.plane_width * context.band_rows;
  for (int16_t* plane : {plane_a, plane_b, plane_c}) {
    for (int32_t i = 0; i < count; ++i) {
      plane[i] = static_cast<int16_t>(clamp_zero_high(table[plane[i]], 4095));
    }
  }
}

void type1_tone_curves(int16_t* red_plane, int16_t* green_plane,
                       int16_t* blue_plane, int16_t* chroma_red_plane,
                       int16_t* chroma_green_plane, int16_t* chroma_blue_plane,
                       const type1_context& context) {
  const type1_tone_preset& preset = selected_preset(context);
  // The colour path starts from the same linear values as the luma path.
  const int32_t count = context.plane_width * context.band_rows;
  if (count > 0) {
    std::copy_n(red_plane, count, chroma_red_plane);
    std::copy_n(green_plane, count, chroma_green_plane);
    std::copy_n(blue_plane, count, chroma_blue_plane);
  }
  type1_apply_tone_curve(red_plane, green_plane, blue_plane, preset.luma_shape,
                         static_cast<double>(preset.luma_strength) / 64.0,
                         context);
  type1_apply_tone_curve(chroma_red_plane, chroma_green_plane,
                         chroma_blue_plane, preset.chroma_shape,
                         static_cast<double>(preset.chroma_strength) / 64.0,
                         context);
}

}  // namespace rawdev::inline RAWDEV_TARGET
