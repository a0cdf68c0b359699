/*
 * Decodes hand-built parameter records with type2_read_params and checks the resulting context
 * fields. Each test writes values at byte offsets of a record, sets the inputs the reader takes
 * from the context itself (red and blue gain, tone mode and sharpness mode) and then reads. Those
 * inputs must be in place before the call, since they choose preset groups and enter derived
 * values. The tests cover version-dependent fields, packed bit fields, preset selection, and the
 * scaling, wrapping and clamping applied after decoding.
 */
#include "type2/params.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "record_fixture.hpp"
#include "type2/context.hpp"

namespace rawdev {
namespace {

using test::type2_record;

// The modes and gains go into the context first because type2_read_params uses them while
// decoding. With the defaults, both gains are 256 and the tone and sharpness values come from
// preset 0.
type2_context read(const type2_record& record, int32_t red_gain = 256,
                   int32_t tone_mode = 0, int32_t sharpness_mode = 0) {
  type2_context context{};
  context.red_gain = red_gain;
  context.blue_gain = 256;
  context.tone_mode = tone_mode;
  context.sharpness_mode = sharpness_mode;
  type2_read_params(context, record.data());
  return context;
}

// Every gated field gets a value different from its default, such as 300 against 511 for the
// false-colour threshold, so the result shows whether the record or the default was used.
type2_record with_gated_fields(int16_t version) {
  type2_record record;
  record.put16(720, version)
      .put16(36, 1)
      .put16(72, 1)
      .put8(76, 200)
      .put8(78, 17)
      .put32(232, (9u << 16) | 300u)
      .put32(484, 1);
  return record;
}

TEST(Type2Params, GatedFieldsAreReadFromVersionThreeOn) {
  const type2_context c = read(with_gated_fields(3));
  EXPECT_EQ(c.params_version, 3);
  EXPECT_EQ(c.hv_detail_attenuation, 1);
  EXPECT_EQ(c.prefilter_mode, 1);
  EXPECT_EQ(c.directional_threshold, 200);
  EXPECT_EQ(c.directional_slope, 17);
  EXPECT_EQ(c.false_colour_threshold, 300);
  EXPECT_EQ(c.false_colour_slope, 9);
  EXPECT_EQ(c.chroma_offset_only, 1);
}

// The version is compared as a signed number: read as unsigned, -1 would be 65535 and count as
// version three or later. The defaults 511 and 0 are the highest nine-bit threshold and a zero
// slope, which together give no pull toward green.
TEST(Type2Params, GatedFieldsTakeDefaultsUpToVersionTwo) {
  for (const int16_t version : {2, 1, 0, -1, -32768}) {
    SCOPED_TRACE(version);
    const type2_context c = read(with_gated_fields(version));
    EXPECT_EQ(c.hv_detail_attenuation, 0);
    EXPECT_EQ(c.prefilter_mode, 0);
    EXPECT_EQ(c.directional_threshold, 0);
    EXPECT_EQ(c.directional_slope, 0);
    EXPECT_EQ(c.false_colour_threshold, 511);
    EXPECT_EQ(c.false_colour_slope, 0);
    EXPECT_EQ(c.chroma_offset_only, 0);
  }
}

// Five-bit packing belongs to version 2 exactly. Versions 1 and -1 use six bits like version 3, so
// the test in the reader is for equality, not for an upper limit.
TEST(Type2Params, VersionTwoPacksVerticalLumaTapsInFiveBits) {
  struct Case {
    int16_t version;
    uint32_t word;
    int16_t tap;
  };
  // Bit 5 alone is -32 in a six-bit field and outside a five-bit one.
  const Case cases[] = {{3, 0x3F3F3F3F, -1},  {2, 0x1F1F1F1F, -1},
                        {2, 0x20202020, 0},   {3, 0x20202020, -32},
                        {1, 0x20202020, -32}, {-1, 0x20202020, -32}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.version);
    type2_record record;
    // The switch at 496 must be 1, or the taps would come from the defaults and not from this
    // word.
    record.put16(720, k.version).put16(496, 1).put32(508, k.word);
    const type2_context c = read(record);
    for (const int16_t tap : c.luma_v_taps) EXPECT_EQ(tap, k.tap);
  }
}

TEST(Type2Params, FilterBlockIsReadOnlyWhenTheSwitchIsOne) {
  type2_record record;
  record
      .put32(500, 0x003F0201)  // 1, 2, -1
      .put32(504, 0x00201F05)  // 5, 31, -32
      .put32(508, 0x01020304)
      .put32(512, 0x000F0807)
      .put32(516, 0x04030201)
      .put16(520, 3)
      .put16(522, 4)
      .put16(524, 5)
      .put16(526, 6)
      .put16(532, 7)
      .put16(534, 8);
  // Any switch value other than 1 counts as off, including 2 and -1. The taps then form a
  // pass-through, 1 in the last place and 0 in the first, and the values in the record are
  // ignored.
  for (const int32_t off_switch : {0, 2, -1}) {
    record.put16(496, off_switch);
    const type2_context c = read(record);
    EXPECT_EQ(c.luma_h_taps[5], 1);
    EXPECT_EQ(c.luma_h_taps[0], 0);
    EXPECT_EQ(c.luma_v_taps[3], 1);
    EXPECT_EQ(c.chroma_h_taps[2], 1);
    EXPECT_EQ(c.chroma_v_taps[3], 1);
    EXPECT_EQ(c.chroma_v_taps[0], 0);
    EXPECT_EQ(c.luma_h_shift, 0);
    EXPECT_EQ(c.chroma_v_shift, 1);
    EXPECT_EQ(c.vertical_filter_mode, 0);
  }
  // The same record with only the switch changed now yields its own values. Taps are taken from
  // the lowest byte upward, so 0x01020304 gives 4, 3, 2, 1.
  record.put16(496, 1);
  const type2_context c = read(record);
  const int16_t luma_h[6] = {1, 2, -1, 5, 31, -32};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(c.luma_h_taps[k], luma_h[k]);
  const int16_t luma_v[4] = {4, 3, 2, 1};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(c.luma_v_taps[k], luma_v[k]);
  // Chroma taps are unsigned four-bit values: 15 stays 15 and does not become -1.
  const int16_t chroma_h[3] = {7, 8, 15};
  for (int k = 0; k < 3; ++k) EXPECT_EQ(c.chroma_h_taps[k], chroma_h[k]);
  const int16_t chroma_v[4] = {1, 2, 3, 4};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(c.chroma_v_taps[k], chroma_v[k]);
  EXPECT_EQ(c.luma_h_shift, 3);
  EXPECT_EQ(c.luma_v_shift, 4);
  EXPECT_EQ(c.chroma_h_shift, 5);
  EXPECT_EQ(c.chroma_v_shift, 6);
  EXPECT_EQ(c.horizontal_filter_mode, 7);
  EXPECT_EQ(c.vertical_filter_mode, 8);
}

TEST(Type2Params, FilterShiftsAreClampedIntoTheirRanges) {
  struct Case {
    int16_t field, luma, chroma;
  };
  // Luma shifts are limited to 0..14 and chroma shifts to 0..31. The field is clamped, not masked:
  // 32 gives 31 for chroma, where keeping its low five bits would give 0.
  const Case cases[] = {{14, 14, 14}, {15, 14, 15}, {31, 14, 31},
                        {32, 14, 31}, {-1, 0, 0},   {-32768, 0, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.field);
    type2_record record;
    record.put16(496, 1)
        .put16(520, k.field)
        .put16(522, k.field)
        .put16(524, k.field)
        .put16(526, k.field);
    const type2_context c = read(record);
    EXPECT_EQ(c.luma_h_shift, k.luma);
    EXPECT_EQ(c.luma_v_shift, k.luma);
    EXPECT_EQ(c.chroma_h_shift, k.chroma);
    EXPECT_EQ(c.chroma_v_shift, k.chroma);
  }
}

// The field is signed, so -1 goes to 0 and not to the top. The upper end 4095 is the highest
// twelve-bit sample.
TEST(Type2Params, WhiteLevelIsClampedIntoTheTableRange) {
  struct Case {
    int16_t field, white_level;
  };
  const Case cases[] = {{0, 0},        {4095, 4095}, {4096, 4095},
                        {32767, 4095}, {-1, 0},      {-32768, 0}};
  for (const Case& k : cases) {
    type2_record record;
    record.put16(28, k.field);
    EXPECT_EQ(read(record).white_level, k.white_level) << k.field;
  }
}

TEST(Type2Params, FixedFieldsAndGainArguments) {
  type2_record record;
  // Bits around the packed fields are set on purpose, so a read that is too wide would show. In
  // the word at 96 the low byte is 0xF5, and only its low four bits, 5, are the red detail gain.
  record.put8(8, 1)
      .put8(9, 2)
      .put8(10, 3)
      .put8(11, 255)
      .put8(24, 4)
      .put8(25, 5)
      .put8(26, 6)
      .put16(14, 513)
      .put16(16, -2)
      .put32(20, 0xFFFFFFFE)  // column phase 0, row phase 1
      .put32(56, 1)           // column phase 1, row phase 0
      .put32(80, 0xFFFFFC00 | 1000u)
      .put32(88, 0xFFFFFE00 | 300u)
      .put16(92, -7)
      .put32(96, 0xFFE0F0F0 | 0x00110A05u);
  type2_context c{};
  // Only the low 16 bits of the gain arguments reach the white-balance fields: 65836 arrives as
  // 300 in wb_gain_0. The gains 1 and 2 come from the record.
  c.red_gain = 65536 + 300;
  c.blue_gain = -1;
  type2_read_params(c, record.data());
  EXPECT_EQ(c.black_level_0, 1);
  EXPECT_EQ(c.black_level_3, 255);
  EXPECT_EQ(c.post_offset_0, 4);
  EXPECT_EQ(c.post_offset_12, 5);
  EXPECT_EQ(c.post_offset_3, 6);
  EXPECT_EQ(c.wb_gain_0, 300);
  EXPECT_EQ(c.wb_gain_1, 513);
  EXPECT_EQ(c.wb_gain_2, -2);
  EXPECT_EQ(c.wb_gain_3, -1);
  EXPECT_EQ(c.raw_column_phase, 0);
  EXPECT_EQ(c.raw_row_phase, 1);
  EXPECT_EQ(c.demosaic_column_phase, 1);
  EXPECT_EQ(c.demosaic_row_phase, 0);
  EXPECT_EQ(c.texture_threshold, 1000);
  EXPECT_EQ(c.texture_slope, 31);
  EXPECT_EQ(c.median_edge_threshold, 300);
  EXPECT_EQ(c.median_edge_slope, 15);
  EXPECT_EQ(c.prefilter_strength, -7);
  EXPECT_EQ(c.red_detail_gain, 5);
  EXPECT_EQ(c.blue_detail_gain, 10);
  EXPECT_EQ(c.detail_coring, 17);
}

// Modes 0 and 2 to 5 each have a group. A negative mode, seen as unsigned, is very large and takes
// the last group, as mode 5 does.
TEST(Type2Params, ToneModeSelectsItsPresetGroupAsUnsigned) {
  struct Case {
    int32_t tone_mode;
    int group;
  };
  const Case cases[] = {{0, 768},  {2, 864},   {3, 960},         {4, 1056},
                        {5, 1152}, {-1, 1152}, {INT32_MIN, 1152}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.tone_mode);
    type2_record record;
    // Every group holds its own offset as strength and the negated offset as shape, so a read from
    // the wrong group gives a wrong number.
    for (int g = 768; g <= 1152; g += 96) record.put16(g, g).put16(g + 4, -g);
    // The word at +52 + 36 is the tenth of the second curve and holds points 18 and 19. Its high
    // half 0xFFFF is cut to ten bits and gives 1023, while point 20 is a signed 16-bit value and
    // keeps -5000.
    record.put32(k.group + 8, 0x03FF03FF)
        .put16(k.group + 48, -5000)
        .put32(k.group + 52 + 36, 0xFFFF0001)
        .put16(k.group + 92, 4096);
    const type2_context c = read(record, 256, k.tone_mode);
    EXPECT_EQ(c.tone_strength, k.group);
    EXPECT_EQ(c.tone_shape, -k.group);
    EXPECT_EQ(c.pre_curve_points[0], 1023);
    EXPECT_EQ(c.pre_curve_points[1], 1023);
    EXPECT_EQ(c.pre_curve_points[2], 0);
    EXPECT_EQ(c.pre_curve_points[20], -5000);
    EXPECT_EQ(c.post_curve_points[18], 1);
    EXPECT_EQ(c.post_curve_points[19], 1023);
    EXPECT_EQ(c.post_curve_points[20], 4096);
  }
}

