#include "type1/separate.hpp"

#include <algorithm>
#include <cstddef>
#include <type_traits>

#include "common/fixed.hpp"
#include "common/lanes.hpp"
#include "common/primitives.hpp"
#include "type1/falloff.hpp"
#include "type1/row_filters.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

namespace {

// Luma filter (a W + b J + c K) / 2^shift: the modes' filters, or J alone.
struct luma_filter {
  int32_t w, j, k, shift;
};

luma_filter select_luma(int32_t mode) {
  switch (mode) {
    case 1:
      return {0, 7, 1, 3};
    case 2:
      return {0, 3, 1, 2};
    case 3:
      return {1, 6, 1, 3};
    case 4:
      return {1, 2, 1, 2};
    default:
      return {0, 1, 0, 0};
  }
}

// Attenuation of the detail signals in bright areas.
type1_falloff detail_falloff(int32_t mode) {
  if (mode >= 1 && mode <= 5) return type1_falloff_from_quarter(mode);
  return type1_falloff_constant(mode == 6 || mode == 7 ? 128 : 0);
}

// Weights of the colour estimates as the colour differences take them: the
// first adds colours 0 and 2 and subtracts 1 and 3, the second adds 0 and 3
// and subtracts 1 and 2. Negated weights wrap as the sums do.
int32_t chroma1_weight(int32_t colour, const type1_context& context) {
  const int32_t w = context.chroma1_weight[colour];
  return colour % 2 == 1 ? neg32(w) : w;
}

int32_t chroma2_weight(int32_t colour, const type1_context& context) {
  const int32_t w = context.chroma2_weight[colour];
  return colour == 1 || colour == 2 ? neg32(w) : w;
}

int32_t colour_knee(int32_t colour, const type1_context& context) {
  return as16(add32(mul32(context.colour_knee[colour], 8), 2055));
}

// What the colours in the two centre rows of a block bring to the colour
// differences, for one column parity.
struct centre_colours {
  int32_t top_knee, bottom_knee;
  int32_t top_weight1, bottom_weight1;
  int32_t top_weight2, bottom_weight2;
};

centre_colours centre_colours_at(int32_t top_row, int32_t x,
                                 const type1_context& context) {
  const int32_t top = type1_colour_at(top_row, x, context);
  const int32_t bottom = type1_colour_at(top_row + 1, x, context);
  return {colour_knee(top, context),    colour_knee(bottom, context),
          chroma1_weight(top, context), chroma1_weight(bottom, context),
          chroma2_weight(top, context), chroma2_weight(bottom, context)};
}

// Beyond its highlight knee an estimate keeps half its excess.
inline int32_t kneed(int32_t estimate, int32_t knee) {
  return estimate > knee ? (knee + estimate) / 2 : estimate;
}

// Column x of the two centre rows (window rows i + 1 and i + 2), each colour
// interpolated to the centre line from the same colour two rows away, kneed
// and weighted; a block's colour sums are those of its two centre columns.
inline void colour_sums_at(const int16_t* f0, const int16_t* f1,
                           const int16_t* f2, const int16_t* f3,
                           std::ptrdiff_t x, const centre_colours& c,
                           int32_t* sums1, int32_t* sums2) {
  const int32_t top = kneed(as16((3 * f1[x] + f3[x]) / 4), c.top_knee);
  const int32_t bottom = kneed(as16((3 * f2[x] + f0[x]) / 4), c.bottom_knee);
  sums1[x] = add32(mul32(c.top_weight1, top), mul32(c.bottom_weight1, bottom));
  sums2[x] = add32(mul32(c.top_weight2, top), mul32(c.bottom_weight2, bottom));
}

// Bounds a colour difference by +-limit: first the upper bound, then the
// lower one.
inline int32_t limit_chroma(int32_t c, int32_t limit) {
  return std::max(std::min(c, limit), neg32(limit));
}

// A sum of four samples halved, truncating toward zero, written as a shift
// so that the compiler keeps it one.
inline int32_t half(int32_t sum) {
  return (sum + static_cast<int32_t>(static_cast<uint32_t>(sum) >> 31)) >> 1;
}

// The same on a 16-bit sum below 32767.
inline int16_t half(int16_t sum) {
  return static_cast<int16_t>(
      static_cast<int16_t>(sum + (static_cast<uint16_t>(sum) >> 15)) >> 1);
}

// Settings of the per-position separation, fixed for the call.
struct separation_settings {
  luma_filter luma;
  int32_t black_level;
  // The knee comes from a 16-bit field of the record: the gain is exact in
  // 16-bit lanes, 0..128.
  type1_threshold16 detail;
  int32_t luma_weight1, luma_weight2;
  int32_t chroma_limit;
};

// One plane row from the column sums of the four colour-gained window rows
// (the two middle rows, the two outer rows) and the colour sums of its centre
// rows.
template <class Sum>
void separate_row(const Sum* __restrict middle_rows,
                  const Sum* __restrict outer_rows_sums,
                  const int32_t* __restrict chroma1_sums,
                  const int32_t* __restrict chroma2_sums,
                  int16_t* __restrict luma_row, int16_t* __restrict chroma1_row,
                  int16_t* __restrict chroma2_row, int16_t* __restrict h_row,
                  int16_t* __restrict v_row, const separation_settings& s,
                  int32_t width) {
  const luma_filter luma = s.luma;
  const int32_t black_level = s.black_level;
  const type1_threshold16 detail = s.detail;
  const int32_t luma_weight1 = s.luma_weight1;
  const int32_t luma_weight2 = s.luma_weight2;
  const int32_t chroma_limit = s.chroma_limit;
  for (int32_t j = 0; j < width; ++j) {
    // Each sum holds one sample of every colour; the corners are not used.
    const auto centre =
        static_cast<Sum>(middle_rows[j + 1] + middle_rows[j + 2]);
    const auto outer_columns =
        static_cast<Sum>(middle_rows[j] + middle_rows[j + 3]);
    const auto outer_rows =
        static_cast<Sum>(outer_rows_sums[j + 1] + outer_rows_sums[j + 2]);
    const int32_t j_sum = as16(centre);
    const int32_t k_sum = as16(outer_columns);
    const int32_t w_sum = as16(outer_rows);

    const int32_t filtered = luma.w * w_sum + luma.j * j_sum + luma.k * k_sum;
    const int32_t l = type1_divide_pow2(filtered, luma.shift);
    luma_row[j] =
        static_cast<int16_t>(std::max(as16(sub32(l, black_level)), 0));

    const Sum half_centre = half(centre);
    const int16_t m =
        std::clamp(static_cast<int16_t>(half_centre - half(outer_columns)),
                   int16_t{-2048}, int16_t{2047});
    const int16_t n =
        std::clamp(static_cast<int16_t>(half_centre - half(outer_rows)),
                   int16_t{-2048}, int16_t{2047});
    const int16_t a =
        type1_threshold_gain16(static_cast<int16_t>(j_sum / 16), detail);
    h_row[j] = scale16(m, a);
    v_row[j] = scale16(n, a);

    const int32_t c1 =
        as16(add32(add32(chroma1_sums[j + 1], chroma1_sums[j + 2]) / 16,
                   div32(mul32(luma_weight1, j_sum), 512)));
    const int32_t c2 =
        as16(add32(add32(chroma2_sums[j + 1], chroma2_sums[j + 2]) / 16,
                   div32(mul32(luma_weight2, j_sum), 512)));
    chroma1_row[j] = static_cast<int16_t>(limit_chroma(c1, chroma_limit));
    chroma2_row[j] = static_cast<int16_t>(limit_chroma(c2, chroma_limit));
  }
}

}  // namespace

