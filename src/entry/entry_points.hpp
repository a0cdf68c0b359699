// What each target's copy of the pipeline offers the dispatch: the driver of
// each sensor type, defined once per target in entry/target_entry_points.cpp.
// The drivers' tables take only plain types, so that one table type serves
// every copy.
#pragma once

#include "common/driver.hpp"
#include "common/target.hpp"
#include "rawdev/rawdev.h"

namespace rawdev {

struct entry_points {
  const band_driver* type1;
  const band_driver* type2;

  // The driver of sensor_type, which the call has passed (entry/refused.hpp).
  const band_driver& driver(int sensor_type) const {
    return sensor_type == RAWDEV_SENSOR_TYPE1 ? *type1 : *type2;
  }
};

inline namespace RAWDEV_TARGET {
extern const entry_points target_entry_points;
}  // namespace RAWDEV_TARGET

}  // namespace rawdev
