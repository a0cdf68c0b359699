// Tone curves: the linear red, green and blue of a band rendered through the
// luma curve in place and through the colour curve into the chroma planes.
#pragma once

#include <cstdint>

#include "common/target.hpp"
#include "type1/context.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// Builds the luma and colour curves of the selected preset into the context,
// once per call after the record has been read.
void type1_prepare_tone_curves(type1_context& context);

// One linear value (0..4095) through both curves.
struct type1_toned {
  int32_t luma;    // through the luma curve
  int32_t colour;  // through the colour curve
};

inline type1_toned type1_tone_sample(int32_t linear,
                                     const type1_context& context) {
  const uint32_t both = context.tone_curves[linear];
  return {.luma = static_cast<int32_t>(both & 0xFFFF),
          .colour = static_cast<int32_t>(both >> 16)};
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
