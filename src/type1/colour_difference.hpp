// Colour-difference matrix: the luma from the luma-path planes, Cb and Cr from
// the colour-path planes, scaled by the saturation and cored.
#pragma once

#include <cstdint>

#include "common/target.hpp"

namespace rawdev::inline RAWDEV_TARGET {

struct type1_context;

// Luma is capped at 4095 but not bounded below; Cb and Cr are -2048..2047.
void type1_colour_difference(const int16_t* red_plane,
                             const int16_t* green_plane,
                             const int16_t* blue_plane,
                             const int16_t* chroma_red_plane,
                             const int16_t* chroma_green_plane,
                             const int16_t* chroma_blue_plane,
                             int16_t* luma_plane, int16_t* cb_plane,
                             int16_t* cr_plane, const type1_context& context);

// One band row (plane_width samples) of type1_colour_difference.
void type1_colour_difference_row(
    const int16_t* red_row, const int16_t* green_row, const int16_t* blue_row,
    const int16_t* chroma_red_row, const int16_t* chroma_green_row,
    const int16_t* chroma_blue_row, int16_t* luma_row, int16_t* cb_row,
    int16_t* cr_row, const type1_context& context);

}  // namespace rawdev::inline RAWDEV_TARGET
