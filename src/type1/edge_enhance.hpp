// Edge enhancement of the luma and attenuation of the colour differences in
// dark and bright areas and at edges.
#pragma once

#include <cstdint>

#include "common/target.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

struct type1_context;

// Horizontal second difference of the luma: cored into luma_detail_plane, its
// magnitude / 4 into edge_level_plane; zero in the first and last column.
void type1_luma_detail(const int16_t* luma_plane, int16_t* luma_detail_plane,
                       int16_t* edge_level_plane, const type1_context& context);

// Scales Cb and Cr down by luma and by edge level, and compresses large red
// colour differences.
void type1_chroma_attenuate(const int16_t* luma_plane, int16_t* cb_plane,
                            int16_t* cr_plane, const int16_t* edge_level_plane,
                            const type1_context& context);

// Caps the luma, adds the weighted detail signals scaled by a luma-dependent
// gain and clamps the result to 0..4095.
void type1_edge_enhance(int16_t* luma_plane, const int16_t* h_detail_plane,
                        const int16_t* v_detail_plane,
                        const int16_t* luma_detail_plane,
                        const type1_context& context);

// One band row (plane_width samples) of each of the three stages.
void type1_luma_detail_row(const int16_t* luma_row, int16_t* luma_detail_row,
                           int16_t* edge_level_row,
                           const type1_context& context);
void type1_chroma_attenuate_row(const int16_t* luma_row, int16_t* cb_row,
                                int16_t* cr_row, const int16_t* edge_level_row,
                                const type1_context& context);
void type1_edge_enhance_row(int16_t* luma_row, const int16_t* h_detail_row,
                            const int16_t* v_detail_row,
                            const int16_t* luma_detail_row,
                            const type1_context& context);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
