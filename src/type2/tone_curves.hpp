// Colour-side rendering of a type-2 band: a piecewise-linear pre-curve, the
// 3x3 colour matrix applied row by row, and a piecewise-linear post-curve.
#pragma once

#include <cstdint>

#include "common/plane.hpp"
#include "common/target.hpp"
#include "common/tone_curve.hpp"
#include "type2/context.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// Fills table from the 21 pre-curve points (which = 0) or post-curve points
// (which = 1); point 0 is fixed at 0, and every entry keeps 16 bits.
void type2_segment_curve(tone_table& table, int32_t which,
                         const type2_context& context);

// Fills the call's pre- and post-curve tables with 32-bit entries, and the
// post-curve's least and greatest entries.
void type2_segment_tables(type2_tables& tables, const type2_context& context);

// Rewrites the three colour-side planes in place through the curves of
// tables (as type2_segment_tables fills them, 16-bit entries): a band, or any
// stretch of it as one run of samples, since no position depends on another.
// Samples are intensities; one outside 0..4095 is looked up at the nearer end
// of the pre-curve.
void type2_tone_curves(plane chroma_red, plane chroma_green, plane chroma_blue,
                       const type2_tables& tables,
                       const type2_context& context);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
