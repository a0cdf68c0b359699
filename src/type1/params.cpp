/*
 * Decodes the caller's parameter record into the type-1 context. Field names are resolved to
 * record positions at compile time, so at run time the code only reads words, adjusts some of them
 * and stores them. Settings common to all images come first, then one of two colour blocks, picked
 * by comparing the context's white-balance gains with pairs listed in the record. Two further
 * settings are blended from both blocks according to the red gain. The gains are inputs here and
 * are not written, so they must be in the context beforehand.
 */
#include "type1/params.hpp"

#include <array>
#include <string_view>

#include "common/fixed.hpp"
#include "common/primitives.hpp"
#include "common/record_fields.hpp"
#include "common/record_reader.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

namespace {

// The fields of one colour block; both blocks share the layout.
struct colour_block_fields {
  // The knee and the ceiling are not copied by read_colour_block; read_red_gain_settings takes
  // them from both blocks.
  record_field chroma_bright_mode, chroma_bright_knee, luma_ceiling;
  record_field detail_bright_knee, detail_bright_mode;
  record_field colour_gain[4], chroma1_weight[4], chroma2_weight[4];
  record_field red_from_luma, red_from_chroma1, red_from_chroma2;
  record_field green_from_luma, green_from_chroma1, green_from_chroma2;
  record_field blue_from_luma, blue_from_chroma1, blue_from_chroma2;
  record_field cb_rg_weight, cb_bg_weight, cr_rg_weight, cr_bg_weight;
};

consteval colour_block_fields colour_block(std::string_view block) {
  // An index of -1 marks a member without an index. The group index is always -1 too, as the
  // blocks are told apart by name and not by number.
  auto f = [block](std::string_view member, int index = -1) consteval {
    return type1_field(block, -1, member, index);
  };
  colour_block_fields b{};
  b.chroma_bright_mode = f("chroma_bright_mode");
  b.chroma_bright_knee = f("chroma_bright_knee");
  b.luma_ceiling = f("luma_ceiling");
  b.detail_bright_knee = f("detail_bright_knee");
  b.detail_bright_mode = f("detail_bright_mode");
  for (int k = 0; k < 4; ++k) {
    b.colour_gain[k] = f("colour_gain", k);
    b.chroma1_weight[k] = f("chroma1_weight", k);
    b.chroma2_weight[k] = f("chroma2_weight", k);
  }
  b.red_from_luma = f("red_from_luma");
  b.red_from_chroma1 = f("red_from_chroma1");
  b.red_from_chroma2 = f("red_from_chroma2");
  b.green_from_luma = f("green_from_luma");
  b.green_from_chroma1 = f("green_from_chroma1");
  b.green_from_chroma2 = f("green_from_chroma2");
  b.blue_from_luma = f("blue_from_luma");
  b.blue_from_chroma1 = f("blue_from_chroma1");
  b.blue_from_chroma2 = f("blue_from_chroma2");
  b.cb_rg_weight = f("cb_rg_weight");
  b.cb_bg_weight = f("cb_bg_weight");
  b.cr_rg_weight = f("cr_rg_weight");
  b.cr_bg_weight = f("cr_bg_weight");
  return b;
}

constexpr colour_block_fields main_block = colour_block("main_colour_block");
constexpr colour_block_fields alt_block = colour_block("alt_colour_block");

// A setting of a stored preset: the field that holds it and the member of
// preset number preset that it fills.
template <class Preset>
struct preset_setting {
  // This indexes the context's preset array and is not a position in the settings list.
  int32_t preset;
  int32_t Preset::*value;
  record_field field;
};

// Every member of the given presets of group, each stored as it is used.
template <class Preset, size_t n, size_t m>
consteval std::array<preset_setting<Preset>, n * m> stored_presets(
    std::string_view group, const int32_t (&presets)[n],
    const type1_preset_member<Preset> (&members)[m]) {
  std::array<preset_setting<Preset>, n * m> settings{};
  size_t at = 0;
  // Settings are laid out preset by preset: with presets {0, 2, 3, 4, 5} and m members, the first
  // member of preset 2 lands at index m. The two loops fill exactly n * m entries.
  for (const int32_t k : presets) {
    for (const type1_preset_member<Preset>& member : members)
      settings[at++] = {k, member.value, type1_field(group, k, member.name)};
  }
  return settings;
}

// Presets missing from the settings keep what they hold. The indices are not checked, so the array
// must reach the highest preset number listed.
template <class Preset, size_t count>
void read_presets(Preset* presets, const record_reader<int32_t>& r,
                  const std::array<preset_setting<Preset>, count>& settings) {
  for (const preset_setting<Preset>& s : settings)
    presets[s.preset].*s.value = r(s.field);
}

struct wb_pair_fields {
  record_field red_gain, blue_gain;
};

consteval std::array<wb_pair_fields, 8> alt_wb_pairs() {
  std::array<wb_pair_fields, 8> pairs{};
  for (int k = 0; k < 8; ++k) {
    pairs[k] = {type1_field("alt_wb_pairs", k, "red_gain"),
                type1_field("alt_wb_pairs", k, "blue_gain")};
  }
  return pairs;
}

// Tone preset 1 stores its shape as a roll-off band and weight; the curve
// generator takes band x 64 - weight - 1.
int32_t packed_tone_shape(int32_t band, int32_t weight) {
  // Band 0 needs its own case, as the formula would turn it negative: weight 5 would give -6.
  // Otherwise the 6-bit weight keeps the result within the 64 values that end at band * 64 - 1:
  // band 3 with weight 10 gives 192 - 10 - 1 = 181, and weights 0 to 63 span 191 down to 128.
  if (band == 0) return 0;
  return band * 64 - weight - 1;
}

// Setting between its values at the two ends of the red-gain range, high
// and low given in percent. The numerator wraps in 32 bits; the quotient is
// formed in double precision.
int32_t interpolate_by_red_gain(int32_t g, int32_t high, int32_t low,
                                int32_t at_high, int32_t at_low) {
  // These two tests also protect the division: a g that passes both lies strictly between low and
  // high, so high - low is positive. If the range is empty or reversed, one of the ends is
  // returned, with high tested first.
  if (g >= high) return at_high;
  if (g <= low) return at_low;
  // Each end is weighted by the distance to the opposite one. With low 100, high 200, at_low 20,
  // at_high 40 and g 175, this is 75 * 40 + 25 * 20 = 3500, and 3500 / 100 gives 35.
  const int32_t numerator =
      add32(mul32(sub32(g, low), at_high), mul32(sub32(high, g), at_low));
  return trunc32(static_cast<double>(numerator) /
                 static_cast<double>(sub32(high, low)));
}

void read_common(type1_context& c, const record_reader<int32_t>& r) {
  c.sep_luma_mode = r(type1_field("sep_luma_mode"));
  c.luma_black_level = r(type1_field("luma_black_level"));
  c.column_phase = r(type1_field("column_phase"));
  c.row_phase = r(type1_field("row_phase"));
  c.clip_offset = r(type1_field("clip_offset"));
  c.sep_chroma_limit = r(type1_field("sep_chroma_limit"));
  c.colour_knee[0] = r(type1_field("colour_knee", 0));
  c.colour_knee[1] = r(type1_field("colour_knee", 1));
  c.colour_knee[2] = r(type1_field("colour_knee", 2));
  c.colour_knee[3] = r(type1_field("colour_knee", 3));
  c.chroma1_luma_weight = r(type1_field("chroma1_luma_weight"));
  c.chroma2_luma_weight = r(type1_field("chroma2_luma_weight"));
  c.luma_step_threshold = r(type1_field("luma_step_threshold"));
  c.luma_step_mode = r(type1_field("luma_step_mode"));
  c.chroma2_step_threshold = r(type1_field("chroma2_step_threshold"));
  c.chroma2_step_mode = r(type1_field("chroma2_step_mode"));
  c.chroma_smooth_mode = r(type1_field("chroma_smooth_mode"));
  c.red_offset = r(type1_field("red_offset"));
  c.green_offset = r(type1_field("green_offset"));
  c.blue_offset = r(type1_field("blue_offset"));

  // Preset 1 is read by hand because its shapes must be computed from two fields each.
  type1_tone_preset& tone1 = c.tone_preset[1];
  tone1.luma_strength = r(type1_field("tone_preset", 1, "luma_strength"));
  tone1.luma_shape =
      packed_tone_shape(r(type1_field("tone_preset", 1, "luma_band")),
                        r(type1_field("tone_preset", 1, "luma_weight")));
  tone1.chroma_strength = r(type1_field("tone_preset", 1, "chroma_strength"));
  tone1.chroma_shape =
      packed_tone_shape(r(type1_field("tone_preset", 1, "chroma_band")),
                        r(type1_field("tone_preset", 1, "chroma_weight")));
  // The other tone presets store strength and shape as they are used.
  static constexpr auto plain_tones =
      stored_presets("tone_preset", {0, 2, 3, 4, 5}, type1_tone_preset_members);
  // The list leaves out preset 1, so the shapes computed above are not overwritten.
  read_presets(c.tone_preset, r, plain_tones);

  c.y_red_weight = r(type1_field("y_red_weight"));
  c.y_green_weight = r(type1_field("y_green_weight"));
  c.y_blue_weight = r(type1_field("y_blue_weight"));
  c.y_offset = r(type1_field("y_offset"));
  // The coring values are scaled up once here, so code using the context must expect the scaled
  // units: this one is stored times 16, a record value of 5 becoming 80.
  c.cd_coring = shl32(r(type1_field("cd_coring")), 4);

  // The three detail corings are stored times 4, so 5 becomes 20.
  c.h_detail_coring = shl32(r(type1_field("h_detail_coring")), 2);
  c.v_detail_coring = shl32(r(type1_field("v_detail_coring")), 2);
  c.luma_detail_coring = shl32(r(type1_field("luma_detail_coring")), 2);
  // Sharpening preset 1 lies among the common words, the others after them.
  static constexpr auto sharpen_presets = stored_presets(
      "sharpen_preset", {0, 1, 2, 3, 4}, type1_sharpen_preset_members);
  // Preset 1 can share this list because its members need no conversion. Its luma_gain is a signed
  // whole word in the record, while the other presets hold an unsigned half; the field
  // descriptions carry that difference.
  read_presets(c.sharpen_preset, r, sharpen_presets);

  c.chroma_dark_knee = r(type1_field("chroma_dark_knee"));
  c.chroma_dark_mode = r(type1_field("chroma_dark_mode"));
  c.chroma_edge_threshold = r(type1_field("chroma_edge_threshold"));
  c.chroma_edge_mode = r(type1_field("chroma_edge_mode"));
  // Both knees come from unsigned halves, so the negative-side knee is also stored as a value of
  // zero or more. Times 16, they reach at most 1048560.
  c.cr_half_knee_pos = shl32(r(type1_field("cr_half_knee_pos")), 4);
  c.cr_half_knee_neg = shl32(r(type1_field("cr_half_knee_neg")), 4);
  c.sharpen_dark_knee = r(type1_field("sharpen_dark_knee"));
  c.sharpen_dark_mode = r(type1_field("sharpen_dark_mode"));
  c.sharpen_bright_knee = r(type1_field("sharpen_bright_knee"));
  c.sharpen_bright_mode = r(type1_field("sharpen_bright_mode"));
  // Modes are stored without a range check; type1_final_chroma_filter treats values it does not
  // know as no filtering.
  c.final_chroma_mode = r(type1_field("final_chroma_mode"));
  c.final_luma_mode = r(type1_field("final_luma_mode"));
}

// The two matrix entries coupling red and blue to the other colour
// difference are 10-bit two's-complement numbers in whole words.
void read_colour_block(type1_context& c, const record_reader<int32_t>& r,
                       const colour_block_fields& b) {
  c.chroma_bright_mode = r(b.chroma_bright_mode);
  c.detail_bright_knee = r(b.detail_bright_knee);
  c.detail_bright_mode = r(b.detail_bright_mode);
  for (int k = 0; k < 4; ++k) {
    c.colour_gain[k] = r(b.colour_gain[k]);
    c.chroma1_weight[k] = r(b.chroma1_weight[k]);
    c.chroma2_weight[k] = r(b.chroma2_weight[k]);
  }
  c.red_from_luma = r(b.red_from_luma);
  c.red_from_chroma1 = r(b.red_from_chroma1);
  // Ten-bit sign extension maps 511 to 511, 512 to -512 and 1023 to -1. The other matrix entries
  // are already signed 32-bit words and are taken as read.
  c.red_from_chroma2 = sign_extend32(r(b.red_from_chroma2), 10);
  c.green_from_luma = r(b.green_from_luma);
  c.green_from_chroma1 = r(b.green_from_chroma1);
  c.green_from_chroma2 = r(b.green_from_chroma2);
  c.blue_from_luma = r(b.blue_from_luma);
  c.blue_from_chroma1 = sign_extend32(r(b.blue_from_chroma1), 10);
  c.blue_from_chroma2 = r(b.blue_from_chroma2);
  c.cb_rg_weight = r(b.cb_rg_weight);
  c.cb_bg_weight = r(b.cb_bg_weight);
  c.cr_rg_weight = r(b.cr_rg_weight);
  c.cr_bg_weight = r(b.cr_bg_weight);
}

// chroma_bright_knee and luma_ceiling follow the red gain (in percent)
// between the main block's value at the high end and the alternative block's
// at the low end, whichever block was chosen.
void read_red_gain_settings(type1_context& c, const record_reader<int32_t>& r) {
  // The gain is in units of 1/128, and 0.78125 is 100 / 128, so a red_gain of 128 becomes 100
  // percent and 256 becomes 200.
  const int32_t g = trunc32(static_cast<double>(c.red_gain) * 0.78125);
  c.chroma_bright_knee = interpolate_by_red_gain(
      g, r(type1_field("knee_gain_high")), r(type1_field("knee_gain_low")),
      r(main_block.chroma_bright_knee), r(alt_block.chroma_bright_knee));
  // The ceiling has its own gain range, so it may already sit at one end while the knee is still
  // being interpolated.
  c.luma_ceiling = interpolate_by_red_gain(
      g, r(type1_field("ceiling_gain_high")),
      r(type1_field("ceiling_gain_low")), r(main_block.luma_ceiling),
      r(alt_block.luma_ceiling));
}

}  // namespace

