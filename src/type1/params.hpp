// Type-1 parameter record: the caller's description of the sensor and its
// development presets, decoded once per call into the type-1 context.
#pragma once

#include <cstdint>

#include "common/target.hpp"
#include "type1/context.hpp"
#include "type1/params_fields.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// Fills every record-derived setting of the context. red_gain and blue_gain
// must already be stored there: they choose the colour block and interpolate
// chroma_bright_knee and luma_ceiling. params is at least
// type1_record_size bytes; its layout is type1_fields.
void type1_read_params(type1_context& context, const void* params);

// 1 when the context's white-balance pair matches one of the record's
// alternative pairs (or its enabled extra pair), choosing alt_colour_block.
int type1_alt_block_chosen(const type1_context& context, const void* params);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
