// The stored fields of the type-1 parameter record: every bit that
// type1_read_params reads belongs to exactly one of them.
#pragma once

#include <cstddef>
#include <span>

#include "common/record_fields.hpp"
#include "common/target.hpp"
#include "rawdev/rawdev.h"

namespace rawdev::inline RAWDEV_TARGET {

inline constexpr size_t type1_record_size = RAWDEV_TYPE1_PARAMS_SIZE;

std::span<const record_field> type1_param_fields();

}  // namespace rawdev::inline RAWDEV_TARGET
