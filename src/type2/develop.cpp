/*
 * Fills a type-2 context in a fixed order: frame widths, scalar settings, the params record, then
 * the lookup tables computed from them.
 */
#include "type2/develop.hpp"

#include "common/fixed.hpp"
#include "type2/linearise.hpp"
#include "type2/params.hpp"
#include "type2/tone_curves.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

void type2_prepare(type2_context& context) {
  type2_linearise_table(context.tables.linearise, context);
  type2_segment_tables(context.tables, context);
}

void type2_fill_settings(type2_context& context, const settings& values,
                         const void* params) {
  static_cast<settings&>(context) = values;
  type2_read_params(context, params);
  // Runs last because the tables are computed from the fields just stored; a setting changed later
  // leaves them stale until they are rebuilt.
  type2_prepare(context);
}

void type2_pipeline::fill(type2_context& context, int32_t columns,
                          const settings& values, const void* params) {
  const int32_t width = as16(columns);
  context.raw_columns = static_cast<int16_t>(width);
  // The demosaic windows are six columns wider than the planes: 4016 raw columns give 4010 here
  // and 4000 for the output.
  context.plane_width = static_cast<int16_t>(width - 6);
  context.out_width = static_cast<int16_t>(width - 16);
  type2_fill_settings(context, values, params);
}

const band_driver type2_band_driver = type2_driver::table();

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
