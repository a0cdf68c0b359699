/*
 * Tests three steps of the luma and colour path: taking second-difference detail and an edge level
 * from luma, weakening colour by luma and edge level, and adding weighted detail back to luma.
 * Small helpers run a step on a band of as little as one sample, so the expected numbers can be
 * worked by hand. Two wide-row tests instead recompute the formula sample by sample, to cover the
 * vector loops. Most tests start from a context in which nothing falls off and then set just the
 * fields they are about. Attenuation and sharpening work in place, so their helpers build fresh
 * planes for each call.
 */
#include "type1/edge_enhance.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "common/fixed.hpp"
#include "common/primitives.hpp"
#include "type1/fixtures.hpp"

namespace rawdev {
namespace {

struct detail_result {
  fixture::plane detail, level;
};

detail_result luma_detail(const type1_context& context,
                          const fixture::plane& luma) {
  // Both outputs start at -1, so a sample the step fails to write, a row end above all, shows up
  // against the expected 0.
  detail_result r{fixture::filled(context, -1), fixture::filled(context, -1)};
  type1_luma_detail(fixture::band(luma, context),
                    fixture::band(r.detail, context),
                    fixture::band(r.level, context), context);
  return r;
}

TEST(LumaDetail, LinearRampHasNoDetail) {
  const type1_context context = fixture::band_context(5, 2);
  // The rows step evenly, by 100 and by -1000, so twice the centre less both neighbours is 0
  // throughout. The jump from 400 to 4000 lies between rows and must not count.
  const detail_result r =
      luma_detail(context, {0, 100, 200, 300, 400, 4000, 3000, 2000, 1000, 0});
  EXPECT_EQ(r.detail, fixture::filled(context));
  EXPECT_EQ(r.level, fixture::filled(context));
}

TEST(LumaDetail, SecondDifferenceClampsCoresAndGivesQuarterMagnitude) {
  // For 0, 100, 0 the second difference is 200. Coring 50 takes it to 150, but the level comes
  // from the value before coring, 200 / 4 = 50. A coring of -10 works outwards and turns 40 into
  // 50. In the last case the magnitude 3 gives level 3 / 4 = 0.
  const struct {
    int16_t left, centre, right;
    int32_t coring;
    int16_t detail, level;
  } cases[] = {
      {0, 100, 0, 0, 200, 50},
      {0, 100, 0, 50, 150, 50},
      {0, -100, 0, 50, -150, 50},
      {0, 20, 0, 50, 0, 10},
      {0, 20, 0, -10, 50, 10},
      {0, 1500, 0, 0, 2047, 511},
      {0, -1500, 0, 0, -2047, 511},
      // 2 x 10000 + 20000 = 40000 wraps to -25536 before the clamp.
      {-10000, 10000, -10000, 0, -2047, 511},
      {0, 0, 3, 0, -3, 0},
  };
  for (const auto& c : cases) {
    type1_context context = fixture::band_context(3, 1);
    context.luma_detail_coring = c.coring;
    const detail_result r = luma_detail(context, {c.left, c.centre, c.right});
    EXPECT_EQ(r.detail, (fixture::plane{0, c.detail, 0}))
        << c.left << " " << c.centre << " " << c.right;
    EXPECT_EQ(r.level, (fixture::plane{0, c.level, 0}))
        << c.left << " " << c.centre << " " << c.right;
  }
}

TEST(LumaDetail, RowEndsAreZeroInEveryRow) {
  const type1_context context = fixture::band_context(4, 2);
  // In the first row, sample 1 is 2 x 0 - 900 - 0 = -900, with level 225. In the second, sample 1
  // is 2 x 900 - 0 - 900 = 900. Row ends lack a neighbour and stay 0 instead of borrowing from the
  // adjoining row.
  const detail_result r =
      luma_detail(context, {900, 0, 0, 900, 0, 900, 900, 0});
  EXPECT_EQ(r.detail, (fixture::plane{0, -900, -900, 0, 0, 900, 900, 0}));
  EXPECT_EQ(r.level, (fixture::plane{0, 225, 225, 0, 0, 225, 225, 0}));
}

// Over a row wide enough for the vector loops, every coring threshold,
// however large or negative, cores the clamped second difference as the
// 32-bit comparison does and keeps its low 16 bits.
TEST(LumaDetail, CoringMatchesThe32BitComparisonForEveryThreshold) {
  constexpr int16_t width = 70;
  fixture::plane luma(width);
  // The samples run -1000, 919, 838 and so on: down by 81 each time, with a jump of 1919 at every
  // wrap. Second differences are thus 0 or 2000 in magnitude, and coring 300 leaves 1700.
  for (int16_t j = 0; j < width; ++j)
    luma[j] = static_cast<int16_t>((j * 7919) % 2000 - 1000);
  // The extremes tell a 32-bit comparison from one on the low 16 bits. INT32_MAX has low bits of
  // -1, yet as a full value it exceeds every magnitude and must zero the whole row.
  for (const int32_t coring : {0, 1, 300, 2046, 2047, 2048, 70000, -1, -300,
                               -2047, -2048, -70000, INT32_MIN, INT32_MAX}) {
    type1_context context = fixture::band_context(width, 1);
    context.luma_detail_coring = coring;
    fixture::plane detail(width), level(width);
    for (int16_t j = 1; j + 1 < width; ++j) {
      // Wraps to 16 bits first, then clamps. The level below is taken from this value, before any
      // coring.
      const int32_t s = std::clamp(
          as16(2 * luma[j] - luma[j + 1] - luma[j - 1]), -2047, 2047);
      detail[j] = static_cast<int16_t>(core32(s, coring));
      level[j] = static_cast<int16_t>(std::abs(s) / 4);
    }
    const detail_result r = luma_detail(context, luma);
    EXPECT_EQ(r.detail, detail) << coring;
    EXPECT_EQ(r.level, level) << coring;
  }
}

struct colour {
  int16_t cb, cr;
};

// Runs the attenuation on a single pixel. The colour planes are local copies changed in place, so
// the pair returned is the result, and an edge level of 0 stands for a flat area.
colour attenuate_one(const type1_context& context, int16_t luma, int16_t cb,
                     int16_t cr, int16_t edge_level = 0) {
  const fixture::plane y{luma}, level{edge_level};
  fixture::plane cb_plane{cb}, cr_plane{cr};
  type1_chroma_attenuate(
      fixture::band(y, context), fixture::band(cb_plane, context),
      fixture::band(cr_plane, context), fixture::band(level, context), context);
  return {cb_plane[0], cr_plane[0]};
}

// No fall-off anywhere: dark knee at 0, bright knee and thresholds far up.
type1_context neutral_attenuation() {
  // A test that moves one knee or threshold from here sees that fall-off alone, because the
  // remaining gains stay at 128, which is unity.
  type1_context context = fixture::band_context(1, 1);
  context.chroma_bright_knee = 10000;
  context.chroma_edge_threshold = 10000;
  context.cr_half_knee_pos = 10000;
  context.cr_half_knee_neg = 10000;
  return context;
}

TEST(ChromaAttenuate, LumaFallOffFollowsItsModeTable) {
  // Luma 100 is q = 25, 25 below a dark knee of 50.
  const int16_t gain_by_mode[] = {128, 122, 116, 103, 78, 28, 0, 0};
  // Colour 128 makes the result equal the gain. Modes 1 to 5 take off 25 x 2^(mode - 3), cut to a
  // whole number: 6, 12, 25, 50 and 100. Opposite signs for the two colours show that the gain
  // acts on magnitude.
  for (int32_t mode = 0; mode < 8; ++mode) {
    type1_context context = neutral_attenuation();
    context.chroma_dark_knee = 50;
    context.chroma_dark_mode = mode;
    const colour c = attenuate_one(context, 100, 128, -128);
    EXPECT_EQ(c.cb, gain_by_mode[mode]) << mode;
    EXPECT_EQ(c.cr, -gain_by_mode[mode]) << mode;
  }
  type1_context context = neutral_attenuation();
  context.chroma_dark_knee = 50;
  // A mode outside 0..7 removes the colour altogether here; the sharpening fall-off treats the
  // same mode as no fall-off.
  context.chroma_dark_mode = -1;
  EXPECT_EQ(attenuate_one(context, 100, 128, 0).cb, 0);
}

TEST(ChromaAttenuate, BrightFallOffStartsAtTheKnee) {
  type1_context context = neutral_attenuation();
  // The knee is in units of luma / 4. Luma 4000 is q = 1000, at the knee and still unchanged,
  // while 4040 is q = 1010, and mode 3 takes off its distance of 10.
  context.chroma_bright_knee = 1000;
  context.chroma_bright_mode = 3;
  EXPECT_EQ(attenuate_one(context, 3999, 128, 0).cb, 128);
  EXPECT_EQ(attenuate_one(context, 4000, 128, 0).cb, 128);
  EXPECT_EQ(attenuate_one(context, 4040, 128, 0).cb, 118);
  // Between the knees the colour is kept whatever the modes.
  context.chroma_dark_knee = 10;
  // Mode 7 cuts off at once instead of sloping: luma 39 is q = 9, just one below the knee, and its
  // colour is already 0.
  context.chroma_dark_mode = 7;
  context.chroma_bright_mode = 7;
  EXPECT_EQ(attenuate_one(context, 40, 128, 0).cb, 128);
  EXPECT_EQ(attenuate_one(context, 39, 128, 0).cb, 0);
}

TEST(ChromaAttenuate, NegativeLumaMeasuresFromTheDarkKnee) {
  type1_context context = neutral_attenuation();
  // With the knee at 0, luma of zero or more is never on the dark side, so only a negative sample
  // can show this fall-off.
  context.chroma_dark_knee = 0;
  context.chroma_dark_mode = 3;
  // q = -25, 25 below the knee.
  EXPECT_EQ(attenuate_one(context, -100, 128, 0).cb, 103);
}

TEST(ChromaAttenuate, EdgeFallOffFollowsItsModeTable) {
  // Edge level 30 lies 10 beyond a threshold of 20.
  const int16_t gain_by_mode[] = {128, 118, 108, 88, 48, 0, 0, 0};
  // Modes 1 to 5 take off 10 x 2^(mode - 1), that is 10, 20, 40, 80 and 160, the last held at gain
  // 0. Luma 2000 lies between its knees and adds no loss of its own.
  for (int32_t mode = 0; mode < 8; ++mode) {
    type1_context context = neutral_attenuation();
    context.chroma_edge_threshold = 20;
    context.chroma_edge_mode = mode;
    const colour c = attenuate_one(context, 2000, -128, 128, 30);
    EXPECT_EQ(c.cb, -gain_by_mode[mode]) << mode;
    EXPECT_EQ(c.cr, gain_by_mode[mode]) << mode;
  }
  type1_context context = neutral_attenuation();
  context.chroma_edge_threshold = 20;
  // A steep mode, to show that a level one below the threshold is left alone.
  context.chroma_edge_mode = 5;
  EXPECT_EQ(attenuate_one(context, 2000, 128, 0, 19).cb, 128);
}

TEST(ChromaAttenuate, RedDifferenceHalvesBeyondItsKnees) {
  type1_context context = neutral_attenuation();
  // Beyond the knee only half of the excess is kept: 300 becomes 100 + 200 / 2 = 200. For -301 the
  // excess 201 halves to 100, giving -200. A value exactly at the knee is unchanged.
  context.cr_half_knee_pos = 100;
  context.cr_half_knee_neg = 100;
  EXPECT_EQ(attenuate_one(context, 2000, 300, 300).cr, 200);
  EXPECT_EQ(attenuate_one(context, 2000, 300, 300).cb, 300);
  EXPECT_EQ(attenuate_one(context, 2000, 0, -301).cr, -200);
  EXPECT_EQ(attenuate_one(context, 2000, 0, 100).cr, 100);
  EXPECT_EQ(attenuate_one(context, 2000, 0, -100).cr, -100);
  // Compression comes after the luma gain and before the edge gain.
  context.chroma_dark_knee = 1000;
  // The numbers tell the orders apart: compressing first would end at 137, and applying both gains
  // first at 175.
  context.chroma_dark_mode = 3;
  context.chroma_edge_threshold = 0;
  context.chroma_edge_mode = 1;
  // q = 936, gain 64: 1000 -> 500 -> 300, then edge gain 64 -> 150.
  EXPECT_EQ(attenuate_one(context, 3744, 0, 1000, 64).cr, 150);
}

struct sharpen_planes {
  fixture::plane h, v, d;
};

// Sharpens one luma sample in place and returns it. The detail planes are given ready made, so no
// second difference is taken here.
int16_t enhance_one(const type1_context& context, int16_t luma,
                    const sharpen_planes& detail) {
  fixture::plane y{luma};
  type1_edge_enhance(fixture::band(y, context),
                     fixture::band(detail.h, context),
                     fixture::band(detail.v, context),
                     fixture::band(detail.d, context), context);
  return y[0];
}

// Unit gains on all three detail signals in preset 0; no fall-off; the
// ceiling at 4095.
type1_context unit_sharpening(int16_t plane_width = 1, int16_t band_rows = 1) {
  type1_context context = fixture::band_context(plane_width, band_rows);
  // Gains count in sixteenths, so 16 adds a detail signal as it is. Every preset is filled alike,
  // so the choice of preset has no effect until a test changes one.
  for (auto& p : context.sharpen_preset) p = {16, 16, 16};
  context.sharpen_bright_knee = 10000;
  // 32 x 15 + 3615 = 4095, the top of the output range.
  context.luma_ceiling = 15;
  return context;
}

TEST(EdgeEnhance, AddsTheWeightedCoredDetailSignals) {
  type1_context context = unit_sharpening();
  // Gains of 2, 1/2 and 3. The middle term is 8 x 47 / 16 = 23.5, cut to 23, so the sum is 190 +
  // 23 + 30 = 243. The third signal is not cored in this step.
  context.sharpen_preset[0] = {32, 8, 48};
  context.h_detail_coring = 5;
  context.v_detail_coring = 4;
  // 2 x (100 - 5) + (51 - 4) / 2 + 3 x 10.
  EXPECT_EQ(enhance_one(context, 1000, {{100}, {51}, {10}}), 1243);
  // Only the low 16 bits of a coring threshold take part.
  context.h_detail_coring = 65536 + 5;
  EXPECT_EQ(enhance_one(context, 1000, {{100}, {51}, {10}}), 1243);
}

TEST(EdgeEnhance, EachTermIsHeldIn16Bits) {
  type1_context context = unit_sharpening();
  // The wrapped term takes 32 away from 1000. Without the wrap, the large positive term would
  // drive the result to 4095.
  context.sharpen_preset[0] = {512, 0, 0};
  // 2047 x 512 / 16 = 65504 is -32 in 16 bits.
  EXPECT_EQ(enhance_one(context, 1000, {{2047}, {0}, {0}}), 968);
}

TEST(EdgeEnhance, EdgeSignalClampsBeforeTheGain) {
  type1_context context = unit_sharpening();
  context.sharpen_dark_knee = 1000;
  // Halving before the clamp would give -3000 and leave 744, so 1696 fixes the order. In the
  // positive case 4095 halves to 2047, and the sum passes 4095 and is clamped.
  context.sharpen_dark_mode = 3;
  // q = 936 gives gain 64: -6000 clamps to -4096 and halves to -2048.
  EXPECT_EQ(enhance_one(context, 3744, {{-2000}, {-2000}, {-2000}}), 1696);
  EXPECT_EQ(enhance_one(context, 3744, {{2000}, {2000}, {2000}}), 4095);
}

TEST(EdgeEnhance, ResultClampsToTwelveBitsEvenFromNegativeLuma) {
  const type1_context context = unit_sharpening();
  // The detail sum of 6000 is held to 4095 before it is added, which leaves -4000 + 4095 = 95.
  EXPECT_EQ(enhance_one(context, -4000, {{2000}, {2000}, {2000}}), 95);
  EXPECT_EQ(enhance_one(context, -4000, {{0}, {0}, {0}}), 0);
  EXPECT_EQ(enhance_one(context, 4000, {{100}, {0}, {0}}), 4095);
}

TEST(EdgeEnhance, SharpenedLumaWrapsIn16BitsBeforeTheClamp) {
  type1_context context = unit_sharpening();
  // Lifts the ceiling to 35615, above any 16-bit sample, so the luma of 32000 reaches the addition
  // uncapped.
  context.luma_ceiling = 1000;
  // 32000 + 4095 is -29441 in 16 bits.
  EXPECT_EQ(enhance_one(context, 32000, {{4095}, {0}, {0}}), 0);
}

TEST(EdgeEnhance, LumaIsCappedAtTheCeilingBeforeTheGain) {
  type1_context context = unit_sharpening();
  EXPECT_EQ(enhance_one(context, 4095, {{-100}, {0}, {0}}), 3995);
  // Lowers the ceiling to 3615, so 4095 and 4000 both start from there before any detail is added.
  context.luma_ceiling = 0;
  EXPECT_EQ(enhance_one(context, 4095, {{-100}, {0}, {0}}), 3515);
  EXPECT_EQ(enhance_one(context, 4000, {{0}, {0}, {0}}), 3615);
  // The capped luma (q = 903) lies below the bright knee; 4000 would not.
  context.sharpen_bright_knee = 950;
  context.sharpen_bright_mode = 3;
  EXPECT_EQ(enhance_one(context, 4000, {{100}, {0}, {0}}), 3715);
}

// The ceiling is 32 x luma_ceiling + 3615 in 32 bits; a capped sample holds
// its low 16 bits. Ceilings beyond the 16-bit range cap every sample or none.
TEST(EdgeEnhance, CeilingBeyondSixteenBitsCapsEverySampleOrNone) {
  // Detail is zero throughout, so each result is the sample after the ceiling and the final clamp
  // to 0..4095. That clamp is why 32767 comes out as 4095 and -32768 as 0.
  const struct {
    int32_t luma_ceiling;
    int16_t luma;
    int16_t result;
  } cases[] = {
      // -64513: below every sample, its low 16 bits are 1023.
      {-2129, -32768, 1023},
      {-2129, 5, 1023},
      // 2^31 + 3615 wraps to a negative ceiling whose low bits are 3615.
      {1 << 26, 100, 3615},
      // The largest ceiling, 2^31 - 1, caps nothing.
      {67108751, 4000, 4000},
      {67108751, 32767, 4095},
      // -32737 is within 16 bits: -32768 stays, -32736 is capped.
      {-1136, -32768, 0},
  };
  for (const auto& c : cases) {
    type1_context context = unit_sharpening();
    context.luma_ceiling = c.luma_ceiling;
    EXPECT_EQ(enhance_one(context, c.luma, {{0}, {0}, {0}}), c.result)
        << c.luma_ceiling << " " << c.luma;
  }
  // At 32767 (luma_ceiling 911) and above, 32767 itself stays: the detail
  // wraps it.
  for (const int32_t luma_ceiling : {911, 912, 2000}) {
    // 32 x 911 + 3615 is exactly 32767. Adding 1 then wraps to -32768 and clamps to 0, while
    // adding -4096 leaves 28671, which clamps to 4095.
    type1_context context = unit_sharpening();
    context.luma_ceiling = luma_ceiling;
    EXPECT_EQ(enhance_one(context, 32767, {{1}, {0}, {0}}), 0) << luma_ceiling;
    EXPECT_EQ(enhance_one(context, 32767, {{-4096}, {0}, {0}}), 4095)
        << luma_ceiling;
  }
}

TEST(EdgeEnhance, LumaFallOffFollowsItsModeTable) {
  // Luma 400 is q = 100, 80 below a dark knee of 180.
  const struct {
    int32_t mode;
    int16_t gain;
  } cases[] = {{0, 128}, {1, 108}, {2, 88},  {3, 48},  {4, 0},
               {5, 0},   {6, 128}, {7, 128}, {-1, 128}};
  // Detail 128 makes the amount added equal the gain. Modes 1 to 5 take off 80 x 2^(mode - 3), so
  // 20, 40 and 80, then enough to reach 0. Modes 6, 7 and -1 leave the detail whole, unlike the
  // colour fall-off.
  for (const auto& c : cases) {
    type1_context context = unit_sharpening();
    context.sharpen_dark_knee = 180;
    context.sharpen_dark_mode = c.mode;
    EXPECT_EQ(enhance_one(context, 400, {{128}, {0}, {0}}), 400 + c.gain)
        << c.mode;
  }
  type1_context context = unit_sharpening();
  context.sharpen_bright_knee = 900;
  // Mode 2 takes off half the distance, so 100 past the knee costs 50.
  context.sharpen_bright_mode = 2;
  // q = 1000, 100 beyond the knee: gain 78.
  EXPECT_EQ(enhance_one(context, 4000, {{-128}, {0}, {0}}), 4000 - 78);
}

TEST(EdgeEnhance, SharpnessModesOneToFourSelectTheirPresetOthersPresetZero) {
  const struct {
    int32_t sharpness_mode, preset;
  } cases[] = {{0, 0}, {1, 1}, {4, 4}, {5, 0}, {-1, 0}};
  for (const auto& c : cases) {
    type1_context context = unit_sharpening(2, 2);
    // Preset k multiplies the first detail signal by k + 1, so the size of the change in luma
    // reveals which preset was used.
    for (int32_t k = 0; k < 5; ++k)
      context.sharpen_preset[k] = {16 * (k + 1), 0, 0};
    context.sharpness_mode = c.sharpness_mode;
    fixture::plane luma{1000, 2000, 3000, 500};
    const fixture::plane h{10, -10, 20, 0}, zero = fixture::filled(context);
    type1_edge_enhance(fixture::band(luma, context), fixture::band(h, context),
                       fixture::band(zero, context),
                       fixture::band(zero, context), context);
    // Mode 4 picks preset 4 and a factor of 5, taking 1000 to 1050; mode 5 falls back to preset 0
    // and gives 1010. The sample with zero detail stays at 500 in every case.
    const int16_t n = static_cast<int16_t>(c.preset + 1);
    EXPECT_EQ(luma, (fixture::plane{static_cast<int16_t>(1000 + 10 * n),
                                    static_cast<int16_t>(2000 - 10 * n),
                                    static_cast<int16_t>(3000 + 20 * n), 500}))
        << c.sharpness_mode;
  }
}

// The detail terms over a row wide enough for the vector loops, against the
// 32-bit formula: gains inside and beyond 16 bits, positive and negative,
// corings whose low 16 bits are positive, negative or -32768.
TEST(EdgeEnhance, DetailTermsMatchTheProductFormulaForEveryGainWidth) {
  // 65536 + 9 acts as a coring of 9, 32768 as -32768 and 70000 as 4464. Gains such as 40000 and
  // -70000 do not fit in 16 bits, so their products need the full 32-bit value.
  const struct {
    int32_t h_gain, v_gain, luma_gain, h_coring, v_coring;
  } cases[] = {
      {16, 16, 16, 0, 0},
      {1, 15, -17, 5, 3},
      {32767, -32768, 7, 100, 1},
      {40000, 65535, -70000, 5, 5},
      {23, -9, 48, 65536 + 9, 32768},
      {-1, 17, 4097, -12, 70000},
  };
  constexpr int16_t width = 67;
  // Luma 2048 is mid-range, leaving room for detail of either sign before the final clamp. At q =
  // 512 it lies between the knees and below the ceiling, so it is neither capped nor weakened.
  fixture::plane h(width), v(width), d(width), luma(width, 2048);
  // The first signal climbs from -32768 to 31714 and the second falls from 15000 to -25458, so
  // both signs and large magnitudes occur. The third stays within the -2047..2047 that
  // type1_luma_detail can produce.
  for (int16_t j = 0; j < width; ++j) {
    h[j] = static_cast<int16_t>(j * 977 - 32768);
    v[j] = static_cast<int16_t>(j * -613 + 15000);
    d[j] = static_cast<int16_t>((j * 61) % 4095 - 2047);
  }
  // Each product is divided by 16 first and cut to 16 bits afterwards; cutting first would lose
  // the high bits that the division brings down.
  const auto term = [](int32_t gain, int32_t detail) {
    return as16(mul32(gain, detail) / 16);
  };
  for (const auto& c : cases) {
    type1_context context = unit_sharpening(width, 1);
    context.sharpen_preset[0] = {c.h_gain, c.v_gain, c.luma_gain};
    context.h_detail_coring = c.h_coring;
    context.v_detail_coring = c.v_coring;
    fixture::plane y = luma, expected(width);
    for (int16_t j = 0; j < width; ++j) {
      // The terms wrap one by one, but their sum is formed in 32 bits and clamped, not wrapped.
      // Only the first two signals are cored here.
      const int32_t e = std::clamp(term(c.h_gain, core(h[j], c.h_coring)) +
                                       term(c.v_gain, core(v[j], c.v_coring)) +
                                       term(c.luma_gain, d[j]),
                                   -4096, 4095);
      expected[j] = static_cast<int16_t>(std::clamp(e + 2048, 0, 4095));
    }
    type1_edge_enhance(fixture::band(y, context), fixture::band(h, context),
                       fixture::band(v, context), fixture::band(d, context),
                       context);
    EXPECT_EQ(y, expected) << c.h_gain << " " << c.v_gain << " " << c.luma_gain
                           << " " << c.h_coring;
  }
}

}  // namespace
}  // namespace rawdev