int type1_alt_block_chosen(const type1_context& context, const void* params) {
  const record_reader<int32_t> r(params);
  const int32_t red = context.red_gain, blue = context.blue_gain;
  int32_t matches = 0;
  static constexpr std::array pairs = alt_wb_pairs();
  for (const wb_pair_fields& pair : pairs) {
    // Both gains must be equal to the stored ones exactly; a nearby pair does not count.
    if (r(pair.red_gain) == red && r(pair.blue_gain) == blue) ++matches;
  }
  if (r(type1_field("extra_wb_pair", -1, "red_gain")) == red &&
      r(type1_field("extra_wb_pair", -1, "blue_gain")) == blue &&
      r(type1_field("extra_wb_pair_enable")) == 1)
    ++matches;
  // Several entries may hold the same pair, so the count is reduced to 0 or 1, which the caller
  // compares with 1.
  return matches > 0 ? 1 : 0;
}

void type1_read_params(type1_context& context, const void* params) {
  const record_reader<int32_t> r(params);
  read_common(context, r);
  // The three reading steps fill separate settings and depend only on the record and the two
  // gains, not on each other's results.
  read_colour_block(
      context, r,
      type1_alt_block_chosen(context, params) == 1 ? alt_block : main_block);
  read_red_gain_settings(context, r);
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
