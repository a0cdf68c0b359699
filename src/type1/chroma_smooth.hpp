// Cleaning of the separated colour differences along rows: attenuation at
// colour and luma edges, then a horizontal low-pass filter.
#pragma once

#include <cstdint>

#include "common/plane.hpp"
#include "common/target.hpp"
#include "type1/context.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// Attenuates the second colour difference where it jumps between neighbours,
// smooths both 1-2-1 and attenuates both where the luma steps two columns
// apart. scratch holds two rows of the planes' width.
void type1_chroma_edge_suppress(const_plane sep_luma, plane sep_chroma1,
                                plane sep_chroma2, plane scratch,
                                const type1_context& context,
                                plane_hints hints = plane_hints::none);

// Low-pass filters both colour differences with the kernel chosen by
// chroma_smooth_mode. scratch holds two rows of the planes' width.
void type1_chroma_smooth(plane sep_chroma1, plane sep_chroma2, plane scratch,
                         const type1_context& context,
                         plane_hints hints = plane_hints::none);

// Gain in 1/128 for a step d against threshold t: 128 below the threshold,
// else falling with a slope chosen by mode (0 none, 1..5 slopes 1..16, any
// other mode removes the colour).
int32_t type1_step_attenuation(int32_t d, int32_t threshold, int32_t mode);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
