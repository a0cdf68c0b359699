// Colour suppression in very dark and very bright areas and at strong edges,
// and the knee curves of the two colour differences. All three rewrite
// cb_plane and cr_plane in place.
#pragma once

#include <cstdint>

#include "common/target.hpp"
#include "type2/context.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// Gain falling off below the dark knee and at and above the bright knee of
// the luma (before the edge is added).
void type2_chroma_luma_attenuate(const int16_t* luma_plane, int16_t* cb_plane,
                                 int16_t* cr_plane,
                                 const type2_context& context);

// Gain falling off as the edge level rises above the threshold.
void type2_chroma_edge_attenuate(const int16_t* edge_magnitude_plane,
                                 int16_t* cb_plane, int16_t* cr_plane,
                                 const type2_context& context);

// Positive and negative knee of each colour difference, then a clamp to
// -2048..2047.
void type2_chroma_curve(int16_t* cb_plane, int16_t* cr_plane,
                        const type2_context& context);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
