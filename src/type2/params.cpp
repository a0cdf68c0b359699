/*
 * Fills a type2_context from one parameter record. type2_read_params wraps the record in a reader
 * and passes both through a series of steps, each writing its own group of settings. Arrays of
 * field descriptions for curves, taps, matrix and presets are built at compile time, so at run
 * time a mode or version just picks a ready array. The steps share the context: the version is
 * read first because later steps branch on it, and the adjustments rewrite gains, corings and
 * thresholds that earlier steps stored. The tone mode, sharpness mode and red and blue gains are
 * taken from the context, not the record, so they must be set before the call.
 */
#include "type2/params.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "common/fixed.hpp"
#include "common/primitives.hpp"
#include "common/record_fields.hpp"
#include "common/record_reader.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

namespace {

// Records of this version and older lack the version-gated fields.
constexpr int16_t newest_ungated_version = 2;
// Records of exactly this version pack the vertical luma taps in five bits.
constexpr int16_t narrow_luma_v_taps_version = 2;

// The low width bits of each field, read as a two's-complement number.
template <size_t count>
consteval std::array<record_field, count> narrowed(
    std::array<record_field, count> fields, int width) {
  // The array was taken by value, so the caller's full-width fields stay as they were and both
  // forms can be used side by side.
  for (record_field& field : fields) {
    // Both bit positions are inclusive, hence the minus one: a field starting at bit 8 narrowed to
    // width 5 ends at bit 12 and yields -16..15.
    field.high_bit = static_cast<uint8_t>(field.low_bit + width - 1);
    field.sign = field_sign::twos_complement;
  }
  return fields;
}

// Fields member[0] .. member[count - 1] of group[group_index].
template <size_t count>
consteval std::array<record_field, count> indexed_fields(
    std::string_view group, int group_index, std::string_view member) {
  std::array<record_field, count> fields{};
  // Element k of the result describes member[k], so the settings read through it keep the record's
  // order.
  for (size_t k = 0; k < count; ++k)
    fields[k] = type2_field(group, group_index, member, static_cast<int>(k));
  return fields;
}

// As many settings as fields, one from each.
template <size_t count>
void read_fields(const record_reader<int16_t>& r,
                 const std::array<record_field, count>& fields,
                 int16_t (&settings)[count]) {
  // The count is deduced from both arrays, so a field list and a settings array of different
  // lengths do not compile.
  for (size_t k = 0; k < count; ++k) settings[k] = r(fields[k]);
}

using curve_fields = std::array<record_field, 21>;

// A curve has 21 points, and the destination arrays in the context must have the same length for
// read_fields to accept them.
consteval curve_fields curve(int preset, std::string_view name) {
  return indexed_fields<21>("tone_preset", preset, name);
}

// A tone preset stored as strength, shape and two curves; tone preset 1, the
// custom fields, packs its shape instead.
struct tone_group_fields {
  record_field strength, shape;
  curve_fields pre, post;
};

// Suits the presets that store their shape directly. Preset 1 is not built this way, because
// read_tone_group computes its shape from a band and a weight.
consteval tone_group_fields tone_group(int preset) {
  return {type2_field("tone_preset", preset, "tone_strength"),
          type2_field("tone_preset", preset, "tone_shape"),
          curve(preset, "pre_curve_points"),
          curve(preset, "post_curve_points")};
}

// A setting of the context and the field that holds it.
struct setting_field {
  // A pointer to member rather than an address, so the tables can be compile-time constants and
  // serve whichever context is being filled.
  int16_t type2_context::*value;
  record_field field;
};

// The twelve edge settings of a sharpness preset, each a member of the preset
// by the setting's name; preset 1 is the custom fields, which have the same
// members.
constexpr std::pair<std::string_view, int16_t type2_context::*>
    sharpness_settings[] = {
        {"fine_edge_gain", &type2_context::fine_edge_gain},
        {"fine_edge_coring", &type2_context::fine_edge_coring},
        {"coarse_h_gain", &type2_context::coarse_h_gain},
        {"coarse_h_coring", &type2_context::coarse_h_coring},
        {"coarse_v_gain", &type2_context::coarse_v_gain},
        {"coarse_v_coring", &type2_context::coarse_v_coring},
        {"coarse_knee_pos", &type2_context::coarse_knee_pos},
        {"coarse_slope_pos", &type2_context::coarse_slope_pos},
        {"coarse_knee_neg", &type2_context::coarse_knee_neg},
        {"coarse_slope_neg", &type2_context::coarse_slope_neg},
        {"coarse_limit_pos", &type2_context::coarse_limit_pos},
        {"coarse_limit_neg", &type2_context::coarse_limit_neg}};

using sharpness_fields =
    std::array<setting_field, std::size(sharpness_settings)>;

// Pairs each entry of sharpness_settings with its field in the given preset. A setting added to
// that table is picked up by all the presets at once, provided each preset has a member of that
// name.
consteval sharpness_fields sharpness_preset(int preset) {
  sharpness_fields fields{};
  for (size_t k = 0; k < fields.size(); ++k) {
    const auto& [name, value] = sharpness_settings[k];
    fields[k] = {value, type2_field("sharpness_preset", preset, name)};
  }
  return fields;
}

// Needs params_version to be in the context already. The else branch writes every setting the
// first branch does, so nothing from an earlier use of the context survives for an old record.
void read_version_gated(type2_context& c, const record_reader<int16_t>& r) {
  if (c.params_version > newest_ungated_version) {
    c.hv_detail_attenuation = r(type2_field("hv_detail_attenuation"));
    c.prefilter_mode = r(type2_field("prefilter_mode"));
    c.directional_threshold = r(type2_field("directional_threshold"));
    c.directional_slope = r(type2_field("directional_slope"));
    c.false_colour_threshold = r(type2_field("false_colour_threshold"));
    c.false_colour_slope = r(type2_field("false_colour_slope"));
    c.chroma_offset_only = r(type2_field("chroma_offset_only"));
  } else {
    c.hv_detail_attenuation = 0;
    c.prefilter_mode = 0;
    c.directional_threshold = 0;
    c.directional_slope = 0;
    // With the slope of 0 below, the pull factor in type2_colour_blend is 0 whatever the
    // threshold, so old records get no pull toward green.
    c.false_colour_threshold = 511;
    c.false_colour_slope = 0;
    c.chroma_offset_only = 0;
  }
}

// Copies settings that depend on no mode or version. They are stored as read, apart from the white
// level, which is clamped, and the two gains taken from the context.
void read_fixed(type2_context& c, const record_reader<int16_t>& r) {
  c.black_level_0 = r(type2_field("black_level_0"));
  c.black_level_1 = r(type2_field("black_level_1"));
  c.black_level_2 = r(type2_field("black_level_2"));
  c.black_level_3 = r(type2_field("black_level_3"));
  c.post_offset_0 = r(type2_field("post_offset_0"));
  c.post_offset_12 = r(type2_field("post_offset_12"));
  c.post_offset_3 = r(type2_field("post_offset_3"));
  // The red and blue white balance gains come from the caller through the context, cut to their
  // low 16 bits; only gains 1 and 2 come from the record.
  c.wb_gain_0 = static_cast<int16_t>(as16(c.red_gain));
  c.wb_gain_1 = r(type2_field("wb_gain_1"));
  c.wb_gain_2 = r(type2_field("wb_gain_2"));
  c.wb_gain_3 = static_cast<int16_t>(as16(c.blue_gain));
  c.raw_column_phase = r(type2_field("raw_column_phase"));
  c.raw_row_phase = r(type2_field("raw_row_phase"));
  // The white level indexes the 4096-entry linearisation table.
  c.white_level =
      static_cast<int16_t>(clamp_range(r(type2_field("white_level")), 4095, 0));
  c.demosaic_column_phase = r(type2_field("demosaic_column_phase"));
  c.demosaic_row_phase = r(type2_field("demosaic_row_phase"));
  // The median compares these four limits with quarter sizes: a limit of 8 admits a detail or
  // deviation of size up to 31 and rejects 32. A limit of 0 admits nothing, so that side keeps its
  // source samples.
  c.luma_median_detail_limit = r(type2_field("luma_median_detail_limit"));
  c.chroma_median_detail_limit = r(type2_field("chroma_median_detail_limit"));
  c.luma_median_deviation_limit = r(type2_field("luma_median_deviation_limit"));
  c.chroma_median_deviation_limit =
      r(type2_field("chroma_median_deviation_limit"));
  // A starting value, like flat_detail_gain below: apply_adjustments later shifts both and clamps
  // them to their ranges.
  c.texture_threshold = r(type2_field("texture_threshold"));
  c.texture_slope = r(type2_field("texture_slope"));
  c.flat_detail_gain = r(type2_field("flat_detail_gain"));
  c.median_edge_threshold = r(type2_field("median_edge_threshold"));
  c.median_edge_slope = r(type2_field("median_edge_slope"));
  c.prefilter_strength = r(type2_field("prefilter_strength"));
  // In 1/32 in the colour blend, so a gain of 32 adds the cored green detail once; the blue gain
  // works the same way.
  c.red_detail_gain = r(type2_field("red_detail_gain"));
  c.blue_detail_gain = r(type2_field("blue_detail_gain"));
  // The blend uses four times this value as its dead zone: a coring of 5 gives a threshold of 20,
  // so a detail of 26 becomes 6 and one of 10 becomes 0.
  c.detail_coring = r(type2_field("detail_coring"));
}

// Modes are compared as unsigned, so negative ones take the last preset.
void read_tone_group(type2_context& c, const record_reader<int16_t>& r) {
  // A mode of -1 becomes 4294967295 here and so falls into the catch-all case below.
  const auto mode = static_cast<uint32_t>(c.tone_mode);
  if (mode == 1) {
    c.tone_strength = r(type2_field("tone_preset", 1, "tone_strength"));
    const int32_t band = r(type2_field("tone_preset", 1, "tone_band"));
    const int32_t weight = r(type2_field("tone_preset", 1, "tone_weight"));
    // Band 3 with weight 10 gives 64 * 3 - 10 - 1 = 181. Band 0 is handled apart, since the
    // formula would give a negative shape for any weight from 0 up.
    c.tone_shape = band == 0
                       ? int16_t{0}
                       : static_cast<int16_t>(as16(64 * band - weight - 1));
    static constexpr curve_fields custom_pre = curve(1, "pre_curve_points");
    static constexpr curve_fields custom_post = curve(1, "post_curve_points");
    read_fields(r, custom_pre, c.pre_curve_points);
    read_fields(r, custom_post, c.post_curve_points);
    return;
  }
  // Tone modes 0, 2, 3 and 4 and the catch-all preset 5.
  static constexpr tone_group_fields groups[] = {tone_group(0), tone_group(2),
                                                 tone_group(3), tone_group(4),
                                                 tone_group(5)};
  // The table has no entry for preset 1, so modes 2, 3 and 4 move down to indices 1, 2 and 3, and
  // anything larger takes index 4. Mode 1 must have returned above, or it would read preset 0.
  const tone_group_fields& g = groups[mode == 0 ? 0 : mode <= 4 ? mode - 1 : 4];
  c.tone_strength = r(g.strength);
  c.tone_shape = r(g.shape);
  read_fields(r, g.pre, c.pre_curve_points);
  read_fields(r, g.post, c.post_curve_points);
}

void read_colour(type2_context& c, const record_reader<int16_t>& r) {
  // The nine coefficients are read in index order into the flat colour_matrix array.
  static constexpr auto matrix = indexed_fields<9>({}, -1, "colour_matrix");
  read_fields(r, matrix, c.colour_matrix);
  c.cb_red_weight = r(type2_field("cb_red_weight"));
  c.cb_blue_weight = r(type2_field("cb_blue_weight"));
  c.cr_red_weight = r(type2_field("cr_red_weight"));
  c.cr_blue_weight = r(type2_field("cr_blue_weight"));
  c.luma_red_weight = r(type2_field("luma_red_weight"));
  c.luma_green_weight = r(type2_field("luma_green_weight"));
  c.luma_blue_weight = r(type2_field("luma_blue_weight"));
  c.luma_offset = r(type2_field("luma_offset"));
  c.chroma_coring = r(type2_field("chroma_coring"));
}

// Sharpness modes 0 to 3 take their own preset (1 the custom fields), every
// other one, negative ones included, preset 4.
void read_sharpness_group(type2_context& c, const record_reader<int16_t>& r) {
  // Indexed directly by mode, so the presets must stay in the order 0 to 4.
  static constexpr sharpness_fields presets[] = {
      sharpness_preset(0), sharpness_preset(1), sharpness_preset(2),
      sharpness_preset(3), sharpness_preset(4)};
  const auto mode = static_cast<uint32_t>(c.sharpness_mode);
  // Each entry names its destination through a member pointer, so one loop stores all the edge
  // settings. The gains and corings among them are not final until apply_adjustments has run.
  for (const setting_field& s : presets[mode <= 3 ? mode : 4])
    c.*s.value = r(s.field);
}

// Stores these settings as read, with no clamping. The bright chroma knee and mode are absent
// because read_bright_knee derives them from the red gain.
void read_edge_and_chroma(type2_context& c, const record_reader<int16_t>& r) {
  c.luma_edge_gain = r(type2_field("luma_edge_gain"));
  c.luma_edge_coring = r(type2_field("luma_edge_coring"));
  c.chroma_dark_knee = r(type2_field("chroma_dark_knee"));
  c.chroma_dark_mode = r(type2_field("chroma_dark_mode"));
  c.chroma_edge_threshold = r(type2_field("chroma_edge_threshold"));
  c.chroma_edge_mode = r(type2_field("chroma_edge_mode"));
  c.edge_dark_knee = r(type2_field("edge_dark_knee"));
  c.edge_dark_mode = r(type2_field("edge_dark_mode"));
  c.edge_bright_knee = r(type2_field("edge_bright_knee"));
  c.edge_bright_mode = r(type2_field("edge_bright_mode"));
  c.luma_ceiling = r(type2_field("luma_ceiling"));
  c.chroma_filter_mode = r(type2_field("chroma_filter_mode"));
  c.cb_knee_pos = r(type2_field("cb_knee_pos"));
  c.cb_slope_pos = r(type2_field("cb_slope_pos"));
  c.cb_knee_neg = r(type2_field("cb_knee_neg"));
  c.cb_slope_neg = r(type2_field("cb_slope_neg"));
  c.cr_knee_pos = r(type2_field("cr_knee_pos"));
  c.cr_slope_pos = r(type2_field("cr_slope_pos"));
  c.cr_knee_neg = r(type2_field("cr_knee_neg"));
  c.cr_slope_neg = r(type2_field("cr_slope_neg"));
  c.fine_knee_pos = r(type2_field("fine_knee_pos"));
  c.fine_slope_pos = r(type2_field("fine_slope_pos"));
  c.fine_knee_neg = r(type2_field("fine_knee_neg"));
  c.fine_slope_neg = r(type2_field("fine_slope_neg"));
  c.edge_mix = r(type2_field("edge_mix"));
  c.luma_pair_mode = r(type2_field("luma_pair_mode"));
  c.fine_limit_pos = r(type2_field("fine_limit_pos"));
  c.fine_limit_neg = r(type2_field("fine_limit_neg"));
  c.cb_offset = r(type2_field("cb_offset"));
  c.cr_offset = r(type2_field("cr_offset"));
}

// The index -1 is passed for groups that are not numbered, unlike the tone and sharpness presets.
// Being consteval, the helper accepts only names known at compile time.
consteval record_field filter(std::string_view member) {
  return type2_field("filter_block", -1, member);
}

template <size_t count>
consteval std::array<record_field, count> filter_taps(std::string_view member) {
  return indexed_fields<count>("filter_block", -1, member);
}

// Fills taps, shifts and filter modes either from the record or from fixed values, then clamps the
// shifts whichever way they came.
void read_filter_block(type2_context& c, const record_reader<int16_t>& r) {
  // Only the value 1 selects the record's filters. The switch itself is not kept in the context.
  if (r(filter("switch")) == 1) {
    static constexpr auto luma_v = filter_taps<4>("luma_v_taps");
    // Evaluated at compile time, which is why luma_v has to be constexpr as well.
    static constexpr auto narrow_luma_v = narrowed(luma_v, 5);
    read_fields(r, filter_taps<6>("luma_h_taps"), c.luma_h_taps);
    // The test is for equality, not order: version 2 reads the five-bit taps, while versions 1 and
    // 3 both read the full fields.
    read_fields(
        r,
        c.params_version == narrow_luma_v_taps_version ? narrow_luma_v : luma_v,
        c.luma_v_taps);
    read_fields(r, filter_taps<3>("chroma_h_taps"), c.chroma_h_taps);
    read_fields(r, filter_taps<4>("chroma_v_taps"), c.chroma_v_taps);
    c.luma_h_shift = r(filter("luma_h_shift"));
    c.luma_v_shift = r(filter("luma_v_shift"));
    c.chroma_h_shift = r(filter("chroma_h_shift"));
    c.chroma_v_shift = r(filter("chroma_v_shift"));
    c.horizontal_filter_mode = r(filter("horizontal_filter_mode"));
    c.vertical_filter_mode = r(filter("vertical_filter_mode"));
  } else {
    // Fixed filters for a switch other than 1: in each set only the last tap is nonzero. All
    // shifts are 0 except chroma_v_shift, which is 1.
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
  // A shift of 14 gives the divisor 16384, the largest power of two an int16_t holds; 15 would
  // give 32768.
  c.luma_v_shift = static_cast<int16_t>(clamp_range(c.luma_v_shift, 14, 0));
  // Shifting a 32-bit value by a negative amount or by 32 or more is undefined, so 31 is the upper
  // bound.
  c.chroma_h_shift = static_cast<int16_t>(clamp_range(c.chroma_h_shift, 31, 0));
  c.chroma_v_shift = static_cast<int16_t>(clamp_range(c.chroma_v_shift, 31, 0));
}

consteval record_field adjustment(std::string_view member) {
  return type2_field("adjustments", -1, member);
}

// Scales a gain by a percentage and keeps it in 0..63: 20 at 150 percent gives 30, 50 at 200
// percent stops at 63, and a negative product gives 0.
int16_t scaled_gain(int16_t gain, int16_t percent) {
  return static_cast<int16_t>(
      clamp_range(div32(mul32(gain, percent), 100), 63, 0));
}

// Rewrites settings in place, so it must run once, after read_fixed and read_sharpness_group have
// stored the unadjusted values. Run before them its results would be overwritten; run twice it
// would adjust twice.
void apply_adjustments(type2_context& c, const record_reader<int16_t>& r) {
  c.fine_edge_gain =
      scaled_gain(c.fine_edge_gain, r(adjustment("fine_edge_gain_percent")));
  c.coarse_v_gain =
      scaled_gain(c.coarse_v_gain, r(adjustment("coarse_v_gain_percent")));
  c.coarse_h_gain =
      scaled_gain(c.coarse_h_gain, r(adjustment("coarse_h_gain_percent")));
  // The sum is formed as int, so two 16-bit values cannot overflow before the clamp: 60 plus 10
  // ends at 63, and 5 plus -8 at 0.
  c.fine_edge_coring = static_cast<int16_t>(clamp_range(
      c.fine_edge_coring + r(adjustment("fine_edge_coring_add")), 63, 0));
  c.coarse_h_coring = static_cast<int16_t>(clamp_range(
      c.coarse_h_coring + r(adjustment("coarse_h_coring_add")), 63, 0));
  c.coarse_v_coring = static_cast<int16_t>(clamp_range(
      c.coarse_v_coring + r(adjustment("coarse_v_coring_add")), 63, 0));
  c.texture_threshold = static_cast<int16_t>(clamp_range(
      c.texture_threshold + r(adjustment("texture_threshold_add")), 1023, 0));
  // This amount is subtracted, unlike the ones above, so a positive value in the record lowers the
  // gain: 20 with 5 gives 15.
  c.flat_detail_gain = static_cast<int16_t>(clamp_range(
      c.flat_detail_gain - r(adjustment("flat_detail_gain_subtract")), 31, 0));
}

// The knee moves linearly from its low to its high value as the ratio of the
// red gain to the reference goes from the low to the high bound.
void read_bright_knee(type2_context& c, const record_reader<int16_t>& r) {
  const int32_t reference = r(adjustment("red_gain_reference"));
  // The ratio is in percent: a red gain of 300 against a reference of 200 gives 150. A zero
  // reference counts as 100, which also avoids dividing by zero.
  const int32_t ratio =
      reference == 0 ? 100 : as16(div32(mul32(100, c.red_gain), reference));
  const int32_t lo = r(adjustment("red_ratio_low"));
  const int32_t hi = r(adjustment("red_ratio_high"));
  const int32_t knee_lo = r(adjustment("bright_knee_low"));
  const int32_t knee_hi = r(adjustment("bright_knee_high"));
  int32_t knee;
  if (ratio > hi) {
    knee = knee_hi;
  } else if (ratio < lo) {
    knee = knee_lo;
  } else if (hi == lo) {
    // Reached when the ratio equals both bounds; the interpolation below would divide by zero.
    knee = knee_hi;
  } else {
    // Here lo <= ratio <= hi and lo differs from hi, so the divisor is positive and the weights
    // add up to it. With bounds 80 and 120, knees 100 and 200 and ratio 90, the result is (10 *
    // 200 + 30 * 100) / 40 = 125.
    knee = div32(add32(mul32(ratio - lo, knee_hi), mul32(hi - ratio, knee_lo)),
                 hi - lo);
  }
  c.chroma_bright_knee = static_cast<int16_t>(as16(knee));
  // The mode switches at the low bound without a transition: a ratio equal to it already takes the
  // second mode, though its knee is still the low one when the high bound lies above.
  c.chroma_bright_mode = ratio < lo ? r(adjustment("bright_mode_below"))
                                    : r(adjustment("bright_mode_otherwise"));
}

}  // namespace

// The caller sets tone_mode, sharpness_mode, red_gain and blue_gain in the context beforehand; the
// steps read them and do not change them.
void type2_read_params(type2_context& context, const void* params) {
  const record_reader<int16_t> r(params);
  // Must come first, since read_version_gated and read_filter_block choose by this version.
  context.params_version = r(type2_field("params_version"));
  read_version_gated(context, r);
  read_fixed(context, r);
  read_tone_group(context, r);
  read_colour(context, r);
  read_sharpness_group(context, r);
  read_edge_and_chroma(context, r);
  read_filter_block(context, r);
  apply_adjustments(context, r);
  read_bright_knee(context, r);
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
