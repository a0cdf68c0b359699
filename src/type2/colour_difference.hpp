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

// What the caller knows of the colour-side planes.
enum class colour_difference_hints : uint8_t {
  none = 0,
  // Every sample is an entry of the call's post-curve (the band step runs
  // the tone curves on them just before), so that when the post-curve's
  // entries lie within 32767 of each other, red minus green and blue minus
  // green fit 16 bits.
  post_curve_samples = 1,
};
template <>
inline constexpr bool named_flags<colour_difference_hints> = true;

// Converts every sample of the planes: a band, or any stretch of it as one
// run of samples, since no position depends on another.
void type2_colour_difference(
    const_plane luma_red, const_plane luma_green, const_plane luma_blue,
    const_plane chroma_red, const_plane chroma_green, const_plane chroma_blue,
    plane luma, plane cb, plane cr, const type2_context& context,
    colour_difference_hints hints = colour_difference_hints::none);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
