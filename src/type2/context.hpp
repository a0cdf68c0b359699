// Per-call record of the type-2 pipeline: the six scalar arguments of the
// call (the settings it derives from), band geometry and the 16-bit settings
// decoded from the parameter record.
#pragma once

#include <cstdint>

#include "common/target.hpp"
#include "rawdev/development.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// Lookup tables fixed for the call. Entries are 32-bit so that lookups over a
// row vectorise.
struct type2_tables {
  // By mosaic position, indexed by the black-corrected sample 0..4095: white
  // balance, offset, white clip and the linearising curve.
  int32_t linearise[4][4096];
  // The pre- and post-matrix segment curves, and the least and greatest
  // entries of the post-curve.
  int32_t pre_curve[4096];
  int32_t post_curve[4096];
  int16_t post_curve_low, post_curve_high;
};

struct type2_context : settings {
  // Band geometry, maintained by the driver.
  int16_t first_band;  // 1 in the first band, else 0
  int16_t params_version;
  int16_t plane_width;  // columns - 6
  int16_t plane_rows;
  int16_t raw_columns;  // columns
  int16_t window_rows;
  int16_t out_width;  // columns - 16
  int16_t band_rows;
  // Sample indices into raw and out; 64-bit so wide, tall frames do not
  // overflow.
  int64_t raw_offset;
  int64_t out_offset;

  // Settings decoded from the parameter record.
  int16_t black_level_0;
  int16_t black_level_1;
  int16_t black_level_2;
  int16_t black_level_3;
  int16_t post_offset_0;
  int16_t post_offset_12;
  int16_t post_offset_3;
  int16_t wb_gain_0;
  int16_t wb_gain_1;
  int16_t wb_gain_2;
  int16_t wb_gain_3;
  int16_t raw_column_phase;
  int16_t raw_row_phase;  // inverted by the driver after the first band
  int16_t white_level;    // clamped into 0..4095
  int16_t tone_strength;
  int16_t tone_shape;
  int16_t demosaic_column_phase;
  int16_t demosaic_row_phase;  // inverted by the driver after the first band
  int16_t luma_median_detail_limit;
  int16_t chroma_median_detail_limit;
  int16_t luma_median_deviation_limit;
  int16_t chroma_median_deviation_limit;
  int16_t hv_detail_attenuation;
  int16_t texture_threshold;
  int16_t texture_slope;
  int16_t flat_detail_gain;
  int16_t prefilter_mode;
  int16_t directional_threshold;
  int16_t directional_slope;
  int16_t median_edge_threshold;
  int16_t median_edge_slope;
  int16_t prefilter_strength;
  int16_t red_detail_gain;
  int16_t blue_detail_gain;
  int16_t detail_coring;
  int16_t false_colour_threshold;
  int16_t false_colour_slope;
  int16_t pre_curve_points[21];
  int16_t post_curve_points[21];
  int16_t colour_matrix[9];  // row by row
  int16_t cb_red_weight;
  int16_t cb_blue_weight;
  int16_t cr_red_weight;
  int16_t cr_blue_weight;
  int16_t luma_red_weight;
  int16_t luma_green_weight;
  int16_t luma_blue_weight;
  int16_t luma_offset;
  int16_t chroma_coring;
  int16_t chroma_dark_mode;
  int16_t chroma_dark_knee;
  int16_t chroma_bright_mode;
  int16_t chroma_bright_knee;
  int16_t fine_edge_gain;
  int16_t luma_edge_gain;
  int16_t coarse_h_gain;
  int16_t coarse_v_gain;
  int16_t fine_edge_coring;
  int16_t luma_edge_coring;
  int16_t coarse_h_coring;
  int16_t coarse_v_coring;
  int16_t edge_dark_mode;
  int16_t edge_dark_knee;
  int16_t edge_bright_mode;
  int16_t edge_bright_knee;
  int16_t chroma_filter_mode;
  int16_t luma_pair_mode;
  int16_t chroma_edge_threshold;
  int16_t chroma_edge_mode;
  int16_t luma_ceiling;
  int16_t cb_knee_pos;
  int16_t cb_slope_pos;
  int16_t cb_knee_neg;
  int16_t cb_slope_neg;
  int16_t cr_knee_pos;
  int16_t cr_slope_pos;
  int16_t cr_knee_neg;
  int16_t cr_slope_neg;
  int16_t edge_mix;
  int16_t fine_knee_pos;
  int16_t fine_slope_pos;
  int16_t fine_knee_neg;
  int16_t fine_slope_neg;
  int16_t fine_limit_pos;
  int16_t fine_limit_neg;
  int16_t coarse_knee_pos;
  int16_t coarse_slope_pos;
  int16_t coarse_knee_neg;
  int16_t coarse_slope_neg;
  int16_t coarse_limit_pos;
  int16_t coarse_limit_neg;
  int16_t chroma_offset_only;
  int16_t cb_offset;
  int16_t cr_offset;
  int16_t luma_h_taps[6];
  int16_t luma_v_taps[4];
  int16_t chroma_h_taps[3];
  int16_t chroma_v_taps[4];
  int16_t luma_h_shift;    // clamped into 0..14
  int16_t luma_v_shift;    // clamped into 0..14
  int16_t chroma_h_shift;  // clamped into 0..31
  int16_t chroma_v_shift;  // clamped into 0..31
  int16_t horizontal_filter_mode;
  int16_t vertical_filter_mode;

  // Built from the settings above by type2_prepare, once per call.
  type2_tables tables;
};

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