// For a band of 1 or more the shape is 64 x band - 1 - weight: band 2 with weight 63 gives 128 - 1
// - 63 = 64. Band 0 with weight 40 would give -41, and the expected result is 0.
TEST(Type2Params, CustomToneShapeFromBandAndWeight) {
  struct Case {
    uint32_t band, weight;
    int16_t shape;
  };
  const Case cases[] = {
      {0, 40, 0}, {1, 0, 63}, {2, 63, 64}, {1, 63, 0}, {255, 0, 16319}};
  for (const Case& k : cases) {
    type2_record record;
    // The constant 0x00FC0F80 sets the unused bits between strength, weight and band, which must
    // not leak into any of them.
    record.put32(32, (k.band << 24) | (k.weight << 12) | 0x00FC0F80u | 0x45u);
    const type2_context c = read(record, 256, 1);
    EXPECT_EQ(c.tone_shape, k.shape) << k.band << " " << k.weight;
    EXPECT_EQ(c.tone_strength, 0x45);
  }
}

// The curve words are numbered so that each checked point tells its place. The write at 776 puts
// 1023 into preset 0's curve, which would appear in points 0 and 1 if mode 1 read that group.
TEST(Type2Params, CustomToneCurvesComeFromTheirOwnFields) {
  type2_record record;
  record.put32(100, 0x00020001)
      .put32(136, 0x00140013)
      .put16(224, 21)
      .put32(140, 0x00160015)
      .put16(228, -1)
      .put32(768 + 8, 0x03FF03FF);
  const type2_context c = read(record, 256, 1);
  EXPECT_EQ(c.pre_curve_points[0], 1);
  EXPECT_EQ(c.pre_curve_points[1], 2);
  EXPECT_EQ(c.pre_curve_points[18], 19);
  EXPECT_EQ(c.pre_curve_points[19], 20);
  EXPECT_EQ(c.pre_curve_points[20], 21);
  EXPECT_EQ(c.post_curve_points[0], 21);
  EXPECT_EQ(c.post_curve_points[1], 22);
  EXPECT_EQ(c.post_curve_points[20], -1);
}

