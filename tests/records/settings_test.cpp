/*
 * Checks decode_settings, which turns a record and the arguments of a call into the values that
 * take effect. Most tests build a small record from a few named fields, decode it under chosen
 * arguments and look the results up by name; fields that are not listed stay zero, and many
 * expected values rest on that. One suite uses random records of both types instead, to show that
 * the named fields alone decide the result. The remaining tests each cover a rule of one record
 * type, such as a choice of block or preset, a version gate, a scaling or a clamp.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "rawdev/records.hpp"

namespace rawdev {
namespace {

using settings_map = std::map<std::string, int64_t>;

// The map allows lookup by name whatever the order of the settings. Its [] operator gives 0 for a
// name that is not in it, so names in the expectations must be spelled exactly.
settings_map settings_of(record_type type, const std::vector<uint8_t>& record,
                         const record_arguments& arguments) {
  settings_map m;
  for (const named_value& v : decode_settings(type, record, arguments)) {
    m[v.name] = v.value;
  }
  return m;
}

std::vector<uint8_t> build(record_type type,
                           const std::vector<named_value>& fields) {
  return encode_fields(type, fields);
}

// Arguments that exercise every choice the readers make: each tone and
// sharpness preset, the custom fields, negative modes and gains.
std::vector<record_arguments> argument_sets() {
  std::vector<record_arguments> sets;
  for (int32_t mode : {-1, 0, 1, 2, 3, 4, 5}) {
    // Each mode gets its own pair of gains, from red 115 and blue 135 at mode -1 to red 193 and
    // blue 93 at mode 5, and is used for both mode arguments.
    sets.push_back({128 + 13 * mode, 128 - 7 * mode, mode, mode});
  }
  return sets;
}

// Flips every record bit that no field holds.
std::vector<uint8_t> with_unnamed_bits_flipped(record_type type,
                                               std::vector<uint8_t> record) {
  std::vector<uint8_t> named(record.size(), 0);
  for (const field_layout& f : record_fields(type)) {
    for (int bit = f.low_bit; bit <= f.high_bit; ++bit) {
      named[f.offset + bit / 8] |= static_cast<uint8_t>(1 << (bit % 8));
    }
  }
  for (size_t i = 0; i < record.size(); ++i) {
    // The complement is computed as an int, and the cast keeps its low byte. With a mask of 0x0F,
    // the byte 0x35 becomes 0x35 ^ 0xF0 = 0xC5: the named low half stays and the rest is inverted.
    record[i] = static_cast<uint8_t>(record[i] ^ ~named[i]);
  }
  return record;
}

class RecordSettingsTest : public testing::TestWithParam<record_type> {};

INSTANTIATE_TEST_SUITE_P(BothTypes, RecordSettingsTest,
                         testing::Values(record_type::type1,
                                         record_type::type2),
                         [](const auto& info) {
                           return info.param == record_type::type1 ? "Type1"
                                                                   : "Type2";
                         });

// The readers read nothing outside the fields, so the stored fields alone
// decide the settings.
TEST_P(RecordSettingsTest, BitsNoFieldHoldsDoNotChangeAnySetting) {
  const record_type type = GetParam();
  std::mt19937 rng(5);
  for (int n = 0; n < 24; ++n) {
    std::vector<uint8_t> record(record_size(type));
    for (uint8_t& b : record) b = static_cast<uint8_t>(rng());
    // Also records whose gated parts are read: the filter block of type 2
    // with old and new versions, the extra pair of type 1 enabled.
    std::vector<named_value> gates;
    // Of every three type-2 records, the first keeps its random switch and version, the second is
    // switched on with version 2 and the third with version 3. A random switch may hold something
    // other than 1, which would leave the filter block unread.
    if (type == record_type::type2 && n % 3 != 0) {
      gates = {{"filter_block.switch", 1},
               {"params_version", n % 3 == 1 ? 2 : 3}};
    }
    if (type == record_type::type1 && n % 2) {
      gates = {{"extra_wb_pair_enable", 1}};
    }
    // The random record is the base, so only the gate fields are overwritten. This must come
    // before the gains are read back below and before the two variants are made.
    record = encode_fields(type, gates, record);
    auto arguments = argument_sets();
    if (type == record_type::type1) {
      // Gains that match the extra pair and one of the alternative pairs.
      const auto f = decode_fields(type, record);
      auto value = [&](const std::string& name) {
        // The search result is used without a check, so the name must be one that decode_fields
        // lists for type 1.
        return static_cast<int32_t>(
            std::find_if(f.begin(), f.end(), [&](auto& v) {
              return v.name == name;
            })->value);
      };
      // Random pairs would hardly ever equal the fixed gains of argument_sets, so the matching
      // gains are taken from the record itself.
      arguments.push_back({value("extra_wb_pair.red_gain"),
                           value("extra_wb_pair.blue_gain"), 0, 0});
      arguments.push_back({value("alt_wb_pairs[3].red_gain"),
                           value("alt_wb_pairs[3].blue_gain"), 0, 0});
    }
    // The two variants differ from the record in opposite ways: one has every unnamed bit
    // inverted, the other has them all cleared. Both must still give the same settings.
    const auto flipped = with_unnamed_bits_flipped(type, record);
    const auto rebuilt = encode_fields(type, decode_fields(type, record));
    for (const record_arguments& a : arguments) {
      const auto want = decode_settings(type, record, a);
      EXPECT_EQ(decode_settings(type, flipped, a), want);
      EXPECT_EQ(decode_settings(type, rebuilt, a), want);
    }
  }
}

TEST(Type1SettingsTest, PairListChoosesTheAlternativeBlock) {
  // The two blocks hold different values for the same settings, so each result shows which block
  // was read.
  const std::vector<named_value> blocks = {
      {"main_colour_block.colour_gain[2]", 11},
      {"alt_colour_block.colour_gain[2]", 22},
      {"alt_colour_block.red_from_chroma2", 1023},
      {"main_colour_block.red_from_chroma2", 511}};
  // Takes its list by value because the block fields are appended to it; each call starts afresh
  // from the same blocks.
  auto with = [&](std::vector<named_value> extra) {
    extra.insert(extra.end(), blocks.begin(), blocks.end());
    return build(record_type::type1, extra);
  };
  const record_arguments gains{256, 300, 0, 0};
  const auto in_list = with(
      {{"alt_wb_pairs[5].red_gain", 256}, {"alt_wb_pairs[5].blue_gain", 300}});
  auto s = settings_of(record_type::type1, in_list, gains);
  // 22 comes from the alternative block, chosen because both gains equal pair 5. Its 1023 is read
  // as a signed ten-bit number, 1023 - 1024 = -1, whereas 511 from the main block further down
  // stays positive.
  EXPECT_EQ(s["colour_gain[2]"], 22);
  EXPECT_EQ(s["red_from_chroma2"], -1);
  // The same pair as the extra pair counts only when enabled.
  const auto extra =
      with({{"extra_wb_pair.red_gain", 256}, {"extra_wb_pair.blue_gain", 300}});
  s = settings_of(record_type::type1, extra, gains);
  EXPECT_EQ(s["colour_gain[2]"], 11);
  EXPECT_EQ(s["red_from_chroma2"], 511);
  const auto enabled = with({{"extra_wb_pair.red_gain", 256},
                             {"extra_wb_pair.blue_gain", 300},
                             {"extra_wb_pair_enable", 1}});
  EXPECT_EQ(settings_of(record_type::type1, enabled, gains)["colour_gain[2]"],
            22);
  // An all-zero pair list matches zero gains.
  EXPECT_EQ(
      settings_of(record_type::type1, with({}), {0, 0, 0, 0})["colour_gain[2]"],
      22);
}

TEST(Type1SettingsTest, RedGainInterpolatesKneeAndCeilingBetweenBlocks) {
  // The low gain limit selects the alternative block's value and the high limit the main block's.
  // For the ceiling both limits are 120, so there is no range to interpolate over and the value
  // jumps from 3000 to 4000 at 120.
  const auto record =
      build(record_type::type1, {{"knee_gain_high", 120},
                                 {"knee_gain_low", 80},
                                 {"main_colour_block.chroma_bright_knee", 300},
                                 {"alt_colour_block.chroma_bright_knee", 200},
                                 {"ceiling_gain_high", 120},
                                 {"ceiling_gain_low", 120},
                                 {"main_colour_block.luma_ceiling", 4000},
                                 {"alt_colour_block.luma_ceiling", 3000},
                                 {"alt_wb_pairs[0].red_gain", 1}});
  struct Case {
    int32_t red_gain;
    int64_t knee, ceiling;
  };
  // g = red_gain x 0.78125, truncated: 128 -> 100, 104 -> 81, 154 -> 120.
  const Case cases[] = {{128, 250, 3000},
                        {104, 202, 3000},
                        {154, 300, 4000},
                        {102, 200, 3000},
                        {-1, 200, 3000}};
  // The knee is 200 + (g - 80) x 100 / 40, held to 200..300: g = 100 gives 250 and g = 81 gives
  // 202.5, truncated to 202. A red gain of 102 gives g = 79, below the low limit, so the knee
  // stays at 200.
  for (const Case& c : cases) {
    // The blue gain of 7 belongs to none of the pairs in the record, so no case matches the
    // alternative list.
    auto s = settings_of(record_type::type1, record, {c.red_gain, 7, 0, 0});
    EXPECT_EQ(s["chroma_bright_knee"], c.knee) << c.red_gain;
    EXPECT_EQ(s["luma_ceiling"], c.ceiling) << c.red_gain;
  }
}

TEST(Type1SettingsTest, PackedAndShiftedFieldsDecode) {
  const auto record =
      build(record_type::type1, {{"tone_preset[1].luma_strength", 0x123},
                                 {"tone_preset[1].luma_weight", 5},
                                 {"tone_preset[1].luma_band", 3},
                                 {"tone_preset[1].chroma_weight", 9},
                                 {"tone_preset[4].chroma_shape", 77},
                                 {"chroma1_luma_weight", -1},
                                 {"chroma2_luma_weight", 65535},
                                 {"cd_coring", 3},
                                 {"h_detail_coring", 5},
                                 {"cr_half_knee_neg", 2},
                                 {"sharpen_preset[3].v_gain", 9},
                                 {"row_phase", 1}});
  auto s = settings_of(record_type::type1, record, {});
  EXPECT_EQ(s["tone_preset[1].luma_strength"], 291);
  // No luma shape is given for preset 1 above; the reader works it out from the fields that are.
  // Preset 4 has a chroma shape of its own, which comes back unchanged.
  EXPECT_EQ(s["tone_preset[1].luma_shape"], 186);
  EXPECT_EQ(s["tone_preset[1].chroma_shape"], 0);  // band 0
  EXPECT_EQ(s["tone_preset[4].chroma_shape"], 77);
  EXPECT_EQ(s["chroma1_luma_weight"], -1);
  // A stored value with bit 4 set is lowered by 32: 31 becomes -1, and 65535 becomes 65503 because
  // the higher bits are kept.
  EXPECT_EQ(s["chroma2_luma_weight"], 65503);
  // The coring and knee values are stored in coarser units: 3 x 16 = 48, 5 x 4 = 20 and 2 x 16 =
  // 32.
  EXPECT_EQ(s["cd_coring"], 48);
  EXPECT_EQ(s["h_detail_coring"], 20);
  EXPECT_EQ(s["cr_half_knee_neg"], 32);
  EXPECT_EQ(s["sharpen_preset[3].v_gain"], 9);
  EXPECT_EQ(s["column_phase"], 0);
  EXPECT_EQ(s["row_phase"], 1);
}

TEST(Type1SettingsTest, JsonNestsPresetsAsObjectsInIndexOrder) {
  const auto json = to_json(decode_settings(
      record_type::type1,
      build(record_type::type1, {{"tone_preset[0].luma_strength", 9}}), {}));
  // The expected text includes the line breaks and indentation, so it fixes the layout as well as
  // the order of strength before shape.
  EXPECT_NE(json.find("\"tone_preset\": [\n    {\n      \"luma_strength\": 9,"
                      "\n      \"luma_shape\": 0,"),
            std::string::npos)
      << json;
  // The closing bracket is part of the text, which fixes the number of gains at four.
  EXPECT_NE(json.find("\"colour_gain\": [\n    0,\n    0,\n    0,\n    0\n  ]"),
            std::string::npos);
}

TEST(Type2SettingsTest, VersionGateAndTapWidth) {
  const std::vector<named_value> base = {
      {"hv_detail_attenuation", 7},
      {"false_colour_threshold", 100},
      {"false_colour_slope", 3},
      {"chroma_offset_only", 1},
      {"filter_block.switch", 1},
      {"filter_block.luma_v_taps[0]", 0x1F},
      {"filter_block.luma_v_taps[1]", -1},
  };
  // Works on a copy of base, so the records differ in nothing but their version.
  auto with_version = [&](int64_t version) {
    auto fields = base;
    fields.push_back({"params_version", version});
    return settings_of(record_type::type2, build(record_type::type2, fields),
                       {});
  };
  auto v2 = with_version(2);
  // Version 2 ignores the four stored values and uses fixed ones, of which only the threshold is
  // not zero.
  EXPECT_EQ(v2["hv_detail_attenuation"], 0);
  EXPECT_EQ(v2["false_colour_threshold"], 511);
  EXPECT_EQ(v2["false_colour_slope"], 0);
  EXPECT_EQ(v2["chroma_offset_only"], 0);
  // The stored 0x1F has its fifth bit set, so read as five bits it is 31 - 32 = -1. Read as six
  // bits, as for version 3, the sign bit is clear and it is 31. The other tap is -1 at either
  // width.
  EXPECT_EQ(v2["luma_v_taps[0]"], -1);  // five bits
  EXPECT_EQ(v2["luma_v_taps[1]"], -1);
  auto v3 = with_version(3);
  EXPECT_EQ(v3["hv_detail_attenuation"], 7);
  EXPECT_EQ(v3["false_colour_threshold"], 100);
  EXPECT_EQ(v3["false_colour_slope"], 3);
  EXPECT_EQ(v3["chroma_offset_only"], 1);
  EXPECT_EQ(v3["luma_v_taps[0]"], 31);  // six bits
  EXPECT_EQ(v3["luma_v_taps[1]"], -1);
  // A negative version counts as old for the threshold but still reads taps of six bits, so the
  // two decisions cannot share one comparison.
  auto negative = with_version(-5);
  EXPECT_EQ(negative["false_colour_threshold"], 511);
  EXPECT_EQ(negative["luma_v_taps[0]"], 31);
}

TEST(Type2SettingsTest, FilterBlockIsReadOnlyWhenSwitchedOn) {
  // Only the value 1 switches the block on. Trying 2 as well catches a reader that accepts any
  // non-zero value.
  for (int64_t on : {0, 2}) {
    auto s = settings_of(
        record_type::type2,
        build(record_type::type2, {{"filter_block.switch", on},
                                   {"filter_block.luma_h_taps[0]", 5},
                                   {"filter_block.chroma_v_shift", 9}}),
        {});
    // The stored 5 and 9 must not appear; the settings fall back to built-in taps and shifts, in
    // which the entries checked below are 1.
    EXPECT_EQ(s["luma_h_taps[0]"], 0);
    EXPECT_EQ(s["luma_h_taps[5]"], 1);
    EXPECT_EQ(s["luma_v_taps[3]"], 1);
    EXPECT_EQ(s["chroma_h_taps[2]"], 1);
    EXPECT_EQ(s["chroma_v_taps[3]"], 1);
    EXPECT_EQ(s["chroma_v_shift"], 1);
  }
}

TEST(Type2SettingsTest, ModesChooseTonePresetAndSharpnessPreset) {
  // The gain percentage has to be 100 here, since one left at zero would turn every coarse_h_gain
  // into 0.
  const auto record =
      build(record_type::type2, {{"tone_preset[0].tone_strength", 10},
                                 {"tone_preset[5].tone_strength", 50},
                                 {"tone_preset[5].pre_curve_points[1]", 1023},
                                 {"tone_preset[5].post_curve_points[20]", -7},
                                 {"tone_preset[1].tone_strength", 99},
                                 {"tone_preset[1].tone_band", 2},
                                 {"tone_preset[1].tone_weight", 63},
                                 {"tone_preset[1].pre_curve_points[20]", 4444},
                                 {"sharpness_preset[4].coarse_h_gain", 40},
                                 {"sharpness_preset[4].coarse_limit_neg", -3},
                                 {"sharpness_preset[1].coarse_h_gain", 20},
                                 {"adjustments.coarse_h_gain_percent", 100}});
  // Modes -1 and 5 give the same result, but with a different index for each kind: tone preset 5
  // and sharpness preset 4.
  for (int32_t mode : {-1, 5}) {
    auto s = settings_of(record_type::type2, record, {128, 128, mode, mode});
    EXPECT_EQ(s["tone_strength"], 50);
    EXPECT_EQ(s["pre_curve_points[1]"], 1023);
    EXPECT_EQ(s["post_curve_points[20]"], -7);
    EXPECT_EQ(s["coarse_h_gain"], 40);
    EXPECT_EQ(s["coarse_limit_neg"], -3);
  }
  auto custom = settings_of(record_type::type2, record, {128, 128, 1, 1});
  EXPECT_EQ(custom["tone_strength"], 99);
  EXPECT_EQ(custom["tone_shape"], 64);
  EXPECT_EQ(custom["pre_curve_points[20]"], 4444);
  EXPECT_EQ(custom["coarse_h_gain"], 20);
  // Default arguments select tone preset 0, whose strength is 10.
  EXPECT_EQ(settings_of(record_type::type2, record, {})["tone_strength"], 10);
}

TEST(Type2SettingsTest, AdjustmentsAndRedGainKnee) {
  const auto record =
      build(record_type::type2, {{"sharpness_preset[0].fine_edge_gain", 50},
                                 {"adjustments.fine_edge_gain_percent", 150},
                                 {"sharpness_preset[0].coarse_h_gain", 10},
                                 {"sharpness_preset[0].coarse_v_gain", 20},
                                 {"adjustments.coarse_h_gain_percent", 33},
                                 {"sharpness_preset[0].fine_edge_coring", 5},
                                 {"adjustments.fine_edge_coring_add", -10},
                                 {"flat_detail_gain", 16},
                                 {"adjustments.flat_detail_gain_subtract", -20},
                                 {"adjustments.red_ratio_low", 80},
                                 {"adjustments.red_ratio_high", 120},
                                 {"adjustments.bright_knee_low", 200},
                                 {"adjustments.bright_knee_high", 300},
                                 {"adjustments.bright_mode_below", 4},
                                 {"adjustments.bright_mode_otherwise", 6},
                                 {"cb_red_weight", -424}});
  auto s = settings_of(record_type::type2, record, {});
  // Results are truncated and clamped: 50 x 150% = 75 is held to 63, 10 x 33% = 3.3 becomes 3, 5 -
  // 10 is raised to 0, and 16 - (-20) = 36 is held to 31.
  EXPECT_EQ(s["fine_edge_gain"], 63);
  EXPECT_EQ(s["coarse_h_gain"], 3);
  EXPECT_EQ(s["coarse_v_gain"], 0);  // percentage 0
  EXPECT_EQ(s["fine_edge_coring"], 0);
  EXPECT_EQ(s["flat_detail_gain"], 31);
  // The ratio of 100 lies halfway between 80 and 120, so the knee is halfway between 200 and 300.
  EXPECT_EQ(s["chroma_bright_knee"], 250);  // reference 0: ratio 100
  EXPECT_EQ(s["chroma_bright_mode"], 6);
  EXPECT_EQ(s["cb_red_weight"], -424);
  // Only the reference is changed in the record above. At 100 it makes the ratio in percent equal
  // to the red gain passed in, so the limits can be tested directly.
  auto referenced = [&](int32_t red_gain) {
    const named_value reference{"adjustments.red_gain_reference", 100};
    return settings_of(
        record_type::type2,
        encode_fields(record_type::type2, {&reference, 1}, record),
        {red_gain, 128, 0, 0});
  };
  EXPECT_EQ(referenced(79)["chroma_bright_knee"], 200);
  // The mode switches strictly below the low ratio: 79 gives 4, while 80 already gives 6. Outside
  // the two limits the knee keeps the nearer end value.
  EXPECT_EQ(referenced(79)["chroma_bright_mode"], 4);
  EXPECT_EQ(referenced(80)["chroma_bright_mode"], 6);
  EXPECT_EQ(referenced(121)["chroma_bright_knee"], 300);
}

TEST(RecordSettingsErrorsTest, RecordOfTheWrongSizeIsRefused) {
  // A vector of 656 bytes is not the length of a type-2 record. Only the exception type is checked
  // here, not its message.
  EXPECT_THROW(
      decode_settings(record_type::type2, std::vector<uint8_t>(656), {}),
      record_error);
}

}  // namespace
}  // namespace rawdev
