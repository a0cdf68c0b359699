// First stage of a type-1 band: input gain, and separation of every 4 x 4
// raw neighbourhood into luma, two colour differences and two detail signals.
#pragma once

#include <cstdint>

#include "common/target.hpp"
#include "type1/context.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// Gains the band's raw window, pre-filters it and separates every plane
// position of the band. Returns 1, or 0 when its working memory cannot be
// obtained (no plane written then).
int type1_separate(const int16_t* raw, int16_t* sep_luma_plane,
                   int16_t* sep_chroma1_plane, int16_t* sep_chroma2_plane,
                   int16_t* h_detail_plane, int16_t* v_detail_plane,
                   const type1_context& context);

// Applies the exposure gain (256 = factor 1) to the band's raw window. Only
// the upper end is clamped: negative samples stay.
void type1_input_gain(const int16_t* raw, int16_t* gained,
                      const type1_context& context);

// Same-colour horizontal 1-2-1 filter of every row of the gained window; the
// two columns at each end are copied.
void type1_prefilter(const int16_t* gained, int16_t* prefiltered,
                     const type1_context& context);

// Applies each sample's colour gain (128 = factor 1) and the clip level to
// the gained window, in place.
void type1_colour_gains(int16_t* gained, const type1_context& context);

// Separates every plane position (i, j) of the band from the 4 x 4 blocks at
// window row i, raw column j of the colour-gained window (luma, detail) and
// of the pre-filtered window (colour differences). The two sum rows are
// scratch of raw_columns samples each.
void type1_separate_rows(const int16_t* coloured, const int16_t* prefiltered,
                         int32_t* chroma1_sums, int32_t* chroma2_sums,
                         int16_t* sep_luma_plane, int16_t* sep_chroma1_plane,
                         int16_t* sep_chroma2_plane, int16_t* h_detail_plane,
                         int16_t* v_detail_plane, const type1_context& context);

// Plane row i of type1_separate_rows, into one row of each of the five
// planes.
void type1_separate_row(const int16_t* coloured, const int16_t* prefiltered,
                        int32_t* chroma1_sums, int32_t* chroma2_sums, int32_t i,
                        int16_t* sep_luma_row, int16_t* sep_chroma1_row,
                        int16_t* sep_chroma2_row, int16_t* h_detail_row,
                        int16_t* v_detail_row, const type1_context& context);

// Colour 0..3 of the sample in window row y, raw column x.
int32_t type1_colour_at(int32_t y, int32_t x, const type1_context& context);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
