#include "type2/params.hpp"

#include "common/fixed.hpp"
#include "common/primitives.hpp"

namespace rawdev::inline RAWDEV_TARGET {

namespace layout = type2_layout;

int16_t type2_read_field(const uint8_t* record, type2_field field) {
  uint32_t value = 0;
  for (int b = field.size - 1; b >= 0; --b)
    value = (value << 8) | record[field.offset + b];
  const int width = field.high_bit - field.low_bit + 1;
  const uint32_t mask = width >= 32 ? ~0u : (1u << width) - 1u;
  value = (value >> field.low_bit) & mask;
  int32_t result = static_cast<int32_t>(value);
  if (field.sign_width != 0) result = sign_extend(result, field.sign_width);
  return static_cast<int16_t>(as16(result));
}

namespace {

int16_t half(const uint8_t* record, uint16_t offset) {
  return type2_read_field(record, layout::half_at(offset));
}

// Twenty ten-bit points, two to a word, then the unmasked last point.
void read_curve(const uint8_t* record, uint16_t first_word, uint16_t last_point,
                int16_t* points) {
  for (int k = 0; k < layout::curve_points / 2; ++k) {
    const auto word = static_cast<uint16_t>(first_word + 4 * k);
    points[2 * k] = type2_read_field(
        record, layout::bits_of(word, 0, layout::curve_point_bits - 1));
    points[2 * k + 1] = type2_read_field(
        record, layout::bits_of(word, 16, 16 + layout::curve_point_bits - 1));
  }
  points[layout::curve_points - 1] = half(record, last_point);
}

void read_version_gated(type2_context& c, const uint8_t* r) {
  if (c.params_version > layout::newest_ungated_version) {
    c.hv_detail_attenuation =
        type2_read_field(r, layout::hv_detail_attenuation);
    c.prefilter_mode = type2_read_field(r, layout::prefilter_mode);
    c.directional_threshold =
        type2_read_field(r, layout::directional_threshold);
    c.directional_slope = type2_read_field(r, layout::directional_slope);
    c.false_colour_threshold =
        type2_read_field(r, layout::false_colour_threshold);
    c.false_colour_slope = type2_read_field(r, layout::false_colour_slope);
    c.chroma_offset_only = type2_read_field(r, layout::chroma_offset_only);
  } else {
    c.hv_detail_attenuation = 0;
    c.prefilter_mode = 0;
    c.directional_threshold = 0;
    c.directional_slope = 0;
    c.false_colour_threshold = 511;
    c.false_colour_slope = 0;
    c.chroma_offset_only = 0;
  }
}

void read_fixed(type2_context& c, const uint8_t* r) {
  c.black_level_0 = type2_read_field(r, layout::black_level[0]);
  c.black_level_1 = type2_read_field(r, layout::black_level[1]);
  c.black_level_2 = type2_read_field(r, layout::black_level[2]);
  c.black_level_3 = type2_read_field(r, layout::black_level[3]);
  c.post_offset_0 = type2_read_field(r, layout::post_offset_0);
  c.post_offset_12 = type2_read_field(r, layout::post_offset_12);
  c.post_offset_3 = type2_read_field(r, layout::post_offset_3);
  c.wb_gain_0 = static_cast<int16_t>(as16(c.red_gain));
  c.wb_gain_1 = type2_read_field(r, layout::wb_gain_1);
  c.wb_gain_2 = type2_read_field(r, layout::wb_gain_2);
  c.wb_gain_3 = static_cast<int16_t>(as16(c.blue_gain));
  c.raw_column_phase = type2_read_field(r, layout::raw_column_phase);
  c.raw_row_phase = type2_read_field(r, layout::raw_row_phase);
  // The white level indexes the 4096-entry linearisation table.
  c.white_level = static_cast<int16_t>(
      clamp_range(type2_read_field(r, layout::white_level), 4095, 0));
  c.demosaic_column_phase = type2_read_field(r, layout::demosaic_column_phase);
  c.demosaic_row_phase = type2_read_field(r, layout::demosaic_row_phase);
  c.luma_median_detail_limit =
      type2_read_field(r, layout::luma_median_detail_limit);
  c.chroma_median_detail_limit =
      type2_read_field(r, layout::chroma_median_detail_limit);
  c.luma_median_deviation_limit =
      type2_read_field(r, layout::luma_median_deviation_limit);
  c.chroma_median_deviation_limit =
      type2_read_field(r, layout::chroma_median_deviation_limit);
  c.texture_threshold = type2_read_field(r, layout::texture_threshold);
  c.texture_slope = type2_read_field(r, layout::texture_slope);
  c.flat_detail_gain = type2_read_field(r, layout::flat_detail_gain);
  c.median_edge_threshold = type2_read_field(r, layout::median_edge_threshold);
  c.median_edge_slope = type2_read_field(r, layout::median_edge_slope);
  c.prefilter_strength = type2_read_field(r, layout::prefilter_strength);
  c.red_detail_gain = type2_read_field(r, layout::red_detail_gain);
  c.blue_detail_gain = type2_read_field(r, layout::blue_detail_gain);
  c.detail_coring = type2_read_field(r, layout::detail_coring);
}

// Modes are compared as unsigned, so negative ones take the last preset.
void read_tone_group(type2_context& c, const uint8_t* r) {
  const auto mode = static_cast<uint32_t>(c.tone_mode);
  if (mode == 1) {
    c.tone_strength = type2_read_field(r, layout::custom_tone_strength);
    const int32_t band = type2_read_field(r, layout::custom_tone_band);
    const int32_t weight = type2_read_field(r, layout::custom_tone_weight);
    c.tone_shape = band == 0
                       ? int16_t{0}
                       : static_cast<int16_t>(as16(64 * band - weight - 1));
    read_curve(r, layout::custom_pre_points, layout::custom_pre_last_point,
               c.pre_curve_points);
    read_curve(r, layout::custom_post_points, layout::custom_post_last_point,
               c.post_curve_points);
    return;
  }
  const uint16_t g = mode == 0   ? layout::tone_preset_groups[0]
                     : mode <= 4 ? layout::tone_preset_groups[mode - 1]
                                 : layout::tone_preset_groups[4];
  c.tone_strength = half(r, g + layout::tone_group_strength);
  c.tone_shape = half(r, g + layout::tone_group_shape);
  read_curve(r, g + layout::tone_group_pre_points,
             g + layout::tone_group_pre_last_point, c.pre_curve_points);
  read_curve(r, g + layout::tone_group_post_points,
             g + layout::tone_group_post_last_point, c.post_curve_points);
}

void read_colour(type2_context& c, const uint8_t* r) {
  for (int k = 0; k < 9; ++k)
    c.colour_matrix[k] = type2_read_field(r, layout::colour_matrix[k]);
  c.cb_red_weight = type2_read_field(r, layout::cb_red_weight);
  c.cb_blue_weight = type2_read_field(r, layout::cb_blue_weight);
  c.cr_red_weight = type2_read_field(r, layout::cr_red_weight);
  c.cr_blue_weight = type2_read_field(r, layout::cr_blue_weight);
  c.luma_red_weight = type2_read_field(r, layout::luma_red_weight);
  c.luma_green_weight = type2_read_field(r, layout::luma_green_weight);
  c.luma_blue_weight = type2_read_field(r, layout::luma_blue_weight);
  c.luma_offset = type2_read_field(r, layout::luma_offset);
  c.chroma_coring = type2_read_field(r, layout::chroma_coring);
}

void read_sharpness_group(type2_context& c, const uint8_t* r) {
  const auto mode = static_cast<uint32_t>(c.sharpness_mode);
  uint16_t fine, coarse_h, coarse_v, knee_pos, knee_neg, limit;
  if (mode == 1) {
    fine = layout::custom_fine_edge;
    coarse_h = layout::custom_coarse_h;
    coarse_v = layout::custom_coarse_v;
    knee_pos = layout::custom_coarse_knee_pos;
    knee_neg = layout::custom_coarse_knee_neg;
    limit = layout::custom_coarse_limit;
  } else {
    const uint32_t preset = mode == 0 ? 0 : mode <= 3 ? mode - 1 : 3;
    const uint16_t first = layout::sharpness_first_blocks[preset];
    const uint16_t second = layout::sharpness_second_blocks[preset];
    fine = first;
    coarse_h = first + 4;
    coarse_v = first + 8;
    knee_pos = second;
    knee_neg = second + 4;
    limit = second + 8;
  }
  c.fine_edge_gain = half(r, fine);
  c.fine_edge_coring = half(r, fine + 2);
  c.coarse_h_gain = half(r, coarse_h);
  c.coarse_h_coring = half(r, coarse_h + 2);
  c.coarse_v_gain = half(r, coarse_v);
  c.coarse_v_coring = half(r, coarse_v + 2);
  c.coarse_knee_pos = half(r, knee_pos);
  c.coarse_slope_pos = half(r, knee_pos + 2);
  c.coarse_knee_neg = half(r, knee_neg);
  c.coarse_slope_neg = half(r, knee_neg + 2);
  c.coarse_limit_pos = half(r, limit);
  c.coarse_limit_neg = half(r, limit + 2);
}

void read_edge_and_chroma(type2_context& c, const uint8_t* r) {
  c.luma_edge_gain = type2_read_field(r, layout::luma_edge_gain);
  c.luma_edge_coring = type2_read_field(r, layout::luma_edge_coring);
  c.chroma_dark_knee = type2_read_field(r, layout::chroma_dark_knee);
  c.chroma_dark_mode = type2_read_field(r, layout::chroma_dark_mode);
  c.chroma_edge_threshold = type2_read_field(r, layout::chroma_edge_threshold);
  c.chroma_edge_mode = type2_read_field(r, layout::chroma_edge_mode);
  c.edge_dark_knee = type2_read_field(r, layout::edge_dark_knee);
  c.edge_dark_mode = type2_read_field(r, layout::edge_dark_mode);
  c.edge_bright_knee = type2_read_field(r, layout::edge_bright_knee);
  c.edge_bright_mode = type2_read_field(r, layout::edge_bright_mode);
  c.luma_ceiling = type2_read_field(r, layout::luma_ceiling);
  c.chroma_filter_mode = type2_read_field(r, layout::chroma_filter_mode);
  c.cb_knee_pos = type2_read_field(r, layout::cb_knee_pos);
  c.cb_slope_pos = type2_read_field(r, layout::cb_slope_pos);
  c.cb_knee_neg = type2_read_field(r, layout::cb_knee_neg);
  c.cb_slope_neg = type2_read_field(r, layout::cb_slope_neg);
  c.cr_knee_pos = type2_read_field(r, layout::cr_knee_pos);
  c.cr_slope_pos = type2_read_field(r, layout::cr_slope_pos);
  c.cr_knee_neg = type2_read_field(r, layout::cr_knee_neg);
  c.cr_slope_neg = type2_read_field(r, layout::cr_slope_neg);
  c.fine_knee_pos = type2_read_field(r, layout::fine_knee_pos);
  c.fine_slope_pos = type2_read_field(r, layout::fine_slope_pos);
  c.fine_knee_neg = type2_read_field(r, layout::fine_knee_neg);
  c.fine_slope_neg = type2_read_field(r, layout::fine_slope_neg);
  c.edge_mix = type2_read_field(r, layout::edge_mix);
  c.luma_pair_mode = type2_read_field(r, layout::luma_pair_mode);
  c.fine_limit_pos = type2_read_field(r, layout::fine_limit_pos);
  c.fine_limit_neg = type2_read_field(r, layout::fine_limit_neg);
  c.cb_offset = type2_read_field(r, layout::cb_offset);
  c.cr_offset = type2_read_field(r, layout::cr_offset);
}

void read_filter_block(type2_context& c, const uint8_t* r) {
  if (type2_read_field(r, layout::filter_switch) == 1) {
    for (int k = 0; k < 6; ++k)
      c.luma_h_taps[k] = type2_read_field(r, layout::luma_h_taps[k]);
    const type2_field* v_taps =
        c.params_version == layout::narrow_luma_v_taps_version
            ? layout::narrow_luma_v_taps
            : layout::luma_v_taps;
    for (int k = 0; k < 4; ++k)
      c.luma_v_taps[k] = type2_read_field(r, v_taps[k]);
    for (int k = 0; k < 3; ++k)
      c.chroma_h_taps[k] = type2_read_field(r, layout::chroma_h_taps[k]);
    for (int k = 0; k < 4; ++k)
      c.chroma_v_taps[k] = type2_read_field(r, layout::chroma_v_taps[k]);
    c.luma_h_shift = type2_read_field(r, layout::luma_h_shift);
    c.luma_v_shift = type2_read_field(r, layout::luma_v_shift);
    c.chroma_h_shift = type2_read_field(r, layout::chroma_h_shift);
    c.chroma_v_shift = type2_read_field(r, layout::chroma_v_shift);
    c.horizontal_filter_mode =
        type2_read_field(r, layout::horizontal_filter_mode);
    c.vertical_filter_mode = type2_read_field(r, layout::vertical_filter_mode);
  } else {
    constexpr int16_t luma_h[6] = {0, 0, 0, 0, 0, 1};
    constexpr int16_t four[4] = {0, 0, 0, 1};
    constexpr int16_t three[3] = {0, 0, 1};
    for (int k = 0; k < 6; ++k) c.luma_h_taps[k] = luma_h[k];
    for (int k = 0; k < 4; ++k) c.luma_v_taps[k] = four[k];
    for (int k = 0; k < 3; ++k) c.chroma_h_taps[k] = three[k];
    for (int k = 0; k < 4; ++k) c.chroma_v_taps[k] = four[k];
    c.luma_h_shift = 0;
    c.luma_v_shift = 0;
    c.chroma_h_shift = 0;
    c.chroma_v_shift = 1;
    c.horizontal_filter_mode = 0;
    c.vertical_filter_mode = 0;
  }
  // The luma divisor 2^shift must stay a 16-bit power of two; the
  // colour-difference shifts act on 32-bit sums.
  c.luma_h_shift = static_cast<int16_t>(clamp_range(c.luma_h_shift, 14, 0));
  c.luma_v_shift = static_cast<int16_t>(clamp_range(c.luma_v_shift, 14, 0));
  c.chroma_h_shift = static_cast<int16_t>(clamp_range(c.chroma_h_shift, 31, 0));
  c.chroma_v_shift = static_cast<int16_t>(clamp_range(c.chroma_v_shift, 31, 0));
}

int16_t scaled_gain(int16_t gain, int16_t percent) {
  return static_cast<int16_t>(
      clamp_range(div32(mul32(gain, percent), 100), 63, 0));
}

void apply_adjustments(type2_context& c, const uint8_t* r) {
  c.fine_edge_gain = scaled_gain(
      c.fine_edge_gain, type2_read_field(r, layout::fine_edge_gain_percent));
  c.coarse_v_gain = scaled_gain(
      c.coarse_v_gain, type2_read_field(r, layout::coarse_v_gain_percent));
  c.coarse_h_gain = scaled_gain(
      c.coarse_h_gain, type2_read_field(r, layout::coarse_h_gain_percent));
  c.fine_edge_coring = static_cast<int16_t>(clamp_range(
      c.fine_edge_coring + type2_read_field(r, layout::fine_edge_coring_add),
      63, 0));
  c.coarse_h_coring = static_cast<int16_t>(clamp_range(
      c.coarse_h_coring + type2_read_field(r, layout::coarse_h_coring_add), 63,
      0));
  c.coarse_v_coring = static_cast<int16_t>(clamp_range(
      c.coarse_v_coring + type2_read_field(r, layout::coarse_v_coring_add), 63,
      0));
  c.texture_threshold = static_cast<int16_t>(clamp_range(
      c.texture_threshold + type2_read_field(r, layout::texture_threshold_add),
      1023, 0));
  c.flat_detail_gain = static_cast<int16_t>(
      clamp_range(c.flat_detail_gain -
                      type2_read_field(r, layout::flat_detail_gain_subtract),
                  31, 0));
}

// The knee moves linearly from its low to its high value as the ratio of the
// red gain to the reference goes from the low to the high bound.
void read_bright_knee(type2_context& c, const uint8_t* r) {
  const int32_t reference = type2_read_field(r, layout::red_gain_reference);
  const int32_t ratio =
      reference == 0 ? 100 : as16(div32(mul32(100, c.red_gain), reference));
  const int32_t lo = type2_read_field(r, layout::red_ratio_low);
  const int32_t hi = type2_read_field(r, layout::red_ratio_high);
  const int32_t knee_lo = type2_read_field(r, layout::bright_knee_low);
  const int32_t knee_hi = type2_read_field(r, layout::bright_knee_high);
  int32_t knee;
  if (ratio > hi) {
    knee = knee_hi;
  } else if (ratio < lo) {
    knee = knee_lo;
  } else if (hi == lo) {
    knee = knee_hi;
  } else {
    knee = div32(add32(mul32(ratio - lo, knee_hi), mul32(hi - ratio, knee_lo)),
                 hi - lo);
  }
  c.chroma_bright_knee = static_cast<int16_t>(as16(knee));
  c.chroma_bright_mode =
      type2_read_field(r, ratio < lo ? layout::bright_mode_below
                                     : layout::bright_mode_otherwise);
}

}  // namespace

void type2_read_params(type2_context& context, const void* params) {
  const auto* record = static_cast<const uint8_t*>(params);
  context.params_version = type2_read_field(record, layout::params_version);
  read_version_gated(context, record);
  read_fixed(context, record);
  read_tone_group(context, record);
  read_colour(context, record);
  read_sharpness_group(context, record);
  read_edge_and_chroma(context, record);
  read_filter_block(context, record);
  apply_adjustments(context, record);
  read_bright_knee(context, record);
}

}  // namespace rawdev::inline RAWDEV_TARGET
