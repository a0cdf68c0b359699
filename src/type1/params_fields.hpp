// The stored fields of the type-1 parameter record: every bit that
// type1_read_params reads belongs to exactly one of them, and the reader
// finds each by name here, so offsets, bit ranges and signs are written once.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/record_fields.hpp"
#include "common/target.hpp"
#include "rawdev/rawdev.h"

namespace rawdev {
inline namespace RAWDEV_TARGET {

inline constexpr size_t type1_record_size = RAWDEV_TYPE1_PARAMS_SIZE;

// The layout is built by code, so that its repeated groups are loops over
// their offsets, and evaluated at compile time.
namespace type1_record_layout {

// Whole words are signed 32-bit numbers; halves (bits 0..15 and 16..31) and
// bytes are unsigned.
struct table : record_field_table<192> {
  constexpr void word(std::string_view name, uint16_t offset) {
    add(name, offset, 0, 31, field_sign::twos_complement);
  }
  constexpr void low(std::string_view name, uint16_t offset) {
    add(name, offset, 0, 15);
  }
  constexpr void high(std::string_view name, uint16_t offset) {
    add(name, offset, 16, 31);
  }
  // One byte per colour: byte k of the word holds colour k.
  constexpr void per_colour(std::string_view group, std::string_view name,
                            uint16_t offset) {
    for (int16_t k = 0; k < 4; ++k) {
      const auto low_bit = static_cast<uint8_t>(8 * k);
      add({group, -1, name, k, offset, low_bit,
           static_cast<uint8_t>(low_bit + 7), field_sign::none, 0});
    }
  }
  constexpr void member(std::string_view group, int16_t index,
                        std::string_view name, uint16_t offset, uint8_t low_bit,
                        uint8_t high_bit, field_sign sign = field_sign::none) {
    add({group, index, name, -1, offset, low_bit, high_bit, sign, 0});
  }
};

// Both colour blocks share one layout, given relative to the block's start.
constexpr void add_colour_block(table& t, std::string_view block,
                                uint16_t start) {
  auto low = [&](std::string_view name, uint16_t at) {
    t.add({block, -1, name, -1, static_cast<uint16_t>(start + at), 0, 15,
           field_sign::none, 0});
  };
  auto word = [&](std::string_view name, uint16_t at) {
    t.add({block, -1, name, -1, static_cast<uint16_t>(start + at), 0, 31,
           field_sign::twos_complement, 0});
  };
  auto packed_low = [&](std::string_view name, uint16_t at) {
    t.add({block, -1, name, -1, static_cast<uint16_t>(start + at), 0, 15,
           field_sign::packed, 8});
  };
  low("chroma_bright_mode", 0);
  low("chroma_bright_knee", 4);
  low("luma_ceiling", 8);
  low("detail_bright_knee", 12);
  t.add({block, -1, "detail_bright_mode", -1, static_cast<uint16_t>(start + 12),
         16, 31, field_sign::none, 0});
  t.per_colour(block, "colour_gain", static_cast<uint16_t>(start + 16));
  t.per_colour(block, "chroma1_weight", static_cast<uint16_t>(start + 20));
  t.per_colour(block, "chroma2_weight", static_cast<uint16_t>(start + 24));
  word("red_from_luma", 28);
  word("red_from_chroma1", 32);
  word("red_from_chroma2", 36);
  word("green_from_luma", 40);
  word("green_from_chroma1", 44);
  word("green_from_chroma2", 48);
  word("blue_from_luma", 52);
  word("blue_from_chroma1", 56);
  word("blue_from_chroma2", 60);
  packed_low("cb_rg_weight", 64);
  low("cb_bg_weight", 68);
  low("cr_rg_weight", 72);
  packed_low("cr_bg_weight", 76);
}

constexpr table make() {
  table t;
  t.word("sep_luma_mode", 0);
  t.word("luma_black_level", 4);
  t.add("column_phase", 12, 0, 0);
  t.add("row_phase", 12, 1, 1);
  t.word("clip_offset", 20);
  t.word("sep_chroma_limit", 28);
  t.per_colour({}, "colour_knee", 32);
  t.add("chroma1_luma_weight", 44, 0, 15, field_sign::packed, 5);
  t.add("chroma2_luma_weight", 44, 16, 31, field_sign::packed, 5);
  t.low("luma_step_threshold", 48);
  t.high("luma_step_mode", 48);
  t.low("chroma2_step_threshold", 52);
  t.high("chroma2_step_mode", 52);
  t.word("chroma_smooth_mode", 56);
  t.add("red_offset", 100, 0, 7);
  t.add("green_offset", 100, 8, 15);
  t.add("blue_offset", 100, 16, 23);
  // Tone preset 1 packs its shape as a band (bits 24..31) and a weight
  // (bits 12..17) beside the strength; bits 18..23 are unused.
  t.member("tone_preset", 1, "luma_strength", 108, 0, 11);
  t.member("tone_preset", 1, "luma_weight", 108, 12, 17);
  t.member("tone_preset", 1, "luma_band", 108, 24, 31);
  t.member("tone_preset", 1, "chroma_strength", 112, 0, 11);
  t.member("tone_preset", 1, "chroma_weight", 112, 12, 17);
  t.member("tone_preset", 1, "chroma_band", 112, 24, 31);
  t.word("y_red_weight", 124);
  t.word("y_green_weight", 128);
  t.word("y_blue_weight", 132);
  t.word("y_offset", 148);
  t.word("cd_coring", 152);
  t.member("sharpen_preset", 1, "h_gain", 156, 0, 15);
  t.high("h_detail_coring", 156);
  t.member("sharpen_preset", 1, "v_gain", 160, 0, 15);
  t.high("v_detail_coring", 160);
  t.member("sharpen_preset", 1, "luma_gain", 164, 0, 31,
           field_sign::twos_complement);
  t.word("luma_detail_coring", 168);
  t.low("chroma_dark_knee", 172);
  t.high("chroma_dark_mode", 172);
  t.low("chroma_edge_threshold", 180);
  t.high("chroma_edge_mode", 180);
  t.low("cr_half_knee_pos", 184);
  t.high("cr_half_knee_neg", 184);
  t.low("sharpen_dark_knee", 188);
  t.high("sharpen_dark_mode", 188);
  t.low("sharpen_bright_knee", 192);
  t.high("sharpen_bright_mode", 192);
  t.word("final_chroma_mode", 200);
  t.word("final_luma_mode", 204);
  // Tone presets 0, 2, 3, 4 and 5: a luma word and a chroma word each, the
  // strength in the high half and the shape in the low half.
  constexpr int16_t tone_presets[] = {0, 2, 3, 4, 5};
  for (int i = 0; i < 5; ++i) {
    const auto at = static_cast<uint16_t>(256 + 8 * i);
    const int16_t k = tone_presets[i];
    t.member("tone_preset", k, "luma_strength", at, 16, 31);
    t.member("tone_preset", k, "luma_shape", at, 0, 15);
    t.member("tone_preset", k, "chroma_strength", static_cast<uint16_t>(at + 4),
             16, 31);
    t.member("tone_preset", k, "chroma_shape", static_cast<uint16_t>(at + 4), 0,
             15);
  }
  t.add(
      {"extra_wb_pair", -1, "red_gain", -1, 296, 16, 31, field_sign::none, 0});
  t.add(
      {"extra_wb_pair", -1, "blue_gain", -1, 296, 0, 15, field_sign::none, 0});
  for (int16_t k = 0; k < 8; ++k) {
    const auto at = static_cast<uint16_t>(332 + 4 * k);
    t.member("alt_wb_pairs", k, "red_gain", at, 16, 31);
    t.member("alt_wb_pairs", k, "blue_gain", at, 0, 15);
  }
  // Sharpening presets 0, 2, 3 and 4: three words each, low half only.
  constexpr int16_t sharpen_presets[] = {0, 2, 3, 4};
  for (int i = 0; i < 4; ++i) {
    const auto at = static_cast<uint16_t>(428 + 12 * i);
    const int16_t k = sharpen_presets[i];
    t.member("sharpen_preset", k, "h_gain", at, 0, 15);
    t.member("sharpen_preset", k, "v_gain", static_cast<uint16_t>(at + 4), 0,
             15);
    t.member("sharpen_preset", k, "luma_gain", static_cast<uint16_t>(at + 8), 0,
             15);
  }
  add_colour_block(t, "main_colour_block", 476);
  add_colour_block(t, "alt_colour_block", 556);
  t.low("knee_gain_high", 636);
  t.low("knee_gain_low", 640);
  t.low("ceiling_gain_high", 644);
  t.low("ceiling_gain_low", 648);
  t.add("extra_wb_pair_enable", 652, 0, 0);
  return t;
}

}  // namespace type1_record_layout

inline constexpr auto type1_fields = type1_record_layout::make();

// type1_field("member", i) or type1_field("group", k, "member", i).
inline constexpr record_field_names<type1_fields> type1_field{};

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
