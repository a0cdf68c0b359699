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
};
template <>
inline constexpr bool named_flags<demosaic_hints> = true;

// Colours come from raw_window_plane; the green detail and the texture that
// steers the detail blend come from second_window_plane (the pre-filtered
// window, or raw_window_plane itself). Writes plane_rows x plane_width
// samples of each of the thirteen planes; a band has at most
// type2_plane_capacity_rows rows.
void type2_demosaic(const int16_t* raw_window_plane,
                    const int16_t* second_window_plane,
                    int16_t* demosaic_red_plane, int16_t* demosaic_green_plane,
                    int16_t* demosaic_blue_plane, int16_t* luma_red_plane,
                    int16_t* luma_green_plane, int16_t* luma_blue_plane,
                    int16_t* chroma_red_plane, int16_t* chroma_green_plane,
                    int16_t* chroma_blue_plane, int16_t* green_detail_plane,
                    int16_t* h_block_detail_plane,
                    int16_t* v_block_detail_plane, int16_t* colour_hf_plane,
                    const type2_context& context,
                    demosaic_hints hints = demosaic_hints::none);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
