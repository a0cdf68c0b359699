// What every development is given beside its buffers: the sensor type, the
// six scalar settings and the limits of a frame. Shared by the checked call
// (rawdev.hpp), the records library and the pipeline's drivers.
#ifndef RAWDEV_DEVELOPMENT_HPP
#define RAWDEV_DEVELOPMENT_HPP

#include "rawdev/rawdev.h"

namespace rawdev {

enum class sensor : int {
  type1 = RAWDEV_SENSOR_TYPE1,
  type2 = RAWDEV_SENSOR_TYPE2,
};

// The six scalar settings of a development. Every value is accepted; their
// meaning depends on the sensor type (see sig_proc_ex).
struct settings {
  int red_gain;
  int blue_gain;
  int sharpness_mode;
  int tone_mode;
  int exposure_gain;
  int saturation;
};

inline constexpr int max_dimension = 32767;
// The narrowest frame with an output pixel.
inline constexpr int min_columns = 17;

}  // namespace rawdev

#endif  // RAWDEV_DEVELOPMENT_HPP
