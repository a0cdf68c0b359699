// Luma from the luma-side colour planes, and the two colour differences from
// red minus green and blue minus green of the colour side, saturated and
// cored.
#pragma once

#include <cstdint>

#include "common/target.hpp"
#include "type2/context.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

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
