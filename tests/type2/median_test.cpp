/*
 * Tests two steps on small synthetic planes: a median that fills a luma and a colour output from
 * one source, and a blend that adjusts red and blue in place. The median tests go through
 * run_median, and each output has its own pair of limits: it takes the median where a quarter of
 * the green detail and a quarter of the deviation, both by size, lie below them, and copies the
 * source elsewhere. Hand-worked cases come first, then pseudo-random planes checked against a
 * sorted neighbourhood. The blend tests follow the same pattern, with single samples first and
 * then extreme values compared with blended, a scalar model of the arithmetic.
 */
#include "type2/median.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/fixed.hpp"
#include "common/primitives.hpp"
#include "fixtures.hpp"

namespace rawdev {
namespace {

using test::at;
using test::band;
using test::band_context;
using test::make_plane;
using test::plane;
using test::stretch;

// Both outputs of one call, kept together because a single pass with two sets of limits fills
// them.
struct median_run {
  plane luma, chroma;
};

// Sizes both outputs from the context, so source and detail must be planes laid out for that same
// context. No hints are passed, which makes the result the reference for the hinted call further
// down.
median_run run_median(const plane& source, const plane& detail,
                      const type2_context& context) {
  median_run out{make_plane(context), make_plane(context)};
  type2_median(band(source, context), band(out.luma, context),
               band(out.chroma, context), band(detail, context), context);
  return out;
}

TEST(Type2Median, OutlierInFlatAreaReplacedOnlyBelowDeviationLimit) {
  type2_context context = band_context(5, 5);
  plane source = make_plane(context, 100), detail = make_plane(context);
  at(source, context, 2, 2) = 200;  // |c - m| / 4 = 25
  // A detail limit of 1 admits only details whose quarter truncates to 0, that is -3 to 3.
  context.luma_median_detail_limit = 1;
  // The comparison is strict: 25 < 26 lets luma take the median 100, while 25 < 25 fails and the
  // colour side keeps 200.
  context.luma_median_deviation_limit = 26;
  context.chroma_median_detail_limit = 1;
  context.chroma_median_deviation_limit = 25;
  const median_run out = run_median(source, detail, context);
  EXPECT_EQ(at(out.luma, context, 2, 2), 100);
  EXPECT_EQ(at(out.chroma, context, 2, 2), 200);
}

TEST(Type2Median, MedianIsFifthSmallestOfNeighbourhood) {
  type2_context context = band_context(3, 3);
  // The values 1 to 9 appear once each, so a wrong rank gives a wrong number. The 5 sits in the
  // last corner, so neither copying the centre nor skipping a corner can produce it.
  const plane source = {9, 1, 8, 2, 7, 3, 6, 4, 5};
  context.luma_median_detail_limit = context.chroma_median_detail_limit = 1;
  context.luma_median_deviation_limit = 1;
  context.chroma_median_deviation_limit = 1;
  // Centre 7, median 5: |7 - 5| / 4 = 0 passes the deviation test.
  const median_run out = run_median(source, make_plane(context), context);
  EXPECT_EQ(out.luma[4], 5);
  EXPECT_EQ(out.chroma[4], 5);
}

TEST(Type2Median, GreenDetailAtOrAboveLimitKeepsSample) {
  type2_context context = band_context(3, 3);
  plane source = make_plane(context, 100), detail = make_plane(context);
  source[4] = 120;
  // A negative detail that is no multiple of 4 pins the rounding. Division truncates -11 / 4 to
  // -2, while an arithmetic shift would give -3, and the colour side would then fail 3 < 3 and
  // keep 120.
  detail[4] = -11;  // |-11 / 4| = 2
  context.luma_median_deviation_limit = 100;
  context.chroma_median_deviation_limit = 100;
  // Size 2 is not below 2, so luma keeps 120. On the colour side 2 < 3 holds and the deviation 20
  // / 4 = 5 is below 100, so it takes the median 100.
  context.luma_median_detail_limit = 2;
  context.chroma_median_detail_limit = 3;
  const median_run out = run_median(source, detail, context);
  EXPECT_EQ(out.luma[4], 120);
  EXPECT_EQ(out.chroma[4], 100);
}

// The tests hold at the ends of the 16-bit range: a deviation of 65535 is
// 16383 quarters, a detail of -32768 is 8192 quarters in size.
TEST(Type2Median, TestsHoldForDeviationsAndDetailsOfFullRange) {
  // In the first four rows a limit one above the deviation's quarter passes and a limit equal to
  // it fails. A difference held in 16 bits would wrap from 65535 to -1, look tiny and pass both.
  // Eight equal neighbours fix the median at their value whatever the centre is.
  struct {
    int16_t centre, neighbours, detail, detail_limit, deviation_limit;
    bool takes_median;
  } const cases[] = {
      {32767, -32768, 0, 1, 16384, true}, {32767, -32768, 0, 1, 16383, false},
      {-32768, 32767, 0, 1, 16384, true}, {-32768, 32767, 0, 1, 16383, false},
      {0, 0, -32768, 8193, 1, true},      {0, 0, -32768, 8192, 1, false},
      {0, 0, 32767, 8192, 1, true},       {0, 0, 32767, 8191, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.centre << " in " << c.neighbours
                                    << ", detail " << c.detail);
    type2_context context = band_context(3, 3);
    plane source = make_plane(context, c.neighbours);
    plane detail = make_plane(context);
    source[4] = c.centre;
    detail[4] = c.detail;
    context.luma_median_detail_limit = c.detail_limit;
    context.luma_median_deviation_limit = c.deviation_limit;
    // The colour side sets only the limit that fails.
    context.chroma_median_detail_limit = c.detail_limit;
    // A size is at least 0, so a limit of 0 rejects even a centre equal to its median.
    context.chroma_median_deviation_limit = 0;
    const median_run out = run_median(source, detail, context);
    EXPECT_EQ(out.luma[4], c.takes_median ? c.neighbours : c.centre);
    EXPECT_EQ(out.chroma[4], c.centre);
  }
}

TEST(Type2Median, ZeroLimitsAndBordersCopySource) {
  type2_context context = band_context(5, 4);
  plane source = make_plane(context), detail = make_plane(context);
  // The step of 733 modulo 4096 scatters the values, so inner medians differ from their centres.
  // At row 1, column 1 the sample is 6 * 733 - 4096 = 302 and its neighbourhood's fifth smallest
  // is 1035.
  for (size_t k = 0; k < source.size(); ++k)
    source[k] = static_cast<int16_t>((k * 733) % 4096);
  context.luma_median_detail_limit = 0;
  context.luma_median_deviation_limit = 0;
  context.chroma_median_detail_limit = 1000;
  context.chroma_median_deviation_limit = 1000;
  const median_run out = run_median(source, detail, context);
  EXPECT_EQ(out.luma, source);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 5; ++j) {
      // Samples in the first and last row and column lack a full set of nine, so they are copied
      // even though the colour limits are wide open.
      if (i == 0 || i == 3 || j == 0 || j == 4) {
        EXPECT_EQ(at(out.chroma, context, i, j), at(source, context, i, j))
            << i << "," << j;
      }
    }
  }
  // Shows that the colour side did replace inner samples, without which the border check would
  // also pass on a plain copy.
  EXPECT_NE(out.chroma, source);
}

