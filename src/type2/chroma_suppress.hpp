// Colour suppression in very dark and very bright areas and at strong edges,
// and the knee curves of the two colour differences. All three rewrite
// cb_plane and cr_plane in place.
#pragma once

#include <cstdint>

#include "common/plane.hpp"
#include "common/target.hpp"
#include "type2/context.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// The planes share one stride: a band is one run of samples, the gaps
// between its rows included.

// What the caller knows of the planes.
enum class chroma_hints : uint8_t {
  none = 0,
  // Every luma sample lies in 0..4095 (as the colour difference leaves it).
  luma_12_bit = 1,
};
template <>
inline constexpr bool named_flags<chroma_hints> = true;

// Gain falling off below the dark knee and at and above the bright knee of
// the luma (before the edge is added).
void type2_chroma_luma_attenuate(const_plane luma, plane cb, plane cr,
                                 const type2_context& context,
                                 chroma_hints hints = chroma_hints::none);

// Gain falling off as the edge level rises above the threshold.
void type2_chroma_edge_attenuate(const_plane edge_magnitude, plane cb, plane cr,
                                 const type2_context& context);

// Positive and negative knee of each colour difference, then a clamp to
// -2048..2047.
void type2_chroma_curve(plane cb, plane cr, const type2_context& context);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
