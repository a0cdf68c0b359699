// Luma from the luma-side colour planes, and the two colour differences from
// red minus green and blue minus green of the colour side, saturated and
// cored.
#pragma once

#include <cstdint>

#include "common/target.hpp"
#include "type2/context.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// Positions do not depend on each other: the _run form converts count
// consecutive samples from the given positions, a stretch of the band.
void type2_colour_difference_run(
    const int16_t* luma_red, const int16_t* luma_green,
    const int16_t* luma_blue, const int16_t* chroma_red,
    const int16_t* chroma_green, const int16_t* chroma_blue, int32_t count,
    int16_t* luma, int16_t* cb, int16_t* cr, const type2_context& context);

void type2_colour_difference(const int16_t* luma_red_plane,
                             const int16_t* luma_green_plane,
                             const int16_t* luma_blue_plane,
                             const int16_t* chroma_red_plane,
                             const int16_t* chroma_green_plane,
                             const int16_t* chroma_blue_plane,
                             int16_t* luma_plane, int16_t* cb_plane,
                             int16_t* cr_plane, const type2_context& context);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