// Planes wider than the medians' chunks, with rows whose neighbourhoods
// straddle chunk ends: every inner sample is the fifth smallest of its nine
// where both tests pass, here for samples over the whole 16-bit range and
// for samples that repeat often.
TEST(Type2Median, MatchesSortedNeighbourhoodAcrossChunks) {
  struct {
    int16_t width, rows;
    // Sample k is drawn from spread values starting at -(spread / 2): 7 gives -3 to 3, and 65536
    // gives the whole 16-bit range. The type is 32 bits wide because 65536 does not fit the
    // others.
    int32_t spread;
  } const cases[] = {{2500, 4, 65536}, {731, 6, 7}, {19, 70, 4096}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.rows);
    type2_context context = band_context(c.width, c.rows);
    plane source = make_plane(context), detail = make_plane(context);
    uint32_t state = 12345;
    // A linear congruential generator on wrapping unsigned arithmetic with a fixed seed, so a
    // failure repeats exactly. The low eight bits are dropped because they have short periods.
    const auto next = [&] {
      state = state * 1664525u + 1013904223u;
      return state >> 8;
    };
    for (std::size_t k = 0; k < source.size(); ++k) {
      source[k] = static_cast<int16_t>(
          static_cast<int32_t>(next() % static_cast<uint32_t>(c.spread)) -
          c.spread / 2);
      detail[k] = static_cast<int16_t>(static_cast<int32_t>(next() % 64) - 32);
    }
    // The details run from -32 to 31, so their quarters reach 8 in size. Luma therefore depends on
    // the detail test alone, as its deviation limit exceeds the largest possible quarter, 16383.
    // The colour detail limit of 9 admits all of them and leaves the deviation test to decide.
    context.luma_median_detail_limit = 6;
    context.luma_median_deviation_limit = 32767;
    context.chroma_median_detail_limit = 9;
    context.chroma_median_deviation_limit = 40;
    const median_run out = run_median(source, detail, context);
    for (int i = 0; i < c.rows; ++i) {
      for (int j = 0; j < c.width; ++j) {
        const int16_t centre = at(source, context, i, j);
        int16_t luma = centre, chroma = centre;
        if (i > 0 && i < c.rows - 1 && j > 0 && j < c.width - 1) {
          std::vector<int16_t> nine;
          for (int di = -1; di <= 1; ++di)
            for (int dj = -1; dj <= 1; ++dj)
              nine.push_back(at(source, context, i + di, j + dj));
          std::sort(nine.begin(), nine.end());
          const int16_t m = nine[4];
          const int32_t g = std::abs(at(detail, context, i, j) / 4);
          // The subtraction is done in int, so extreme samples do not wrap. With the limit of 40,
          // a difference of 159 gives 39 and passes, and 160 gives 40 and fails.
          const int32_t l = std::abs(centre - m) / 4;
          if (g < 6) luma = m;
          if (g < 9 && l < 40) chroma = m;
        }
        // ASSERT stops at the first mismatch, since one error could otherwise report thousands of
        // samples.
        ASSERT_EQ(at(out.luma, context, i, j), luma) << i << "," << j;
        ASSERT_EQ(at(out.chroma, context, i, j), chroma) << i << "," << j;
      }
    }
  }
}