int32_t type1_colour_at(int32_t y, int32_t x, const type1_context& context) {
  const int32_t row_parity = (y + context.row_phase) & 1;
  const int32_t column_parity = (x + context.column_phase) & 1;
  if (row_parity == 1) return column_parity == 0 ? 0 : 1;
  return column_parity == 1 ? 2 : 3;
}

int16_t type1_input_gain(const int16_t* raw, plane gained_window,
                         const type1_context& context) {
  const int16_t* window = raw + context.raw_offset;
  int16_t* const gained = gained_window.data;
  const int32_t count = run_samples(gained_window);
  const int32_t gain = context.exposure_gain;
  int16_t lowest = 0;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t q = as16(mul32(window[k], gain) / 256);
    gained[k] = static_cast<int16_t>(std::min(q, 4095));
    lowest = std::min(lowest, gained[k]);
  }
  return lowest;
}

void type1_prefilter(const_plane gained, plane prefiltered, plane_hints hints,
                     separation_hints window) {
  const int32_t columns = gained.width;
  const int32_t ends = std::min(2, columns);
  // A padded row's run ends in the next row, which is written after it.
  const int32_t end = loop_end(2, columns - 2, hints);
  // Samples of -8192..4095 keep a + 2 b + c within 16 bits, where the
  // quotient is the sum shifted with the step for truncation.
  const auto narrow = [](int16_t a, int16_t b, int16_t c) {
    const auto sum = static_cast<int16_t>(a + 2 * b + c);
    return static_cast<int16_t>(static_cast<int16_t>(sum + ((sum >> 15) & 3)) >>
                                2);
  };
  const auto run = [&](auto filter) {
    for (int32_t y = 0; y < gained.rows; ++y) {
      const int16_t* __restrict g = gained.row(y);
      int16_t* __restrict f = prefiltered.row(y);
      for (int32_t x = 0; x < ends; ++x) f[x] = g[x];
      for (int32_t x = 2; x < end; ++x) f[x] = filter(g[x - 2], g[x], g[x + 2]);
      for (int32_t x = std::max(ends, columns - 2); x < columns; ++x)
        f[x] = g[x];
    }
  };
  if (has(window, separation_hints::window_13_bit))
    run(narrow);
  else
    run(type1_row_filters::smooth121);
}

