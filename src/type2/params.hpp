// The type-2 parameter record: little-endian fields at fixed byte offsets,
// decoded once per call into the 16-bit settings of type2_context.
#pragma once

#include "common/target.hpp"
#include "type2/context.hpp"
#include "type2/params_fields.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// Fills every record setting of context. Reads red_gain, blue_gain,
// tone_mode and sharpness_mode, which the driver stores first. params is at
// least type2_record_size bytes; its layout is type2_fields.
void type2_read_params(type2_context& context, const void* params);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
