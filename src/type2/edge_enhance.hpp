// Luma sharpening: the edge signal is built from the fine detail, the coarse
// block detail and the luma's own second difference, and later added to the
// luma with a gain that falls off in dark and bright areas.
#pragma once

#include <cstdint>

#include "common/plane.hpp"
#include "common/target.hpp"
#include "type2/context.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// The planes share one stride: the stages run over a band as one run of
// samples, the gaps between its rows included.

// Writes edge_signal (-1024..1023) and edge_magnitude, the edge level read by
// the chroma attenuation.
void type2_edge_signal(const_plane luma, const_plane green_detail,
                       const_plane h_block_detail, const_plane v_block_detail,
                       plane edge_signal, plane edge_magnitude,
                       const type2_context& context);

// Caps the luma, adds the level-dependent edge and clamps to 0..4095.
void type2_edge_enhance(plane luma, const_plane edge_signal,
                        const type2_context& context);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
