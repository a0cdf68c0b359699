/*
 * Lists the settings a record leads to, as the stages will see them, and not its raw fields. The
 * record and the caller's arguments are run through the same fill function that prepares a context
 * for developing, and the context's members are then read out by name. A small list class gathers
 * the names and values, expanding arrays and presets into one entry per element. The order of the
 * entries is the order of the lines below.
 */
#include <memory>
#include <string>
#include <vector>

#include "records/record_table.hpp"
#include "type1/develop.hpp"
#include "type2/develop.hpp"

namespace rawdev {

namespace {

// Lists a context's record settings by the names the stages know them by.
class setting_list {
 public:
  // Every value is widened to int64_t, whatever integer type the context uses for it.
  void add(std::string name, int64_t value) {
    values_.push_back({std::move(name), value});
  }
  // Chosen for array members, giving name[0], name[1] and so on. If the elements are arrays
  // themselves, the inner call picks this overload again and the name gets a second index, as in
  // name[1][2]; otherwise it ends in the overload above.
  template <typename T, size_t n>
  void add(const std::string& name, const T (&values)[n]) {
    for (size_t k = 0; k < n; ++k) add(indexed(name, k), values[k]);
  }
  // group[k].member for every member of every preset.
  template <class Preset, size_t n, size_t m>
  void add_presets(const std::string& group, const Preset (&presets)[n],
                   const type1_preset_member<Preset> (&members)[m]) {
    // All members of one preset come before those of the next. The names and the pointers to
    // members come from the members table, so a preset member missing there does not show up in
    // the list.
    for (size_t k = 0; k < n; ++k) {
      // For group "tone_preset" and k = 1 this is "tone_preset[1].", to which each member's name
      // is added.
      const std::string prefix = indexed(group, k) + ".";
      for (const type1_preset_member<Preset>& member : members)
        add(prefix + std::string(member.name), presets[k].*member.value);
    }
  }
  // Writes indexes in the form split_name in the JSON code takes apart again, so the two must
  // agree.
  static std::string indexed(std::string name, size_t k) {
    name += '[';
    name += std::to_string(k);
    name += ']';
    return name;
  }
  // Empties the list into the result, so it is called once, after the last add. Without the move
  // the return would copy, since values_ is a member and not a local.
  std::vector<named_value> take() { return std::move(values_); }

