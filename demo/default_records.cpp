#include "demo/default_records.hpp"

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rawdev/rawdev.h"
#include "rawdev/records.hpp"

namespace rawdev::tool {
namespace {

using Fields = std::vector<named_value>;

// A member of a group, named without the group.
struct Setting {
  std::string_view name;
  int value;
};

std::string indexed(std::string_view name, int k) {
  return std::string(name) + "[" + std::to_string(k) + "]";
}

// Appends the settings as members of the group.
void add_group(Fields& f, const std::string& group,
               std::span<const Setting> settings) {
  for (const Setting& s : settings)
    f.push_back({group + "." + std::string(s.name), s.value});
}

// ---- Both types ----

struct TonePreset {
  int strength, shape;
};

// Tone presets, chosen by tone_mode: 0 the full base curve, 1 a softer curve
// with the mildest shadow roll-off, 2 the base curve with deeper shadows, 3 a
// gentle curve, 4 strong shadow roll-off, 5 linear. Every other mode chooses
// preset 0 on type 1 and preset 5 on type 2.
constexpr std::array<TonePreset, 6> kTones{{
    {64, 0},
    {48, 1},
    {64, 63},
    {40, 0},
    {64, 96},
    {0, 0},
}};

// Tone preset 1 stores its shape as a roll-off band and a weight.
constexpr int tone_band(int shape) { return shape == 0 ? 0 : shape / 64 + 1; }
constexpr int tone_weight(int shape) {
  return shape == 0 ? 0 : 63 - shape % 64;
}

// ---- Type 1 ----

struct Type1SharpenPreset {
  int h_gain, v_gain, luma_gain;
};

// The demo's type-1 sensor (demo_scene.cpp) has ideal complementary filters:
// magenta, green, yellow and cyan for colours 0 to 3. With every colour
// weighted 16 the two colour differences are
//   c1 = magenta - green + yellow - cyan = red - green,
//   c2 = magenta - green - yellow + cyan = blue - green,
// and the luma sum of the four is T = red + 2 green + blue. The matrix
// inverts this exactly: red = (T + 3 c1 - c2) / 4, green = (T - c1 - c2) / 4,
// blue = (T - c1 + 3 c2) / 4, in the stage's units (luma in 1/256, colour
// differences in 1/128, then halved). Both colour blocks hold these settings.
constexpr Setting kType1Colours[] = {
    {"chroma_bright_mode", 3},
    {"chroma_bright_knee", 960},  // at this block's end of the red-gain range
    {"luma_ceiling", 15},         // likewise
    {"detail_bright_knee", 800},
    {"detail_bright_mode", 1},
    {"red_from_luma", 128},
    {"red_from_chroma1", 192},
    {"red_from_chroma2", 960},  // -64: the reader sign-extends 10 bits
    {"green_from_luma", 128},
    {"green_from_chroma1", 64},
    {"green_from_chroma2", 64},
    {"blue_from_luma", 128},
    {"blue_from_chroma1", 960},  // -64, likewise
    {"blue_from_chroma2", 192},
    // Cb = (B - Y) / 1.771 and Cr = (R - Y) / 1.4 for the luma weights
    // below, as weights of (red - green) and (blue - green) in 1/256, so
    // that the default saturation 128 gives a factor of one.
    {"cb_rg_weight", -43},
    {"cb_bg_weight", 128},
    {"cr_rg_weight", 128},
    {"cr_bg_weight", -21},
};

// Sharpening presets, chosen by sharpness_mode: 0 (and every unlisted mode)
// moderate, 1 off, 2 soft, 3 strong, 4 very strong; gains in 1/16.
constexpr std::array<Type1SharpenPreset, 5> kType1Sharpening{{
    {6, 6, 4},
    {0, 0, 0},
    {4, 4, 3},
    {12, 12, 10},
    {16, 16, 14},
}};

// ---- Type 2 ----

// Sharpness presets, as the type-1 presets of the same modes: 0 moderate,
// 1 (the custom fields) off, 2 soft, 3 strong, 4 (every other mode) very
// strong. Gains in 1/32, corings, knees and limits in units of 4, slopes in
// 1/8; the fields not given (all of "off" but its unit slopes) are 0.
constexpr Setting kType2Off[] = {{"coarse_slope_pos", 8},
                                 {"coarse_slope_neg", 8}};
constexpr Setting kType2Soft[] = {
    {"fine_edge_gain", 8},    {"fine_edge_coring", 1},
    {"coarse_h_gain", 4},     {"coarse_h_coring", 1},
    {"coarse_v_gain", 4},     {"coarse_v_coring", 1},
    {"coarse_knee_pos", 32},  {"coarse_slope_pos", 4},
    {"coarse_knee_neg", 32},  {"coarse_slope_neg", 4},
    {"coarse_limit_pos", 64}, {"coarse_limit_neg", 64}};
constexpr Setting kType2Moderate[] = {
    {"fine_edge_gain", 16},   {"fine_edge_coring", 1},
    {"coarse_h_gain", 8},     {"coarse_h_coring", 1},
    {"coarse_v_gain", 8},     {"coarse_v_coring", 1},
    {"coarse_knee_pos", 32},  {"coarse_slope_pos", 4},
    {"coarse_knee_neg", 32},  {"coarse_slope_neg", 4},
    {"coarse_limit_pos", 96}, {"coarse_limit_neg", 96}};
constexpr Setting kType2Strong[] = {
    {"fine_edge_gain", 24},    {"fine_edge_coring", 1},
    {"coarse_h_gain", 12},     {"coarse_h_coring", 1},
    {"coarse_v_gain", 12},     {"coarse_v_coring", 1},
    {"coarse_knee_pos", 48},   {"coarse_slope_pos", 4},
    {"coarse_knee_neg", 48},   {"coarse_slope_neg", 4},
    {"coarse_limit_pos", 160}, {"coarse_limit_neg", 160}};
constexpr Setting kType2VeryStrong[] = {
    {"fine_edge_gain", 32},    {"fine_edge_coring", 1},
    {"coarse_h_gain", 16},     {"coarse_h_coring", 1},
    {"coarse_v_gain", 16},     {"coarse_v_coring", 1},
    {"coarse_knee_pos", 64},   {"coarse_slope_pos", 4},
    {"coarse_knee_neg", 64},   {"coarse_slope_neg", 4},
    {"coarse_limit_pos", 224}, {"coarse_limit_neg", 224}};
constexpr std::array<std::span<const Setting>, 5> kType2Sharpening{
    kType2Moderate, kType2Off, kType2Soft, kType2Strong, kType2VeryStrong};

// Point k (0..20) of the identity segment curve, in units of 4.
int identity_curve_point(int k) {
  const int s = k + 1;
  const int x = s <= 8    ? 128 * s
                : s <= 19 ? 1024 + 256 * (s - 8)
                          : 3840 + 128 * (s - 19);
  return x / 4;
}

}  // namespace

std::vector<uint8_t> type1_default_record() {
  Fields f{
      // Separation: luma (7 J + K) / 8 less the black level of the four
      // sites (4 x 64), colour phases 0, clip at 4095, estimates knee at 3655.
      {"sep_luma_mode", 1},
      {"luma_black_level", 256},
      {"column_phase", 0},
      {"row_phase", 0},
      {"clip_offset", 255},
      {"sep_chroma_limit", 3000},

      // Colour is attenuated at steps of the luma and of the second colour
      // difference, then smoothed 1-2-1.
      {"luma_step_threshold", 40},
      {"luma_step_mode", 1},
      {"chroma2_step_threshold", 32},
      {"chroma2_step_mode", 1},
      {"chroma_smooth_mode", 3},

      // Luma weights of the rendered red, green and blue (1/1024). The luma
      // and colour differences carry no black level (red_offset,
      // green_offset, blue_offset and y_offset stay 0).
      {"y_red_weight", 306},
      {"y_green_weight", 601},
      {"y_blue_weight", 117},
      {"cd_coring", 1},        // x 16
      {"h_detail_coring", 2},  // x 4, as the two below
      {"v_detail_coring", 2},
      {"luma_detail_coring", 2},

      // Colour falls off below luma 128, above the bright knee of the colour
      // blocks and at luma edges; large red differences grow at half slope
      // beyond 1536.
      {"chroma_dark_knee", 32},
      {"chroma_dark_mode", 3},
      {"chroma_edge_threshold", 16},
      {"chroma_edge_mode", 2},
      {"cr_half_knee_pos", 96},  // x 16, as the one below
      {"cr_half_knee_neg", 96},
      {"sharpen_dark_knee", 16},
      {"sharpen_dark_mode", 3},
      {"sharpen_bright_knee", 960},
      {"sharpen_bright_mode", 2},
      {"final_chroma_mode", 5},  // 1-2-1
      {"final_luma_mode", 0},    // unchanged

      // White-balance pairs that would choose the alternate colour block:
      // none is enabled (extra_wb_pair and alt_wb_pairs stay 0), and both
      // blocks hold the same colour settings, so the block choice does not
      // change the picture.
      {"extra_wb_pair_enable", 0},

      // Red-gain range over which the bright knee and the luma ceiling move
      // from the alternate block's values to the main block's (equal here).
      {"knee_gain_high", 200},
      {"knee_gain_low", 50},
      {"ceiling_gain_high", 200},
      {"ceiling_gain_low", 50},
  };
  for (int k = 0; k < 4; ++k) f.push_back({indexed("colour_knee", k), 200});

  for (size_t i = 0; i < kTones.size(); ++i) {
    const TonePreset& t = kTones[i];
    const std::string p = indexed("tone_preset", static_cast<int>(i)) + ".";
    f.push_back({p + "luma_strength", t.strength});
    f.push_back({p + "chroma_strength", t.strength});
    if (i == 1) {
      f.insert(f.end(), {{p + "luma_band", tone_band(t.shape)},
                         {p + "luma_weight", tone_weight(t.shape)},
                         {p + "chroma_band", tone_band(t.shape)},
                         {p + "chroma_weight", tone_weight(t.shape)}});
    } else {
      f.push_back({p + "luma_shape", t.shape});
      f.push_back({p + "chroma_shape", t.shape});
    }
  }

  for (size_t i = 0; i < kType1Sharpening.size(); ++i) {
    const Type1SharpenPreset& s = kType1Sharpening[i];
    const std::string p = indexed("sharpen_preset", static_cast<int>(i)) + ".";
    f.insert(f.end(), {{p + "h_gain", s.h_gain},
                       {p + "v_gain", s.v_gain},
                       {p + "luma_gain", s.luma_gain}});
  }

  for (const std::string block : {"main_colour_block", "alt_colour_block"}) {
    add_group(f, block, kType1Colours);
    // Colour gains at unity, every colour weighted 16.
    for (int k = 0; k < 4; ++k) {
      f.insert(f.end(), {{indexed(block + ".colour_gain", k), 128},
                         {indexed(block + ".chroma1_weight", k), 16},
                         {indexed(block + ".chroma2_weight", k), 16}});
    }
  }

  return encode_fields(record_type::type1, f);
}

std::vector<uint8_t> type2_default_record() {
  Fields f{
      {"params_version", 3},  // the newer fields are read

      // Linearisation: black 64 at every site, greens at unity (red and blue
      // come from the scalar gains), no offsets after it, white clip where
      // green clips.
      {"black_level_0", 64},
      {"black_level_1", 64},
      {"black_level_2", 64},
      {"black_level_3", 64},
      {"wb_gain_1", 512},
      {"wb_gain_2", 512},
      {"white_level", 4031},

      // Red, green / green, blue with red at even rows and even columns:
      // position 0 is red and position 3 blue.
      {"raw_column_phase", 0},
      {"raw_row_phase", 1},
      {"demosaic_column_phase", 1},
      {"demosaic_row_phase", 0},

      // Green median pre-filter at half strength, weaker across edges.
      {"prefilter_strength", 16},
      {"prefilter_mode", 0},  // median
      {"median_edge_threshold", 32},
      {"median_edge_slope", 4},
      {"directional_threshold", 8},
      {"directional_slope", 16},

      // Demosaic details: half strength in flat areas, full in texture.
      {"texture_threshold", 24},
      {"texture_slope", 8},
      {"flat_detail_gain", 8},
      {"hv_detail_attenuation", 1},

      // False-colour median and colour blend.
      {"luma_median_detail_limit", 8},
      {"chroma_median_detail_limit", 16},
      {"luma_median_deviation_limit", 4},
      {"chroma_median_deviation_limit", 16},
      {"red_detail_gain", 8},
      {"blue_detail_gain", 8},
      {"detail_coring", 2},
      {"false_colour_threshold", 48},
      {"false_colour_slope", 4},

      // The demo sensor's filters are ideal, so the colour matrix (1/128) is
      // the identity.
      {"colour_matrix[0]", 128},
      {"colour_matrix[4]", 128},
      {"colour_matrix[8]", 128},

      // Luma (1/1024) and colour differences (1/512 of red - green and
      // blue - green): Cb = (B - Y) / 1.771, Cr = (R - Y) / 1.4.
      {"luma_red_weight", 306},
      {"luma_green_weight", 601},
      {"luma_blue_weight", 117},
      {"cb_red_weight", -86},
      {"cb_blue_weight", 256},
      {"cr_red_weight", 256},
      {"cr_blue_weight", -42},
      {"luma_offset", 0},
      {"chroma_coring", 1},

      // Edge signal and enhancement.
      {"luma_edge_gain", 8},
      {"luma_edge_coring", 1},
      {"fine_knee_pos", 32},
      {"fine_slope_pos", 4},
      {"fine_knee_neg", 32},
      {"fine_slope_neg", 4},
      {"fine_limit_pos", 96},
      {"fine_limit_neg", 96},
      {"edge_mix", 8},
      {"edge_dark_knee", 16},
      {"edge_dark_mode", 3},
      {"edge_bright_knee", 960},
      {"edge_bright_mode", 2},
      {"luma_ceiling", 15},  // no cap

      // Colour falls off below luma 128, above 3840 and at edges.
      {"chroma_dark_knee", 32},
      {"chroma_dark_mode", 3},
      {"chroma_edge_threshold", 96},
      {"chroma_edge_mode", 1},

      // Bright knee and mode, whatever the red gain.
      {"adjustments.bright_mode_below", 3},
      {"adjustments.bright_mode_otherwise", 3},
      {"adjustments.red_ratio_low", 0},
      {"adjustments.red_ratio_high", 200},
      {"adjustments.bright_knee_low", 960},
      {"adjustments.bright_knee_high", 960},
      {"adjustments.red_gain_reference", 0},  // ratio 100

      // Adjustments that leave the sharpness presets as they are.
      {"adjustments.coarse_v_gain_percent", 100},
      {"adjustments.fine_edge_gain_percent", 100},
      {"adjustments.coarse_h_gain_percent", 100},

      // Final filters: colour differences 1-2-1, then the subsampled pairs
      // averaged over two pairs and two rows; the luma passes unchanged.
      {"chroma_filter_mode", 2},
      {"luma_pair_mode", 0},
      {"chroma_offset_only", 0},
      {"filter_block.switch", 1},  // the filter programme below is read
      {"filter_block.luma_h_taps[5]", 1},
      {"filter_block.luma_v_taps[3]", 1},
      {"filter_block.chroma_h_taps[1]", 1},
      {"filter_block.chroma_h_taps[2]", 1},
      {"filter_block.chroma_v_taps[2]", 1},
      {"filter_block.chroma_v_taps[3]", 1},
      {"filter_block.luma_h_shift", 0},
      {"filter_block.luma_v_shift", 0},
      {"filter_block.chroma_h_shift", 1},
      {"filter_block.chroma_v_shift", 1},
      {"filter_block.horizontal_filter_mode", 0},
      {"filter_block.vertical_filter_mode", 0},
  };

  // Beyond +-1536 both colour differences grow at half slope.
  for (const std::string cd : {"cb", "cr"}) {
    f.insert(f.end(), {{cd + "_knee_pos", 384},
                       {cd + "_slope_pos", 4},
                       {cd + "_knee_neg", 384},
                       {cd + "_slope_neg", 4}});
  }

  // Tone preset 1 is the custom curve fields. The segment curves around the
  // colour matrix are the identity.
  for (size_t i = 0; i < kTones.size(); ++i) {
    const TonePreset& t = kTones[i];
    const std::string p = indexed("tone_preset", static_cast<int>(i)) + ".";
    f.push_back({p + "tone_strength", t.strength});
    if (i == 1) {
      f.push_back({p + "tone_band", tone_band(t.shape)});
      f.push_back({p + "tone_weight", tone_weight(t.shape)});
    } else {
      f.push_back({p + "tone_shape", t.shape});
    }
    for (int k = 0; k < 21; ++k) {
      f.push_back(
          {indexed(p + "pre_curve_points", k), identity_curve_point(k)});
      f.push_back(
          {indexed(p + "post_curve_points", k), identity_curve_point(k)});
    }
  }

  for (size_t i = 0; i < kType2Sharpening.size(); ++i) {
    add_group(f, indexed("sharpness_preset", static_cast<int>(i)),
              kType2Sharpening[i]);
  }

  return encode_fields(record_type::type2, f);
}

const ScalarSettings& default_settings(int sensor_type) {
  return sensor_type == RAWDEV_SENSOR_TYPE2 ? kType2DefaultSettings
                                            : kType1DefaultSettings;
}

std::vector<uint8_t> default_record(int sensor_type) {
  return sensor_type == RAWDEV_SENSOR_TYPE2 ? type2_default_record()
                                            : type1_default_record();
}

}  // namespace rawdev::tool
