// The instruction-set targets the pipeline is compiled for and the choice
// among them (entry/dispatch.cpp). Internal: the shared library exports none
// of this. It lets tests, benchmarks and tools develop with a named target.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "entry/entry_points.hpp"
#include "rawdev/rawdev.h"

namespace rawdev {

// Narrowest first; avx2 and avx512 exist only in builds for x86-64.
enum class target : uint8_t { scalar, baseline, avx2, avx512 };

std::string_view target_name(target t);
std::optional<target> target_named(std::string_view name);

// The targets this build holds and this processor and operating system can
// run, narrowest first.
std::vector<target> runnable_targets();

// The target sig_proc_ex develops with: the widest runnable one, never
// scalar.
target dispatched_target();

// The entry points of dispatched_target()'s copy.
const entry_points& dispatched_entry_points();

// The entry points of t's copy, or nullptr when t is not runnable here.
const entry_points* runnable_entry_points(target t);

// sig_proc_ex developing with t's copy of the pipeline; returns 0 without
// touching anything when t is not runnable here.
int sig_proc_ex_with(target t, const int16_t* raw, int rows, int columns,
                     int red_gain, int blue_gain, int sharpness_mode,
                     int tone_mode, int exposure_gain, int saturation,
                     const void* params, progress_fn progress,
                     void* progress_context, int16_t* out, int sensor_type);

}  // namespace rawdev
