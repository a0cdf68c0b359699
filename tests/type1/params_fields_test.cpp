/*
 * Checks the table of type-1 record fields against a second, independently written layout. The
 * layout function maps each field name to a byte offset and an inclusive bit range, and a shared
 * helper compares that map with the table over the whole record size. A separate test looks up how
 * selected fields encode their sign. A field that is added or moved has to change in both the
 * table and this layout.
 */
#include "type1/params_fields.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/record_fields_testing.hpp"

namespace rawdev {
namespace {

// The record layout as the format describes it, row by row.
std::map<std::string, field_span> type1_layout() {
  // The map is keyed by the full field name, with array index and block prefix spelled as in the
  // table; writing a name twice would silently replace its first position.
  std::map<std::string, field_span> m;
  auto word = [&](const std::string& n, int at) { m[n] = {at, 0, 31}; };
  auto low = [&](const std::string& n, int at) { m[n] = {at, 0, 15}; };
  auto high = [&](const std::string& n, int at) { m[n] = {at, 16, 31}; };
  // Packs elements into one word from the lowest byte up: element 2 of colour_knee takes bits 16
  // to 23 of the word at 32. A count above 4 would run past bit 31.
  auto bytes = [&](const std::string& n, int at, int count) {
    for (int k = 0; k < count; ++k) {
      m[indexed(n, k)] = {at, 8 * k, 8 * k + 7};
    }
  };
  word("sep_luma_mode", 0);
  word("luma_black_level", 4);
  m["column_phase"] = {12, 0, 0};
  m["row_phase"] = {12, 1, 1};
  word("clip_offset", 20);
  word("sep_chroma_limit", 28);
  bytes("colour_knee", 32, 4);
  low("chroma1_luma_weight", 44);
  high("chroma2_luma_weight", 44);
  low("luma_step_threshold", 48);
  high("luma_step_mode", 48);
  low("chroma2_step_threshold", 52);
  high("chroma2_step_mode", 52);
  word("chroma_smooth_mode", 56);
  m["red_offset"] = {100, 0, 7};
  m["green_offset"] = {100, 8, 15};
  m["blue_offset"] = {100, 16, 23};
  // Preset 1 has a packing of its own, with 12-, 6- and 8-bit fields, and uses weight and band
  // where the other presets have a shape.
  m["tone_preset[1].luma_strength"] = {108, 0, 11};
  m["tone_preset[1].luma_weight"] = {108, 12, 17};
  m["tone_preset[1].luma_band"] = {108, 24, 31};
  m["tone_preset[1].chroma_strength"] = {112, 0, 11};
  m["tone_preset[1].chroma_weight"] = {112, 12, 17};
  m["tone_preset[1].chroma_band"] = {112, 24, 31};
  word("y_red_weight", 124);
  word("y_green_weight", 128);
  word("y_blue_weight", 132);
  word("y_offset", 148);
  word("cd_coring", 152);
  // Sharpen preset 1 shares its first two words with the detail corings, so writing a gain must
  // leave the upper half of the word alone.
  low("sharpen_preset[1].h_gain", 156);
  high("h_detail_coring", 156);
  low("sharpen_preset[1].v_gain", 160);
  high("v_detail_coring", 160);
  word("sharpen_preset[1].luma_gain", 164);
  word("luma_detail_coring", 168);
  low("chroma_dark_knee", 172);
  high("chroma_dark_mode", 172);
  low("chroma_edge_threshold", 180);
  high("chroma_edge_mode", 180);
  low("cr_half_knee_pos", 184);
  high("cr_half_knee_neg", 184);
  low("sharpen_dark_knee", 188);
  high("sharpen_dark_mode", 188);
  low("sharpen_bright_knee", 192);
  high("sharpen_bright_mode", 192);
  word("final_chroma_mode", 200);
  word("final_luma_mode", 204);
  // Index 1 is absent because that preset sits at 108. Each entry covers two words, luma first:
  // preset 3 has luma at 272 and chroma at 276.
  const int tone_words[][2] = {
      {0, 256}, {2, 264}, {3, 272}, {4, 280}, {5, 288}};
  for (const auto& [k, at] : tone_words) {
    const std::string p = indexed("tone_preset", k) + ".";
    high(p + "luma_strength", at);
    low(p + "luma_shape", at);
    high(p + "chroma_strength", at + 4);
    low(p + "chroma_shape", at + 4);
  }
  high("extra_wb_pair.red_gain", 296);
  low("extra_wb_pair.blue_gain", 296);
  // Red is in the upper half and blue in the lower; pair 7 ends the run at 332 + 28 = 360.
  for (int k = 0; k < 8; ++k) {
    const std::string p = indexed("alt_wb_pairs", k) + ".";
    high(p + "red_gain", 332 + 4 * k);
    low(p + "blue_gain", 332 + 4 * k);
  }
  // Three words for each preset, with gains in the low halves only; index 1 is again placed
  // earlier, at 156.
  const int sharpen_words[][2] = {{0, 428}, {2, 440}, {3, 452}, {4, 464}};
  for (const auto& [k, at] : sharpen_words) {
    const std::string p = indexed("sharpen_preset", k) + ".";
    low(p + "h_gain", at);
    low(p + "v_gain", at + 4);
    low(p + "luma_gain", at + 8);
  }
  // Both blocks have the same inner layout, 80 bytes long: the last word of the first is at 476 +
  // 76 = 552, directly before 556.
  const std::pair<std::string, int> blocks[] = {{"main_colour_block.", 476},
                                                {"alt_colour_block.", 556}};
  for (const auto& [b, at] : blocks) {
    low(b + "chroma_bright_mode", at);
    low(b + "chroma_bright_knee", at + 4);
    low(b + "luma_ceiling", at + 8);
    low(b + "detail_bright_knee", at + 12);
    high(b + "detail_bright_mode", at + 12);
    bytes(b + "colour_gain", at + 16, 4);
    bytes(b + "chroma1_weight", at + 20, 4);
    bytes(b + "chroma2_weight", at + 24, 4);
    const char* matrix[] = {
        "red_from_luma",   "red_from_chroma1",   "red_from_chroma2",
        "green_from_luma", "green_from_chroma1", "green_from_chroma2",
        "blue_from_luma",  "blue_from_chroma1",  "blue_from_chroma2"};
    // The matrix is stored row by row, one full word per entry, so green_from_chroma1 (i = 4) of
    // the main block is at 476 + 28 + 16 = 520.
    for (int i = 0; i < 9; ++i) word(b + matrix[i], at + 28 + 4 * i);
    low(b + "cb_rg_weight", at + 64);
    low(b + "cb_bg_weight", at + 68);
    low(b + "cr_rg_weight", at + 72);
    low(b + "cr_bg_weight", at + 76);
  }
  low("knee_gain_high", 636);
  low("knee_gain_low", 640);
  low("ceiling_gain_high", 644);
  low("ceiling_gain_low", 648);
  m["extra_wb_pair_enable"] = {652, 0, 0};
  return m;
}

TEST(Type1ParamFieldsTest, EachFieldSetAloneChangesExactlyItsBits) {
  expect_fields_match_layout(type1_fields.view(), type1_layout(),
                             type1_record_size);
}

TEST(Type1ParamFieldsTest, SignsFollowTheReaderDecoding) {
  std::map<std::string, std::pair<field_sign, int>> signs;
  // Collects sign kind and width by name, so the cases below do not depend on the order of the
  // table.
  for (const record_field& f : type1_fields.view()) {
    signs[field_name(f)] = {f.sign, f.sign_width};
  }
  using enum field_sign;
  // The sign width is separate from the bit range: chroma1_luma_weight spans 16 bits in the
  // layout, yet its packed sign has width 5. Neighbours can differ as well, as cb_rg_weight is
  // signed and cb_bg_weight is not.
  const std::pair<std::string, std::pair<field_sign, int>> cases[] = {
      {"sep_luma_mode", {twos_complement, 0}},
      {"main_colour_block.red_from_chroma2", {twos_complement, 0}},
      {"chroma1_luma_weight", {packed, 5}},
      {"chroma2_luma_weight", {packed, 5}},
      {"alt_colour_block.cb_rg_weight", {packed, 8}},
      {"alt_colour_block.cr_bg_weight", {packed, 8}},
      {"alt_colour_block.cb_bg_weight", {none, 0}},
      {"colour_knee[3]", {none, 0}},
      {"alt_wb_pairs[7].red_gain", {none, 0}},
      {"tone_preset[1].luma_band", {none, 0}},
  };
  for (const auto& [name, sign] : cases) EXPECT_EQ(signs[name], sign) << name;
}

}  // namespace
}  // namespace rawdev
