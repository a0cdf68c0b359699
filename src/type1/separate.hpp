// First stage of a type-1 band: input gain, and separation of every 4 x 4
// raw neighbourhood into luma, two colour differences and two detail signals.
#pragma once

#include <cstdint>

#include "common/target.hpp"
#include "type1/context.hpp"

namespace rawdev::inline RAWDEV_TARGET {

// The five signals of one plane position.
struct type1_separated {
  int16_t luma;
  int16_t chroma1;
  int16_t chroma2;
  int16_t h_detail;
  int16_t v_detail;
};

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

// For every plane position (i, j), loads the 4 x 4 blocks at window row i,
// raw column j from both windows and stores the separated signals.
void type1_gather_windows(const int16_t* gained, const int16_t* prefiltered,
                          int16_t* block1, int16_t* block2,
                          int16_t* sep_luma_plane, int16_t* sep_chroma1_plane,
                          int16_t* sep_chroma2_plane, int16_t* h_detail_plane,
                          int16_t* v_detail_plane,
                          const type1_context& context);

// Separates plane position (row i, column j) from its gained block block1
// and pre-filtered block block2, each 4 x 4 row-major.
type1_separated type1_separate_pixel(const int16_t* block1,
                                     const int16_t* block2, int32_t j,
                                     int32_t i, const type1_context& context);

// Colour 0..3 of the sample in window row y, raw column x.
int32_t type1_colour_at(int32_t y, int32_t x, const type1_context& context);

}  // namespace rawdev::inline RAWDEV_TARGET
