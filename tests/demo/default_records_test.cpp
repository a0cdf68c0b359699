/*
 * Builds the default parameter records, decodes them with the type-1 and type-2 readers and
 * compares the resulting contexts with literal settings. A helper for each type prepares a context
 * with gains and modes, then lets the reader fill in the rest from the record. The tests thus
 * cover the writer and the reader together: a change of layout or sign handling in one of them
 * alone shows up as a wrong value here.
 */
#include "demo/default_records.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "type1/params.hpp"
#include "type2/params.hpp"

namespace rawdev::tool {
namespace {

// Gains and modes go in before the record is read because decoding depends on them: the red gain,
// for one, sets the interpolation between colour blocks. Assigning them after type1_read_params
// would leave values decoded for zero gains.
type1_context type1_settings(int sharpness_mode, int tone_mode) {
  type1_context c{};
  c.red_gain = kType1DefaultSettings.red_gain;
  c.blue_gain = kType1DefaultSettings.blue_gain;
  c.sharpness_mode = sharpness_mode;
  c.tone_mode = tone_mode;
  const std::vector<uint8_t> record = type1_default_record();
  type1_read_params(c, record.data());
  return c;
}

// Same order as for type 1. Here the modes also decide which record fields supply the tone and
// edge settings, so they must be in place before the read.
type2_context type2_settings(int sharpness_mode, int tone_mode) {
  type2_context c{};
  c.red_gain = kType2DefaultSettings.red_gain;
  c.blue_gain = kType2DefaultSettings.blue_gain;
  c.sharpness_mode = sharpness_mode;
  c.tone_mode = tone_mode;
  const std::vector<uint8_t> record = type2_default_record();
  type2_read_params(c, record.data());
  return c;
}

// The packed and sign-extended fields of the records decode, through the
// library's own readers, to the settings they were built from.
TEST(DefaultRecords, Type1PackedFieldsDecodeToTheirSettings) {
  EXPECT_EQ(type1_default_record().size(), 656u);
  const type1_context c = type1_settings(0, 0);
  EXPECT_EQ(c.red_from_chroma1, 192);
  // The negative weights fail if a reader forgets to extend the sign of a narrow field.
  EXPECT_EQ(c.red_from_chroma2, -64);
  EXPECT_EQ(c.blue_from_chroma1, -64);
  EXPECT_EQ(c.cb_rg_weight, -43);
  EXPECT_EQ(c.cr_bg_weight, -21);
  EXPECT_EQ(c.cd_coring, 16);
  EXPECT_EQ(c.h_detail_coring, 8);
  EXPECT_EQ(c.cr_half_knee_pos, 1536);
  EXPECT_EQ(c.luma_black_level, 256);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(c.colour_gain[k], 128);
    EXPECT_EQ(c.chroma1_weight[k], 16);
    EXPECT_EQ(c.chroma2_weight[k], 16);
  }
  // Interpolated between the two colour blocks by the red gain.
  EXPECT_EQ(c.chroma_bright_knee, 960);
  EXPECT_EQ(c.luma_ceiling, 15);
  // tone_preset[1] is packed as band and weight.
  EXPECT_EQ(c.tone_preset[1].luma_strength, 48);
  EXPECT_EQ(c.tone_preset[1].luma_shape, 1);
  EXPECT_EQ(c.tone_preset[2].chroma_shape, 63);
  EXPECT_EQ(c.tone_preset[4].luma_shape, 96);
  EXPECT_EQ(c.sharpen_preset[0].h_gain, 6);
  EXPECT_EQ(c.sharpen_preset[1].luma_gain, 0);
}

TEST(DefaultRecords, Type2FieldsDecodeToTheirSettings) {
  EXPECT_EQ(type2_default_record().size(), 1536u);
  const type2_context c = type2_settings(0, 0);
  EXPECT_EQ(c.params_version, 3);
  // The gain put into the context before the read must come out unchanged as wb_gain_0.
  EXPECT_EQ(c.wb_gain_0, kType2DefaultSettings.red_gain);
  EXPECT_EQ(c.raw_column_phase, 0);
  EXPECT_EQ(c.raw_row_phase, 1);
  EXPECT_EQ(c.demosaic_column_phase, 1);
  EXPECT_EQ(c.demosaic_row_phase, 0);
  EXPECT_EQ(c.cb_red_weight, -86);
  EXPECT_EQ(c.cb_blue_weight, 256);
  EXPECT_EQ(c.cr_red_weight, 256);
  EXPECT_EQ(c.cr_blue_weight, -42);
  EXPECT_EQ(c.tone_strength, 64);
  EXPECT_EQ(c.tone_shape, 0);
  EXPECT_EQ(c.fine_edge_gain, 16);
  EXPECT_EQ(c.chroma_bright_knee, 960);
  EXPECT_EQ(c.chroma_bright_mode, 3);
  for (int s = 0; s < 21; ++s) {
    // Rebuilds the 21 sample positions, which are denser at both ends: 128 to 1024 in steps of
    // 128, then 1280 to 3840 in steps of 256, then 3968 and 4096. Both curves hold a quarter of
    // the position, so s = 8 gives 1280 / 4 = 320 and the last point is 1024.
    const int x = s < 8    ? 128 * (s + 1)
                  : s < 19 ? 1024 + 256 * (s - 7)
                           : 3840 + 128 * (s - 18);
    EXPECT_EQ(c.pre_curve_points[s], x / 4);
    EXPECT_EQ(c.post_curve_points[s], x / 4);
  }
  const int16_t luma_h[6] = {0, 0, 0, 0, 0, 1}, luma_v[4] = {0, 0, 0, 1},
                chroma_h[3] = {0, 1, 1}, chroma_v[4] = {0, 0, 1, 1};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(c.luma_h_taps[k], luma_h[k]);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(c.luma_v_taps[k], luma_v[k]);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(c.chroma_h_taps[k], chroma_h[k]);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(c.chroma_v_taps[k], chroma_v[k]);
  EXPECT_EQ(c.chroma_v_shift, 1);
}

// The same record decodes differently under modes 1 and 1: tone strength is 48 instead of 64, tone
// shape 1 instead of 0 and fine edge gain 0 instead of 16.
TEST(DefaultRecords, Type2CustomModesReadTheCustomFields) {
  const type2_context c = type2_settings(1, 1);
  EXPECT_EQ(c.tone_strength, 48);
  EXPECT_EQ(c.tone_shape, 1);
  EXPECT_EQ(c.fine_edge_gain, 0);
  EXPECT_EQ(c.coarse_h_gain, 0);
  EXPECT_EQ(c.coarse_slope_pos, 8);
}

}  // namespace
}  // namespace rawdev::tool
