// The stored fields of the type-2 parameter record: every bit that
// type2_read_params reads belongs to exactly one of them, and the reader
// finds each by name here, so offsets, bit ranges and signs are written once.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/record_fields.hpp"
#include "common/target.hpp"
#include "rawdev/rawdev.h"

namespace rawdev {
inline namespace RAWDEV_TARGET {

inline constexpr size_t type2_record_size = RAWDEV_TYPE2_PARAMS_SIZE;

// The layout is built by code, so that its repeated groups are loops over
// their offsets, and evaluated at compile time.
namespace type2_record_layout {

// 16-bit fields are signed, as the settings they fill; bytes and bit-fields
// are unsigned unless marked two's complement or packed.
struct table : record_field_table<512> {
  std::string_view group;
  int16_t index = -1;

  constexpr void at(std::string_view name, int16_t member_index,
                    uint16_t offset, uint8_t low_bit, uint8_t high_bit,
                    field_sign sign = field_sign::none,
                    uint8_t sign_width = 0) {
    add({group, index, name, member_index, offset, low_bit, high_bit, sign,
         sign_width});
  }
  constexpr void half(std::string_view name, uint16_t offset) {
    at(name, -1, offset, 0, 15, field_sign::twos_complement);
  }
  constexpr void low_high(std::string_view low_name, std::string_view high_name,
                          uint16_t offset) {
    half(low_name, offset);
    half(high_name, static_cast<uint16_t>(offset + 2));
  }
  constexpr void byte(std::string_view name, uint16_t offset) {
    at(name, -1, offset, 0, 7);
  }
  constexpr void bits(std::string_view name, uint16_t offset, uint8_t low_bit,
                      uint8_t high_bit) {
    at(name, -1, offset, low_bit, high_bit);
  }
  // Twenty 10-bit points, two to a word (bits 0..9, then 16..25), and an
  // unmasked 16-bit last point.
  constexpr void curve(std::string_view name, uint16_t points,
                       uint16_t last_point) {
    for (int16_t k = 0; k < 20; ++k) {
      const auto low_bit = static_cast<uint8_t>(k % 2 ? 16 : 0);
      at(name, k, static_cast<uint16_t>(points + 4 * (k / 2)), low_bit,
         static_cast<uint8_t>(low_bit + 9));
    }
    at(name, 20, last_point, 0, 15, field_sign::twos_complement);
  }
  // Filter taps of the given width, one per byte of the word.
  constexpr void taps(std::string_view name, int16_t first, int16_t count,
                      uint16_t offset, uint8_t width, field_sign sign) {
    for (int16_t k = 0; k < count; ++k) {
      const auto low_bit = static_cast<uint8_t>(8 * k);
      at(name, static_cast<int16_t>(first + k), offset, low_bit,
         static_cast<uint8_t>(low_bit + width - 1), sign);
    }
  }
  constexpr void sharpness_first_block(uint16_t offset) {
    low_high("fine_edge_gain", "fine_edge_coring", offset);
    low_high("coarse_h_gain", "coarse_h_coring",
             static_cast<uint16_t>(offset + 4));
    low_high("coarse_v_gain", "coarse_v_coring",
             static_cast<uint16_t>(offset + 8));
  }
  constexpr void sharpness_second_block(uint16_t offset) {
    low_high("coarse_knee_pos", "coarse_slope_pos", offset);
    low_high("coarse_knee_neg", "coarse_slope_neg",
             static_cast<uint16_t>(offset + 4));
    low_high("coarse_limit_pos", "coarse_limit_neg",
             static_cast<uint16_t>(offset + 8));
  }
  constexpr void enter(std::string_view name, int16_t group_index = -1) {
    group = name;
    index = group_index;
  }
  constexpr void leave() { enter({}); }
};

constexpr table make() {
  table t;
  t.half("params_version", 720);
  t.byte("black_level_0", 8);
  t.byte("black_level_1", 9);
  t.byte("black_level_2", 10);
  t.byte("black_level_3", 11);
  t.byte("post_offset_0", 24);
  t.byte("post_offset_12", 25);
  t.byte("post_offset_3", 26);
  t.half("wb_gain_1", 14);
  t.half("wb_gain_2", 16);
  t.bits("raw_column_phase", 20, 0, 0);
  t.bits("raw_row_phase", 20, 1, 1);
  t.half("white_level", 28);
  t.half("hv_detail_attenuation", 36);
  t.bits("demosaic_column_phase", 56, 0, 0);
  t.bits("demosaic_row_phase", 56, 1, 1);
  t.half("luma_median_detail_limit", 64);
  t.half("chroma_median_detail_limit", 66);
  t.half("luma_median_deviation_limit", 68);
  t.half("chroma_median_deviation_limit", 70);
  t.half("prefilter_mode", 72);
  t.byte("directional_threshold", 76);
  t.byte("directional_slope", 78);
  t.bits("texture_threshold", 80, 0, 9);
  t.bits("texture_slope", 80, 16, 20);
  t.half("flat_detail_gain", 84);
  t.bits("median_edge_threshold", 88, 0, 8);
  t.bits("median_edge_slope", 88, 16, 19);
  t.half("prefilter_strength", 92);
  t.bits("red_detail_gain", 96, 0, 3);
  t.bits("blue_detail_gain", 96, 8, 11);
  t.bits("detail_coring", 96, 16, 20);
  // Row by row; the diagonal entries are unsigned, the fourth byte of each
  // row's word is unused.
  constexpr uint16_t matrix_bytes[9] = {180, 181, 182, 184, 185,
                                        186, 188, 189, 190};
  for (int16_t k = 0; k < 9; ++k) {
    const bool diagonal = k % 4 == 0;
    t.at("colour_matrix", k, matrix_bytes[k], 0, 7,
         diagonal ? field_sign::none : field_sign::twos_complement);
  }
  t.half("luma_red_weight", 192);
  t.half("luma_green_weight", 196);
  t.half("luma_blue_weight", 200);
  t.at("cb_red_weight", -1, 204, 0, 12, field_sign::packed, 10);
  t.bits("cb_blue_weight", 204, 16, 28);
  t.bits("cr_red_weight", 208, 0, 12);
  t.at("cr_blue_weight", -1, 208, 16, 28, field_sign::packed, 10);
  t.half("luma_offset", 212);
  t.half("chroma_coring", 220);
  t.bits("false_colour_threshold", 232, 0, 8);
  t.bits("false_colour_slope", 232, 16, 20);
  t.low_high("luma_edge_gain", "luma_edge_coring", 416);
  t.half("chroma_dark_knee", 424);
  t.half("chroma_dark_mode", 426);
  t.half("chroma_edge_threshold", 432);
  t.half("chroma_edge_mode", 434);
  t.half("edge_dark_knee", 436);
  t.half("edge_dark_mode", 438);
  t.half("edge_bright_knee", 440);
  t.half("edge_bright_mode", 442);
  t.half("luma_ceiling", 444);
  t.half("chroma_filter_mode", 448);
  t.low_high("cb_knee_pos", "cb_slope_pos", 452);
  t.low_high("cb_knee_neg", "cb_slope_neg", 456);
  t.low_high("cr_knee_pos", "cr_slope_pos", 460);
  t.low_high("cr_knee_neg", "cr_slope_neg", 464);
  t.low_high("fine_knee_pos", "fine_slope_pos", 468);
  t.low_high("fine_knee_neg", "fine_slope_neg", 472);
  t.half("edge_mix", 476);
  t.half("luma_pair_mode", 480);
  t.bits("chroma_offset_only", 484, 0, 0);
  t.low_high("fine_limit_pos", "fine_limit_neg", 488);
  t.low_high("cb_offset", "cr_offset", 492);

  // Read only when the switch holds exactly 1. Version-2 records use only
  // the low five bits of each vertical luma tap.
  t.enter("filter_block");
  t.half("switch", 496);
  t.taps("luma_h_taps", 0, 3, 500, 6, field_sign::twos_complement);
  t.taps("luma_h_taps", 3, 3, 504, 6, field_sign::twos_complement);
  t.taps("luma_v_taps", 0, 4, 508, 6, field_sign::twos_complement);
  t.taps("chroma_h_taps", 0, 3, 512, 4, field_sign::none);
  t.taps("chroma_v_taps", 0, 4, 516, 4, field_sign::none);
  t.low_high("luma_h_shift", "luma_v_shift", 520);
  t.low_high("chroma_h_shift", "chroma_v_shift", 524);
  t.low_high("horizontal_filter_mode", "vertical_filter_mode", 532);

  // Tone preset k is the one tone_mode k selects; 1 is the custom fields,
  // 5 serves every other mode.
  t.enter("tone_preset", 1);
  t.bits("tone_strength", 32, 0, 6);
  t.bits("tone_band", 32, 24, 31);
  t.bits("tone_weight", 32, 12, 17);
  t.curve("pre_curve_points", 100, 224);
  t.curve("post_curve_points", 140, 228);
  constexpr int16_t tone_presets[] = {0, 2, 3, 4, 5};
  for (int i = 0; i < 5; ++i) {
    const auto g = static_cast<uint16_t>(768 + 96 * i);
    t.enter("tone_preset", tone_presets[i]);
    t.half("tone_strength", g);
    t.half("tone_shape", static_cast<uint16_t>(g + 4));
    t.curve("pre_curve_points", static_cast<uint16_t>(g + 8),
            static_cast<uint16_t>(g + 48));
    t.curve("post_curve_points", static_cast<uint16_t>(g + 52),
            static_cast<uint16_t>(g + 92));
  }

  // Sharpness preset k is the one sharpness_mode k selects; 1 is the custom
  // fields, 4 serves every other mode.
  t.enter("sharpness_preset", 1);
  t.low_high("fine_edge_gain", "fine_edge_coring", 412);
  t.low_high("coarse_h_gain", "coarse_h_coring", 408);
  t.low_high("coarse_v_gain", "coarse_v_coring", 420);
  t.sharpness_second_block(708);
  constexpr int16_t sharpness_presets[] = {0, 2, 3, 4};
  for (int i = 0; i < 4; ++i) {
    t.enter("sharpness_preset", sharpness_presets[i]);
    t.sharpness_first_block(static_cast<uint16_t>(1408 + 12 * i));
    t.sharpness_second_block(static_cast<uint16_t>(1488 + 12 * i));
  }

  t.enter("adjustments");
  t.half("coarse_v_gain_percent", 1456);
  t.half("fine_edge_gain_percent", 1458);
  t.half("fine_edge_coring_add", 1460);
  t.half("coarse_h_gain_percent", 1462);
  t.half("coarse_h_coring_add", 1464);
  t.half("coarse_v_coring_add", 1466);
  t.half("flat_detail_gain_subtract", 1468);
  t.half("texture_threshold_add", 1470);
  t.half("bright_mode_below", 1472);
  t.half("bright_mode_otherwise", 1474);
  t.half("red_ratio_low", 1476);
  t.half("red_ratio_high", 1478);
  t.half("bright_knee_low", 1480);
  t.half("bright_knee_high", 1482);
  t.half("red_gain_reference", 1484);
  t.leave();
  return t;
}

}  // namespace type2_record_layout

inline constexpr auto type2_fields = type2_record_layout::make();

// type2_field("member", i) or type2_field("group", k, "member", i).
inline constexpr record_field_names<type2_fields> type2_field{};

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
