// The avx2 copy's tone curves, for tests compiled as the baseline copy
// (tone_curves_avx2.cpp is compiled as the avx2 copy). Plain types only,
// since each copy has types of its own.
#pragma once

#include <cstdint>

namespace rawdev::test {

// Renders count samples of each plane in place with the avx2 copy, through
// the tables built from the 21 pre- and post-curve points and the 3x3
// colour matrix. Only call it when the avx2 copy is runnable.
void avx2_tone_curves(int16_t* red, int16_t* green, int16_t* blue,
                      int32_t count, const int16_t (&pre_points)[21],
                      const int16_t (&post_points)[21],
                      const int16_t (&matrix)[9]);

}  // namespace rawdev::test
