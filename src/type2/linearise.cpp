#include "type2/linearise.hpp"

#include "common/fixed.hpp"
#include "common/primitives.hpp"
#include "common/tone_curve.hpp"

namespace rawdev::inline RAWDEV_TARGET {

void type2_input_gain(const int16_t* raw, int16_t* raw_window_plane,
                      const type2_context& context) {
  const int16_t* window = raw + context.raw_offset;
  const int32_t count = context.window_rows * context.raw_columns;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t gained = mul32(window[i], context.exposure_gain) / 256;
    raw_window_plane[i] = static_cast<int16_t>(clamp_range(gained, 4095, 0));
  }
}

void type2_linearise(int16_t* raw_window_plane, const type2_context& context) {
  tone_table table;
  build_tone_curve(table, context.tone_strength / 64.0, context.tone_shape,
                   4095.9);

  const int16_t black_level[4] = {context.black_level_0, context.black_level_1,
                                  context.black_level_2, context.black_level_3};
  // Positions 0 and 3 carry gains in 1/256, the two green positions in 1/512.
  const int32_t gain[4] = {context.wb_gain_0, context.wb_gain_1,
                           context.wb_gain_2, context.wb_gain_3};
  const int32_t divisor[4] = {256, 512, 512, 256};
  const int32_t offset[4] = {context.post_offset_0, context.post_offset_12,
                             context.post_offset_12, context.post_offset_3};

  for (int32_t y = 0; y < context.window_rows; ++y) {
    int16_t* row = raw_window_plane + y * context.raw_columns;
    const int32_t rp = (context.raw_row_phase + y + 1) % 2;
    for (int32_t x = 0; x < context.raw_columns; ++x) {
      const int32_t cp = (context.raw_column_phase + x) % 2;
      const int32_t position = cp + 2 * rp;
      const int32_t v = clamp_range(row[x] - black_level[position], 4095, 0);
      const int32_t balanced =
          as16(mul32(gain[position], v) / divisor[position]);
      const int32_t w = balanced - offset[position];
      const int32_t c = clamp_range(w, context.white_level, 0);
      row[x] = static_cast<int16_t>(clamp_range(table[c], 4095, 0));
    }
  }
}

}  // namespace rawdev::inline RAWDEV_TARGET
