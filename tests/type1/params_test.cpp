/*
 * Checks how a raw 656-byte parameter record becomes settings in a context. Tests build a record
 * with chained writes, and read decodes it into a context that already holds the white-balance
 * gains. The gains must be set first: the reader matches them against pairs in the record to
 * choose one of two colour blocks, and uses the red gain to blend a knee and a ceiling between
 * both blocks. The rest of the tests cover offsets, signs, scaling and the 32-bit wrap of that
 * blend.
 */
#include "type1/params.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/primitives.hpp"

namespace rawdev {
namespace {

// Byte offsets of the main and the alternative colour block, each 80 bytes long.
constexpr int kMain = 476;
constexpr int kAlt = 556;

// A type-1 record under construction; offsets in the tests are written out
// as numbers so that they check the layout rather than restate it.
struct record {
  // Zero bytes by default, so a test sets just the words it is about. Note that zeroed pairs match
  // gains of 0 and 0.
  std::vector<uint8_t> bytes = std::vector<uint8_t>(656, 0);

  // Stores the value least significant byte first, so 0x0100012C becomes 2C 01 00 01. The
  // reference returned lets writes be chained, even on a temporary.
  record& word(int offset, uint32_t value) {
    for (int k = 0; k < 4; ++k)
      bytes[offset + k] = static_cast<uint8_t>(value >> (8 * k));
    return *this;
  }
  // The low half is masked so that a wider value cannot spill into the high one; excess bits of
  // the high half fall out in the shift.
  record& halves(int offset, uint32_t high, uint32_t low) {
    return word(offset, high << 16 | (low & 0xFFFF));
  }
  uint32_t word_at(int offset) const {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= uint32_t{bytes[offset + k]} << (8 * k);
    return v;
  }
  // Reads the word as two's complement, whereas the half and byte readers below give non-negative
  // values.
  int32_t signed_at(int offset) const {
    return static_cast<int32_t>(word_at(offset));
  }
  int32_t low_at(int offset) const {
    return static_cast<int32_t>(word_at(offset) & 0xFFFF);
  }
  int32_t high_at(int offset) const {
    return static_cast<int32_t>(word_at(offset) >> 16);
  }
  int32_t byte_at(int offset, int k) const { return bytes[offset + k]; }
};

type1_context gains(int32_t red_gain, int32_t blue_gain) {
  type1_context context{};
  context.red_gain = red_gain;
  context.blue_gain = blue_gain;
  return context;
}

// Sets the gains before decoding, as the block choice and the blend depend on them. The defaults
// of 128 stand for 100 % in the red-gain conversion.
type1_context read(const record& r, int32_t red_gain = 128,
                   int32_t blue_gain = 128) {
  type1_context context = gains(red_gain, blue_gain);
  type1_read_params(context, r.bytes.data());
  return context;
}

// Every byte distinct from its neighbours, so a setting read from the wrong
// offset, half or byte shows up. The white-balance pairs are set apart so
// that the main block is chosen.
record patterned() {
  record r;
  for (std::size_t n = 0; n < r.bytes.size(); ++n)
    r.bytes[n] = static_cast<uint8_t>(n * 37 + 11);
  // Both halves become 65535, which the default gains of 128 cannot equal.
  r.word(296, 0xFFFFFFFF);
  for (int n = 0; n < 8; ++n) r.word(332 + 4 * n, 0xFFFFFFFF);
  return r;
}

TEST(Type1ReadParams, CommonSettingsComeFromTheirOffsets) {
  const record r = patterned();
  const type1_context c = read(r);
  EXPECT_EQ(c.sep_luma_mode, r.signed_at(0));
  EXPECT_EQ(c.luma_black_level, r.signed_at(4));
  EXPECT_EQ(c.clip_offset, r.signed_at(20));
  EXPECT_EQ(c.sep_chroma_limit, r.signed_at(28));
  for (int k = 0; k < 4; ++k) EXPECT_EQ(c.colour_knee[k], r.byte_at(32, k));
  // The half is passed on unmasked, so bits above the low five still count in the result.
  EXPECT_EQ(c.chroma1_luma_weight, sign_extend32(r.low_at(44), 5));
  EXPECT_EQ(c.chroma2_luma_weight, sign_extend32(r.high_at(44), 5));
  EXPECT_EQ(c.luma_step_threshold, r.low_at(48));
  EXPECT_EQ(c.luma_step_mode, r.high_at(48));
  EXPECT_EQ(c.chroma2_step_threshold, r.low_at(52));
  EXPECT_EQ(c.chroma2_step_mode, r.high_at(52));
  EXPECT_EQ(c.chroma_smooth_mode, r.signed_at(56));
  EXPECT_EQ(c.red_offset, r.byte_at(100, 0));
  EXPECT_EQ(c.green_offset, r.byte_at(100, 1));
  EXPECT_EQ(c.blue_offset, r.byte_at(100, 2));
  EXPECT_EQ(c.y_red_weight, r.signed_at(124));
  EXPECT_EQ(c.y_green_weight, r.signed_at(128));
  EXPECT_EQ(c.y_blue_weight, r.signed_at(132));
  EXPECT_EQ(c.y_offset, r.signed_at(148));
  // The shift is done on the unsigned word, so high bits drop out: the pattern's 0x724D2803
  // becomes 0x24D28030.
  EXPECT_EQ(c.cd_coring, static_cast<int32_t>(r.word_at(152) << 4));
  EXPECT_EQ(c.sharpen_preset[1].h_gain, r.low_at(156));
  // A half is at most 65535, so this product stays within 262140 and cannot wrap, unlike the
  // whole-word shifts.
  EXPECT_EQ(c.h_detail_coring, r.high_at(156) * 4);
  EXPECT_EQ(c.sharpen_preset[1].v_gain, r.low_at(160));
  EXPECT_EQ(c.v_detail_coring, r.high_at(160) * 4);
  EXPECT_EQ(c.sharpen_preset[1].luma_gain, r.signed_at(164));
  EXPECT_EQ(c.luma_detail_coring, static_cast<int32_t>(r.word_at(168) << 2));
  EXPECT_EQ(c.chroma_dark_knee, r.low_at(172));
  EXPECT_EQ(c.chroma_dark_mode, r.high_at(172));
  EXPECT_EQ(c.chroma_edge_threshold, r.low_at(180));
  EXPECT_EQ(c.chroma_edge_mode, r.high_at(180));
  // The two chroma knees are scaled by 16, whereas the dark and bright knees are taken as stored.
  EXPECT_EQ(c.cr_half_knee_pos, r.low_at(184) * 16);
  EXPECT_EQ(c.cr_half_knee_neg, r.high_at(184) * 16);
  EXPECT_EQ(c.sharpen_dark_knee, r.low_at(188));
  EXPECT_EQ(c.sharpen_dark_mode, r.high_at(188));
  EXPECT_EQ(c.sharpen_bright_knee, r.low_at(192));
  EXPECT_EQ(c.sharpen_bright_mode, r.high_at(192));
  EXPECT_EQ(c.final_chroma_mode, r.signed_at(200));
  EXPECT_EQ(c.final_luma_mode, r.signed_at(204));
}

TEST(Type1ReadParams, PresetsFollowTheirRecordOrder) {
  const record r = patterned();
  const type1_context c = read(r);
  // Preset 1 is absent since its packed words lie elsewhere, at 108 and 112. The second entry in
  // the record, at 264, is therefore preset 2.
  const int tone_index[] = {0, 2, 3, 4, 5};
  for (int n = 0; n < 5; ++n) {
    const type1_tone_preset& t = c.tone_preset[tone_index[n]];
    EXPECT_EQ(t.luma_strength, r.high_at(256 + 8 * n)) << n;
    EXPECT_EQ(t.luma_shape, r.low_at(256 + 8 * n)) << n;
    EXPECT_EQ(t.chroma_strength, r.high_at(260 + 8 * n)) << n;
    EXPECT_EQ(t.chroma_shape, r.low_at(260 + 8 * n)) << n;
  }
  // Here too index 1 is skipped: its values are at 156 to 164, so record position 1, at 440, fills
  // preset 2.
  const int sharpen_index[] = {0, 2, 3, 4};
  for (int n = 0; n < 4; ++n) {
    const type1_sharpen_preset& s = c.sharpen_preset[sharpen_index[n]];
    EXPECT_EQ(s.h_gain, r.low_at(428 + 12 * n)) << n;
    EXPECT_EQ(s.v_gain, r.low_at(432 + 12 * n)) << n;
    EXPECT_EQ(s.luma_gain, r.low_at(436 + 12 * n)) << n;
  }
}

TEST(Type1ReadParams, PhasesAreTheLowTwoBits) {
  struct phase_case {
    uint32_t word;
    int32_t column, row;
  };
  // Bit 0 is the column and bit 1 the row. 7 shows that bit 2 is ignored, and 0xFFFFFFFC that set
  // high bits alone give phase 0.
  const phase_case cases[] = {
      {0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {7, 1, 1}, {0xFFFFFFFC, 0, 0}};
  for (const phase_case& k : cases) {
    const type1_context c = read(record{}.word(12, k.word));
    EXPECT_EQ(c.column_phase, k.column) << k.word;
    EXPECT_EQ(c.row_phase, k.row) << k.word;
  }
}

TEST(Type1ReadParams, LumaWeightsAreFiveBitFieldsWithoutMasking) {
  struct weight_case {
    uint32_t half;
    int32_t weight;
  };
  // When the fifth bit is set, 32 is subtracted from the whole half: 31 - 32 = -1, 16 - 32 = -16
  // and 65535 - 32 = 65503. 15 stays as it is.
  const weight_case cases[] = {{31, -1}, {15, 15}, {16, -16}, {65535, 65503}};
  for (const weight_case& k : cases) {
    const type1_context c = read(record{}.halves(44, k.half, k.half));
    EXPECT_EQ(c.chroma1_luma_weight, k.weight) << k.half;
    EXPECT_EQ(c.chroma2_luma_weight, k.weight) << k.half;
  }
}

// The shape comes out as 64 x band - 1 - weight, with band 0 giving 0. For 0x03005123 the strength
// is 0x123 = 291 and the shape 192 - 1 - 5 = 186; band 255 with weight 0 gives 16319. The same
// word feeds luma and chroma, which must decode alike.
TEST(Type1ReadParams, FirstTonePresetUnpacksStrengthAndShape) {
  struct tone_case {
    uint32_t word;
    int32_t strength, shape;
  };
  const tone_case cases[] = {
      {0x03005123, 291, 186},  // band 3, weight 5
      {0x0003F040, 64, 0},     // band 0: no roll-off whatever the weight
      {0x01FC0FFF, 4095, 63},  // bits 18..23 ignored, band 1, weight 0
      {0x0203F000, 0, 64},     // band 2, weight 63
      {0xFF000000, 0, 16319},
  };
  for (const tone_case& k : cases) {
    const type1_context c = read(record{}.word(108, k.word).word(112, k.word));
    EXPECT_EQ(c.tone_preset[1].luma_strength, k.strength) << std::hex << k.word;
    EXPECT_EQ(c.tone_preset[1].luma_shape, k.shape) << std::hex << k.word;
    EXPECT_EQ(c.tone_preset[1].chroma_strength, k.strength)
        << std::hex << k.word;
    EXPECT_EQ(c.tone_preset[1].chroma_shape, k.shape) << std::hex << k.word;
  }
}

// A pair matches when its high half equals the red gain and its low half the blue gain. The eight
// pairs at 332 count at once, the one at 296 just when bit 0 of the word at 652 is set.
TEST(Type1AltBlockChosen, MatchesExactWhiteBalancePairs) {
  struct choice_case {
    const char* name;
    record r;
    int32_t red_gain, blue_gain;
    int expected;
  };
  // 0x0100012C holds red 256 and blue 300, and offset 352 is pair (352 - 332) / 4 = 5. The last
  // two cases show a full 32-bit comparison: -1 is not 65535, and 65537 is not cut down to 1.
  const choice_case cases[] = {
      {"alternative pair 5", record{}.word(352, 0x0100012C), 256, 300, 1},
      {"alternative pair 0", record{}.word(332, 0x0100012C), 256, 300, 1},
      {"alternative pair 7", record{}.word(360, 0x0100012C), 256, 300, 1},
      {"halves swapped", record{}.word(352, 0x012C0100), 256, 300, 0},
      {"extra pair disabled", record{}.word(296, 0x0100012C), 256, 300, 0},
      {"extra pair enabled",
       record{}.word(296, 0x0100012C).word(652, 0xFFFFFFFF), 256, 300, 1},
      {"enable is bit 0 only",
       record{}.word(296, 0x0100012C).word(652, 0xFFFFFFFE), 256, 300, 0},
      {"all-zero pairs match zero gains", record{}, 0, 0, 1},
      {"all-zero pairs, other gains", record{}, 128, 128, 0},
      {"negative gains never match halves",
       record{}.word(340, 0xFFFFFFFF).word(652, 1), -1, -1, 0},
      {"gains above 16 bits never match", record{}.word(340, 0x00010001), 65537,
       1, 0},
  };
  for (const choice_case& k : cases) {
    EXPECT_EQ(type1_alt_block_chosen(gains(k.red_gain, k.blue_gain),
                                     k.r.bytes.data()),
              k.expected)
        << k.name;
  }
}

// Fills a colour block with values that tell the two blocks apart.
void fill_block(record& r, int start, uint32_t tag) {
  // The main block's word 3 is 0x10101013 and the alternative's 0x20202023. Each byte thus differs
  // between the blocks, and the low byte tells the words of a block apart.
  for (int n = 0; n < 20; ++n)
    r.word(start + 4 * n, tag * 0x01010101u + static_cast<uint32_t>(n));
}

TEST(Type1ReadParams, ColourSettingsComeFromTheChosenBlock) {
  record r;
  fill_block(r, kMain, 0x10);
  fill_block(r, kAlt, 0x20);
  r.word(336, 0x00400050);  // red 64, blue 80 choose the alternative block
  // Gains of 128 match neither the pair set above nor the zeroed ones, so that pass reads the main
  // block. The knee and the ceiling are left out because they draw on both blocks.
  for (const int chosen : {kMain, kAlt}) {
    const type1_context c =
        chosen == kAlt ? read(r, 64, 80) : read(r, 128, 128);
    EXPECT_EQ(c.chroma_bright_mode, r.low_at(chosen + 0));
    EXPECT_EQ(c.detail_bright_knee, r.low_at(chosen + 12));
    EXPECT_EQ(c.detail_bright_mode, r.high_at(chosen + 12));
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(c.colour_gain[k], r.byte_at(chosen + 16, k));
      EXPECT_EQ(c.chroma1_weight[k], r.byte_at(chosen + 20, k));
      EXPECT_EQ(c.chroma2_weight[k], r.byte_at(chosen + 24, k));
    }
    EXPECT_EQ(c.red_from_luma, r.signed_at(chosen + 28));
    EXPECT_EQ(c.red_from_chroma1, r.signed_at(chosen + 32));
    // This coefficient and blue_from_chroma1 carry a 10-bit sign; the other seven are plain signed
    // words.
    EXPECT_EQ(c.red_from_chroma2, sign_extend32(r.signed_at(chosen + 36), 10));
    EXPECT_EQ(c.green_from_luma, r.signed_at(chosen + 40));
    EXPECT_EQ(c.green_from_chroma1, r.signed_at(chosen + 44));
    EXPECT_EQ(c.green_from_chroma2, r.signed_at(chosen + 48));
    EXPECT_EQ(c.blue_from_luma, r.signed_at(chosen + 52));
    EXPECT_EQ(c.blue_from_chroma1, sign_extend32(r.signed_at(chosen + 56), 10));
    EXPECT_EQ(c.blue_from_chroma2, r.signed_at(chosen + 60));
    // In each chroma pair one weight is signed in 8 bits and its partner is not: cb_rg and cr_bg
    // are, cb_bg and cr_rg are not.
    EXPECT_EQ(c.cb_rg_weight, sign_extend32(r.low_at(chosen + 64), 8));
    EXPECT_EQ(c.cb_bg_weight, r.low_at(chosen + 68));
    EXPECT_EQ(c.cr_rg_weight, r.low_at(chosen + 72));
    EXPECT_EQ(c.cr_bg_weight, sign_extend32(r.low_at(chosen + 76), 8));
  }
}

TEST(Type1ReadParams, SignedBlockFieldsDecodeTheirWidths) {
  record r;
  r.word(kMain + 36, 1023);    // 10 bits: -1
  r.word(kMain + 56, 512);     // 10 bits: -512
  r.word(kMain + 64, 0x00FF);  // 8 bits: -1
  r.word(kMain + 76, 0x0180);  // 8 bits: 384 - 256
  r.word(336, 0xFFFFFFFF);
  // Gains of 1 match neither the zeroed pairs nor the one just filled with ones, so the main block
  // is read.
  const type1_context c = read(r, 1, 1);
  EXPECT_EQ(c.red_from_chroma2, -1);
  EXPECT_EQ(c.blue_from_chroma1, -512);
  EXPECT_EQ(c.cb_rg_weight, -1);
  EXPECT_EQ(c.cr_bg_weight, 128);
}

// Knee and ceiling between the main block's value at the high end and the
// alternative block's at the low end of the red gain in percent.
record interpolation_record(uint32_t high, uint32_t low) {
  record r;
  // The same two limits serve both blends: 636 and 640 bound the knee, 644 and 648 the ceiling.
  r.word(636, high).word(640, low).word(644, high).word(648, low);
  r.word(kMain + 4, 300).word(kAlt + 4, 200);
  r.word(kMain + 8, 3000).word(kAlt + 8, 2000);
  return r;
}

// Between the limits the result is ((g - low) x main + (high - g) x alternative) / (high - low),
// with g in percent. For g = 99 the knee is (19 x 300 + 21 x 200) / 40 = 247.5, cut to 247.
// Outside the limits it stays at the nearer block's value.
TEST(Type1ReadParams, KneeAndCeilingFollowTheRedGain) {
  struct gain_case {
    int32_t red_gain;  // percent = red_gain x 0.78125, truncated
    int32_t knee, ceiling;
  };
  const gain_case cases[] = {
      {128, 250, 2500},                          // 100 %
      {127, 247, 2475},                          // 99.2 % truncates to 99
      {154, 300, 3000},                          // 120 %
      {1000, 300, 3000},      {103, 200, 2000},  // 80 %
      {104, 202, 2025},                          // 81 %: 202.5 truncates
      {-1, 200, 2000},                           // 0 %
      {INT32_MIN, 200, 2000},
  };
  const record r = interpolation_record(120, 80);
  for (const gain_case& k : cases) {
    const type1_context c = read(r, k.red_gain, 128);
    EXPECT_EQ(c.chroma_bright_knee, k.knee) << k.red_gain;
    EXPECT_EQ(c.luma_ceiling, k.ceiling) << k.red_gain;
  }
}

TEST(Type1ReadParams, KneeIgnoresTheBlockChoice) {
  record r = interpolation_record(120, 80);
  // Red 128 and blue 128 now match pair 1, so the other colour settings would come from the
  // alternative block, yet the blend still gives 250.
  r.word(336, 0x00800080);
  EXPECT_EQ(type1_alt_block_chosen(gains(128, 128), r.bytes.data()), 1);
  EXPECT_EQ(read(r, 128, 128).chroma_bright_knee, 250);
}

// With high at 80 and low at 120, a gain of 80 % meets both end conditions and the high end wins,
// so the main block's 300 is used. No gain is left to blend.
TEST(Type1ReadParams, InvertedGainRangeSelectsAnEnd) {
  const record r = interpolation_record(80, 120);
  EXPECT_EQ(read(r, 102).chroma_bright_knee, 200);  // 79 %: below high
  EXPECT_EQ(read(r, 103).chroma_bright_knee, 300);  // 80 %: at high
  EXPECT_EQ(read(r, 128).chroma_bright_knee, 300);  // 100 %
  // Equal limits would make the divisor zero. At 100 % the high end applies, at 99 % the low end,
  // so the division is not reached.
  const record equal = interpolation_record(100, 100);
  EXPECT_EQ(read(equal, 128).luma_ceiling, 3000);
  EXPECT_EQ(read(equal, 127).luma_ceiling, 2000);
}

TEST(Type1ReadParams, NumeratorWrapsInThirtyTwoBits) {
  // (g - low) x 65535 + (high - g) x 65535 with g = 65000, low 0,
  // high 65535: 65535 x 65535 wraps to -131071.
  record r;
  r.word(636, 65535).word(640, 0);
  r.word(kMain + 4, 65535).word(kAlt + 4, 65535);
  const int32_t red_gain = 83200;  // 65000 %
  // The quotient truncates to -2, although both end values are 65535: the wrap happens before the
  // division.
  EXPECT_EQ(read(r, red_gain).chroma_bright_knee, -131071 / 65535);
}

}  // namespace
}  // namespace rawdev
