// Final horizontal filters of a band: an optional two-tap mean of the luma and
// a low-pass kernel over both colour differences.
#pragma once

#include <cstdint>

#include "common/target.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

struct type1_context;

// Returns 1, or 0 when scratch memory cannot be had (the planes are then
// unchanged).
int type1_final_chroma_filter(int16_t* luma_plane, int16_t* cb_plane,
                              int16_t* cr_plane, const type1_context& context);

// One band row of type1_final_chroma_filter, with three scratch rows of
// plane_width samples.
void type1_final_chroma_filter_row(int16_t* luma_row, int16_t* cb_row,
                                   int16_t* cr_row, int16_t* scratch_luma,
                                   int16_t* scratch_cb, int16_t* scratch_cr,
                                   const type1_context& context);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
