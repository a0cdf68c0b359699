// Type-2 driver: develops a whole frame band by band, as type2/schedule.hpp
// lays the bands out.
#pragma once

#include <cstdint>

#include "common/driver.hpp"
#include "common/target.hpp"
#include "rawdev/development.hpp"
#include "type2/context.hpp"
#include "type2/schedule.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// The call's scalar settings, the record's settings and the tables built
// from them (type2_prepare); the band geometry is the driver's.
void type2_fill_settings(type2_context& context, const settings& values,
                         const void* params);

// Builds what is fixed for the call from the settings type2_read_params
// left: the linearisation and segment-curve tables.
void type2_prepare(type2_context& context);

using type2_driver = driver<type2_pipeline>;

// The driver as a table, for the entry point and the threaded development.
extern const band_driver type2_band_driver;

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