// The byte 0xFF is 255 on the diagonal and -1 elsewhere; likewise 0x80 is 128 or -128. The top
// byte of each word is set to 0xFF and belongs to no coefficient.
TEST(Type2Params, ColourMatrixDiagonalIsUnsigned) {
  type2_record record;
  record.put32(180, 0xFFFF80FF).put32(184, 0xFF7FFF01).put32(188, 0xFF80FF7F);
  const type2_context c = read(record);
  const int16_t expected[9] = {255, -128, -1, 1, 255, 127, 127, -1, 128};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(c.colour_matrix[k], expected[k]) << k;
}

TEST(Type2Params, ColourDifferenceWeightsSignExtendTenBits) {
  struct Case {
    uint32_t field;
    int16_t extended;
  };
  // The field is 13 bits wide but its sign is taken at ten: a value above 511 has 1024 subtracted,
  // so 600 gives -424, 1500 gives 476 and 8191 gives 7167. Taking the sign from the low ten bits
  // alone would turn 8191 into -1.
  const Case cases[] = {{600, -424}, {1500, 476}, {511, 511}, {8191, 7167}};
  for (const Case& k : cases) {
    type2_record record;
    record.put32(204, (k.field << 16) | k.field)
        .put32(208, (k.field << 16) | k.field);
    const type2_context c = read(record);
    EXPECT_EQ(c.cb_red_weight, k.extended) << k.field;
    EXPECT_EQ(c.cb_blue_weight, static_cast<int16_t>(k.field));
    EXPECT_EQ(c.cr_red_weight, static_cast<int16_t>(k.field));
    EXPECT_EQ(c.cr_blue_weight, k.extended) << k.field;
  }
}

