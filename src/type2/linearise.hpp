// First stages of a type-2 band: the raw window is copied out of the frame
// with the exposure gain, then each mosaic position gets its black level,
// white balance, offset and white clip and goes through the linearising curve.
#pragma once

#include <cstdint>

#include "common/target.hpp"
#include "type2/context.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// Copies the band's window_rows x raw_columns raw samples, starting at
// raw_offset, into raw_window_plane, gained and clamped to 0..4095.
void type2_input_gain(const int16_t* raw, int16_t* raw_window_plane,
                      const type2_context& context);

// Fills the linearisation of each mosaic position: white balance, offset,
// white clip and the linearising curve over the black-corrected sample.
void type2_linearise_table(int32_t (&table)[4][4096],
                           const type2_context& context);

// Rewrites raw_window_plane in place through table; samples end in 0..4095.
void type2_linearise(int16_t* raw_window_plane, const int32_t (&table)[4][4096],
                     const type2_context& context);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
