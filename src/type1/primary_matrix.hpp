// Primary colour matrix: separated luma and colour differences to linear red,
// green and blue, with the white-balance gains on red and blue.
#pragma once

#include <cstdint>

#include "common/target.hpp"

namespace rawdev::inline RAWDEV_TARGET {

struct type1_context;

// Per sample over the whole band; outputs are 0..4095.
void type1_primary_matrix(int16_t* red_plane, int16_t* green_plane,
                          int16_t* blue_plane, const int16_t* sep_luma_plane,
                          const int16_t* sep_chroma1_plane,
                          const int16_t* sep_chroma2_plane,
                          const type1_context& context);

// One band row (plane_width samples) of type1_primary_matrix.
void type1_primary_matrix_row(int16_t* red_row, int16_t* green_row,
                              int16_t* blue_row, const int16_t* sep_luma_row,
                              const int16_t* sep_chroma1_row,
                              const int16_t* sep_chroma2_row,
                              const type1_context& context);

}  // namespace rawdev::inline RAWDEV_TARGET
