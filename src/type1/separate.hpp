// First stage of a type-1 band: input gain, and separation of every 4 x 4
// raw neighbourhood into luma, two colour differences and two detail signals.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/plane.hpp"
#include "common/target.hpp"
#include "type1/context.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// Applies the exposure gain (256 = factor 1) to the band's raw window into
// the packed gained window. Only the upper end is clamped: negative samples
// stay. Returns the lowest gained sample, or 0 when none is lower.
int16_t type1_input_gain(const int16_t* raw, plane gained,
                         const type1_context& context);

// Applies each sample's colour gain (128 = factor 1) and the clip level to
// the gained window, in place.
void type1_colour_gains(plane gained, const type1_context& context);

// Scratch rows of the separation, raw_columns samples each (a padded row's
// with padded planes): the colour sums of each column and the sums of its
// samples in the window's two middle and two outer rows.
// With a window of 13-bit samples the two column sums take 16-bit rows
// instead.
struct type1_separation_sums {
  int32_t* chroma1;
  int32_t* chroma2;
  int32_t* middle_rows;
  int32_t* outer_rows;
  int16_t* narrow_middle_rows = nullptr;
  int16_t* narrow_outer_rows = nullptr;

  // Four rows of stride samples from rows onward, and two from narrow_rows
  // onward when given.
  static type1_separation_sums in(int32_t* rows, std::ptrdiff_t stride,
                                  int16_t* narrow_rows = nullptr) {
    return {rows,
            rows + stride,
            rows + 2 * stride,
            rows + 3 * stride,
            narrow_rows,
            narrow_rows == nullptr ? nullptr : narrow_rows + stride};
  }
};

// What a caller promises of the colour-gained window.
enum class separation_hints : uint8_t {
  none = 0,
  // Every sample lies in -8192..4095; the sums need the narrow rows.
  window_13_bit = 1,
};
template <>
inline constexpr bool named_flags<separation_hints> = true;

// Same-colour horizontal 1-2-1 filter of every row of the gained window; the
// two columns at each end are copied. window_13_bit promises gained samples
// of -8192..4095.
void type1_prefilter(const_plane gained, plane prefiltered,
                     plane_hints hints = plane_hints::none,
                     separation_hints window = separation_hints::none);

// Whether the input gain leaves a window of 13-bit samples: its lowest
// sample is -8192 or above.
constexpr separation_hints type1_gained_range(int16_t lowest) {
  return lowest >= -8192 ? separation_hints::window_13_bit
                         : separation_hints::none;
}

// window_13_bit when the colour gains leave every sample of a gained window
// whose lowest sample is lowest in -8192..4095.
separation_hints type1_coloured_range(int16_t lowest,
                                      const type1_context& context);

// Separates plane rows first_row .. first_row + sep_luma.rows - 1 of the
// band into the rows of the five planes: position (i, j) from the 4 x 4
// blocks at window row i, raw column j of the colour-gained window (luma,
// detail) and of the pre-filtered window (colour differences), through the
// scratch sum rows.
void type1_separate(const_plane coloured, const_plane prefiltered,
                    const type1_separation_sums& sums, int32_t first_row,
                    plane sep_luma, plane sep_chroma1, plane sep_chroma2,
                    plane h_detail, plane v_detail,
                    const type1_context& context,
                    plane_hints hints = plane_hints::none,
                    separation_hints window = separation_hints::none);

// Colour 0..3 of the sample in window row y, raw column x.
int32_t type1_colour_at(int32_t y, int32_t x, const type1_context& context);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
