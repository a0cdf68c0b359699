// Per-call record of the type-1 pipeline: the six scalar arguments of the
// call (the settings it derives from), band geometry and the settings
// decoded from the parameter record.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/target.hpp"
#include "rawdev/development.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

struct type1_tone_preset {
  int32_t luma_strength;  // 1/64
  int32_t luma_shape;
  int32_t chroma_strength;  // 1/64
  int32_t chroma_shape;
};

struct type1_sharpen_preset {
  int32_t h_gain;
  int32_t v_gain;
  int32_t luma_gain;
};

// A member of a preset, by the name the parameter record and the settings
// list give it.
template <class Preset>
struct type1_preset_member {
  std::string_view name;
  int32_t Preset::*value;
};

inline constexpr type1_preset_member<type1_tone_preset>
    type1_tone_preset_members[] = {
        {"luma_strength", &type1_tone_preset::luma_strength},
        {"luma_shape", &type1_tone_preset::luma_shape},
        {"chroma_strength", &type1_tone_preset::chroma_strength},
        {"chroma_shape", &type1_tone_preset::chroma_shape}};

inline constexpr type1_preset_member<type1_sharpen_preset>
    type1_sharpen_preset_members[] = {
        {"h_gain", &type1_sharpen_preset::h_gain},
        {"v_gain", &type1_sharpen_preset::v_gain},
        {"luma_gain", &type1_sharpen_preset::luma_gain}};

struct type1_context : settings {
  // Band geometry, maintained by the driver.
  int16_t plane_width;  // columns - 4
  int16_t band_rows;    // 10, or the remainder in the last band
  int16_t raw_columns;  // columns
  int16_t window_rows;  // band_rows + 3
  int16_t out_width;    // columns - 16
  // Sample indices into raw and out; 64-bit so wide, tall frames do not
  // overflow.
  int64_t raw_offset;
  int64_t out_offset;

  // Settings decoded from the parameter record.
  int32_t sep_luma_mode;
  int32_t luma_black_level;
  int32_t column_phase;
  int32_t row_phase;
  int32_t colour_gain[4];
  int32_t clip_offset;
  int32_t sep_chroma_limit;
  int32_t detail_bright_knee;
  int32_t detail_bright_mode;
  int32_t colour_knee[4];
  int32_t chroma1_weight[4];
  int32_t chroma2_weight[4];
  int32_t chroma1_luma_weight;
  int32_t chroma2_luma_weight;
  int32_t luma_step_threshold;
  int32_t luma_step_mode;
  int32_t chroma2_step_threshold;
  int32_t chroma2_step_mode;
  int32_t chroma_smooth_mode;
  int32_t red_from_luma;
  int32_t red_from_chroma1;
  int32_t red_from_chroma2;
  int32_t green_from_luma;
  int32_t green_from_chroma1;
  int32_t green_from_chroma2;
  int32_t blue_from_luma;
  int32_t blue_from_chroma1;
  int32_t blue_from_chroma2;
  int32_t red_offset;
  int32_t green_offset;
  int32_t blue_offset;
  type1_tone_preset tone_preset[6];
  int32_t y_red_weight;
  int32_t y_green_weight;
  int32_t y_blue_weight;
  int32_t y_offset;
  int32_t cb_rg_weight;
  int32_t cb_bg_weight;
  int32_t cr_rg_weight;
  int32_t cr_bg_weight;
  int32_t cd_coring;
  int32_t h_detail_coring;
  int32_t v_detail_coring;
  int32_t luma_detail_coring;
  int32_t chroma_dark_knee;
  int32_t chroma_dark_mode;
  int32_t chroma_bright_knee;
  int32_t chroma_bright_mode;
  int32_t chroma_edge_threshold;
  int32_t chroma_edge_mode;
  int32_t cr_half_knee_pos;
  int32_t cr_half_knee_neg;
  int32_t sharpen_dark_knee;
  int32_t sharpen_dark_mode;
  int32_t sharpen_bright_knee;
  int32_t sharpen_bright_mode;
  int32_t luma_ceiling;
  int32_t final_chroma_mode;
  int32_t final_luma_mode;
  type1_sharpen_preset sharpen_preset[5];

  // Fixed for the call once the record is read (type1_prepare_tone_curves):
  // the luma and colour curves of the tone preset that tone_mode selects,
  // their entries clamped to 0..4095, side by side so one look-up finds
  // both: the luma curve in the low 16 bits of each entry, the colour curve
  // in the high 16 bits.
  uint32_t tone_curves[4096];
};

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
