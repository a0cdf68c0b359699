/*
 * Fills the per-call context, band geometry first, then settings and tone curves, and instantiates
 * the type-1 driver's table.
 */
#include "type1/develop.hpp"

#include "type1/params.hpp"
#include "type1/tone_curves.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

void type1_fill_settings(type1_context& context, const settings& values,
                         const void* params) {
  // Assigns the base subobject alone, so geometry already stored by fill survives.
  static_cast<settings&>(context) = values;
  type1_read_params(context, params);
  // Runs last: the curves depend on the presets just read and the tone_mode copied above.
  type1_prepare_tone_curves(context);
}

void type1_pipeline::fill(type1_context& context, int32_t columns,
                          const settings& values, const void* params) {
  context.raw_columns = static_cast<int16_t>(columns);
  context.plane_width = static_cast<int16_t>(columns - 4);
  context.out_width = static_cast<int16_t>(columns - 16);
  context.window_rows = type1_band_height + 3;
  context.band_rows = type1_band_height;
  type1_fill_settings(context, values, params);
}

const band_driver type1_band_driver = type1_driver::table();

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