 private:
  std::vector<named_value> values_;
};

// Expects locals named list and context where it is used. The setting's name is the spelling of
// the context member, so renaming a member also renames the setting users see. The member's type
// picks the overload: one entry for a number, one per element for an array.
#define RAWDEV_SETTING(member) list.add(#member, context.member)

// Only what is listed here is shown, so a new setting in the context needs its own line. The place
// of that line decides where it appears, and to_json keeps that order.
std::vector<named_value> type1_settings(const type1_context& context) {
  setting_list list;
  RAWDEV_SETTING(sep_luma_mode);
  RAWDEV_SETTING(luma_black_level);
  RAWDEV_SETTING(column_phase);
  RAWDEV_SETTING(row_phase);
  RAWDEV_SETTING(colour_gain);
  RAWDEV_SETTING(clip_offset);
  RAWDEV_SETTING(sep_chroma_limit);
  RAWDEV_SETTING(detail_bright_knee);
  RAWDEV_SETTING(detail_bright_mode);
  RAWDEV_SETTING(colour_knee);
  RAWDEV_SETTING(chroma1_weight);
  RAWDEV_SETTING(chroma2_weight);
  RAWDEV_SETTING(chroma1_luma_weight);
  RAWDEV_SETTING(chroma2_luma_weight);
  RAWDEV_SETTING(luma_step_threshold);
  RAWDEV_SETTING(luma_step_mode);
  RAWDEV_SETTING(chroma2_step_threshold);
  RAWDEV_SETTING(chroma2_step_mode);
  RAWDEV_SETTING(chroma_smooth_mode);
  RAWDEV_SETTING(red_from_luma);
  RAWDEV_SETTING(red_from_chroma1);
  RAWDEV_SETTING(red_from_chroma2);
  RAWDEV_SETTING(green_from_luma);
  RAWDEV_SETTING(green_from_chroma1);
  RAWDEV_SETTING(green_from_chroma2);
  RAWDEV_SETTING(blue_from_luma);
  RAWDEV_SETTING(blue_from_chroma1);
  RAWDEV_SETTING(blue_from_chroma2);
  RAWDEV_SETTING(red_offset);
  RAWDEV_SETTING(green_offset);
  RAWDEV_SETTING(blue_offset);
  // Presets are arrays of structs, which the macro cannot add; the table of members names their
  // parts.
  list.add_presets("tone_preset", context.tone_preset,
                   type1_tone_preset_members);
  RAWDEV_SETTING(y_red_weight);
  RAWDEV_SETTING(y_green_weight);
  RAWDEV_SETTING(y_blue_weight);
  RAWDEV_SETTING(y_offset);
  RAWDEV_SETTING(cb_rg_weight);
  RAWDEV_SETTING(cb_bg_weight);
  RAWDEV_SETTING(cr_rg_weight);
  RAWDEV_SETTING(cr_bg_weight);
  RAWDEV_SETTING(cd_coring);
  RAWDEV_SETTING(h_detail_coring);
  RAWDEV_SETTING(v_detail_coring);
  RAWDEV_SETTING(luma_detail_coring);
  RAWDEV_SETTING(chroma_dark_knee);
  RAWDEV_SETTING(chroma_dark_mode);
  RAWDEV_SETTING(chroma_bright_knee);
  RAWDEV_SETTING(chroma_bright_mode);
  RAWDEV_SETTING(chroma_edge_threshold);
  RAWDEV_SETTING(chroma_edge_mode);
  RAWDEV_SETTING(cr_half_knee_pos);
  RAWDEV_SETTING(cr_half_knee_neg);
  RAWDEV_SETTING(sharpen_dark_knee);
  RAWDEV_SETTING(sharpen_dark_mode);
  RAWDEV_SETTING(sharpen_bright_knee);
  RAWDEV_SETTING(sharpen_bright_mode);
  RAWDEV_SETTING(luma_ceiling);
  RAWDEV_SETTING(final_chroma_mode);
  RAWDEV_SETTING(final_luma_mode);
  // Same scheme as the tone presets, with the sharpening presets' own table of members.
  list.add_presets("sharpen_preset", context.sharpen_preset,
                   type1_sharpen_preset_members);
  return list.take();
}

// Some names, such as luma_ceiling and chroma_edge_threshold, also occur in the type 1 list, so a
// name identifies a setting only together with its record type. There are no presets here, so the
// macro covers every entry.
std::vector<named_value> type2_settings(const type2_context& context) {
  setting_list list;
  RAWDEV_SETTING(params_version);
  RAWDEV_SETTING(black_level_0);
  RAWDEV_SETTING(black_level_1);
  RAWDEV_SETTING(black_level_2);
  RAWDEV_SETTING(black_level_3);
  RAWDEV_SETTING(post_offset_0);
  RAWDEV_SETTING(post_offset_12);
  RAWDEV_SETTING(post_offset_3);
  RAWDEV_SETTING(wb_gain_0);
  RAWDEV_SETTING(wb_gain_1);
  RAWDEV_SETTING(wb_gain_2);
  RAWDEV_SETTING(wb_gain_3);
  RAWDEV_SETTING(raw_column_phase);
  RAWDEV_SETTING(raw_row_phase);
  RAWDEV_SETTING(white_level);
  RAWDEV_SETTING(tone_strength);
  RAWDEV_SETTING(tone_shape);
  RAWDEV_SETTING(demosaic_column_phase);
  RAWDEV_SETTING(demosaic_row_phase);
  RAWDEV_SETTING(luma_median_detail_limit);
  RAWDEV_SETTING(chroma_median_detail_limit);
  RAWDEV_SETTING(luma_median_deviation_limit);
  RAWDEV_SETTING(chroma_median_deviation_limit);
  RAWDEV_SETTING(hv_detail_attenuation);
  RAWDEV_SETTING(texture_threshold);
  RAWDEV_SETTING(texture_slope);
  RAWDEV_SETTING(flat_detail_gain);
  RAWDEV_SETTING(prefilter_mode);
  RAWDEV_SETTING(directional_threshold);
  RAWDEV_SETTING(directional_slope);
  RAWDEV_SETTING(median_edge_threshold);
  RAWDEV_SETTING(median_edge_slope);
  RAWDEV_SETTING(prefilter_strength);
  RAWDEV_SETTING(red_detail_gain);
  RAWDEV_SETTING(blue_detail_gain);
  RAWDEV_SETTING(detail_coring);
  RAWDEV_SETTING(false_colour_threshold);
  RAWDEV_SETTING(false_colour_slope);
  RAWDEV_SETTING(pre_curve_points);
  RAWDEV_SETTING(post_curve_points);
  RAWDEV_SETTING(colour_matrix);
  RAWDEV_SETTING(cb_red_weight);
  RAWDEV_SETTING(cb_blue_weight);
  RAWDEV_SETTING(cr_red_weight);
  RAWDEV_SETTING(cr_blue_weight);
  RAWDEV_SETTING(luma_red_weight);
  RAWDEV_SETTING(luma_green_weight);
  RAWDEV_SETTING(luma_blue_weight);
  RAWDEV_SETTING(luma_offset);
  RAWDEV_SETTING(chroma_coring);
  RAWDEV_SETTING(chroma_dark_mode);
  RAWDEV_SETTING(chroma_dark_knee);
  RAWDEV_SETTING(chroma_bright_mode);
  RAWDEV_SETTING(chroma_bright_knee);
  RAWDEV_SETTING(fine_edge_gain);
  RAWDEV_SETTING(luma_edge_gain);
  RAWDEV_SETTING(coarse_h_gain);
  RAWDEV_SETTING(coarse_v_gain);
  RAWDEV_SETTING(fine_edge_coring);
  RAWDEV_SETTING(luma_edge_coring);
  RAWDEV_SETTING(coarse_h_coring);
  RAWDEV_SETTING(coarse_v_coring);
  RAWDEV_SETTING(edge_dark_mode);
  RAWDEV_SETTING(edge_dark_knee);
  RAWDEV_SETTING(edge_bright_mode);
  RAWDEV_SETTING(edge_bright_knee);
  RAWDEV_SETTING(chroma_filter_mode);
  RAWDEV_SETTING(luma_pair_mode);
  RAWDEV_SETTING(chroma_edge_threshold);
  RAWDEV_SETTING(chroma_edge_mode);
  RAWDEV_SETTING(luma_ceiling);
  RAWDEV_SETTING(cb_knee_pos);
  RAWDEV_SETTING(cb_slope_pos);
  RAWDEV_SETTING(cb_knee_neg);
  RAWDEV_SETTING(cb_slope_neg);
  RAWDEV_SETTING(cr_knee_pos);
  RAWDEV_SETTING(cr_slope_pos);
  RAWDEV_SETTING(cr_knee_neg);
  RAWDEV_SETTING(cr_slope_neg);
  RAWDEV_SETTING(edge_mix);
  RAWDEV_SETTING(fine_knee_pos);
  RAWDEV_SETTING(fine_slope_pos);
  RAWDEV_SETTING(fine_knee_neg);
  RAWDEV_SETTING(fine_slope_neg);
  RAWDEV_SETTING(fine_limit_pos);
  RAWDEV_SETTING(fine_limit_neg);
  RAWDEV_SETTING(coarse_knee_pos);
  RAWDEV_SETTING(coarse_slope_pos);
  RAWDEV_SETTING(coarse_knee_neg);
  RAWDEV_SETTING(coarse_slope_neg);
  RAWDEV_SETTING(coarse_limit_pos);
  RAWDEV_SETTING(coarse_limit_neg);
  RAWDEV_SETTING(chroma_offset_only);
  RAWDEV_SETTING(cb_offset);
  RAWDEV_SETTING(cr_offset);
  RAWDEV_SETTING(luma_h_taps);
  RAWDEV_SETTING(luma_v_taps);
  RAWDEV_SETTING(chroma_h_taps);
  RAWDEV_SETTING(chroma_v_taps);
  RAWDEV_SETTING(luma_h_shift);
  RAWDEV_SETTING(luma_v_shift);
  RAWDEV_SETTING(chroma_h_shift);
  RAWDEV_SETTING(chroma_v_shift);
  RAWDEV_SETTING(horizontal_filter_mode);
  RAWDEV_SETTING(vertical_filter_mode);
  return list.take();
}

#undef RAWDEV_SETTING

}  // namespace

// Works in three steps: check the size, fill a fresh context, read it out. No image is needed,
// since only the settings part of the context is filled.
std::vector<named_value> decode_settings(record_type type,
                                         std::span<const uint8_t> record,
                                         const record_arguments& arguments) {
  // Must come before the fill, which gets the record as a bare pointer and cannot check its
  // length.
  records_detail::check_record_size(type, record, "the record");
  // The exposure gain and saturation cannot be given through the arguments and are fixed at 0.
  // Designated initialisers have to stay in the order in which the struct declares its members.
  const settings values{.red_gain = arguments.red_gain,
                        .blue_gain = arguments.blue_gain,
                        .sharpness_mode = arguments.sharpness_mode,
                        .tone_mode = arguments.tone_mode,
                        .exposure_gain = 0,
                        .saturation = 0};
  // The contexts hold the call's tables, too large for the stack.
  if (type == record_type::type1) {
    const auto context = std::make_unique<type1_context>();
    type1_fill_settings(*context, values, record.data());
    // The list holds copies of the names and numbers, so the context can be freed on return.
    return type1_settings(*context);
  }
  // Any type other than type 1 is handled as type 2, as in table_of and record_size, so a third
  // type would need a branch in each of them.
  const auto context = std::make_unique<type2_context>();
  type2_fill_settings(*context, values, record.data());
  return type2_settings(*context);
}

}  // namespace rawdev
