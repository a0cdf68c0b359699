// Edge enhancement of the luma and attenuation of the colour differences in
// dark and bright areas and at edges.
#pragma once

#include <cstdint>

#include "common/plane.hpp"
#include "common/target.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

struct type1_context;

// Horizontal second difference of each luma row: cored into luma_detail,
// its magnitude / 4 into edge_level; zero in the first and last column.
void type1_luma_detail(const_plane luma, plane luma_detail, plane edge_level,
                       const type1_context& context,
                       plane_hints hints = plane_hints::none);

// Scales Cb and Cr down by luma and by edge level, and compresses large red
// colour differences.
void type1_chroma_attenuate(const_plane luma, plane cb, plane cr,
                            const_plane edge_level,
                            const type1_context& context,
                            plane_hints hints = plane_hints::none);

// Caps the luma, adds the weighted detail signals scaled by a luma-dependent
// gain and clamps the result to 0..4095.
void type1_edge_enhance(plane luma, const_plane h_detail, const_plane v_detail,
                        const_plane luma_detail, const type1_context& context,
                        plane_hints hints = plane_hints::none);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