// Colour samples in 0..4095 and green details within +-2047, as the demosaic
// leaves them: with the hint each side chooses as it does without, for
// limits at and around the sizes such samples reach, and limits of no
// effect or of every effect.
TEST(Type2Median, TwelveBitHintKeepsEveryChoice) {
  type2_context context = band_context(300, 9);
  plane source = make_plane(context), detail = make_plane(context);
  uint32_t state = 99;
  const auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (std::size_t k = 0; k < source.size(); ++k) {
    // Runs of equal samples, full-range jumps and the extremes.
    source[k] = static_cast<int16_t>(k % 7 == 0 ? 4095 * (next() % 2)
                                                : next() % (k % 3 ? 4096 : 9));
    // The remainder 0 to 4094 less 2047 gives -2047 to 2047, symmetric around zero.
    detail[k] =
        static_cast<int16_t>(static_cast<int32_t>(next() % 4095) - 2047);
  }
  // Quarters of these details reach 511 and quarters of the deviations 4095 / 4 = 1023. Limits of
  // 512 and 1024 thus admit everything, 511 and 1023 reject only the largest sizes, and zero or
  // negative limits reject everything.
  const struct {
    int16_t luma_detail, luma_deviation, chroma_detail, chroma_deviation;
  } limits[] = {{1, 1, 2, 2},           {0, 100, -5, 100},
                {512, 1024, 511, 1023}, {513, 1025, 1, 32767},
                {32767, 32767, 8, 4},   {200, -32768, 300, 5}};
  int medians_taken = 0;
  for (const auto& l : limits) {
    SCOPED_TRACE(testing::Message()
                 << l.luma_detail << " " << l.luma_deviation << " "
                 << l.chroma_detail << " " << l.chroma_deviation);
    context.luma_median_detail_limit = l.luma_detail;
    context.luma_median_deviation_limit = l.luma_deviation;
    context.chroma_median_detail_limit = l.chroma_detail;
    context.chroma_median_deviation_limit = l.chroma_deviation;
    const median_run plain = run_median(source, detail, context);
    median_run hinted{make_plane(context), make_plane(context)};
    type2_median(band(source, context), band(hinted.luma, context),
                 band(hinted.chroma, context), band(detail, context), context,
                 median_hints::twelve_bit);
    EXPECT_EQ(hinted.luma, plain.luma);
    EXPECT_EQ(hinted.chroma, plain.chroma);
    // Counts the outputs that differ from the source. Three of the twelve sides have a limit of
    // zero or less and must stay copies, so nine is the most possible.
    medians_taken += (plain.luma != source) + (plain.chroma != source);
  }
  // Guards against a vacuous pass, where the hinted and plain calls agree only because both copied
  // the source.
  EXPECT_GE(medians_taken, 6);
}

