// Last filtering of a type-2 band: luma pre-smoothing, colour-difference
// pre-filter and offsets, horizontal 2:1 colour-difference subsampling, and
// the programmable vertical and horizontal filters of luma and colour
// differences with their start-up filters near the band's top and left edges.
// The stages take luma in 0..4095 and colour differences in -2048..2047, as
// the edge enhancement and the chroma curve leave them; filters whose sums
// then fit 16 bits run in 16-bit lanes.
#pragma once

#include <cstdint>

#include "common/target.hpp"
#include "type2/context.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// Writes the pre-smoothed luma into demosaic_red_plane, the filtered blue and
// red colour differences plus their offsets into demosaic_green_plane and
// demosaic_blue_plane.
void type2_chroma_prefilter(const int16_t* luma_plane, const int16_t* cb_plane,
                            const int16_t* cr_plane,
                            int16_t* demosaic_red_plane,
                            int16_t* demosaic_green_plane,
                            int16_t* demosaic_blue_plane,
                            const type2_context& context);

// Writes the final luma_plane, cb_plane and cr_plane from row first_row on
// (a later band's output starts three rows down, and the filters reach
// only upwards and leftwards); the three luma-side planes serve as scratch.
// Colour-difference pairs lie on flat indexes, so the plane width should be
// even; with an odd width every row is written, and with an odd sample count
// the last sample has no partner and keeps its pre-filtered red colour
// difference.
void type2_final_filters(const int16_t* demosaic_red_plane,
                         const int16_t* demosaic_green_plane,
                         const int16_t* demosaic_blue_plane,
                         int16_t* luma_plane, int16_t* cb_plane,
                         int16_t* cr_plane, int16_t* luma_red_plane,
                         int16_t* luma_green_plane, int16_t* luma_blue_plane,
                         const type2_context& context, int32_t first_row = 0);

// Vertical then horizontal luma filter from source (0..4095) into
// destination (0..4095), through scratch (-8192..8191). The programmable sums
// are divided (truncating) by 2 to the luma shifts, taken within 0..14.
// Rows above first_row (0..plane_rows) of scratch and destination are left
// as they are.
void type2_luma_filters(const int16_t* source_plane, int16_t* destination_plane,
                        int16_t* scratch_plane, const type2_context& context,
                        int32_t first_row = 0);

// Vertical then horizontal filter of the interleaved colour-difference pairs
// (-2048..2047), in place, through scratch (-2048..2047). The programmable
// sums are shifted (flooring) by the chroma shifts, taken within 0..31.
// Rows above first_row (0..plane_rows) of scratch and the filtered pairs
// are left as they are.
void type2_chroma_filters(int16_t* interleaved_plane, int16_t* scratch_plane,
                          const type2_context& context, int32_t first_row = 0);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
