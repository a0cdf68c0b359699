// Last filtering of a type-2 band: luma pre-smoothing, colour-difference
// pre-filter and offsets, horizontal 2:1 colour-difference subsampling, and
// the programmable vertical and horizontal filters of luma and colour
// differences with their start-up filters near the band's top and left edges.
// The stages take luma in 0..4095 and colour differences in -2048..2047, as
// the edge enhancement and the chroma curve leave them; filters whose sums
// then fit 16 bits run in 16-bit lanes.
#pragma once

#include <cstdint>

#include "common/plane.hpp"
#include "common/target.hpp"
#include "type2/context.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// The planes are rows of the band, all with one stride.

// Writes the pre-smoothed luma into demosaic_red, the filtered blue and red
// colour differences plus their offsets into demosaic_green and
// demosaic_blue.
void type2_chroma_prefilter(const_plane luma, const_plane cb, const_plane cr,
                            plane demosaic_red, plane demosaic_green,
                            plane demosaic_blue, const type2_context& context);

// Writes the final luma, cb and cr from row first_row on (a later band's
// output starts three rows down, and the filters reach only upwards and
// leftwards); the three luma-side planes serve as scratch. Colour-difference
// pairs lie on flat indexes, so the plane width and stride should be even;
// with an odd stride every row is written, and with an odd sample count the
// last sample has no partner and keeps its pre-filtered red colour
// difference.
void type2_final_filters(const_plane demosaic_red, const_plane demosaic_green,
                         const_plane demosaic_blue, plane luma, plane cb,
                         plane cr, plane luma_red, plane luma_green,
                         plane luma_blue, const type2_context& context,
                         int32_t first_row = 0);

// Vertical then horizontal luma filter from source (0..4095) into
// destination (0..4095), through scratch (-8192..8191). The programmable sums
// are divided (truncating) by 2 to the luma shifts, taken within 0..14.
// Rows above first_row (0..rows) of scratch and destination are left as they
// are.
void type2_luma_filters(const_plane source, plane destination, plane scratch,
                        const type2_context& context, int32_t first_row = 0);

// Vertical then horizontal filter of the interleaved colour-difference pairs
// (-2048..2047), in place, through scratch (-2048..2047). The programmable
// sums are shifted (flooring) by the chroma shifts, taken within 0..31.
// Rows above first_row (0..rows) of scratch and the filtered pairs are left
// as they are.
void type2_chroma_filters(plane interleaved, plane scratch,
                          const type2_context& context, int32_t first_row = 0);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
