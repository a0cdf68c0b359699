// Final horizontal filters of a band: an optional two-tap mean of the luma and
// a low-pass kernel over both colour differences.
#pragma once

#include <cstdint>

#include "common/plane.hpp"
#include "common/target.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

struct type1_context;

// scratch holds three rows of the planes' width.
void type1_final_chroma_filter(plane luma, plane cb, plane cr, plane scratch,
                               const type1_context& context,
                               plane_hints hints = plane_hints::none);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