// A one-sample band whose threshold of 511 keeps the pull toward green off for an hf of 0. Tests
// of the pull lower the threshold.
type2_context blend_context() {
  type2_context context = band_context(1, 1);
  context.false_colour_threshold = 511;
  return context;
}

// Runs the blend on one sample and reads red back from its own plane, because the blend writes its
// result over the input. Blue is only a filler here.
int16_t blend_red(int16_t red, int16_t green, int16_t detail, int16_t hf,
                  const type2_context& context) {
  plane r = {red}, g = {green}, b = {0}, d = {detail}, h = {hf};
  type2_colour_blend(stretch(r), stretch(g), stretch(b), stretch(d), stretch(h),
                     context);
  return r[0];
}

int16_t blend_blue(int16_t blue, int16_t green, int16_t detail, int16_t hf,
                   const type2_context& context) {
  plane r = {0}, g = {green}, b = {blue}, d = {detail}, h = {hf};
  type2_colour_blend(stretch(r), stretch(g), stretch(b), stretch(d), stretch(h),
                     context);
  return b[0];
}

TEST(Type2ColourBlend, AddsCoredGreenDetailWithTruncatedGain) {
  type2_context context = blend_context();
  context.detail_coring = 2;  // threshold 8
  context.red_detail_gain = 8;
  context.blue_detail_gain = 3;
  // The threshold 4 * 2 = 8 shrinks a detail of 20 to 12. Red gains 8 * 12 / 32 = 3 and blue 3 *
  // 12 / 32 = 1.
  EXPECT_EQ(blend_red(1000, 0, 20, 0, context), 1003);
  EXPECT_EQ(blend_blue(1000, 0, 20, 0, context), 1001);
  EXPECT_EQ(blend_red(1000, 0, -20, 0, context), 997);
  EXPECT_EQ(blend_blue(1000, 0, -20, 0, context), 999);  // -36 / 32 = -1
  EXPECT_EQ(blend_red(1000, 0, 7, 0, context), 1000);
  context.red_detail_gain = 15;
  context.blue_detail_gain = 15;
  // Here 15 * 492 / 32 = 230 would carry the samples to 4320 and -225, so both ends of the clamp
  // are reached.
  EXPECT_EQ(blend_red(4090, 0, 500, 0, context), 4095);
  EXPECT_EQ(blend_blue(5, 0, -500, 0, context), 0);
}

TEST(Type2ColourBlend, PullsTowardGreenAboveThresholdStoppingAt63) {
  type2_context context = blend_context();
  context.false_colour_threshold = 100;
  context.false_colour_slope = 16;
  EXPECT_EQ(blend_red(1000, 2000, 0, 99, context), 1000);
  EXPECT_EQ(blend_red(1000, 2000, 0, 100, context), 1000);
  // The excess 10 * 16 / 16 gives a weight of 10, and 1000 * 10 / 64 truncates to 156. For blue
  // the difference is negative and truncates toward zero to -156, hence 2844 and not 2843.
  EXPECT_EQ(blend_red(1000, 2000, 0, 110, context), 1156);
  EXPECT_EQ(blend_blue(3000, 2000, 0, 110, context), 2844);
  // The excess of 411 is capped at 63, so the sample moves 1000 * 63 / 64 = 984 and stops short of
  // green.
  EXPECT_EQ(blend_red(1000, 2000, 0, 511, context), 1984);
  context.false_colour_slope = 0;
  EXPECT_EQ(blend_red(1000, 2000, 0, 511, context), 1000);
}

