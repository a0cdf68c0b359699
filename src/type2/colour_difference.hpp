// Luma from the luma-side colour planes, and the two colour differences from
// red minus green and blue minus green of the colour side, saturated and
// cored.
#pragma once

#include <cstdint>

#include "common/target.hpp"
#include "type2/context.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// Converts count samples from the given positions: a band, or any stretch of
// it, since no position depends on another.
void type2_colour_difference(const int16_t* luma_red, const int16_t* luma_green,
                             const int16_t* luma_blue,
                             const int16_t* chroma_red,
                             const int16_t* chroma_green,
                             const int16_t* chroma_blue, int32_t count,
                             int16_t* luma, int16_t* cb, int16_t* cr,
                             const type2_context& context);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