// Gains and corings of a sharpness source: fine, coarse h, coarse v, each a
// gain word lo and coring word hi; then knee/slope/limit pairs.
void put_sharpness(type2_record& record, int fine, int h, int v, int knee_pos,
                   int knee_neg, int limit, int16_t tag) {
  // Twelve consecutive numbers starting at tag fill the preset, so one tag identifies both the
  // preset and the field within it.
  record.put16(fine, tag).put16(fine + 2, tag + 1);
  record.put16(h, tag + 2).put16(h + 2, tag + 3);
  record.put16(v, tag + 4).put16(v + 2, tag + 5);
  record.put16(knee_pos, tag + 6).put16(knee_pos + 2, tag + 7);
  record.put16(knee_neg, tag + 8).put16(knee_neg + 2, tag + 9);
  record.put16(limit, tag + 10).put16(limit + 2, tag + 11);
}

TEST(Type2Params, SharpnessModeSelectsItsBlocksAsUnsigned) {
  type2_record record;
  const int first[4] = {1408, 1420, 1432, 1444};
  const int second[4] = {1488, 1500, 1512, 1524};
  // The four presets stored side by side get tags 0, 20, 40 and 60. Preset 1, written below with
  // its own offsets, gets 100.
  for (int p = 0; p < 4; ++p)
    put_sharpness(record, first[p], first[p] + 4, first[p] + 8, second[p],
                  second[p] + 4, second[p] + 8, static_cast<int16_t>(20 * p));
  put_sharpness(record, 412, 408, 420, 708, 712, 716, 100);
  // Percentages of 100 and zero offsets leave the presets as they are.
  record.put16(1456, 100).put16(1458, 100).put16(1462, 100);
  struct Case {
    int32_t mode;
    int16_t tag;
  };
  const Case cases[] = {{0, 0},  {1, 100}, {2, 20},        {3, 40},
                        {4, 60}, {-1, 60}, {INT32_MIN, 60}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    const type2_context c = read(record, 256, 0, k.mode);
    // Gains and corings end at 63, so for tag 60 the coarse vertical gain 64 comes out as 63 and
    // for tag 100 all six do. Knees, slopes and limits are not clamped here.
    EXPECT_EQ(c.fine_edge_gain, std::min(k.tag + 0, 63));
    EXPECT_EQ(c.fine_edge_coring, std::min(k.tag + 1, 63));
    EXPECT_EQ(c.coarse_h_gain, std::min(k.tag + 2, 63));
    EXPECT_EQ(c.coarse_h_coring, std::min(k.tag + 3, 63));
    EXPECT_EQ(c.coarse_v_gain, std::min(k.tag + 4, 63));
    EXPECT_EQ(c.coarse_v_coring, std::min(k.tag + 5, 63));
    EXPECT_EQ(c.coarse_knee_pos, k.tag + 6);
    EXPECT_EQ(c.coarse_slope_pos, k.tag + 7);
    EXPECT_EQ(c.coarse_knee_neg, k.tag + 8);
    EXPECT_EQ(c.coarse_slope_neg, k.tag + 9);
    EXPECT_EQ(c.coarse_limit_pos, k.tag + 10);
    EXPECT_EQ(c.coarse_limit_neg, k.tag + 11);
  }
}

