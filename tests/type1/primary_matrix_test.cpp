/*
 * Checks the matrix that turns a luma plane and two chroma planes into red, green and blue. Most
 * tests set a few weights in a context from the fixtures and push one sample through matrix_one,
 * so an expected value can be worked out by hand. The parameterised suite covers the red channel's
 * rounding and 16-bit behaviour, and separate tests cover green, blue and a band of several
 * samples. The last test compares two forms of the per-sample function with each other instead of
 * with fixed numbers.
 */
#include "type1/primary_matrix.hpp"

#include <gtest/gtest.h>

#include <climits>

#include "type1/fixtures.hpp"

namespace rawdev {
namespace {

struct pixel {
  int16_t red, green, blue;
};

// Runs the matrix over a one-sample band.
pixel matrix_one(const type1_context& context, int16_t t, int16_t m,
                 int16_t l) {
  // Parentheses make planes of one sample to be written; the braces below make planes of one
  // sample that holds the given value.
  fixture::plane red(1), green(1), blue(1);
  const fixture::plane luma{t}, chroma1{m}, chroma2{l};
  type1_primary_matrix(
      fixture::band(luma, context), fixture::band(chroma1, context),
      fixture::band(chroma2, context), fixture::band(red, context),
      fixture::band(green, context), fixture::band(blue, context), context);
  return {red[0], green[0], blue[0]};
}

// Luma weights are divided by 256 and gains by 128, so both settings are neutral and only the
// halving of the sum remains: with no chroma term or offset, luma 1000 gives red 500.
type1_context unit_red_context() {
  type1_context context = fixture::band_context(1, 1);
  context.red_from_luma = 256;
  context.red_gain = 128;
  return context;
}

struct red_case {
  // Becomes the last part of the test's name, so it must be unique in the suite and hold only
  // characters that GoogleTest accepts in names.
  const char* name;
  int16_t t, m;
  // In the order of use: luma product / 256 plus chroma product / 128, the sum halved, the offset
  // subtracted, then the gain applied over 128. For 2000 with offset 100 and gain 256 this is
  // (1000 - 100) x 2 = 1800.
  int32_t from_luma, from_chroma1, offset, gain;
  int16_t expected;
};

class PrimaryMatrixRed : public ::testing::TestWithParam<red_case> {};

TEST_P(PrimaryMatrixRed, FollowsTruncationOffsetGainAndClamp) {
  const red_case& c = GetParam();
  type1_context context = unit_red_context();
  context.red_from_luma = c.from_luma;
  context.red_from_chroma1 = c.from_chroma1;
  context.red_offset = c.offset;
  context.red_gain = c.gain;
  // The second chroma sample is 0, so its weight, which no case sets, cannot affect the result.
  EXPECT_EQ(matrix_one(context, c.t, c.m, 0).red, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrimaryMatrixRed,
    ::testing::Values(
        // 384 / 256 = 1, halved to 0.
        red_case{"EachDivisionTruncates", 3, 0, 128, 0, 0, 128, 0},
        // s = -3 halves to -1 (not -2), and -1 + 5 = 4.
        red_case{"NegativeSumTruncatesTowardZero", -6, 0, 128, 0, -5, 128, 4},
        red_case{"NegativeResultClampsToZero", -600, 0, 256, 0, 0, 128, 0},
        red_case{"GainActsAfterOffset", 2000, 0, 256, 0, 100, 256, 1800},
        red_case{"ResultAboveRangeClampsHigh", 4000, 0, 512, 0, 0, 256, 4095},
        // 20000 x 2 = 40000 reads as -25536 before the clamp.
        red_case{"ScaledResultWrapsTo16BitsBeforeClamp", 20000, 0, 512, 0, 0,
                 256, 0},
        // s = 131272, h = 65636 keeps only its low 16 bits (100) before the
        // gain of one half.
        red_case{"OffsetCorrectedValueIsHeldIn16Bits", 0, 1024, 0, 16409, 0, 64,
                 50}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrimaryMatrix, EachProductTruncatesBeforeTheSum) {
  type1_context context = fixture::band_context(1, 1);
  context.red_from_luma = 255;
  context.red_from_chroma1 = 127;
  context.red_from_chroma2 = 127;
  context.red_offset = -1;
  context.red_gain = 128;
  // Each term is 0; one division of the whole sum would give 2 and so h = 1.
  EXPECT_EQ(matrix_one(context, 1, 1, 1).red, 1);
}

TEST(PrimaryMatrix, GreenSubtractsChromaAndIgnoresWhiteBalance) {
  type1_context context = fixture::band_context(1, 1);
  context.green_from_luma = 256;
  context.green_from_chroma1 = 128;
  context.green_from_chroma2 = 256;
  context.green_offset = 10;
  // Green would come out as 0 if either gain were applied to it.
  context.red_gain = 0;
  context.blue_gain = 0;
  // (1000 - 100 - 100) / 2 - 10.
  EXPECT_EQ(matrix_one(context, 1000, 100, 50).green, 390);
  // The offset is subtracted, so a negative one raises green: 400 + 4000 = 4400, which the upper
  // clamp brings to 4095.
  context.green_offset = -4000;
  EXPECT_EQ(matrix_one(context, 1000, 100, 50).green, 4095);
}

TEST(PrimaryMatrix, BlueUsesItsOwnWeightsOffsetAndGain) {
  type1_context context = fixture::band_context(1, 1);
  context.blue_from_luma = 256;
  context.blue_from_chroma1 = 128;
  // A negative weight makes this term -100; gain 192 over 128 is the factor 1.5.
  context.blue_from_chroma2 = -128;
  context.blue_offset = 50;
  context.blue_gain = 192;
  // ((1000 + 200 - 100) / 2 - 50) x 1.5.
  const pixel p = matrix_one(context, 1000, 200, 100);
  EXPECT_EQ(p.blue, 750);
  // Red has no weights set here, so a nonzero value would mean that blue's settings had reached
  // it.
  EXPECT_EQ(p.red, 0);
}

TEST(PrimaryMatrix, EverySampleOfTheBandIsComputed) {
  type1_context context = fixture::band_context(3, 2);
  // Weight 512 doubles the luma and the halving undoes it, so each output must equal the luma
  // plane, 4095 included. Green needs no gain.
  context.red_from_luma = 512;
  context.green_from_luma = 512;
  context.blue_from_luma = 512;
  context.red_gain = 128;
  context.blue_gain = 128;
  const fixture::plane luma{1, 2, 3, 4, 5, 4095};
  const fixture::plane zero = fixture::filled(context);
  // The outputs are clamped to 0..4095, so a sample that still reads -1 was not written.
  fixture::plane red = fixture::filled(context, -1);
  fixture::plane green = red, blue = red;
  type1_primary_matrix(
      fixture::band(luma, context), fixture::band(zero, context),
      fixture::band(zero, context), fixture::band(red, context),
      fixture::band(green, context), fixture::band(blue, context), context);
  EXPECT_EQ(red, luma);
  EXPECT_EQ(green, luma);
  EXPECT_EQ(blue, luma);
}

// A separated luma of 0..32767 with luma weights of 0..65535 may take the
// shifted luma products: they give what the truncating division gives, up to
// the largest product, with chroma terms and offsets of either sign.
TEST(PrimaryMatrix, ShiftedLumaProductsMatchTheDivisionInTheirRange) {
  type1_context context = fixture::band_context(1, 1);
  context.red_from_chroma1 = -77;
  context.red_from_chroma2 = 13;
  context.green_from_chroma1 = 51;
  context.green_from_chroma2 = -9;
  context.blue_from_chroma1 = 5;
  context.blue_from_chroma2 = -300;
  context.red_offset = 7;
  context.blue_offset = -3;
  context.red_gain = 150;
  context.blue_gain = 90;
  // The top weight with the top luma gives 32767 x 65535 = 2147385345, just inside a signed 32-bit
  // integer.
  for (const int32_t w : {0, 1, 255, 256, 257, 30000, 65534, 65535}) {
    context.red_from_luma = w;
    // Green runs through the weights in the opposite direction, so the channels meet different
    // products in one pass.
    context.green_from_luma = 65535 - w;
    context.blue_from_luma = w / 2;
    ASSERT_TRUE(type1_luma_weights_in_range(context));
    for (const int32_t t : {0, 1, 255, 256, 1000, 4095, 20000, 32766, 32767}) {
      for (const int32_t c : {-2048, -129, -1, 0, 1, 127, 2047}) {
        const type1_linear_rgb wide = type1_primary_sample(t, c, -c, context);
        const type1_linear_rgb shifted =
            type1_primary_sample<true>(t, c, -c, context);
        EXPECT_EQ(shifted.red, wide.red) << w << " " << t << " " << c;
        EXPECT_EQ(shifted.green, wide.green) << w << " " << t << " " << c;
        EXPECT_EQ(shifted.blue, wide.blue) << w << " " << t << " " << c;
      }
    }
  }
  // Red and blue keep valid weights from the loop above, so green alone must cause the refusal. -1
  // and 65536 lie just outside the two ends of the range.
  for (const int32_t w : {-1, 65536, INT32_MIN}) {
    context.green_from_luma = w;
    EXPECT_FALSE(type1_luma_weights_in_range(context)) << w;
  }
}

}  // namespace
}  // namespace rawdev
