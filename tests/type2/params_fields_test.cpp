/*
 * Checks the table type2_fields, which says where each parameter sits in the type-2 record and how
 * its sign is read. The first test compares the table with a layout written out by hand in
 * type2_layout, a map from field name to byte offset and bit range. The second compares the sign
 * handling of selected fields with expected pairs. Both look fields up by name, so the names built
 * here must match the table's spelling, including indices and dotted prefixes.
 */
#include "type2/params_fields.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "common/record_fields_testing.hpp"

namespace rawdev {
namespace {

// The record layout as the format describes it, row by row.
std::map<std::string, field_span> type2_layout() {
  // A span is the byte offset of a field's unit, then its first and last bit, both inclusive. The
  // helpers below cover the common shapes: half for 16 bits, byte for 8, and curve for a run of
  // points.
  std::map<std::string, field_span> m;
  auto half = [&](const std::string& n, int at) { m[n] = {at, 0, 15}; };
  auto byte = [&](const std::string& n, int at) { m[n] = {at, 0, 7}; };
  auto curve = [&](const std::string& n, int points, int last) {
    for (int k = 0; k < 20; ++k) {
      // Two 10-bit points share each 32-bit word, the even one in bits 0 to 9 and the odd one in
      // bits 16 to 25. Point 7 of a curve at 100 is thus in the word at 112, upper half.
      m[indexed(n, k)] = {points + 4 * (k / 2), k % 2 ? 16 : 0, k % 2 ? 25 : 9};
    }
    // The twenty-first point has no partner and takes a full 16-bit field at an offset of its own,
    // so callers pass that offset separately.
    m[indexed(n, 20)] = {last, 0, 15};
  };
  half("params_version", 720);
  for (int k = 0; k < 4; ++k) byte("black_level_" + std::to_string(k), 8 + k);
  byte("post_offset_0", 24);
  byte("post_offset_12", 25);
  byte("post_offset_3", 26);
  half("wb_gain_1", 14);
  half("wb_gain_2", 16);
  // The two phases are neighbouring single bits of one unit, so first and last bit are equal.
  m["raw_column_phase"] = {20, 0, 0};
  m["raw_row_phase"] = {20, 1, 1};
  half("white_level", 28);
  half("hv_detail_attenuation", 36);
  m["demosaic_column_phase"] = {56, 0, 0};
  m["demosaic_row_phase"] = {56, 1, 1};
  half("luma_median_detail_limit", 64);
  half("chroma_median_detail_limit", 66);
  half("luma_median_deviation_limit", 68);
  half("chroma_median_deviation_limit", 70);
  half("prefilter_mode", 72);
  byte("directional_threshold", 76);
  byte("directional_slope", 78);
  m["texture_threshold"] = {80, 0, 9};
  m["texture_slope"] = {80, 16, 20};
  half("flat_detail_gain", 84);
  m["median_edge_threshold"] = {88, 0, 8};
  m["median_edge_slope"] = {88, 16, 19};
  half("prefilter_strength", 92);
  m["red_detail_gain"] = {96, 0, 3};
  m["blue_detail_gain"] = {96, 8, 11};
  m["detail_coring"] = {96, 16, 20};
  // Each matrix row fills three bytes of a four-byte word, so the offsets skip 183 and 187 and
  // cannot be computed as 180 + k.
  const int matrix[] = {180, 181, 182, 184, 185, 186, 188, 189, 190};
  for (int k = 0; k < 9; ++k) byte(indexed("colour_matrix", k), matrix[k]);
  half("luma_red_weight", 192);
  half("luma_green_weight", 196);
  half("luma_blue_weight", 200);
  m["cb_red_weight"] = {204, 0, 12};
  m["cb_blue_weight"] = {204, 16, 28};
  m["cr_red_weight"] = {208, 0, 12};
  m["cr_blue_weight"] = {208, 16, 28};
  half("luma_offset", 212);
  half("chroma_coring", 220);
  m["false_colour_threshold"] = {232, 0, 8};
  m["false_colour_slope"] = {232, 16, 20};
  // Plain 16-bit fields whose offsets follow no formula, listed as name and offset. A prefix such
  // as filter_block. is part of the name under which the field is looked up.
  const std::pair<const char*, int> halves[] = {
      {"luma_edge_gain", 416},
      {"luma_edge_coring", 418},
      {"chroma_dark_knee", 424},
      {"chroma_dark_mode", 426},
      {"chroma_edge_threshold", 432},
      {"chroma_edge_mode", 434},
      {"edge_dark_knee", 436},
      {"edge_dark_mode", 438},
      {"edge_bright_knee", 440},
      {"edge_bright_mode", 442},
      {"luma_ceiling", 444},
      {"chroma_filter_mode", 448},
      {"cb_knee_pos", 452},
      {"cb_slope_pos", 454},
      {"cb_knee_neg", 456},
      {"cb_slope_neg", 458},
      {"cr_knee_pos", 460},
      {"cr_slope_pos", 462},
      {"cr_knee_neg", 464},
      {"cr_slope_neg", 466},
      {"fine_knee_pos", 468},
      {"fine_slope_pos", 470},
      {"fine_knee_neg", 472},
      {"fine_slope_neg", 474},
      {"edge_mix", 476},
      {"luma_pair_mode", 480},
      {"fine_limit_pos", 488},
      {"fine_limit_neg", 490},
      {"cb_offset", 492},
      {"cr_offset", 494},
      {"filter_block.switch", 496},
      {"filter_block.luma_h_shift", 520},
      {"filter_block.luma_v_shift", 522},
      {"filter_block.chroma_h_shift", 524},
      {"filter_block.chroma_v_shift", 526},
      {"filter_block.horizontal_filter_mode", 532},
      {"filter_block.vertical_filter_mode", 534},
      {"adjustments.coarse_v_gain_percent", 1456},
      {"adjustments.fine_edge_gain_percent", 1458},
      {"adjustments.fine_edge_coring_add", 1460},
      {"adjustments.coarse_h_gain_percent", 1462},
      {"adjustments.coarse_h_coring_add", 1464},
      {"adjustments.coarse_v_coring_add", 1466},
      {"adjustments.flat_detail_gain_subtract", 1468},
      {"adjustments.texture_threshold_add", 1470},
      {"adjustments.bright_mode_below", 1472},
      {"adjustments.bright_mode_otherwise", 1474},
      {"adjustments.red_ratio_low", 1476},
      {"adjustments.red_ratio_high", 1478},
      {"adjustments.bright_knee_low", 1480},
      {"adjustments.bright_knee_high", 1482},
      {"adjustments.red_gain_reference", 1484},
  };
  for (const auto& [n, at] : halves) half(n, at);
  m["chroma_offset_only"] = {484, 0, 0};
  for (int k = 0; k < 6; ++k) {
    // Three 6-bit taps go to a word, each starting on a byte boundary. Tap 4 is in the word at
    // 504, bits 8 to 13.
    m[indexed("filter_block.luma_h_taps", k)] = {500 + 4 * (k / 3), 8 * (k % 3),
                                                 8 * (k % 3) + 5};
  }
  // All four vertical taps share one word per channel, one to a byte: 6 bits wide for luma and 4
  // for chroma.
  for (int k = 0; k < 4; ++k) {
    m[indexed("filter_block.luma_v_taps", k)] = {508, 8 * k, 8 * k + 5};
    m[indexed("filter_block.chroma_v_taps", k)] = {516, 8 * k, 8 * k + 3};
  }
  for (int k = 0; k < 3; ++k) {
    m[indexed("filter_block.chroma_h_taps", k)] = {512, 8 * k, 8 * k + 3};
  }
  // Preset 1 is laid out apart from the others. Its strength is a 7-bit field sharing a word with
  // a weight and a band, and the last points of its curves sit at 224 and 228, away from the other
  // points, which fill 100 to 179.
  m["tone_preset[1].tone_strength"] = {32, 0, 6};
  m["tone_preset[1].tone_weight"] = {32, 12, 17};
  m["tone_preset[1].tone_band"] = {32, 24, 31};
  curve("tone_preset[1].pre_curve_points", 100, 224);
  curve("tone_preset[1].post_curve_points", 140, 228);
  // The other presets repeat one block of 96 bytes, given as index and base offset. Index 1 is
  // absent because its fields are set above.
  const int tone_groups[][2] = {
      {0, 768}, {2, 864}, {3, 960}, {4, 1056}, {5, 1152}};
  for (const auto& [k, g] : tone_groups) {
    const std::string p = indexed("tone_preset", k) + ".";
    half(p + "tone_strength", g);
    half(p + "tone_shape", g + 4);
    // Twenty points take ten words, or 40 bytes, so the points at g + 8 end just before the last
    // point at g + 48. The second curve repeats this from g + 52.
    curve(p + "pre_curve_points", g + 8, g + 48);
    curve(p + "post_curve_points", g + 52, g + 92);
  }
  // Each sharpness preset: its first block's three words, then its second
  // block's, as (lo, hi) pairs.
  const char* sharpness_pairs[][2] = {{"fine_edge_gain", "fine_edge_coring"},
                                      {"coarse_h_gain", "coarse_h_coring"},
                                      {"coarse_v_gain", "coarse_v_coring"},
                                      {"coarse_knee_pos", "coarse_slope_pos"},
                                      {"coarse_knee_neg", "coarse_slope_neg"},
                                      {"coarse_limit_pos", "coarse_limit_neg"}};
  // Each row starts with the preset index, followed by six word offsets in the order of
  // sharpness_pairs. Preset 1 breaks the pattern of the rest: its first three offsets do not
  // ascend.
  const int sharpness_words[][7] = {{0, 1408, 1412, 1416, 1488, 1492, 1496},
                                    {1, 412, 408, 420, 708, 712, 716},
                                    {2, 1420, 1424, 1428, 1500, 1504, 1508},
                                    {3, 1432, 1436, 1440, 1512, 1516, 1520},
                                    {4, 1444, 1448, 1452, 1524, 1528, 1532}};
  for (const auto& words : sharpness_words) {
    const std::string p = indexed("sharpness_preset", words[0]) + ".";
    for (int w = 0; w < 6; ++w) {
      // The offset index is one ahead of w because words[0] is the preset index. For preset 2 and
      // w = 3 this puts coarse_knee_pos at 1500 and coarse_slope_pos at 1502.
      half(p + sharpness_pairs[w][0], words[w + 1]);
      half(p + sharpness_pairs[w][1], words[w + 1] + 2);
    }
  }
  return m;
}

// The expected layout is spelled out independently of type2_fields, so a wrong offset in the table
// cannot also shift the expectation. A field added to the record needs an entry in both places.
TEST(Type2ParamFieldsTest, EachFieldSetAloneChangesExactlyItsBits) {
  expect_fields_match_layout(type2_fields.view(), type2_layout(),
                             type2_record_size);
}

TEST(Type2ParamFieldsTest, SignsFollowTheReaderDecoding) {
  std::map<std::string, std::pair<field_sign, int>> signs;
  // Indexes the table by field name, so that the cases below need not follow its order.
  for (const record_field& f : type2_fields.view()) {
    signs[field_name(f)] = {f.sign, f.sign_width};
  }
  using enum field_sign;
  // A sample of each kind of decoding, with the sign width as the second number, nonzero only for
  // packed fields. The cases sit where neighbours differ: matrix entries 0, 4 and 8 on the
  // diagonal are unsigned while 1 and 7 are signed, and curve point 19 is unsigned while the
  // 16-bit point 20 is signed.
  const std::pair<std::string, std::pair<field_sign, int>> cases[] = {
      {"params_version", {twos_complement, 0}},
      {"black_level_2", {none, 0}},
      {"colour_matrix[0]", {none, 0}},
      {"colour_matrix[1]", {twos_complement, 0}},
      {"colour_matrix[4]", {none, 0}},
      {"colour_matrix[7]", {twos_complement, 0}},
      {"colour_matrix[8]", {none, 0}},
      {"cb_red_weight", {packed, 10}},
      {"cb_blue_weight", {none, 0}},
      {"cr_red_weight", {none, 0}},
      {"cr_blue_weight", {packed, 10}},
      {"filter_block.luma_h_taps[5]", {twos_complement, 0}},
      {"filter_block.luma_v_taps[3]", {twos_complement, 0}},
      {"filter_block.chroma_v_taps[3]", {none, 0}},
      {"tone_preset[3].pre_curve_points[19]", {none, 0}},
      {"tone_preset[3].pre_curve_points[20]", {twos_complement, 0}},
      {"adjustments.red_gain_reference", {twos_complement, 0}},
  };
  for (const auto& [name, sign] : cases) EXPECT_EQ(signs[name], sign) << name;
}

}  // namespace
}  // namespace rawdev
