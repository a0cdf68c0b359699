#include "type2/linearise.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "common/fixed.hpp"
#include "common/primitives.hpp"
#include "common/tone_curve.hpp"
#include "type2/window.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

namespace {

// Exposure gains in 0..65535 on 16-bit lanes: |s| * gain stays below 2^31,
// so the low 16 bits of the quotient are bits 8 to 23 of that product, taken
// from its two 16-bit halves, with the sign of s; the clamp reads those bits.
struct gain16 {
  uint16_t gain;
  int16_t operator()(int16_t s) const {
    const auto magnitude = static_cast<uint16_t>(std::abs(s));
    const auto low = static_cast<uint16_t>(magnitude * gain);
    const auto high = static_cast<uint16_t>((uint32_t{magnitude} * gain) >> 16);
    const auto quotient = static_cast<int16_t>((high << 8) | (low >> 8));
    const auto sign = static_cast<int16_t>(s >> 15);  // 0 or -1
    const auto gained = static_cast<int16_t>((quotient ^ sign) - sign);
    return std::min<int16_t>(std::max<int16_t>(gained, 0), 4095);
  }
};

struct gain32 {
  int32_t gain;
  int16_t operator()(int16_t s) const {
    return static_cast<int16_t>(clamp_range(mul32(s, gain) / 256, 4095, 0));
  }
};

// The black levels and table offsets of a window row's two positions, by
// column parity. A gained sample lies in 0..4095, so a black level taken
// within -4096..4096 corrects it as the level itself does, in 16 bits.
struct row_positions {
  int16_t black_even, black_odd, offset_even, offset_odd;
};

// One sample: gained, less the black level and clamped to 0..4095, and
// looked up at offset in the row's pair of tables. A 32-bit index lets the
// lookups be gathered.
template <class Gain>
inline int16_t linearised(int16_t sample, const Gain& gain, int16_t black,
                          int32_t offset, const int32_t* __restrict table) {
  const auto corrected = static_cast<int16_t>(gain(sample) - black);
  const int32_t index =
      offset + std::min<int16_t>(std::max<int16_t>(corrected, 0), 4095);
  return static_cast<int16_t>(table[index]);
}

// n samples of a window row from the frame row from into its halves even
// and odd, whose columns have the black levels and table offsets of their
// positions; the table of the odd columns lies 4096 entries after the even
// columns' one when offset_odd is 4096. The samples go in blocks of the
// widest vector, for which the alternating levels and offsets are laid out
// once, and each block is split into its halves.
template <class Gain>
[[gnu::noinline]] void linearise_row(const int16_t* __restrict from,
                                     int16_t* __restrict even,
                                     int16_t* __restrict odd, int32_t n,
                                     Gain gain, row_positions r,
                                     const int32_t* __restrict pair_table) {
  int16_t black[vector_samples];
  int32_t offset[vector_samples];
  for (int32_t j = 0; j < vector_samples; ++j) {
    black[j] = j % 2 == 0 ? r.black_even : r.black_odd;
    offset[j] = j % 2 == 0 ? r.offset_even : r.offset_odd;
  }
  constexpr int32_t half = vector_samples / 2;
  const int32_t blocks = n / vector_samples;
  for (int32_t b = 0; b < blocks; ++b) {
    const int16_t* const block_from = from + b * vector_samples;
    int16_t block[vector_samples];
    for (int32_t j = 0; j < vector_samples; ++j)
      block[j] =
          linearised(block_from[j], gain, black[j], offset[j], pair_table);
    for (int32_t j = 0; j < half; ++j) {
      even[b * half + j] = block[2 * j];
      odd[b * half + j] = block[2 * j + 1];
    }
  }
  for (int32_t k = blocks * vector_samples; k < n; ++k) {
    const int16_t v =
        linearised(from[k], gain, black[k % 2], offset[k % 2], pair_table);
    if (k % 2 == 0)
      even[k / 2] = v;
    else
      odd[k / 2] = v;
  }
}

template <class Gain>
void linearise_window(const int16_t* raw, plane raw_window,
                      const int32_t (&table)[4][4096],
                      const type2_context& context, Gain gain,
                      plane_hints hints) {
  const int16_t black_level[4] = {context.black_level_0, context.black_level_1,
                                  context.black_level_2, context.black_level_3};
  const auto black = [&](int position) {
    return static_cast<int16_t>(
        std::clamp<int32_t>(black_level[position], -4096, 4096));
  };
  const int32_t even_column = context.raw_column_phase % 2;
  const int32_t columns = raw_window.width;
  for (int32_t y = 0; y < raw_window.rows; ++y) {
    // The row holds two positions, alternating by column: those of rp with
    // column parity 0 and 1, whose tables lie one after the other.
    const int32_t rp = (context.raw_row_phase + y + 1) % 2;
    const row_positions r{black(2 * rp + even_column),
                          black(2 * rp + 1 - even_column),
                          static_cast<int16_t>((even_column & 1) * 4096),
                          static_cast<int16_t>(((1 + even_column) & 1) * 4096)};
    // A padded row runs on into the pads of its halves, reading the frame's
    // next row; the last row stops at its end, which may be the frame's.
    const int32_t n =
        y + 1 < raw_window.rows ? loop_end(0, columns, hints) : columns;
    linearise_row(
        raw + context.raw_offset + std::ptrdiff_t{y} * context.raw_columns,
        window_half(raw_window, y, 0), window_half(raw_window, y, 1), n, gain,
        r, table[2 * rp]);
  }
}

}  // namespace

void type2_linearise(const int16_t* raw, plane raw_window,
                     const int32_t (&table)[4][4096],
                     const type2_context& context, plane_hints hints) {
  const int32_t gain = context.exposure_gain;
  if (gain >= 0 && gain <= 65535)
    linearise_window(raw, raw_window, table, context,
                     gain16{static_cast<uint16_t>(gain)}, hints);
  else
    linearise_window(raw, raw_window, table, context, gain32{gain}, hints);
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

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
