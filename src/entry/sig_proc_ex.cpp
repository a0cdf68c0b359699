/*
 * Turns a call through the C interface, or one that names a target, into a run of one band driver.
 * Both paths refuse bad arguments first, then pick a copy of the pipeline, then share a helper
 * that selects the driver and hands back its result. They differ only in how the copy is chosen.
 */
#include "entry/dispatch.hpp"
#include "entry/refused.hpp"
#include "rawdev/rawdev.h"

namespace rawdev {

namespace {

// Needs a sensor type that refused has passed, because driver() takes anything but type 1 as type
// 2.
int develop(const entry_points& pipeline, const int16_t* raw, int rows,
            int columns, const settings& values, const void* params,
            progress_fn progress, void* progress_context, int16_t* out,
            int sensor_type) {
  return pipeline.driver(sensor_type)
      .develop(raw, rows, columns, values, params, progress, progress_context,
               out);
}

}  // namespace

int sig_proc_ex_with(target t, const int16_t* raw, int rows, int columns,
                     int red_gain, int blue_gain, int sharpness_mode,
                     int tone_mode, int exposure_gain, int saturation,
                     const void* params, progress_fn progress,
                     void* progress_context, int16_t* out, int sensor_type) {
  if (refused(raw, columns, params, out, sensor_type)) return 0;
  const entry_points* const pipeline = runnable_entry_points(t);
  // Null when this build lacks t's copy or the processor cannot run it, so this must precede the
  // dereference below.
  if (pipeline == nullptr) return 0;
  return develop(*pipeline, raw, rows, columns,
                 {red_gain, blue_gain, sharpness_mode, tone_mode, exposure_gain,
                  saturation},
                 params, progress, progress_context, out, sensor_type);
}

}  // namespace rawdev

extern "C" RAWDEV_API int sig_proc_ex(const int16_t* raw, int rows, int columns,
                                      int red_gain, int blue_gain,
                                      int sharpness_mode, int tone_mode,
                                      int exposure_gain, int saturation,
                                      const void* params, progress_fn progress,
                                      void* progress_context, int16_t* out,
                                      int sensor_type) {
  if (rawdev::refused(raw, columns, params, out, sensor_type)) return 0;
  // Needs no null test: widest picks avx2 or avx512 only in builds that hold their tables, else
  // baseline.
  return rawdev::develop(rawdev::dispatched_entry_points(), raw, rows, columns,
                         {red_gain, blue_gain, sharpness_mode, tone_mode,
                          exposure_gain, saturation},
                         params, progress, progress_context, out, sensor_type);
}
