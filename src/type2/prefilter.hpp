// Optional smoothing of the green sites of the linearised raw window before
// the demosaic. Both filters copy the red and blue sites and a border, and
// weaken where the neighbourhood looks like an edge. The windows are rows of
// raw samples with one stride, split by column parity as type2/window.hpp
// lays them out.
#pragma once

#include <cstdint>

#include "common/plane.hpp"
#include "common/target.hpp"
#include "type2/context.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// What the caller knows of the window.
enum class prefilter_hints : uint8_t {
  none = 0,
  // Every sample lies in 0..4095 (the band step's linearised window), so it
  // need not be scanned.
  window_12_bit = 1,
  // Both windows' rows are padded (plane_hints::padded), so a filter may run
  // on through whole vectors into the pads of their halves.
  padded_rows = 2,
};
template <>
inline constexpr bool named_flags<prefilter_hints> = true;

// Pulls each green site toward the median of itself and its four diagonal
// neighbours. Two rows and two columns on every side are copied. The result
// of a window of samples in 0..4095 lies in 0..4095 again.
void type2_prefilter_median(const_plane raw_window, plane filtered_window,
                            const type2_context& context,
                            prefilter_hints hints = prefilter_hints::none);

// Pulls each green site toward the mean of itself and the three diagonal
// neighbours that form the most uniform group. One row and one column on
// every side are copied.
// Its result may leave 0..4095: with a negative slope the weight can exceed
// 32 and carry a site beyond the mean.
void type2_prefilter_directional(const_plane raw_window, plane filtered_window,
                                 const type2_context& context,
                                 prefilter_hints hints = prefilter_hints::none);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
