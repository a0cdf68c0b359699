#include "common/fixed.hpp"
#include "rawdev/rawdev.h"
#include "type1/develop.hpp"
#include "type2/develop.hpp"

extern "C" RAWDEV_API int sig_proc_ex(const int16_t* raw, int rows, int columns,
                                      int red_gain, int blue_gain,
                                      int sharpness_mode, int tone_mode,
                                      int exposure_gain, int saturation,
                                      const void* params, progress_fn progress,
                                      void* progress_context, int16_t* out,
                                      int sensor_type) {
  if (sensor_type != RAWDEV_SENSOR_TYPE1 && sensor_type != RAWDEV_SENSOR_TYPE2)
    return 0;
  // Refused before anything is read: no output pixels, or a negative width.
  if (rawdev::as16(columns) < 17) return 0;
  if (raw == nullptr || params == nullptr || out == nullptr) return 0;

  if (sensor_type == RAWDEV_SENSOR_TYPE1)
    return rawdev::type1_develop(
        raw, rows, columns, red_gain, blue_gain, sharpness_mode, tone_mode,
        exposure_gain, saturation, params, progress, progress_context, out);
  return rawdev::type2_develop(
      raw, rows, columns, red_gain, blue_gain, sharpness_mode, tone_mode,
      exposure_gain, saturation, params, progress, progress_context, out);
}
