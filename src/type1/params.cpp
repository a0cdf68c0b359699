#include "type1/params.hpp"

#include "common/fixed.hpp"
#include "common/primitives.hpp"

namespace rawdev::inline RAWDEV_TARGET {

namespace {

namespace rec = type1_record;

// Little-endian reads from the record, whatever the host's byte order.
class record_reader {
 public:
  explicit record_reader(const void* params)
      : bytes_(static_cast<const uint8_t*>(params)) {}

  int32_t word(int32_t offset) const {
    const uint8_t* p = bytes_ + offset;
    const uint32_t u =
        static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
        static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    return static_cast<int32_t>(u);
  }
  int32_t low(int32_t offset) const {
    return static_cast<int32_t>(static_cast<uint32_t>(word(offset)) & 0xFFFF);
  }
  int32_t high(int32_t offset) const {
    return static_cast<int32_t>(static_cast<uint32_t>(word(offset)) >> 16);
  }
  int32_t byte(int32_t offset, int32_t k) const { return bytes_[offset + k]; }
  int32_t bit(int32_t offset, int32_t n) const {
    return static_cast<int32_t>((static_cast<uint32_t>(word(offset)) >> n) & 1);
  }

 private:
  const uint8_t* bytes_;
};

// Tone preset 1 stores its shape as a roll-off band (bits 24..31) and weight
// (bits 12..17); the curve generator takes band x 64 - weight - 1.
int32_t packed_tone_shape(int32_t word) {
  const uint32_t u = static_cast<uint32_t>(word);
  const int32_t band = static_cast<int32_t>(u >> 24);
  const int32_t weight = static_cast<int32_t>((u >> 12) & 0x3F);
  if (band == 0) return 0;
  return band * 64 - weight - 1;
}

int32_t packed_tone_strength(int32_t word) {
  return static_cast<int32_t>(static_cast<uint32_t>(word) & 0xFFF);
}

// Setting between its values at the two ends of the red-gain range, high
// and low given in percent. The numerator wraps in 32 bits; the quotient is
// formed in double precision.
int32_t interpolate_by_red_gain(int32_t g, int32_t high, int32_t low,
                                int32_t at_high, int32_t at_low) {
  if (g >= high) return at_high;
  if (g <= low) return at_low;
  const int32_t numerator =
      add32(mul32(sub32(g, low), at_high), mul32(sub32(high, g), at_low));
  return trunc32(static_cast<double>(numerator) /
                 static_cast<double>(sub32(high, low)));
}

void read_common(type1_context& c, const record_reader& r) {
  c.sep_luma_mode = r.word(rec::sep_luma_mode);
  c.luma_black_level = r.word(rec::luma_black_level);
  c.column_phase = r.bit(rec::phases, 0);
  c.row_phase = r.bit(rec::phases, 1);
  c.clip_offset = r.word(rec::clip_offset);
  c.sep_chroma_limit = r.word(rec::sep_chroma_limit);
  for (int32_t k = 0; k < 4; ++k)
    c.colour_knee[k] = r.byte(rec::colour_knees, k);
  c.chroma1_luma_weight = sign_extend32(r.low(rec::chroma_luma_weights), 5);
  c.chroma2_luma_weight = sign_extend32(r.high(rec::chroma_luma_weights), 5);
  c.luma_step_threshold = r.low(rec::luma_step);
  c.luma_step_mode = r.high(rec::luma_step);
  c.chroma2_step_threshold = r.low(rec::chroma2_step);
  c.chroma2_step_mode = r.high(rec::chroma2_step);
  c.chroma_smooth_mode = r.word(rec::chroma_smooth_mode);
  c.red_offset = r.byte(rec::primary_offsets, 0);
  c.green_offset = r.byte(rec::primary_offsets, 1);
  c.blue_offset = r.byte(rec::primary_offsets, 2);

  type1_tone_preset& tone1 = c.tone_preset[1];
  tone1.luma_strength = packed_tone_strength(r.word(rec::tone1_luma));
  tone1.luma_shape = packed_tone_shape(r.word(rec::tone1_luma));
  tone1.chroma_strength = packed_tone_strength(r.word(rec::tone1_chroma));
  tone1.chroma_shape = packed_tone_shape(r.word(rec::tone1_chroma));
  for (int32_t n = 0; n < 5; ++n) {
    type1_tone_preset& t = c.tone_preset[rec::tone_preset_order[n]];
    const int32_t luma = rec::tone_presets + 8 * n;
    const int32_t chroma = luma + 4;
    t.luma_strength = r.high(luma);
    t.luma_shape = r.low(luma);
    t.chroma_strength = r.high(chroma);
    t.chroma_shape = r.low(chroma);
  }

  c.y_red_weight = r.word(rec::y_red_weight);
  c.y_green_weight = r.word(rec::y_green_weight);
  c.y_blue_weight = r.word(rec::y_blue_weight);
  c.y_offset = r.word(rec::y_offset);
  c.cd_coring = shl32(r.word(rec::cd_coring), 4);

  c.sharpen_preset[1].h_gain = r.low(rec::sharpen1_h);
  c.h_detail_coring = shl32(r.high(rec::sharpen1_h), 2);
  c.sharpen_preset[1].v_gain = r.low(rec::sharpen1_v);
  c.v_detail_coring = shl32(r.high(rec::sharpen1_v), 2);
  c.sharpen_preset[1].luma_gain = r.word(rec::sharpen1_luma_gain);
  c.luma_detail_coring = shl32(r.word(rec::luma_detail_coring), 2);
  for (int32_t n = 0; n < 4; ++n) {
    type1_sharpen_preset& s = c.sharpen_preset[rec::sharpen_preset_order[n]];
    const int32_t base = rec::sharpen_presets + 12 * n;
    s.h_gain = r.low(base);
    s.v_gain = r.low(base + 4);
    s.luma_gain = r.low(base + 8);
  }

  c.chroma_dark_knee = r.low(rec::chroma_dark);
  c.chroma_dark_mode = r.high(rec::chroma_dark);
  c.chroma_edge_threshold = r.low(rec::chroma_edge);
  c.chroma_edge_mode = r.high(rec::chroma_edge);
  c.cr_half_knee_pos = shl32(r.low(rec::cr_half_knees), 4);
  c.cr_half_knee_neg = shl32(r.high(rec::cr_half_knees), 4);
  c.sharpen_dark_knee = r.low(rec::sharpen_dark);
  c.sharpen_dark_mode = r.high(rec::sharpen_dark);
  c.sharpen_bright_knee = r.low(rec::sharpen_bright);
  c.sharpen_bright_mode = r.high(rec::sharpen_bright);
  c.final_chroma_mode = r.word(rec::final_chroma_mode);
  c.final_luma_mode = r.word(rec::final_luma_mode);
}

void read_colour_block(type1_context& c, const record_reader& r,
                       int32_t start) {
  namespace blk = rec::block;
  c.chroma_bright_mode = r.low(start + blk::chroma_bright_mode);
  c.detail_bright_knee = r.low(start + blk::detail_bright);
  c.detail_bright_mode = r.high(start + blk::detail_bright);
  for (int32_t k = 0; k < 4; ++k) {
    c.colour_gain[k] = r.byte(start + blk::colour_gains, k);
    c.chroma1_weight[k] = r.byte(start + blk::chroma1_weights, k);
    c.chroma2_weight[k] = r.byte(start + blk::chroma2_weights, k);
  }
  c.red_from_luma = r.word(start + blk::red_from_luma);
  c.red_from_chroma1 = r.word(start + blk::red_from_chroma1);
  c.red_from_chroma2 = sign_extend32(r.word(start + blk::red_from_chroma2), 10);
  c.green_from_luma = r.word(start + blk::green_from_luma);
  c.green_from_chroma1 = r.word(start + blk::green_from_chroma1);
  c.green_from_chroma2 = r.word(start + blk::green_from_chroma2);
  c.blue_from_luma = r.word(start + blk::blue_from_luma);
  c.blue_from_chroma1 =
      sign_extend32(r.word(start + blk::blue_from_chroma1), 10);
  c.blue_from_chroma2 = r.word(start + blk::blue_from_chroma2);
  c.cb_rg_weight = sign_extend32(r.low(start + blk::cb_rg_weight), 8);
  c.cb_bg_weight = r.low(start + blk::cb_bg_weight);
  c.cr_rg_weight = r.low(start + blk::cr_rg_weight);
  c.cr_bg_weight = sign_extend32(r.low(start + blk::cr_bg_weight), 8);
}

// chroma_bright_knee and luma_ceiling follow the red gain (in percent)
// between the main block's value at the high end and the alternative block's
// at the low end, whichever block was chosen.
void read_red_gain_settings(type1_context& c, const record_reader& r) {
  namespace blk = rec::block;
  const int32_t g = trunc32(static_cast<double>(c.red_gain) * 0.78125);
  c.chroma_bright_knee = interpolate_by_red_gain(
      g, r.low(rec::knee_gain_high), r.low(rec::knee_gain_low),
      r.low(rec::main_colour_block + blk::chroma_bright_knee),
      r.low(rec::alt_colour_block + blk::chroma_bright_knee));
  c.luma_ceiling = interpolate_by_red_gain(
      g, r.low(rec::ceiling_gain_high), r.low(rec::ceiling_gain_low),
      r.low(rec::main_colour_block + blk::luma_ceiling),
      r.low(rec::alt_colour_block + blk::luma_ceiling));
}

}  // namespace

int type1_alt_block_chosen(const type1_context& context, const void* params) {
  const record_reader r(params);
  const int32_t red = context.red_gain, blue = context.blue_gain;
  int32_t matches = 0;
  for (int32_t n = 0; n < rec::alt_wb_pair_count; ++n) {
    const int32_t pair = rec::alt_wb_pairs + 4 * n;
    if (r.high(pair) == red && r.low(pair) == blue) ++matches;
  }
  if (r.high(rec::extra_wb_pair) == red && r.low(rec::extra_wb_pair) == blue &&
      r.bit(rec::extra_wb_pair_enable, 0) == 1)
    ++matches;
  return matches > 0 ? 1 : 0;
}

void type1_read_params(type1_context& context, const void* params) {
  const record_reader r(params);
  read_common(context, r);
  read_colour_block(context, r,
                    type1_alt_block_chosen(context, params) == 1
                        ? rec::alt_colour_block
                        : rec::main_colour_block);
  read_red_gain_settings(context, r);
}

}  // namespace rawdev::inline RAWDEV_TARGET
