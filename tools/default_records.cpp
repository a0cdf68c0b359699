#include "tools/default_records.hpp"

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "rawdev/rawdev.h"

namespace rawdev::tool {
namespace {

// Writes little-endian fields into a zeroed record. Every value is checked
// against the width of its field, so a setting that does not fit is a build
// error of the record, not a silently different one.
class RecordWriter {
 public:
  explicit RecordWriter(size_t size) : bytes_(size, 0) {}

  void byte(size_t offset, int value) {
    check(offset < bytes_.size() && value >= 0 && value <= 255, offset);
    bytes_[offset] = static_cast<uint8_t>(value);
  }

  // A 16-bit field; negative values are stored in two's complement.
  void half(size_t offset, int value) {
    check(value >= -32768 && value <= 65535, offset);
    store(offset, 2, static_cast<uint32_t>(value) & 0xFFFF);
  }

  void word(size_t offset, int32_t value) {
    store(offset, 4, static_cast<uint32_t>(value));
  }

  // Bits lo..hi of the 32-bit word at offset. A signed field holds an
  // n-bit two's-complement number, n = hi - lo + 1.
  void field(size_t offset, int lo, int hi, int value, bool is_signed) {
    const int n = hi - lo + 1;
    const int64_t low = is_signed ? -(int64_t{1} << (n - 1)) : 0;
    const int64_t high =
        is_signed ? (int64_t{1} << (n - 1)) - 1 : (int64_t{1} << n) - 1;
    check(value >= low && value <= high, offset);
    const uint32_t mask = static_cast<uint32_t>((uint64_t{1} << n) - 1);
    uint32_t w = load(offset);
    w &= ~(mask << lo);
    w |= (static_cast<uint32_t>(value) & mask) << lo;
    store(offset, 4, w);
  }

  std::vector<uint8_t> take() { return std::move(bytes_); }

 private:
  uint32_t load(size_t offset) const {
    check(offset + 4 <= bytes_.size(), offset);
    return static_cast<uint32_t>(bytes_[offset]) |
           static_cast<uint32_t>(bytes_[offset + 1]) << 8 |
           static_cast<uint32_t>(bytes_[offset + 2]) << 16 |
           static_cast<uint32_t>(bytes_[offset + 3]) << 24;
  }

  void store(size_t offset, size_t size, uint32_t value) {
    check(offset + size <= bytes_.size(), offset);
    for (size_t i = 0; i < size; ++i)
      bytes_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }

  static void check(bool ok, size_t offset) {
    if (!ok)
      throw std::logic_error(
          "default record: value does not fit the field at " +
          std::to_string(offset));
  }

