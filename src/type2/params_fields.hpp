// The stored fields of the type-2 parameter record: every bit that
// type2_read_params reads belongs to exactly one of them.
#pragma once

#include <cstddef>
#include <span>

#include "common/record_fields.hpp"
#include "common/target.hpp"
#include "rawdev/rawdev.h"

namespace rawdev::inline RAWDEV_TARGET {

inline constexpr size_t type2_record_size = RAWDEV_TYPE2_PARAMS_SIZE;

std::span<const record_field> type2_param_fields();

}  // namespace rawdev::inline RAWDEV_TARGET
