// First stages of a type-2 band: the raw window is copied out of the frame
// with the exposure gain, then each mosaic position gets its black level,
// white balance, offset and white clip and goes through the linearising curve.
#pragma once

#include <cstdint>

#include "common/plane.hpp"
#include "common/target.hpp"
#include "type2/context.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// Copies the band's raw samples, starting at raw_offset, into raw_window
// (window_rows x raw_columns), gained and clamped to 0..4095.
void type2_input_gain(const int16_t* raw, plane raw_window,
                      const type2_context& context);

// Fills the linearisation of each mosaic position: white balance, offset,
// white clip and the linearising curve over the black-corrected sample.
void type2_linearise_table(int32_t (&table)[4][4096],
                           const type2_context& context);

// Rewrites raw_window in place through table; samples end in 0..4095.
void type2_linearise(plane raw_window, const int32_t (&table)[4][4096],
                     const type2_context& context);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
