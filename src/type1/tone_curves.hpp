// Tone curves: the linear red, green and blue of a band rendered through the
// luma curve in place and through the colour curve into the chroma planes.
#pragma once

#include <cstdint>

#include "common/target.hpp"

namespace rawdev::inline RAWDEV_TARGET {

struct type1_context;

// Inputs must hold 0..4095 (the primary matrix clamps them so).
void type1_tone_curves(int16_t* red_plane, int16_t* green_plane,
                       int16_t* blue_plane, int16_t* chroma_red_plane,
                       int16_t* chroma_green_plane, int16_t* chroma_blue_plane,
                       const type1_context& context);

// Maps three planes in place through one curve of the analytic family,
// clamping the looked-up values to 0..4095.
void type1_apply_tone_curve(int16_t* plane_a, int16_t* plane_b,
                            int16_t* plane_c, int32_t shape, double strength,
                            const type1_context& context);

}  // namespace rawdev::inline RAWDEV_TARGET