void type1_colour_gains(plane gained, const type1_context& context) {
  const int32_t columns = gained.width;
  const int32_t clip = as16(add32(context.clip_offset, 3840));
  for (int32_t y = 0; y < gained.rows; ++y) {
    int16_t* g = gained.row(y);
    // Colours alternate along a row: one gain for even, one for odd columns.
    const int32_t gains[2] = {
        context.colour_gain[type1_colour_at(y, 0, context)],
        context.colour_gain[type1_colour_at(y, 1, context)]};
    int32_t x = 0;
    for (; x + 1 < columns; x += 2) {
      for (int32_t k = 0; k < 2; ++k) {
        const int32_t v = as16(mul32(g[x + k], gains[k]) / 128);
        g[x + k] = static_cast<int16_t>(std::min(v, clip));
      }
    }
    if (x < columns) {
      const int32_t v = as16(mul32(g[x], gains[0]) / 128);
      g[x] = static_cast<int16_t>(std::min(v, clip));
    }
  }
}

namespace {

// Plane row i: the colour sums of its centre rows, then the separation.
[[gnu::noinline]] void separate_plane_row(
    const int16_t* coloured, const int16_t* prefiltered,
    const type1_separation_sums& sums, int32_t i, int16_t* sep_luma_row,
    int16_t* sep_chroma1_row, int16_t* sep_chroma2_row, int16_t* h_detail_row,
    int16_t* v_detail_row, std::ptrdiff_t columns, int32_t width,
    plane_hints hints, separation_hints window, const type1_context& context) {
  const int16_t* v0 = coloured + i * columns;
  const int16_t* v1 = v0 + columns;
  const int16_t* v2 = v1 + columns;
  const int16_t* v3 = v2 + columns;
  const int16_t* f0 = prefiltered + i * columns;
  const int16_t* f1 = f0 + columns;
  const int16_t* f2 = f1 + columns;
  const int16_t* f3 = f2 + columns;

  const centre_colours even = centre_colours_at(i + 1, 0, context);
  const centre_colours odd = centre_colours_at(i + 1, 1, context);
  // Padded, the pairs run on past the last column.
  const std::ptrdiff_t pairs_end =
      has(hints, plane_hints::padded)
          ? loop_end(0, static_cast<int32_t>(columns), hints)
          : columns - 1;
  int32_t* const chroma1_sums = sums.chroma1;
  int32_t* const chroma2_sums = sums.chroma2;
  std::ptrdiff_t x = 0;
  for (; x < pairs_end; x += 2) {
    colour_sums_at(f0, f1, f2, f3, x, even, chroma1_sums, chroma2_sums);
    colour_sums_at(f0, f1, f2, f3, x + 1, odd, chroma1_sums, chroma2_sums);
  }
  if (x < columns)
    colour_sums_at(f0, f1, f2, f3, x, even, chroma1_sums, chroma2_sums);

  const separation_settings settings{
      .luma = select_luma(context.sep_luma_mode),
      .black_level = context.luma_black_level,
      .detail =
          type1_narrowed_threshold(context.detail_bright_knee,
                                   detail_falloff(context.detail_bright_mode)),
      .luma_weight1 = context.chroma1_luma_weight,
      .luma_weight2 = context.chroma2_luma_weight,
      .chroma_limit = context.sep_chroma_limit};
  // Each sample of the window's four rows enters four sums of a row; the
  // column sums of the rows in pairs are formed once. Samples of
  // -8192..4095 keep every sum of four within 16 bits.
  const std::ptrdiff_t sums_end = loop_end(0, width + 3, hints);
  const int32_t end = loop_end(0, width, hints);
  const auto run = [&](auto* __restrict middle_rows,
                       auto* __restrict outer_rows) {
    using Sum = std::remove_reference_t<decltype(*middle_rows)>;
    for (std::ptrdiff_t c = 0; c < sums_end; ++c) {
      middle_rows[c] = static_cast<Sum>(v1[c] + v2[c]);
      outer_rows[c] = static_cast<Sum>(v0[c] + v3[c]);
    }
    separate_row<Sum>(middle_rows, outer_rows, chroma1_sums, chroma2_sums,
                      sep_luma_row, sep_chroma1_row, sep_chroma2_row,
                      h_detail_row, v_detail_row, settings, end);
  };
  if (has(window, separation_hints::window_13_bit))
    run(sums.narrow_middle_rows, sums.narrow_outer_rows);
  else
    run(sums.middle_rows, sums.outer_rows);
}

}  // namespace

