#include "type1/tone_curves.hpp"

#include <cstddef>

#include "common/primitives.hpp"
#include "common/tone_curve.hpp"
#include "type1/context.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

namespace {

// tone_mode 1..5 picks its own preset; every other value falls back to 0.
const type1_tone_preset& selected_preset(const type1_context& context) {
  const int32_t mode = context.tone_mode;
  return context.tone_preset[mode >= 1 && mode <= 5 ? mode : 0];
}

// A curve of the analytic family with the clamp of every looked-up value
// folded into its entries.
tone_table clamped_curve(int32_t shape, int32_t strength) {
  tone_table curve;
  build_tone_curve(curve, static_cast<double>(strength) / 64.0, shape, 4095.0);
  for (int16_t& entry : curve)
    entry = static_cast<int16_t>(clamp_zero_high(entry, 4095));
  return curve;
}

}  // namespace

void type1_prepare_tone_curves(type1_context& context) {
  const type1_tone_preset& preset = selected_preset(context);
  const tone_table luma =
      clamped_curve(preset.luma_shape, preset.luma_strength);
  // A curve depends on its two parameters alone; presets often use one
  // curve for both paths.
  const bool same = preset.chroma_shape == preset.luma_shape &&
                    preset.chroma_strength == preset.luma_strength;
  const tone_table chroma =
      same ? luma : clamped_curve(preset.chroma_shape, preset.chroma_strength);
  for (std::size_t v = 0; v < luma.size(); ++v)
    context.tone_curves[v] =
        static_cast<uint32_t>(chroma[v]) << 16 | static_cast<uint32_t>(luma[v]);
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
