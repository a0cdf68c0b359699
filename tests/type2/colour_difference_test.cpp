/*
 * Checks the conversion of two sets of red, green and blue planes into luma and two colour
 * differences: luma comes from the first set, colour from the second. The early tests push one
 * pixel through and compare it with fixed results that show the rounding, clamping and order of
 * the steps. The later ones run every combination of a list of extreme samples in one call and
 * compare each output with a plain scalar calculation that takes the steps one at a time in 32
 * bits. The same comparison is repeated with a hint about the range of the colour-side samples,
 * which must not change the result.
 */
#include "type2/colour_difference.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/fixed.hpp"
#include "common/primitives.hpp"
#include "fixtures.hpp"

namespace rawdev {
namespace {

using test::band_context;
using test::plane;

struct ycc {
  int16_t y, cb, cr;
};

struct rgb {
  int16_t r, g, b;
};

// Runs a single pixel, so the context has to be one column by one row. The chroma side goes in as
// red, green, blue, while the results come out as y, cb, cr.
ycc convert(rgb luma_side, rgb chroma_side, const type2_context& context) {
  plane lr = {luma_side.r}, lg = {luma_side.g}, lb = {luma_side.b};
  plane cr_in = {chroma_side.r}, cg = {chroma_side.g}, cb_in = {chroma_side.b};
  plane y = {0}, cb = {0}, cr = {0};
  type2_colour_difference(
      test::stretch(lr), test::stretch(lg), test::stretch(lb),
      test::stretch(cr_in), test::stretch(cg), test::stretch(cb_in),
      test::stretch(y), test::stretch(cb), test::stretch(cr), context);
  return {y[0], cb[0], cr[0]};
}

struct rgb_planes {
  plane red, green, blue;
};

// Every combination of the values as red (fastest), green and blue.
rgb_planes every_triple(const std::vector<int16_t>& values) {
  const std::size_t n = values.size();
  rgb_planes p{plane(n * n * n), plane(n * n * n), plane(n * n * n)};
  for (std::size_t k = 0; k < p.red.size(); ++k) {
    p.red[k] = values[k % n];
    p.green[k] = values[k / n % n];
    p.blue[k] = values[k / (n * n)];
  }
  return p;
}

// The luma weights add up to 1024, the divisor of the luma sum, so a grey keeps its level exactly.
// The colour weights are in 512ths, and a saturation of 256 leaves the colour unscaled.
type2_context unit_context() {
  type2_context context = band_context(1, 1);
  context.luma_red_weight = 306;
  context.luma_green_weight = 601;
  context.luma_blue_weight = 117;
  context.cb_red_weight = -87;
  context.cb_blue_weight = 256;
  context.cr_red_weight = 365;
  context.cr_blue_weight = -59;
  context.saturation = 256;
  return context;
}

TEST(Type2ColourDifference, GreyGivesItsLevelAndNoColour) {
  type2_context context = unit_context();
  // Colour is built from red minus green and blue minus green. Both are 0 for a grey, so the
  // weights need not cancel and no saturation can bring colour back, as the 5000 below checks.
  const ycc out = convert({1234, 1234, 1234}, {700, 700, 700}, context);
  EXPECT_EQ(out.y, 1234);
  EXPECT_EQ(out.cb, 0);
  EXPECT_EQ(out.cr, 0);
  context.saturation = 5000;
  EXPECT_EQ(convert({0, 0, 0}, {4095, 4095, 4095}, context).cr, 0);
}

TEST(Type2ColourDifference, LumaFromLumaSideColourFromColourSide) {
  const type2_context context = unit_context();
  const ycc out = convert({1000, 1000, 1000}, {1000, 500, 500}, context);
  EXPECT_EQ(out.y, 1000);
  // Red minus green is 500 and blue minus green is 0, so only the red weights count. The sums are
  // -43500 and 182500, which shift down to -85 and 356.
  EXPECT_EQ(out.cb, (-87 * 500) >> 9);  // -85, a floor
  EXPECT_EQ(out.cr, (365 * 500) >> 9);
}

TEST(Type2ColourDifference, MatrixShiftFloors) {
  type2_context context = unit_context();
  context.cb_red_weight = 1;
  context.cb_blue_weight = 0;
  // Red minus green is -1 and blue minus green is 0, so the sum is -1. Shifting it right by 9
  // keeps -1, where a division by 512 would give 0.
  EXPECT_EQ(convert({0, 0, 0}, {0, 1, 1}, context).cb, -1);
}

TEST(Type2ColourDifference, SaturationScalesThenClampsThenCores) {
  type2_context context = unit_context();
  context.cb_red_weight = 0;
  context.cb_blue_weight = 512;  // cb = blue - green
  const rgb colour = {0, 0, 1000};
  struct {
    int32_t saturation;
    int16_t coring;
    int16_t cb;
  } cases[] = {
      {0, 0, 0},         {256, 0, 1000},  {128, 0, 500},
      {-256, 0, -1000},  {1024, 0, 2047}, {1024, 5, 2027},
      {-1024, 5, -2028}, {256, 250, 0},   {256, 249, 4},
  };
  for (const auto& c : cases) {
    context.saturation = c.saturation;
    context.chroma_coring = c.coring;
    EXPECT_EQ(convert({0, 0, 0}, colour, context).cb, c.cb)
        << c.saturation << " " << c.coring;
  }
}

TEST(Type2ColourDifference, LumaOffsetAddsInFoursAndWrapsBeforeClamp) {
  type2_context context = unit_context();
  context.luma_offset = -5;
  // The offset of -5 counts as -20, so 10 falls to -10 and is clamped to 0, while 100 becomes 80.
  EXPECT_EQ(convert({10, 10, 10}, {0, 0, 0}, context).y, 0);
  EXPECT_EQ(convert({100, 100, 100}, {0, 0, 0}, context).y, 80);
  context.luma_red_weight = 1024;
  context.luma_green_weight = context.luma_blue_weight = 0;
  context.luma_offset = 7000;  // 4095 + 28000 fits 16 bits
  EXPECT_EQ(convert({4095, 0, 0}, {0, 0, 0}, context).y, 4095);
  // The sum 36095 turns into -29441 as a 16-bit value, and the clamp then makes it 0. Clamping
  // first would give 4095.
  context.luma_offset = 8000;  // 4095 + 32000 wraps negative
  EXPECT_EQ(convert({4095, 0, 0}, {0, 0, 0}, context).y, 0);
}

// The luma of every combination of the values, with weights and offsets at
// the ends of their ranges, against the 32-bit sum taken step by step: sums
// of either sign, exact multiples of 1024 and sums that wrap.
TEST(Type2ColourDifference, LumaMatchesStepByStepArithmeticAtExtremes) {
  const std::vector<int16_t> values = {-32768, -20000, -1025, -1024, -1,   0,
                                       1,      1023,   1024,  4095,  32767};
  const int16_t weights[][3] = {{306, 601, 117},
                                {1024, 0, 0},
                                {-1024, 1, -1},
                                {32767, 32767, 32767},
                                {-32768, -32768, -32768},
                                {-32768, 32767, 5},
                                {0, 0, 0},
                                {-3, 7000, -129}};
  const int16_t offsets[] = {0, -5, 7000, -8192, 8191};
  const std::size_t n = values.size();
  // The planes hold n * n * n samples, laid out as n * n columns by n rows: 121 by 11 for these
  // values. The casts need n * n to fit 16 bits, which limits a longer list to 181 values.
  type2_context context =
      band_context(static_cast<int16_t>(n * n), static_cast<int16_t>(n));
  auto [red, green, blue] = every_triple(values);
  const plane zero(red.size());
  for (const auto& w : weights) {
    for (const int16_t offset : offsets) {
      context.luma_red_weight = w[0];
      context.luma_green_weight = w[1];
      context.luma_blue_weight = w[2];
      context.luma_offset = offset;
      plane y(red.size()), cb(red.size()), cr(red.size());
      // The colour side is all zeros, and only luma is compared below.
      type2_colour_difference(
          test::stretch(red), test::stretch(green), test::stretch(blue),
          test::stretch(zero), test::stretch(zero), test::stretch(zero),
          test::stretch(y), test::stretch(cb), test::stretch(cr), context);
      for (std::size_t k = 0; k < red.size(); ++k) {
        const int32_t s =
            add32(add32(mul32(w[0], red[k]), mul32(w[1], green[k])),
                  mul32(w[2], blue[k]));
        // The luma sum is divided, so it truncates toward zero: -1 / 1024 is 0, where the shift
        // used for colour would give -1. The offset is added in 32 bits, the total is cut to 16
        // bits, and only then clamped to 0..4095.
        const int32_t expected =
            clamp_range(as16(add32(s / 1024, mul32(4, offset))), 4095, 0);
        ASSERT_EQ(y[k], expected) << k << " weights " << w[0] << " " << w[1]
                                  << " " << w[2] << " offset " << offset;
      }
    }
  }
}

// One colour difference from red minus green and blue minus green, step by
// step in 32-bit arithmetic.
int16_t colour_difference(int32_t dr, int32_t db, int32_t red_weight,
                          int32_t blue_weight, const type2_context& context) {
  // The weighted sum is shifted with a floor and cut to 16 bits before saturation sees it. With
  // the unit weights, dr = 500 and db = 0 give u = -85.
  const int32_t u =
      as16(shr32(add32(mul32(red_weight, dr), mul32(blue_weight, db)), 9));
  // The product may wrap in 32 bits, and the division truncates, unlike the shift above: -85 at
  // saturation 128 is -10880 / 256 = -42, not -43. Coring comes last, so it works on the clamped
  // value.
  const int32_t saturated =
      clamp_range(mul32(u, context.saturation) / 256, 2047, -2048);
  return static_cast<int16_t>(core(saturated, mul32(4, context.chroma_coring)));
}

// Every combination of the values as red, green and blue, through
// saturations on both sides of the 16-bit range and at its ends, weights
// that wrap and corings that wrap, against the step-by-step arithmetic. With
// the hint, the samples are taken as post-curve entries in low..high.
void expect_step_by_step(const std::vector<int16_t>& values,
                         colour_difference_hints hints, int16_t low,
                         int16_t high) {
  const int32_t saturations[] = {0,      1,      256,       -256,
                                 32767,  -32768, 32768,     -32769,
                                 100000, -70000, INT32_MAX, INT32_MIN};
  const int16_t corings[] = {0, 1, 5, -3, 8191, -8192, 16383, -16384};
  const std::size_t n = values.size();
  type2_context context =
      band_context(static_cast<int16_t>(n * n), static_cast<int16_t>(n));
  // The large weights make the 32-bit sum itself wrap. For cr, red and blue at 32767 with green at
  // -32768 give two differences of 65535, and -32768 * 65535 - 59 * 65535 lies below the 32-bit
  // minimum.
  context.cb_red_weight = -87;
  context.cb_blue_weight = 32767;
  context.cr_red_weight = -32768;
  context.cr_blue_weight = -59;
  // The bounds are set with or without the hint. The unhinted run passes 0 and 0, which its
  // samples do not respect, and must still match.
  context.tables.post_curve_low = low;
  context.tables.post_curve_high = high;
  auto [red, green, blue] = every_triple(values);
  const plane zero(red.size());
  for (const int32_t saturation : saturations) {
    for (const int16_t coring : corings) {
      context.saturation = saturation;
      context.chroma_coring = coring;
      plane y(red.size()), cb(red.size()), cr(red.size());
      // The luma side is all zeros and y is not compared; only the two colour differences are.
      type2_colour_difference(test::stretch(zero), test::stretch(zero),
                              test::stretch(zero), test::stretch(red),
                              test::stretch(green), test::stretch(blue),
                              test::stretch(y), test::stretch(cb),
                              test::stretch(cr), context, hints);
      for (std::size_t k = 0; k < red.size(); ++k) {
        // The samples are promoted to int before the subtraction, so a difference as large as
        // 65535 stays exact.
        const int32_t dr = red[k] - green[k], db = blue[k] - green[k];
        ASSERT_EQ(cb[k], colour_difference(dr, db, context.cb_red_weight,
                                           context.cb_blue_weight, context))
            << k << " saturation " << saturation << " coring " << coring;
        ASSERT_EQ(cr[k], colour_difference(dr, db, context.cr_red_weight,
                                           context.cr_blue_weight, context))
            << k << " saturation " << saturation << " coring " << coring;
      }
    }
  }
}

TEST(Type2ColourDifference, MatchesStepByStepArithmeticAtExtremes) {
  const std::vector<int16_t> values = {-32768, -20000, -4096, -1000, -1,   0,
                                       1,      255,    4095,  4096,  32767};
  expect_step_by_step(values, colour_difference_hints::none, 0, 0);
  // A post-curve spanning the 16-bit range leaves differences past 16 bits.
  expect_step_by_step(values, colour_difference_hints::post_curve_samples,
                      -32768, 32767);
}

// Post-curve entries within 32767 of each other: every difference fits 16
// bits, at both ends of the span.
TEST(Type2ColourDifference, PostCurveSamplesWithinHalfTheRange) {
  // The list holds both ends of the span and their neighbours, so the differences reach 12767 +
  // 20000 = 32767 and its negative, the largest that still fit 16 bits. A span one wider would no
  // longer fit.
  const std::vector<int16_t> values = {-20000, -19999, -5000, -1,    0,
                                       1,      4095,   12000, 12766, 12767};
  expect_step_by_step(values, colour_difference_hints::post_curve_samples,
                      -20000, 12767);
}

}  // namespace
}  // namespace rawdev