// The blend of one red (or blue) sample in 32-bit arithmetic, step by step.
int16_t blended(int32_t colour, int32_t green, int32_t detail, int32_t hf,
                int32_t gain, const type2_context& context) {
  const int32_t dc = core(detail, mul32(4, context.detail_coring));
  // The clamp comes before the pull, so the distance to green is measured from a value within 0 to
  // 4095.
  const int32_t c1 = clamp_range(colour + mul32(gain, dc) / 32, 4095, 0);
  int32_t o = 0;
  if (hf >= context.false_colour_threshold)
    o = min32(
        mul32(hf - context.false_colour_threshold, context.false_colour_slope) /
            16,
        63);
  // The distance can leave 16 bits, as with green -32768 against 4095, so it goes through as16
  // before the product. Dividing last keeps the fraction until the end.
  return static_cast<int16_t>(c1 + mul32(as16(green - c1), o) / 64);
}

// Extreme samples and settings: every product and quotient that could leave
// 16 bits, both signs of every gain, slopes around the point where the pull
// reaches 63, and the coring thresholds that wrap.
TEST(Type2ColourBlend, MatchesStepByStepArithmeticAtExtremes) {
  const std::vector<int16_t> values = {-32768, -32767, -4096, -2048, -37, -1,
                                       0,      1,      31,    32,    63,  511,
                                       4095,   4096,   20000, 32767};
  struct settings {
    int16_t coring, red_gain, blue_gain, threshold, slope;
  };
  // A slope of 1008 is the first for which an excess of 1 reaches the cap, as 1008 / 16 = 63 while
  // 1007 / 16 = 62.
  const settings cases[] = {
      {2, 8, 8, 48, 4},
      {0, 31, -31, 0, 1},
      {1, 32767, -32768, -32768, 1007},
      {-1, -32768, 32767, 32767, 1008},
      {8192, 255, -256, 511, 1009},
      {-8192, 1, -1, -1, 32767},
      {16383, 0, 0, 100, 0},
      {-16384, 32, 33, 1000, 16},
      {3, 7, 9, 20, -1},
      {-3, -7, 9, 20, -32768},
      {0, 100, 100, -32768, -5},
  };
  const std::size_t n = values.size();
  // Each row holds n * n * n = 4096 combinations of red, green and detail, and each of the n rows
  // has one hf value. The count must fit 16 bits, so the list can grow to 31 values at most.
  const auto count = static_cast<int16_t>(n * n * n);
  for (const settings& s : cases) {
    type2_context context = band_context(count, static_cast<int16_t>(n));
    context.detail_coring = s.coring;
    context.red_detail_gain = s.red_gain;
    context.blue_detail_gain = s.blue_gain;
    context.false_colour_threshold = s.threshold;
    context.false_colour_slope = s.slope;
    plane red = make_plane(context), green = make_plane(context),
          blue = make_plane(context), detail = make_plane(context),
          hf = make_plane(context);
    for (std::size_t k = 0; k < red.size(); ++k) {
      // The base-n digits of k choose the values, so each combination of the four inputs occurs
      // once. The hf index has no modulo and relies on the plane holding exactly n to the fourth
      // samples.
      red[k] = values[k % n];
      green[k] = values[k / n % n];
      detail[k] = values[k / (n * n) % n];
      hf[k] = values[k / (n * n * n)];
      blue[k] = values[(k + 5) % n];
    }
    // The blend overwrites red and blue, so it gets copies and the originals remain for the
    // expected values.
    plane r = red, b = blue;
    type2_colour_blend(stretch(r), stretch(green), stretch(b), stretch(detail),
                       stretch(hf), context);
    for (std::size_t k = 0; k < red.size(); ++k) {
      ASSERT_EQ(r[k], blended(red[k], green[k], detail[k], hf[k], s.red_gain,
                              context))
          << "red " << k << " slope " << s.slope;
      ASSERT_EQ(b[k], blended(blue[k], green[k], detail[k], hf[k], s.blue_gain,
                              context))
          << "blue " << k << " slope " << s.slope;
    }
  }
}

}  // namespace
}  // namespace rawdev