void type1_separate(const_plane coloured, const_plane prefiltered,
                    const type1_separation_sums& sums, int32_t first_row,
                    plane sep_luma, plane sep_chroma1, plane sep_chroma2,
                    plane h_detail, plane v_detail,
                    const type1_context& context, plane_hints hints,
                    separation_hints window) {
  for (int32_t y = 0; y < sep_luma.rows; ++y)
    separate_plane_row(coloured.data, prefiltered.data, sums, first_row + y,
                       sep_luma.row(y), sep_chroma1.row(y), sep_chroma2.row(y),
                       h_detail.row(y), v_detail.row(y), coloured.stride,
                       sep_luma.width, hints, window, context);
}

// The gained samples lie in lowest..4095. A colour gain of 0..1024 keeps
// each product within 32 bits and its quotient within lowest * gain / 128 ..
// 32760, so no quotient wraps; the clip level then bounds the samples above.
separation_hints type1_coloured_range(int16_t lowest,
                                      const type1_context& context) {
  const int32_t clip = as16(add32(context.clip_offset, 3840));
  bool narrow = clip >= -8192 && clip <= 4095;
  for (const int32_t gain : context.colour_gain)
    narrow =
        narrow && gain >= 0 && gain <= 1024 && lowest * gain / 128 >= -8192;
  return narrow ? separation_hints::window_13_bit : separation_hints::none;
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
