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

// Fills the linearisation of each mosaic position: white balance, offset,
// white clip and the linearising curve over the black-corrected sample.
void type2_linearise_table(int32_t (&table)[4][4096],
                           const type2_context& context);

// Writes raw_window (window_rows x raw_columns, rows split by column parity
// as type2/window.hpp lays them out) from the band's raw samples,
// which start at raw_offset in rows raw_columns apart: each gained by the
// exposure gain and clamped to 0..4095, then through table (its black level
// subtracted first); samples end in 0..4095. raw may not overlap raw_window.
void type2_linearise(const int16_t* raw, plane raw_window,
                     const int32_t (&table)[4][4096],
                     const type2_context& context,
                     plane_hints hints = plane_hints::none);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
