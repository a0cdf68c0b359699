// Demosaic of a type-2 band: each output position sits at the centre of a
// 2x2 block of sensor sites and gets red, green and blue from the 6x6 block
// around it, together with the detail signals that steer later stages.
#pragma once

#include <cstdint>

#include "common/plane.hpp"
#include "common/target.hpp"
#include "type2/context.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// What the caller knows of the windows, and whether it wants the colour
// copies.
enum class demosaic_hints : uint8_t {
  none = 0,
  // Every sample of the window lies in 0..4095, so it need not be scanned
  // (the band step's linearised window, the median pre-filter's result).
  raw_window_12_bit = 1,
  second_window_12_bit = 2,
  // The luma-side and colour-side planes are left unwritten: the
  // false-colour median rewrites every sample of them.
  no_side_copies = 4,
  // The windows' and the thirteen planes' rows are padded
  // (plane_hints::padded), so the positions run on to a whole number of
  // vector steps, through the pads.
  padded_rows = 8,
};
template <>
inline constexpr bool named_flags<demosaic_hints> = true;

// The thirteen planes the demosaic writes, rows of the band with one stride:
// each colour into its demosaic, luma-side and colour-side plane (red,
// green, blue; the three start equal), and the four details.
struct type2_demosaic_planes {
  plane demosaic[3], luma_side[3], colour_side[3];
  plane green_detail, h_block_detail, v_block_detail, colour_hf;
};

// Colours come from raw_window; the green detail and the texture that steers
// the detail blend come from second_window (the pre-filtered window, or
// raw_window itself); both windows have plane rows + 5 rows of plane width
// + 6 columns, with one stride, split by column parity as type2/window.hpp
// lays them out. Writes every sample of the thirteen planes; a band has at
// most type2_plane_capacity_rows rows.
void type2_demosaic(const_plane raw_window, const_plane second_window,
                    const type2_demosaic_planes& out,
                    const type2_context& context,
                    demosaic_hints hints = demosaic_hints::none);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
