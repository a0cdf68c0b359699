// Tone curves: the linear red, green and blue of a band rendered through the
// luma curve in place and through the colour curve into the chroma planes.
#pragma once

#include <cstdint>

#include "common/target.hpp"

namespace rawdev::inline RAWDEV_TARGET {

struct type1_context;

// Builds the luma and colour curves of the selected preset into the context,
// once per call after the record has been read.
void type1_prepare_tone_curves(type1_context& context);

// Inputs must hold 0..4095 (the primary matrix clamps them so).
void type1_tone_curves(int16_t* red_plane, int16_t* green_plane,
                       int16_t* blue_plane, int16_t* chroma_red_plane,
                       int16_t* chroma_green_plane, int16_t* chroma_blue_plane,
                       const type1_context& context);

// One band row (plane_width samples) of type1_tone_curves.
void type1_tone_curves_row(int16_t* red_row, int16_t* green_row,
                           int16_t* blue_row, int16_t* chroma_red_row,
                           int16_t* chroma_green_row, int16_t* chroma_blue_row,
                           const type1_context& context);

}  // namespace rawdev::inline RAWDEV_TARGET
