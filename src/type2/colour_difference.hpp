// Luma from the luma-side colour planes, and the two colour differences from
// red minus green and blue minus green of the colour side, saturated and
// cored.
#pragma once

#include <cstdint>

#include "common/plane.hpp"
#include "common/target.hpp"
#include "type2/context.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// Converts every sample of the planes: a band, or any stretch of it as one
// run of samples, since no position depends on another.
void type2_colour_difference(const_plane luma_red, const_plane luma_green,
                             const_plane luma_blue, const_plane chroma_red,
                             const_plane chroma_green, const_plane chroma_blue,
                             plane luma, plane cb, plane cr,
                             const type2_context& context);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
