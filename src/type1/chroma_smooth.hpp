// Cleaning of the separated colour differences along rows: attenuation at
// colour and luma edges, then a horizontal low-pass filter.
#pragma once

#include <cstdint>

#include "common/target.hpp"
#include "type1/context.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// Attenuates the second colour difference where it jumps between neighbours,
// smooths both 1-2-1 and attenuates both where the luma steps two columns
// apart. Returns 1, or 0 (planes unchanged) when scratch memory is short.
int type1_chroma_edge_suppress(const int16_t* sep_luma_plane,
                               int16_t* sep_chroma1_plane,
                               int16_t* sep_chroma2_plane,
                               const type1_context& context);

// Low-pass filters both colour differences with the kernel chosen by
// chroma_smooth_mode. Returns 1, or 0 (planes unchanged) when scratch memory
// is short.
int type1_chroma_smooth(int16_t* sep_chroma1_plane, int16_t* sep_chroma2_plane,
                        const type1_context& context);

// One band row of type1_chroma_edge_suppress, with two scratch rows of
// plane_width samples.
void type1_chroma_edge_suppress_row(const int16_t* sep_luma_row,
                                    int16_t* sep_chroma1_row,
                                    int16_t* sep_chroma2_row, int16_t* scratch1,
                                    int16_t* scratch2,
                                    const type1_context& context);

// One band row of type1_chroma_smooth, with two scratch rows of plane_width
// samples.
void type1_chroma_smooth_row(int16_t* sep_chroma1_row, int16_t* sep_chroma2_row,
                             int16_t* scratch1, int16_t* scratch2,
                             const type1_context& context);

// Gain in 1/128 for a step d against threshold t: 128 below the threshold,
// else falling with a slope chosen by mode (0 none, 1..5 slopes 1..16, any
// other mode removes the colour).
int32_t type1_step_attenuation(int32_t d, int32_t threshold, int32_t mode);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