// The result is gain x percent / 100, truncated and then clamped to 0..63: 10 x 33 / 100 = 3, and
// 50 x 150 / 100 = 75 becomes 63. The sign is judged after scaling, so -5 at -100 percent gives 5.
TEST(Type2Params, EdgeGainsAreScaledByPercentages) {
  struct Case {
    int16_t gain, percent, scaled;
  };
  const Case cases[] = {{40, 100, 40},
                        {40, 0, 0},
                        {50, 150, 63},
                        {40, -1, 0},
                        {10, 33, 3},
                        {63, 99, 62},
                        {-5, -100, 5},
                        // The product is read as 16 bits before the clamp.
                        {32767, 32767, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.gain << " x " << k.percent);
    type2_record record;
    // The percentages do not follow the order of the gains: 1458 scales the fine gain at 1408,
    // 1462 the coarse horizontal one and 1456 the coarse vertical one.
    record.put16(1408, k.gain)
        .put16(1412, k.gain)
        .put16(1416, k.gain)
        .put16(1458, k.percent)
        .put16(1462, k.percent)
        .put16(1456, k.percent);
    const type2_context c = read(record);
    EXPECT_EQ(c.fine_edge_gain, k.scaled);
    EXPECT_EQ(c.coarse_h_gain, k.scaled);
    EXPECT_EQ(c.coarse_v_gain, k.scaled);
  }
}

