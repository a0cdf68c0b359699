#include "type2/linearise.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "common/fixed.hpp"
#include "common/primitives.hpp"
#include "common/tone_curve.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

namespace {

// Exposure gains in 0..65535 on 16-bit lanes: |s| * gain stays below 2^31,
// so the low 16 bits of the quotient are bits 8 to 23 of that product, taken
// from its two 16-bit halves, with the sign of s; the clamp reads those bits.
[[gnu::noinline]] void input_gain_16(const int16_t* __restrict window,
                                     int16_t* __restrict raw_window_plane,
                                     int32_t count, uint16_t gain) {
  for (int32_t i = 0; i < count; ++i) {
    const int16_t s = window[i];
    const auto magnitude = static_cast<uint16_t>(std::abs(s));
    const auto low = static_cast<uint16_t>(magnitude * gain);
    const auto high = static_cast<uint16_t>((uint32_t{magnitude} * gain) >> 16);
    const auto quotient = static_cast<int16_t>((high << 8) | (low >> 8));
    const auto sign = static_cast<int16_t>(s >> 15);  // 0 or -1
    const auto gained = static_cast<int16_t>((quotient ^ sign) - sign);
    raw_window_plane[i] = std::min<int16_t>(std::max<int16_t>(gained, 0), 4095);
  }
}

void input_gain_32(const int16_t* window, int16_t* raw_window_plane,
                   int32_t count, int32_t gain) {
  for (int32_t i = 0; i < count; ++i) {
    const int32_t gained = mul32(window[i], gain) / 256;
    raw_window_plane[i] = static_cast<int16_t>(clamp_range(gained, 4095, 0));
  }
}

}  // namespace

void type2_input_gain(const int16_t* raw, plane raw_window,
                      const type2_context& context) {
  const int16_t* window = raw + context.raw_offset;
  // A packed window as wide as the frame is one run, as the frame's rows are.
  const bool one_run = raw_window.stride == raw_window.width &&
                       raw_window.width == context.raw_columns;
  const int32_t runs = one_run ? 1 : std::max(raw_window.rows, 0);
  const int32_t count = one_run ? run_samples(raw_window) : raw_window.width;
  const int32_t gain = context.exposure_gain;
  for (int32_t r = 0; r < runs; ++r) {
    const int16_t* const from =
        window + std::ptrdiff_t{r} * context.raw_columns;
    if (gain >= 0 && gain <= 65535)
      input_gain_16(from, raw_window.row(r), count,
                    static_cast<uint16_t>(gain));
    else
      input_gain_32(from, raw_window.row(r), count, gain);
  }
}

void type2_linearise_table(int32_t (&table)[4][4096],
                           const type2_context& context) {
  tone_table curve;
  build_tone_curve(curve, context.tone_strength / 64.0, context.tone_shape,
                   4095.9);
  // Positions 0 and 3 carry gains in 1/256, the two green positions in 1/512.
  const int32_t gain[4] = {context.wb_gain_0, context.wb_gain_1,
                           context.wb_gain_2, context.wb_gain_3};
  const int32_t divisor[4] = {256, 512, 512, 256};
  const int32_t offset[4] = {context.post_offset_0, context.post_offset_12,
                             context.post_offset_12, context.post_offset_3};
  for (int position = 0; position < 4; ++position)
    for (int32_t v = 0; v < 4096; ++v) {
      const int32_t balanced =
          as16(mul32(gain[position], v) / divisor[position]);
      const int32_t c =
          clamp_range(balanced - offset[position], context.white_level, 0);
      table[position][v] = clamp_range(curve[c], 4095, 0);
    }
}

namespace {

// Samples of a window row looked up together.
constexpr int32_t chunk_samples = 256;

// Indices into the row's pair of position tables: the black-corrected
// sample, offset by a table for the odd positions of the pair. x0 is the
// column of the first sample.
[[gnu::noinline]] void table_indices(const int16_t* __restrict row, int32_t x0,
                                     int32_t n, int32_t even_column,
                                     int32_t black_even, int32_t black_odd,
                                     int32_t* __restrict index) {
  // The column parity is counted on 16-bit lanes.
  auto column = static_cast<uint16_t>(x0);
  const auto black_even16 = static_cast<int16_t>(black_even);
  const auto black_odd16 = static_cast<int16_t>(black_odd);
  const auto even_offset = static_cast<int16_t>((even_column & 1) * 4096);
  const auto odd_offset = static_cast<int16_t>(((1 + even_column) & 1) * 4096);
  for (int32_t k = 0; k < n; ++k) {
    const bool odd = (column++ & 1) != 0;
    const int16_t black = odd ? black_odd16 : black_even16;
    const int16_t table_offset = odd ? odd_offset : even_offset;
    index[k] = table_offset +
               static_cast<int16_t>(clamp_range(row[k] - black, 4095, 0));
  }
}

}  // namespace

void type2_linearise(plane raw_window, const int32_t (&table)[4][4096],
                     const type2_context& context) {
  const int16_t black_level[4] = {context.black_level_0, context.black_level_1,
                                  context.black_level_2, context.black_level_3};
  int32_t index[chunk_samples];
  const int32_t columns = raw_window.width;
  for (int32_t y = 0; y < raw_window.rows; ++y) {
    int16_t* row = raw_window.row(y);
    // The row holds two positions, alternating by column: those of rp with
    // column parity 0 and 1, whose tables lie one after the other.
    const int32_t rp = (context.raw_row_phase + y + 1) % 2;
    const int32_t* pair_table = table[2 * rp];
    const int32_t even_column = context.raw_column_phase % 2;
    const int32_t black_even = black_level[2 * rp + even_column];
    const int32_t black_odd = black_level[2 * rp + 1 - even_column];
    for (int32_t x0 = 0; x0 < columns; x0 += chunk_samples) {
      const int32_t n = std::min(chunk_samples, columns - x0);
      table_indices(row + x0, x0, n, even_column, black_even, black_odd, index);
      for (int32_t k = 0; k < n; ++k)
        row[x0 + k] = static_cast<int16_t>(pair_table[index[k]]);
    }
  }
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
