// False-colour median and colour blend: isolated outliers of the demosaic in
// smooth areas are replaced by their 3x3 median, then red and blue of the
// colour side take the cored green detail and are pulled toward green where
// the demosaic measured colour detail it cannot resolve.
#pragma once

#include <cstdint>

#include "common/plane.hpp"
#include "common/target.hpp"
#include "type2/context.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// The planes are rows of the band with one stride.

// What the caller knows of the planes.
enum class median_hints : uint8_t {
  none = 0,
  // Every colour sample lies in 0..4095 and every green detail within
  // -2047..2047, as the demosaic leaves them.
  twelve_bit = 1,
};
template <>
inline constexpr bool named_flags<median_hints> = true;

// One colour: writes the luma-side and the colour-side copy of source, each
// taking the median where the green detail and the deviation from the median
// lie below that side's limits. The outermost rows and columns are copied.
void type2_median(const_plane source, plane luma_side, plane chroma_side,
                  const_plane green_detail, const type2_context& context,
                  median_hints hints = median_hints::none);

// Rewrites chroma_red and chroma_blue in place; green is read. The blend of
// a position depends on no other, so the planes may be a band or any
// stretch of it, one run of samples.
void type2_colour_blend(plane chroma_red, const_plane chroma_green,
                        plane chroma_blue, const_plane green_detail,
                        const_plane colour_hf, const type2_context& context);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
