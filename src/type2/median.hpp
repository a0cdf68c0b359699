// False-colour median and colour blend: isolated outliers of the demosaic in
// smooth areas are replaced by their 3x3 median, then red and blue of the
// colour side take the cored green detail and are pulled toward green where
// the demosaic measured colour detail it cannot resolve.
#pragma once

#include <cstdint>

#include "common/target.hpp"
#include "type2/context.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// One colour: writes the luma-side and the colour-side copy of source, each
// taking the median where the green detail and the deviation from the median
// lie below that side's limits. The outermost rows and columns are copied.
void type2_median(const int16_t* source_plane, int16_t* luma_side_plane,
                  int16_t* chroma_side_plane, const int16_t* green_detail_plane,
                  const type2_context& context);

// Rewrites count samples of chroma_red and chroma_blue in place; green is
// read. The blend of a position depends on no other, so count samples from
// the given positions may be a band or any stretch of it.
void type2_colour_blend(int16_t* chroma_red, const int16_t* chroma_green,
                        int16_t* chroma_blue, const int16_t* green_detail,
                        const int16_t* colour_hf, int32_t count,
                        const type2_context& context);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