TEST(Type2Params, CoringTextureAndFlatGainAdjustments) {
  type2_record record;
  // Each adjustment is added and the result clamped, except that the flat gain's is subtracted: 16
  // - (-20) = 36, limited to 31. The texture threshold 1000 + 100 stops at 1023, the end of its
  // ten bits.
  record.put16(1410, 5)
      .put16(1460, -10)  // fine coring 5 - 10
      .put16(1414, 60)
      .put16(1464, 10)  // coarse h coring 60 + 10
      .put16(1418, 7)
      .put16(1466, 3)  // coarse v coring 7 + 3
      .put32(80, 1000)
      .put16(1470, 100)
      .put16(84, 16)
      .put16(1468, -20);
  const type2_context c = read(record);
  EXPECT_EQ(c.fine_edge_coring, 0);
  EXPECT_EQ(c.coarse_h_coring, 63);
  EXPECT_EQ(c.coarse_v_coring, 10);
  EXPECT_EQ(c.texture_threshold, 1023);
  EXPECT_EQ(c.flat_detail_gain, 31);

  // The coring sum is taken in 16 bits: 32767 + 1 wraps negative.
  record.put16(1410, 32767).put16(1460, 1).put16(1470, -1000).put16(1468, 10);
  // The record is reused, so the texture threshold is still 1000 and the flat gain 16 before
  // adjustment, giving 0 and 6. Without the wrap the fine coring would have been clamped to 63,
  // not 0.
  const type2_context wrapped = read(record);
  EXPECT_EQ(wrapped.fine_edge_coring, 0);
  EXPECT_EQ(wrapped.texture_threshold, 0);
  EXPECT_EQ(wrapped.flat_detail_gain, 6);
}

