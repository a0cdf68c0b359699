// Luma sharpening: the edge signal is built from the fine detail, the coarse
// block detail and the luma's own second difference, and later added to the
// luma with a gain that falls off in dark and bright areas.
#pragma once

#include <cstdint>

#include "common/target.hpp"
#include "type2/context.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// Writes edge_signal_plane (-1024..1023) and edge_magnitude_plane, the edge
// level read by the chroma attenuation.
void type2_edge_signal(const int16_t* luma_plane,
                       const int16_t* green_detail_plane,
                       const int16_t* h_block_detail_plane,
                       const int16_t* v_block_detail_plane,
                       int16_t* edge_signal_plane,
                       int16_t* edge_magnitude_plane,
                       const type2_context& context);

// Caps the luma, adds the level-dependent edge and clamps to 0..4095.
void type2_edge_enhance(int16_t* luma_plane, const int16_t* edge_signal_plane,
                        const type2_context& context);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
