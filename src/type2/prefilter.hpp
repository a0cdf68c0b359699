// Optional smoothing of the green sites of the linearised raw window before
// the demosaic. Both filters copy the red and blue sites and a border, and
// weaken where the neighbourhood looks like an edge.
#pragma once

#include <cstdint>

#include "common/target.hpp"
#include "type2/context.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// Pulls each green site toward the median of itself and its four diagonal
// neighbours. Two rows and two columns on every side are copied.
void type2_prefilter_median(const int16_t* raw_window_plane,
                            int16_t* filtered_window_plane,
                            const type2_context& context);

// Pulls each green site toward the mean of itself and the three diagonal
// neighbours that form the most uniform group. One row and one column on
// every side are copied.
void type2_prefilter_directional(const int16_t* raw_window_plane,
                                 int16_t* filtered_window_plane,
                                 const type2_context& context);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
