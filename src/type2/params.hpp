// The type-2 parameter record: little-endian fields at fixed byte offsets,
// decoded once per call into the 16-bit settings of type2_context.
#pragma once

#include <cstdint>

#include "common/target.hpp"
#include "type2/context.hpp"

namespace rawdev::inline RAWDEV_TARGET {

// One field of the record: bits low_bit..high_bit of the little-endian value
// of size bytes (1, 2 or 4) at offset. sign_width is 0 for a zero-extended
// field, else the width handed to sign_extend, which need not be the field's.
struct type2_field {
  uint16_t offset;
  uint8_t size;
  uint8_t low_bit;
  uint8_t high_bit;
  uint8_t sign_width;
};

// The record layout, written once so that every reader and writer of the
// record shares it.
namespace type2_layout {

constexpr type2_field byte_at(uint16_t offset) { return {offset, 1, 0, 7, 0}; }
constexpr type2_field signed_byte_at(uint16_t offset) {
  return {offset, 1, 0, 7, 8};
}
constexpr type2_field half_at(uint16_t offset) { return {offset, 2, 0, 15, 0}; }
constexpr type2_field bits_of(uint16_t offset, uint8_t low_bit,
                              uint8_t high_bit, uint8_t sign_width = 0) {
  return {offset, 4, low_bit, high_bit, sign_width};
}

inline constexpr type2_field params_version = half_at(720);
inline constexpr int16_t newest_ungated_version = 2;

inline constexpr type2_field black_level[4] = {byte_at(8), byte_at(9),
                                               byte_at(10), byte_at(11)};
inline constexpr type2_field post_offset_0 = byte_at(24);
inline constexpr type2_field post_offset_12 = byte_at(25);
inline constexpr type2_field post_offset_3 = byte_at(26);
inline constexpr type2_field wb_gain_1 = half_at(14);
inline constexpr type2_field wb_gain_2 = half_at(16);
inline constexpr type2_field raw_column_phase = bits_of(20, 0, 0);
inline constexpr type2_field raw_row_phase = bits_of(20, 1, 1);
inline constexpr type2_field white_level = half_at(28);
inline constexpr type2_field demosaic_column_phase = bits_of(56, 0, 0);
inline constexpr type2_field demosaic_row_phase = bits_of(56, 1, 1);
inline constexpr type2_field luma_median_detail_limit = half_at(64);
inline constexpr type2_field chroma_median_detail_limit = half_at(66);
inline constexpr type2_field luma_median_deviation_limit = half_at(68);
inline constexpr type2_field chroma_median_deviation_limit = half_at(70);
inline constexpr type2_field texture_threshold = bits_of(80, 0, 9);
inline constexpr type2_field texture_slope = bits_of(80, 16, 20);
inline constexpr type2_field flat_detail_gain = half_at(84);
inline constexpr type2_field median_edge_threshold = bits_of(88, 0, 8);
inline constexpr type2_field median_edge_slope = bits_of(88, 16, 19);
inline constexpr type2_field prefilter_strength = half_at(92);
inline constexpr type2_field red_detail_gain = bits_of(96, 0, 3);
inline constexpr type2_field blue_detail_gain = bits_of(96, 8, 11);
inline constexpr type2_field detail_coring = bits_of(96, 16, 20);

// Read only from records newer than newest_ungated_version.
inline constexpr type2_field hv_detail_attenuation = half_at(36);
inline constexpr type2_field prefilter_mode = half_at(72);
inline constexpr type2_field directional_threshold = byte_at(76);
inline constexpr type2_field directional_slope = byte_at(78);
inline constexpr type2_field false_colour_threshold = bits_of(232, 0, 8);
inline constexpr type2_field false_colour_slope = bits_of(232, 16, 20);
inline constexpr type2_field chroma_offset_only = bits_of(484, 0, 0);

// Tone presets: groups of 96 bytes. Each curve is 20 ten-bit points packed
// two to a word, then an unmasked 16-bit last point.
inline constexpr uint16_t tone_preset_groups[5] = {768, 864, 960, 1056, 1152};
inline constexpr uint16_t tone_group_strength = 0;
inline constexpr uint16_t tone_group_shape = 4;
inline constexpr uint16_t tone_group_pre_points = 8;
inline constexpr uint16_t tone_group_pre_last_point = 48;
inline constexpr uint16_t tone_group_post_points = 52;
inline constexpr uint16_t tone_group_post_last_point = 92;
inline constexpr int curve_points = 21;
inline constexpr uint8_t curve_point_bits = 10;

// Custom tone fields (tone mode 1).
inline constexpr type2_field custom_tone_strength = bits_of(32, 0, 6);
inline constexpr type2_field custom_tone_band = bits_of(32, 24, 31);
inline constexpr type2_field custom_tone_weight = bits_of(32, 12, 17);
inline constexpr uint16_t custom_pre_points = 100;
inline constexpr uint16_t custom_pre_last_point = 224;
inline constexpr uint16_t custom_post_points = 140;
inline constexpr uint16_t custom_post_last_point = 228;

// Colour matrix row by row; diagonal entries unsigned.
inline constexpr type2_field colour_matrix[9] = {
    byte_at(180),        signed_byte_at(181), signed_byte_at(182),
    signed_byte_at(184), byte_at(185),        signed_byte_at(186),
    signed_byte_at(188), signed_byte_at(189), byte_at(190)};
inline constexpr type2_field cb_red_weight = bits_of(204, 0, 12, 10);
inline constexpr type2_field cb_blue_weight = bits_of(204, 16, 28);
inline constexpr type2_field cr_red_weight = bits_of(208, 0, 12);
inline constexpr type2_field cr_blue_weight = bits_of(208, 16, 28, 10);
inline constexpr type2_field luma_red_weight = half_at(192);
inline constexpr type2_field luma_green_weight = half_at(196);
inline constexpr type2_field luma_blue_weight = half_at(200);
inline constexpr type2_field luma_offset = half_at(212);
inline constexpr type2_field chroma_coring = half_at(220);

// Sharpness presets: a first block of three words (gain lo, coring hi) and a
// second block of three words (coarse knee, slope and limit pairs).
inline constexpr uint16_t sharpness_first_blocks[4] = {1408, 1420, 1432, 1444};
inline constexpr uint16_t sharpness_second_blocks[4] = {1488, 1500, 1512, 1524};
// Custom sharpness fields (sharpness mode 1), one word per gain/coring pair.
inline constexpr uint16_t custom_fine_edge = 412;
inline constexpr uint16_t custom_coarse_h = 408;
inline constexpr uint16_t custom_coarse_v = 420;
inline constexpr uint16_t custom_coarse_knee_pos = 708;
inline constexpr uint16_t custom_coarse_knee_neg = 712;
inline constexpr uint16_t custom_coarse_limit = 716;

inline constexpr type2_field luma_edge_gain = half_at(416);
inline constexpr type2_field luma_edge_coring = half_at(418);
inline constexpr type2_field chroma_dark_knee = half_at(424);
inline constexpr type2_field chroma_dark_mode = half_at(426);
inline constexpr type2_field chroma_edge_threshold = half_at(432);
inline constexpr type2_field chroma_edge_mode = half_at(434);
inline constexpr type2_field edge_dark_knee = half_at(436);
inline constexpr type2_field edge_dark_mode = half_at(438);
inline constexpr type2_field edge_bright_knee = half_at(440);
inline constexpr type2_field edge_bright_mode = half_at(442);
inline constexpr type2_field luma_ceiling = half_at(444);
inline constexpr type2_field chroma_filter_mode = half_at(448);
inline constexpr type2_field cb_knee_pos = half_at(452);
inline constexpr type2_field cb_slope_pos = half_at(454);
inline constexpr type2_field cb_knee_neg = half_at(456);
inline constexpr type2_field cb_slope_neg = half_at(458);
inline constexpr type2_field cr_knee_pos = half_at(460);
inline constexpr type2_field cr_slope_pos = half_at(462);
inline constexpr type2_field cr_knee_neg = half_at(464);
inline constexpr type2_field cr_slope_neg = half_at(466);
inline constexpr type2_field fine_knee_pos = half_at(468);
inline constexpr type2_field fine_slope_pos = half_at(470);
inline constexpr type2_field fine_knee_neg = half_at(472);
inline constexpr type2_field fine_slope_neg = half_at(474);
inline constexpr type2_field edge_mix = half_at(476);
inline constexpr type2_field luma_pair_mode = half_at(480);
inline constexpr type2_field fine_limit_pos = half_at(488);
inline constexpr type2_field fine_limit_neg = half_at(490);
inline constexpr type2_field cb_offset = half_at(492);
inline constexpr type2_field cr_offset = half_at(494);

// Filter programme, read only when the switch holds exactly 1.
inline constexpr type2_field filter_switch = half_at(496);
inline constexpr type2_field luma_h_taps[6] = {
    bits_of(500, 0, 5, 6), bits_of(500, 8, 13, 6), bits_of(500, 16, 21, 6),
    bits_of(504, 0, 5, 6), bits_of(504, 8, 13, 6), bits_of(504, 16, 21, 6)};
inline constexpr type2_field luma_v_taps[4] = {
    bits_of(508, 0, 5, 6), bits_of(508, 8, 13, 6), bits_of(508, 16, 21, 6),
    bits_of(508, 24, 29, 6)};
// Version-2 records pack the vertical luma taps in five bits.
inline constexpr int16_t narrow_luma_v_taps_version = 2;
inline constexpr type2_field narrow_luma_v_taps[4] = {
    bits_of(508, 0, 4, 5), bits_of(508, 8, 12, 5), bits_of(508, 16, 20, 5),
    bits_of(508, 24, 28, 5)};
inline constexpr type2_field chroma_h_taps[3] = {
    bits_of(512, 0, 3), bits_of(512, 8, 11), bits_of(512, 16, 19)};
inline constexpr type2_field chroma_v_taps[4] = {
    bits_of(516, 0, 3), bits_of(516, 8, 11), bits_of(516, 16, 19),
    bits_of(516, 24, 27)};
inline constexpr type2_field luma_h_shift = half_at(520);
inline constexpr type2_field luma_v_shift = half_at(522);
inline constexpr type2_field chroma_h_shift = half_at(524);
inline constexpr type2_field chroma_v_shift = half_at(526);
inline constexpr type2_field horizontal_filter_mode = half_at(532);
inline constexpr type2_field vertical_filter_mode = half_at(534);

// Adjustments applied after the presets.
inline constexpr type2_field coarse_v_gain_percent = half_at(1456);
inline constexpr type2_field fine_edge_gain_percent = half_at(1458);
inline constexpr type2_field fine_edge_coring_add = half_at(1460);
inline constexpr type2_field coarse_h_gain_percent = half_at(1462);
inline constexpr type2_field coarse_h_coring_add = half_at(1464);
inline constexpr type2_field coarse_v_coring_add = half_at(1466);
inline constexpr type2_field flat_detail_gain_subtract = half_at(1468);
inline constexpr type2_field texture_threshold_add = half_at(1470);
// Bright-area chroma knee, interpolated over the red-gain ratio.
inline constexpr type2_field bright_mode_below = half_at(1472);
inline constexpr type2_field bright_mode_otherwise = half_at(1474);
inline constexpr type2_field red_ratio_low = half_at(1476);
inline constexpr type2_field red_ratio_high = half_at(1478);
inline constexpr type2_field bright_knee_low = half_at(1480);
inline constexpr type2_field bright_knee_high = half_at(1482);
inline constexpr type2_field red_gain_reference = half_at(1484);

}  // namespace type2_layout

// Decodes one field: isolated, masked and sign-extended as the field says,
// returned as the 16-bit setting.
int16_t type2_read_field(const uint8_t* record, type2_field field);

// Fills every record setting of context. Reads red_gain, blue_gain,
// tone_mode and sharpness_mode, which the driver stores first.
void type2_read_params(type2_context& context, const void* params);

}  // namespace rawdev::inline RAWDEV_TARGET