  std::vector<uint8_t> bytes_;
};

// ---- Type 1 ----

struct Type1TonePreset {
  int luma_strength, luma_shape, chroma_strength, chroma_shape;
};

struct Type1SharpenPreset {
  int h_gain, v_gain, luma_gain;
};

// Settings of one of the two colour blocks.
struct Type1ColourBlock {
  int chroma_bright_mode;
  int chroma_bright_knee;  // value at this block's end of the red-gain range
  int luma_ceiling;        // likewise
  int detail_bright_knee, detail_bright_mode;
  std::array<int, 4> colour_gain;
  std::array<int, 4> chroma1_weight, chroma2_weight;
  int red_from_luma, red_from_chroma1, red_from_chroma2;
  int green_from_luma, green_from_chroma1, green_from_chroma2;
  int blue_from_luma, blue_from_chroma1, blue_from_chroma2;
  int cb_rg_weight, cb_bg_weight, cr_rg_weight, cr_bg_weight;
};

// The demo's type-1 sensor (demo_scene.cpp) has ideal complementary filters:
// magenta, green, yellow and cyan for colours 0 to 3. With every colour
// weighted 16 the two colour differences are
//   c1 = magenta - green + yellow - cyan = red - green,
//   c2 = magenta - green - yellow + cyan = blue - green,
// and the luma sum of the four is T = red + 2 green + blue. The matrix
// inverts this exactly: red = (T + 3 c1 - c2) / 4, green = (T - c1 - c2) / 4,
// blue = (T - c1 + 3 c2) / 4, in the stage's units (luma in 1/256, colour
// differences in 1/128, then halved).
constexpr Type1ColourBlock kType1Colours{
    .chroma_bright_mode = 3,
    .chroma_bright_knee = 960,
    .luma_ceiling = 15,
    .detail_bright_knee = 800,
    .detail_bright_mode = 1,
    .colour_gain = {128, 128, 128, 128},
    .chroma1_weight = {16, 16, 16, 16},
    .chroma2_weight = {16, 16, 16, 16},
    .red_from_luma = 128,
    .red_from_chroma1 = 192,
    .red_from_chroma2 = -64,
    .green_from_luma = 128,
    .green_from_chroma1 = 64,
    .green_from_chroma2 = 64,
    .blue_from_luma = 128,
    .blue_from_chroma1 = -64,
    .blue_from_chroma2 = 192,
    // Cb = (B - Y) / 1.771 and Cr = (R - Y) / 1.4 for the luma weights
    // below, as weights of (red - green) and (blue - green) in 1/256, so
    // that the default saturation 128 gives a factor of one.
    .cb_rg_weight = -43,
    .cb_bg_weight = 128,
    .cr_rg_weight = 128,
    .cr_bg_weight = -21,
};

// Tone presets, chosen by tone_mode: 0 (and every unlisted mode) the full
// base curve, 1 a softer curve with the mildest shadow roll-off, 2 the
// base curve with deeper shadows, 3 a gentle curve, 4 strong shadow
// roll-off, 5 linear.
constexpr std::array<Type1TonePreset, 6> kType1Tones{{
    {64, 0, 64, 0},
    {48, 1, 48, 1},
    {64, 63, 64, 63},
    {40, 0, 40, 0},
    {64, 96, 64, 96},
    {0, 0, 0, 0},
}};

// Sharpening presets, chosen by sharpness_mode: 0 (and every unlisted mode)
// moderate, 1 off, 2 soft, 3 strong, 4 very strong; gains in 1/16.
constexpr std::array<Type1SharpenPreset, 5> kType1Sharpening{{
    {6, 6, 4},
    {0, 0, 0},
    {4, 4, 3},
    {12, 12, 10},
    {16, 16, 14},
}};

void put_type1_block(RecordWriter& w, size_t at, const Type1ColourBlock& b) {
  w.half(at + 0, b.chroma_bright_mode);
  w.half(at + 4, b.chroma_bright_knee);
  w.half(at + 8, b.luma_ceiling);
  w.half(at + 12, b.detail_bright_knee);
  w.half(at + 14, b.detail_bright_mode);
  for (size_t k = 0; k < 4; ++k) {
    w.byte(at + 16 + k, b.colour_gain[k]);
    w.byte(at + 20 + k, b.chroma1_weight[k]);
    w.byte(at + 24 + k, b.chroma2_weight[k]);
  }
  w.word(at + 28, b.red_from_luma);
  w.word(at + 32, b.red_from_chroma1);
  w.field(at + 36, 0, 9, b.red_from_chroma2, true);
  w.word(at + 40, b.green_from_luma);
  w.word(at + 44, b.green_from_chroma1);
  w.word(at + 48, b.green_from_chroma2);
  w.word(at + 52, b.blue_from_luma);
  w.field(at + 56, 0, 9, b.blue_from_chroma1, true);
  w.word(at + 60, b.blue_from_chroma2);
  w.field(at + 64, 0, 7, b.cb_rg_weight, true);
  w.half(at + 68, b.cb_bg_weight);
  w.half(at + 72, b.cr_rg_weight);
  w.field(at + 76, 0, 7, b.cr_bg_weight, true);
}

// tone_preset[1] packs its shape as a roll-off band and weight.
void put_packed_tone(RecordWriter& w, size_t at, int strength, int shape) {
  w.field(at, 0, 11, strength, false);
  if (shape != 0) {
    const int band = shape / 64 + 1;
    w.field(at, 12, 17, 63 - shape % 64, false);
    w.field(at, 24, 31, band, false);
  }
}

// ---- Type 2 ----

struct Type2SharpenPreset {
  int fine_edge_gain, fine_edge_coring;
  int coarse_h_gain, coarse_h_coring;
  int coarse_v_gain, coarse_v_coring;
  int coarse_knee_pos, coarse_slope_pos;
  int coarse_knee_neg, coarse_slope_neg;
  int coarse_limit_pos, coarse_limit_neg;
};

struct Type2TonePreset {
  int tone_strength, tone_shape;
};

// Gains in 1/32, corings, knees and limits in units of 4, slopes in 1/8.
constexpr Type2SharpenPreset kType2Off{.fine_edge_gain = 0,
                                       .fine_edge_coring = 0,
                                       .coarse_h_gain = 0,
                                       .coarse_h_coring = 0,
                                       .coarse_v_gain = 0,
                                       .coarse_v_coring = 0,
                                       .coarse_knee_pos = 0,
                                       .coarse_slope_pos = 8,
                                       .coarse_knee_neg = 0,
                                       .coarse_slope_neg = 8,
                                       .coarse_limit_pos = 0,
                                       .coarse_limit_neg = 0};
constexpr Type2SharpenPreset kType2Soft{.fine_edge_gain = 8,
                                        .fine_edge_coring = 1,
                                        .coarse_h_gain = 4,
                                        .coarse_h_coring = 1,
                                        .coarse_v_gain = 4,
                                        .coarse_v_coring = 1,
                                        .coarse_knee_pos = 32,
                                        .coarse_slope_pos = 4,
                                        .coarse_knee_neg = 32,
                                        .coarse_slope_neg = 4,
                                        .coarse_limit_pos = 64,
                                        .coarse_limit_neg = 64};
constexpr Type2SharpenPreset kType2Moderate{.fine_edge_gain = 16,
                                            .fine_edge_coring = 1,
                                            .coarse_h_gain = 8,
                                            .coarse_h_coring = 1,
                                            .coarse_v_gain = 8,
                                            .coarse_v_coring = 1,
                                            .coarse_knee_pos = 32,
                                            .coarse_slope_pos = 4,
                                            .coarse_knee_neg = 32,
                                            .coarse_slope_neg = 4,
                                            .coarse_limit_pos = 96,
                                            .coarse_limit_neg = 96};
constexpr Type2SharpenPreset kType2Strong{.fine_edge_gain = 24,
                                          .fine_edge_coring = 1,
                                          .coarse_h_gain = 12,
                                          .coarse_h_coring = 1,
                                          .coarse_v_gain = 12,
                                          .coarse_v_coring = 1,
                                          .coarse_knee_pos = 48,
                                          .coarse_slope_pos = 4,
                                          .coarse_knee_neg = 48,
                                          .coarse_slope_neg = 4,
                                          .coarse_limit_pos = 160,
                                          .coarse_limit_neg = 160};
constexpr Type2SharpenPreset kType2VeryStrong{.fine_edge_gain = 32,
                                              .fine_edge_coring = 1,
                                              .coarse_h_gain = 16,
                                              .coarse_h_coring = 1,
                                              .coarse_v_gain = 16,
                                              .coarse_v_coring = 1,
                                              .coarse_knee_pos = 64,
                                              .coarse_slope_pos = 4,
                                              .coarse_knee_neg = 64,
                                              .coarse_slope_neg = 4,
                                              .coarse_limit_pos = 224,
                                              .coarse_limit_neg = 224};

// Curve points 1..21 of the identity segment curve (in units of 4).
std::array<int, 21> identity_curve() {
  std::array<int, 21> p{};
  for (int s = 1; s <= 21; ++s) {
    const int x = s <= 8    ? 128 * s
                  : s <= 19 ? 1024 + 256 * (s - 8)
                            : 3840 + 128 * (s - 19);
    p[static_cast<size_t>(s - 1)] = x / 4;
  }
  return p;
}

// Points 1..20 as ten words of two 10-bit fields; point 21 as a 16-bit
// field elsewhere.
void put_curve(RecordWriter& w, size_t at, size_t at21,
               const std::array<int, 21>& p) {
  for (size_t i = 0; i < 10; ++i) {
    w.field(at + 4 * i, 0, 9, p[2 * i], false);
    w.field(at + 4 * i, 16, 25, p[2 * i + 1], false);
  }
  w.half(at21, p[20]);
}

void put_tone_group(RecordWriter& w, size_t at, const Type2TonePreset& t) {
  const auto identity = identity_curve();
  w.half(at + 0, t.tone_strength);
  w.half(at + 4, t.tone_shape);
  put_curve(w, at + 8, at + 48, identity);
  put_curve(w, at + 52, at + 92, identity);
}

void put_sharpness(RecordWriter& w, size_t first, size_t second,
                   const Type2SharpenPreset& s) {
  w.half(first + 0, s.fine_edge_gain);
  w.half(first + 2, s.fine_edge_coring);
  w.half(first + 4, s.coarse_h_gain);
  w.half(first + 6, s.coarse_h_coring);
  w.half(first + 8, s.coarse_v_gain);
  w.half(first + 10, s.coarse_v_coring);
  w.half(second + 0, s.coarse_knee_pos);
  w.half(second + 2, s.coarse_slope_pos);
  w.half(second + 4, s.coarse_knee_neg);
  w.half(second + 6, s.coarse_slope_neg);
  w.half(second + 8, s.coarse_limit_pos);
  w.half(second + 10, s.coarse_limit_neg);
}

}  // namespace

std::vector<uint8_t> type1_default_record() {
  RecordWriter w(RAWDEV_TYPE1_PARAMS_SIZE);

  // Separation: luma (7 J + K) / 8 less the black level of the four sites
  // (4 x 64), colour phases 0, clip at 4095, estimates knee at 3655.
  w.word(0, 1);                   // sep_luma_mode
  w.word(4, 256);                 // luma_black_level
  w.field(12, 0, 0, 0, false);    // column_phase
  w.field(12, 1, 1, 0, false);    // row_phase
  w.word(20, 255);                // clip_offset
  w.word(28, 3000);               // sep_chroma_limit
  for (size_t k = 0; k < 4; ++k)  // colour_knee
    w.byte(32 + k, 200);
  w.field(44, 0, 15, 0, false);   // chroma1_luma_weight
  w.field(44, 16, 31, 0, false);  // chroma2_luma_weight

  // Colour is attenuated at steps of the luma and of the second colour
  // difference, then smoothed 1-2-1.
  w.half(48, 40);  // luma_step_threshold
  w.half(50, 1);   // luma_step_mode
  w.half(52, 32);  // chroma2_step_threshold
  w.half(54, 1);   // chroma2_step_mode
  w.word(56, 3);   // chroma_smooth_mode

  // The luma and colour differences carry no black level.
  w.byte(100, 0);  // red_offset
  w.byte(101, 0);  // green_offset
  w.byte(102, 0);  // blue_offset

  // tone_preset[1], packed.
  put_packed_tone(w, 108, kType1Tones[1].luma_strength,
                  kType1Tones[1].luma_shape);
  put_packed_tone(w, 112, kType1Tones[1].chroma_strength,
                  kType1Tones[1].chroma_shape);

  // Luma weights of the rendered red, green and blue (1/1024).
  w.word(124, 306);  // y_red_weight
  w.word(128, 601);  // y_green_weight
  w.word(132, 117);  // y_blue_weight
  w.word(148, 0);    // y_offset
  w.word(152, 1);    // cd_coring, x 16

  w.half(156, kType1Sharpening[1].h_gain);
  w.half(158, 2);  // h_detail_coring, x 4
  w.half(160, kType1Sharpening[1].v_gain);
  w.half(162, 2);  // v_detail_coring, x 4
  w.word(164, kType1Sharpening[1].luma_gain);
  w.word(168, 2);  // luma_detail_coring, x 4

  // Colour falls off below luma 128, above the bright knee of the colour
  // blocks and at luma edges; large red differences grow at half slope
  // beyond 1536.
  w.half(172, 32);   // chroma_dark_knee
  w.half(174, 3);    // chroma_dark_mode
  w.half(180, 16);   // chroma_edge_threshold
  w.half(182, 2);    // chroma_edge_mode
  w.half(184, 96);   // cr_half_knee_pos, x 16
  w.half(186, 96);   // cr_half_knee_neg, x 16
  w.half(188, 16);   // sharpen_dark_knee
  w.half(190, 3);    // sharpen_dark_mode
  w.half(192, 960);  // sharpen_bright_knee
  w.half(194, 2);    // sharpen_bright_mode
  w.word(200, 5);    // final_chroma_mode: 1-2-1
  w.word(204, 0);    // final_luma_mode: unchanged

  // Tone presets 0 and 2 to 5: strength in the high half, shape in the low.
  const size_t tone_at[6] = {256, 0, 264, 272, 280, 288};
  for (size_t p = 0; p < 6; ++p) {
    if (p == 1) continue;
    w.half(tone_at[p] + 2, kType1Tones[p].luma_strength);
    w.half(tone_at[p], kType1Tones[p].luma_shape);
    w.half(tone_at[p] + 6, kType1Tones[p].chroma_strength);
    w.half(tone_at[p] + 4, kType1Tones[p].chroma_shape);
  }

  // White-balance pairs that would choose the alternate colour block: none
  // is enabled, and both blocks hold the same colour settings, so the block
  // choice does not change the picture.
  w.word(296, 0);                 // extra_wb_pair
  for (size_t i = 0; i < 8; ++i)  // alt_wb_pairs
    w.word(332 + 4 * i, 0);
  w.field(652, 0, 0, 0, false);  // extra_wb_pair_enable

  // Sharpening presets 0, 2, 3 and 4.
  const size_t sharpen_at[5] = {428, 0, 440, 452, 464};
  for (size_t p = 0; p < 5; ++p) {
    if (p == 1) continue;
    w.half(sharpen_at[p], kType1Sharpening[p].h_gain);
    w.half(sharpen_at[p] + 4, kType1Sharpening[p].v_gain);
    w.half(sharpen_at[p] + 8, kType1Sharpening[p].luma_gain);
  }

  put_type1_block(w, 476, kType1Colours);  // main_colour_block
  put_type1_block(w, 556, kType1Colours);  // alt_colour_block

  // Red-gain range over which the bright knee and the luma ceiling move
  // from the alternate block's values to the main block's (equal here).
  w.half(636, 200);  // knee_gain_high
  w.half(640, 50);   // knee_gain_low
  w.half(644, 200);  // ceiling_gain_high
  w.half(648, 50);   // ceiling_gain_low

  return w.take();
}

std::vector<uint8_t> type2_default_record() {
  RecordWriter w(RAWDEV_TYPE2_PARAMS_SIZE);

  w.half(720, 3);  // params_version: the newer fields are read

  // Linearisation: black 64 at every site, greens at unity (red and blue
  // come from the scalar gains), white clip where green clips.
  for (size_t k = 0; k < 4; ++k) w.byte(8 + k, 64);  // black_level_0..3
  w.half(14, 512);                                   // wb_gain_1
  w.half(16, 512);                                   // wb_gain_2
  w.byte(24, 0);                                     // post_offset_0
  w.byte(25, 0);                                     // post_offset_12
  w.byte(26, 0);                                     // post_offset_3
  w.half(28, 4031);                                  // white_level

  // Red, green / green, blue with red at even rows and even columns:
  // position 0 is red and position 3 blue.
  w.field(20, 0, 0, 0, false);  // raw_column_phase
  w.field(20, 1, 1, 1, false);  // raw_row_phase
  w.field(56, 0, 0, 1, false);  // demosaic_column_phase
  w.field(56, 1, 1, 0, false);  // demosaic_row_phase

  // Green median pre-filter at half strength, weaker across edges.
  w.half(92, 16);                 // prefilter_strength
  w.half(72, 0);                  // prefilter_mode: median
  w.field(88, 0, 8, 32, false);   // median_edge_threshold
  w.field(88, 16, 19, 4, false);  // median_edge_slope
  w.byte(76, 8);                  // directional_threshold
  w.byte(78, 16);                 // directional_slope

  // Demosaic details: half strength in flat areas, full in texture.
  w.field(80, 0, 9, 24, false);   // texture_threshold
  w.field(80, 16, 20, 8, false);  // texture_slope
  w.half(84, 8);                  // flat_detail_gain
  w.half(36, 1);                  // hv_detail_attenuation

  // False-colour median and colour blend.
  w.half(64, 8);                   // luma_median_detail_limit
  w.half(66, 16);                  // chroma_median_detail_limit
  w.half(68, 4);                   // luma_median_deviation_limit
  w.half(70, 16);                  // chroma_median_deviation_limit
  w.field(96, 0, 3, 8, false);     // red_detail_gain
  w.field(96, 8, 11, 8, false);    // blue_detail_gain
  w.field(96, 16, 20, 2, false);   // detail_coring
  w.field(232, 0, 8, 48, false);   // false_colour_threshold
  w.field(232, 16, 20, 4, false);  // false_colour_slope

  // Tone mode 1: the custom curve fields, a softer curve with the mildest
  // shadow roll-off (shape 1: band 1, weight 62).
  w.field(32, 0, 6, 48, false);    // tone_strength
  w.field(32, 12, 17, 62, false);  // tone_shape weight
  w.field(32, 24, 31, 1, false);   // tone_shape band
  const auto identity = identity_curve();
  for (size_t i = 0; i < 10; ++i) {
    w.field(100 + 4 * i, 0, 9, identity[2 * i], false);
    w.field(100 + 4 * i, 16, 25, identity[2 * i + 1], false);
    w.field(140 + 4 * i, 0, 9, identity[2 * i], false);
    w.field(140 + 4 * i, 16, 25, identity[2 * i + 1], false);
  }
  w.half(224, identity[20]);  // pre_curve_points 21
  w.half(228, identity[20]);  // post_curve_points 21

  // Tone groups of modes 0, 2, 3, 4 and every other mode, as the type-1
  // presets of the same modes: the full base curve, deeper shadows, a gentle
  // curve, strong shadow roll-off, linear. The segment curves around the
  // colour matrix are the identity.
  put_tone_group(w, 768, {64, 0});
  put_tone_group(w, 864, {64, 63});
  put_tone_group(w, 960, {40, 0});
  put_tone_group(w, 1056, {64, 96});
  put_tone_group(w, 1152, {0, 0});

  // The demo sensor's filters are ideal, so the colour matrix (1/128) is
  // the identity.
  w.byte(180, 128);
  w.byte(185, 128);
  w.byte(190, 128);

  // Luma (1/1024) and colour differences (1/512 of red - green and
  // blue - green): Cb = (B - Y) / 1.771, Cr = (R - Y) / 1.4.
  w.half(192, 306);                  // luma_red_weight
  w.half(196, 601);                  // luma_green_weight
  w.half(200, 117);                  // luma_blue_weight
  w.field(204, 0, 9, -86, true);     // cb_red_weight
  w.field(204, 16, 28, 256, false);  // cb_blue_weight
  w.field(208, 0, 12, 256, false);   // cr_red_weight
  w.field(208, 16, 25, -42, true);   // cr_blue_weight
  w.half(212, 0);                    // luma_offset
  w.half(220, 1);                    // chroma_coring

  // Sharpness presets, as the type-1 presets of the same modes: 0 moderate,
  // 1 (the custom fields) off, 2 soft, 3 strong, every other mode very
  // strong.
  put_sharpness(w, 1408, 1488, kType2Moderate);
  put_sharpness(w, 1420, 1500, kType2Soft);
  put_sharpness(w, 1432, 1512, kType2Strong);
  put_sharpness(w, 1444, 1524, kType2VeryStrong);
  w.half(408, kType2Off.coarse_h_gain);
  w.half(410, kType2Off.coarse_h_coring);
  w.half(412, kType2Off.fine_edge_gain);
  w.half(414, kType2Off.fine_edge_coring);
  w.half(420, kType2Off.coarse_v_gain);
  w.half(422, kType2Off.coarse_v_coring);
  w.half(708, kType2Off.coarse_knee_pos);
  w.half(710, kType2Off.coarse_slope_pos);
  w.half(712, kType2Off.coarse_knee_neg);
  w.half(714, kType2Off.coarse_slope_neg);
  w.half(716, kType2Off.coarse_limit_pos);
  w.half(718, kType2Off.coarse_limit_neg);

  // Edge signal and enhancement.
  w.half(416, 8);    // luma_edge_gain
  w.half(418, 1);    // luma_edge_coring
  w.half(468, 32);   // fine_knee_pos
  w.half(470, 4);    // fine_slope_pos
  w.half(472, 32);   // fine_knee_neg
  w.half(474, 4);    // fine_slope_neg
  w.half(488, 96);   // fine_limit_pos
  w.half(490, 96);   // fine_limit_neg
  w.half(476, 8);    // edge_mix
  w.half(436, 16);   // edge_dark_knee
  w.half(438, 3);    // edge_dark_mode
  w.half(440, 960);  // edge_bright_knee
  w.half(442, 2);    // edge_bright_mode
  w.half(444, 15);   // luma_ceiling: no cap

  // Colour falls off below luma 128, above 3840 and at edges; beyond
  // +-1536 both colour differences grow at half slope.
  w.half(424, 32);  // chroma_dark_knee
  w.half(426, 3);   // chroma_dark_mode
  w.half(432, 96);  // chroma_edge_threshold
  w.half(434, 1);   // chroma_edge_mode
  for (size_t at : {452, 460}) {
    w.half(at + 0, 384);  // knee_pos
    w.half(at + 2, 4);    // slope_pos
    w.half(at + 4, 384);  // knee_neg
    w.half(at + 6, 4);    // slope_neg
  }
  // Bright knee and mode, whatever the red gain.
  w.half(1472, 3);    // mode below the lower ratio bound
  w.half(1474, 3);    // mode otherwise
  w.half(1476, 0);    // lower bound of the red-gain ratio
  w.half(1478, 200);  // upper bound
  w.half(1480, 960);  // knee at and below the lower bound
  w.half(1482, 960);  // knee above the upper bound
  w.half(1484, 0);    // reference red gain: ratio 100

  // Adjustments that leave the sharpness presets as they are.
  w.half(1456, 100);  // coarse_v_gain, percent
  w.half(1458, 100);  // fine_edge_gain, percent
  w.half(1462, 100);  // coarse_h_gain, percent

  // Final filters: colour differences 1-2-1, then the subsampled pairs
  // averaged over two pairs and two rows; the luma passes unchanged.
  w.half(448, 2);                  // chroma_filter_mode
  w.half(480, 0);                  // luma_pair_mode
  w.field(484, 0, 0, 0, false);    // chroma_offset_only
  w.half(492, 0);                  // cb_offset
  w.half(494, 0);                  // cr_offset
  w.half(496, 1);                  // the filter programme below is read
  w.field(504, 16, 21, 1, true);   // luma_h_taps 6 (1, 2, 3 and 4, 5 are 0)
  w.field(508, 24, 29, 1, true);   // luma_v_taps 4 (1 to 3 are 0)
  w.field(512, 8, 11, 1, false);   // chroma_h_taps 2
  w.field(512, 16, 19, 1, false);  // chroma_h_taps 3
  w.field(516, 16, 19, 1, false);  // chroma_v_taps 3
  w.field(516, 24, 27, 1, false);  // chroma_v_taps 4
  w.half(520, 0);                  // luma_h_shift
  w.half(522, 0);                  // luma_v_shift
  w.half(524, 1);                  // chroma_h_shift
  w.half(526, 1);                  // chroma_v_shift
  w.half(532, 0);                  // horizontal_filter_mode
  w.half(534, 0);                  // vertical_filter_mode

  return w.take();
}

const ScalarSettings& default_settings(int sensor_type) {
  return sensor_type == RAWDEV_SENSOR_TYPE2 ? kType2DefaultSettings
                                            : kType1DefaultSettings;
}

std::vector<uint8_t> default_record(int sensor_type) {
  return sensor_type == RAWDEV_SENSOR_TYPE2 ? type2_default_record()
                                            : type1_default_record();
}

}  // namespace rawdev::tool