// The ratio is 100 x red gain / reference, truncated. Between the bounds the knee is interpolated:
// ratio 90 in 80..120 gives 200 + 100 x 10 / 40 = 225. The upper bound is decided first, which is
// why equal bounds give the upper knee and why ratio 100 with bounds 120 and 80 gives 300. The
// mode depends on the lower bound alone.
TEST(Type2Params, BrightKneeFollowsTheRedGainRatio) {
  struct Case {
    int32_t red_gain;
    int16_t reference, lo, hi;
    int16_t knee, mode;
  };
  // k_lo 200, k_hi 300; mode 11 below the lower bound, else 22.
  const Case cases[] = {
      {777, 0, 80, 120, 250, 22},  // reference 0: ratio 100
      {79, 100, 80, 120, 200, 11},
      {80, 100, 80, 120, 200, 22},
      {121, 100, 80, 120, 300, 22},
      {120, 100, 80, 120, 300, 22},
      {90, 100, 80, 120, 225, 22},
      {100, 100, 100, 100, 300, 22},     // equal bounds: the upper knee
      {300, 256, 100, 200, 217, 22},     // ratio 30000 / 256 = 117
      {-300, 256, -200, -100, 283, 22},  // ratio -117
      {300, -256, -200, -100, 283, 22},
      {-79, -100, 80, 120, 200, 11},
      {400, 100, 120, 80, 300, 22},  // inverted bounds never interpolate
      {100, 100, 120, 80, 300, 11},
      {70, 100, 120, 80, 200, 11},
      // 100 x red gain wraps to INT32_MIN; divided by -1 it stays there,
      // whose low 16 bits give the ratio 0.
      {536870912, -1, -10, 10, 250, 22},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.red_gain << " / " << k.reference);
    type2_record record;
    record.put16(1472, 11)
        .put16(1474, 22)
        .put16(1476, k.lo)
        .put16(1478, k.hi)
        .put16(1480, 200)
        .put16(1482, 300)
        .put16(1484, k.reference);
    const type2_context c = read(record, k.red_gain);
    EXPECT_EQ(c.chroma_bright_knee, k.knee);
    EXPECT_EQ(c.chroma_bright_mode, k.mode);
  }
}

TEST(Type2Params, EdgeAndChromaFieldsComeFromTheirOffsets) {
  type2_record record;
  // Each 16-bit field holds its own offset, so an expected value below is also the place it was
  // read from.
  for (int offset = 416; offset <= 494; offset += 2)
    record.put16(offset, offset);
  record.put16(192, 1).put16(196, 2).put16(200, 3).put16(212, -4).put16(220, 5);
  // Version 3 makes the reader use the word at 484, which replaces what the loop wrote there. In
  // 0xFFFE only bit 0 is clear, so the expected 0 shows that the other bits are ignored.
  record.put16(720, 3).put32(484, 0xFFFE);
  const type2_context c = read(record);
  EXPECT_EQ(c.luma_red_weight, 1);
  EXPECT_EQ(c.luma_green_weight, 2);
  EXPECT_EQ(c.luma_blue_weight, 3);
  EXPECT_EQ(c.luma_offset, -4);
  EXPECT_EQ(c.chroma_coring, 5);
  EXPECT_EQ(c.luma_edge_gain, 416);
  EXPECT_EQ(c.luma_edge_coring, 418);
  EXPECT_EQ(c.chroma_dark_knee, 424);
  EXPECT_EQ(c.chroma_dark_mode, 426);
  EXPECT_EQ(c.chroma_edge_threshold, 432);
  EXPECT_EQ(c.chroma_edge_mode, 434);
  EXPECT_EQ(c.edge_dark_knee, 436);
  EXPECT_EQ(c.edge_dark_mode, 438);
  EXPECT_EQ(c.edge_bright_knee, 440);
  EXPECT_EQ(c.edge_bright_mode, 442);
  EXPECT_EQ(c.luma_ceiling, 444);
  EXPECT_EQ(c.chroma_filter_mode, 448);
  EXPECT_EQ(c.cb_knee_pos, 452);
  EXPECT_EQ(c.cb_slope_neg, 458);
  EXPECT_EQ(c.cr_knee_pos, 460);
  EXPECT_EQ(c.cr_slope_neg, 466);
  EXPECT_EQ(c.fine_knee_pos, 468);
  EXPECT_EQ(c.fine_slope_neg, 474);
  EXPECT_EQ(c.edge_mix, 476);
  EXPECT_EQ(c.luma_pair_mode, 480);
  EXPECT_EQ(c.chroma_offset_only, 0);
  EXPECT_EQ(c.fine_limit_pos, 488);
  EXPECT_EQ(c.fine_limit_neg, 490);
  EXPECT_EQ(c.cb_offset, 492);
  EXPECT_EQ(c.cr_offset, 494);
}

}  // namespace
}  // namespace rawdev
