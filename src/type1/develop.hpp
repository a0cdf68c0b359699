// Type-1 driver: develops a whole frame band by band, as type1/schedule.hpp
// lays the bands out.
#pragma once

#include "common/driver.hpp"
#include "common/target.hpp"
#include "rawdev/development.hpp"
#include "type1/context.hpp"
#include "type1/schedule.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// The call's scalar settings, the record's settings and the tables built
// from them; the band geometry is the driver's.
void type1_fill_settings(type1_context& context, const settings& values,
                         const void* params);

using type1_driver = driver<type1_pipeline>;

// The driver as a table, for the entry point and the threaded development.
extern const band_driver type1_band_driver;

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
