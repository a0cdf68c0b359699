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

// The planes share one stride.

// Writes edge_signal (-1024..1023) and edge_magnitude, the edge level read by
// the chroma attenuation, row by row; with plane_hints::padded each row runs
// on into its pad.
void type2_edge_signal(const_plane luma, const_plane green_detail,
                       const_plane h_block_detail, const_plane v_block_detail,
                       plane edge_signal, plane edge_magnitude,
                       const type2_context& context,
                       plane_hints hints = plane_hints::none);

// What the caller knows of the luma it sharpens.
enum class edge_enhance_hints : uint8_t {
  none = 0,
  // Every luma sample lies in 0..4095 (the colour difference's luma, which
  // the band step sharpens).
  luma_12_bit = 1,
};
template <>
inline constexpr bool named_flags<edge_enhance_hints> = true;

// Caps the luma, adds the level-dependent edge and clamps to 0..4095: a band
// as one run of samples, the gaps between its rows included.
void type2_edge_enhance(plane luma, const_plane edge_signal,
                        const type2_context& context,
                        edge_enhance_hints hints = edge_enhance_hints::none);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
