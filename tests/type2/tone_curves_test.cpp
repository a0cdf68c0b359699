#include "type2/tone_curves.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>

#include "entry/dispatch.hpp"
#include "fixtures.hpp"
#if defined(RAWDEV_X86_64_TARGETS)
#include "type2/wide/tone_curves_avx2.hpp"
#endif

namespace rawdev {
namespace {

using test::band_context;
using test::plane;
using test::set_identity_tone_curves;

// The curves of the context, built as the call does, over every sample of
// the three planes.
void tone_curves(plane& r, plane& g, plane& b, const type2_context& context) {
  type2_tables tables;
  type2_segment_tables(tables, context);
  type2_tone_curves(test::stretch(r), test::stretch(g), test::stretch(b),
                    tables, context);
}

type2_context identity_context() {
  type2_context context = band_context(1, 1);
  set_identity_tone_curves(context);
  return context;
}

tone_table pre_curve(const type2_context& context) {
  tone_table table{};
  type2_segment_curve(table, 0, context);
  return table;
}

TEST(Type2SegmentCurve, IdentityPointsGiveIdentityTable) {
  const type2_context context = identity_context();
  for (int which = 0; which < 2; ++which) {
    tone_table table{};
    type2_segment_curve(table, which, context);
    for (int x = 0; x < 4096; ++x) ASSERT_EQ(table[x], x) << which;
  }
}

TEST(Type2SegmentCurve, PostCurveComesFromPostPoints) {
  type2_context context = identity_context();
  // Points are stored as a quarter of their output: 64 gives 256, where the identity has 32 for
  // 128.
  context.post_curve_points[0] = 64;  // point 1 at input 128 maps to 256
  tone_table table{};
  type2_segment_curve(table, 1, context);
  EXPECT_EQ(table[128], 256);
  EXPECT_EQ(pre_curve(context)[128], 128);
}

// The call's tables keep the post-curve's least and greatest entries, here
// at a point dipping below zero and at the top of the curve.
TEST(Type2SegmentCurve, TablesKeepThePostCurvesLeastAndGreatestEntries) {
  type2_context context = identity_context();
  context.post_curve_points[3] = -500;  // point 4 at input 512 maps to -2000
  context.post_curve_points[20] = 8000;
  tone_table post{};
  type2_segment_curve(post, 1, context);
  type2_tables tables;
  type2_segment_tables(tables, context);
  EXPECT_EQ(tables.post_curve_low, -2000);
  EXPECT_EQ(tables.post_curve_high,
            *std::max_element(post.begin(), post.end()));
  EXPECT_GT(tables.post_curve_high, 4 * 4000);
}

TEST(Type2SegmentCurve, SegmentStepsTruncateTowardZero) {
  type2_context context = identity_context();
  // Rising short segment from input 128: points 100 -> 101.
  context.pre_curve_points[0] = 100;
  context.pre_curve_points[1] = 101;
  tone_table t = pre_curve(context);
  EXPECT_EQ(t[0], 0);
  // The step is 4 * 31 / 128 = 0 here and reaches 4 * 32 / 128 = 1 at the next input.
  EXPECT_EQ(t[128 + 31], 400);
  EXPECT_EQ(t[128 + 32], 401);
  EXPECT_EQ(t[128 + 64], 402);
  EXPECT_EQ(t[128 + 96], 403);
  EXPECT_EQ(t[128 + 127], 403);
  // Falling segment.
  context.pre_curve_points[0] = 101;
  context.pre_curve_points[1] = 100;
  t = pre_curve(context);
  // -4 * 31 / 128 truncates to 0 and leaves 404; a floor would already give 403.
  EXPECT_EQ(t[128 + 31], 404);
  EXPECT_EQ(t[128 + 32], 403);
  // Long segment from input 1024 (points 8 and 9) rises half as fast.
  context = identity_context();
  context.pre_curve_points[7] = 100;
  context.pre_curve_points[8] = 101;
  t = pre_curve(context);
  // This segment spans 256 inputs, so 4 * 63 / 256 is still 0 and the first step comes at 64.
  EXPECT_EQ(t[1024 + 63], 400);
  EXPECT_EQ(t[1024 + 64], 401);
  EXPECT_EQ(t[1024 + 255], 403);
}

TEST(Type2SegmentCurve, FourfoldStepIsTakenAsSixteenBits) {
  type2_context context = identity_context();
  context.pre_curve_points[0] = 0;
  context.pre_curve_points[1] = 10000;  // 4 * 10000 is -25536 in 16 bits
  const tone_table t = pre_curve(context);
  EXPECT_EQ(t[128], 0);
  // The segment falls by 25536 over 128 inputs: its first step is -199.5, cut to -199.
  EXPECT_EQ(t[129], -199);
  EXPECT_EQ(t[256], -25536);
}

struct rgb {
  int16_t r, g, b;
};

rgb render(rgb in, const type2_context& context) {
  plane r = {in.r}, g = {in.g}, b = {in.b};
  tone_curves(r, g, b, context);
  return {r[0], g[0], b[0]};
}

TEST(Type2ToneCurves, IdentityCurvesAndMatrixLeavePlanesUnchanged) {
  type2_context context = band_context(4, 2);
  set_identity_tone_curves(context);
  plane r = {0, 1, 1000, 4095, 17, 2048, 3839, 3840};
  plane g = {4095, 4094, 3, 128, 129, 255, 256, 1023};
  plane b = {1024, 1, 2, 3, 4, 5, 6, 7};
  const plane r0 = r, g0 = g, b0 = b;
  tone_curves(r, g, b, context);
  EXPECT_EQ(r, r0);
  EXPECT_EQ(g, g0);
  EXPECT_EQ(b, b0);
}

TEST(Type2ToneCurves, MatrixRowsSeeRowsAlreadyComputed) {
  type2_context context = identity_context();
  // Coefficients count in 128ths, so 256 doubles red: X = 256 * 1000 / 128 = 2000.
  const int16_t m[9] = {256, 0, 0, 128, 0, 0, 64, 64, 0};
  for (int n = 0; n < 9; ++n) context.colour_matrix[n] = m[n];
  rgb out = render({1000, 300, 500}, context);
  EXPECT_EQ(out.r, 2000);
  EXPECT_EQ(out.g, 2000);  // from X, not from the curve value of red
  EXPECT_EQ(out.b, 2000);  // (64 X + 64 Y) / 128
  // X = 6000 is clamped only for its own lookup; green and blue use it whole.
  out = render({3000, 0, 0}, context);
  EXPECT_EQ(out.r, 4095);
  EXPECT_EQ(out.g, 4095);
  EXPECT_EQ(out.b, 4095);
  // Y is now -128 * 6000 / 128 = -6000, and its lookup is clamped to the first entry.
  context.colour_matrix[3] = -128;
  out = render({3000, 0, 0}, context);
  EXPECT_EQ(out.g, 0);
}

TEST(Type2ToneCurves, MatrixQuotientTruncatesTowardZero) {
  type2_context context = identity_context();
  context.colour_matrix[0] = 127;
  context.colour_matrix[1] = -128;
  context.colour_matrix[6] = -128;
  context.colour_matrix[8] = 0;
  // X = (127 - 256) / 128 = -1 (a floor would give -2); blue is -128 X / 128.
  const rgb out = render({1, 2, 0}, context);
  EXPECT_EQ(out.r, 0);
  EXPECT_EQ(out.g, 2);
  // Red cannot show the rounding, as a negative X reads entry 0 anyway. Blue can: X = -1 gives 1,
  // a floored -2 would give 2, and an X clamped to 0 beforehand would give 0.
  EXPECT_EQ(out.b, 1);
}

TEST(Type2ToneCurves, PostCurveAboveFullScalePassesUnclamped) {
  type2_context context = identity_context();
  context.post_curve_points[20] = 2000;
  // Input 4095 lies 127 steps into the last segment, which starts at 3968 and now rises by 4 *
  // (2000 - 992) = 4032. The result is 3968 + 4000 = 7968.
  EXPECT_EQ(render({4095, 0, 0}, context).r, 3968 + 4 * 1008 * 127 / 128);
}

TEST(Type2ToneCurves, SampleOutsideIntensityRangeReadsNearestTableEnd) {
  const type2_context context = identity_context();
  const rgb out = render({5000, -7, 4096}, context);
  EXPECT_EQ(out.r, 4095);
  EXPECT_EQ(out.g, 0);
  EXPECT_EQ(out.b, 4095);
}

// A band is converted in runs of samples; every sample of a band longer than
// several runs must come out as it does alone.
TEST(Type2ToneCurves, LongBandMatchesEachSampleRenderedAlone) {
  type2_context context = band_context(11, 211);
  set_identity_tone_curves(context);
  context.pre_curve_points[4] = 300;
  context.post_curve_points[12] = 500;
  const int16_t m[9] = {150, -20, -2, -30, 170, -12, 5, -40, 163};
  for (int n = 0; n < 9; ++n) context.colour_matrix[n] = m[n];
  const std::size_t count = std::size_t{11} * 211;
  plane r(count), g(count), b(count);
  for (std::size_t k = 0; k < count; ++k) {
    r[k] = static_cast<int16_t>((k * 733 + 91) % 4200);
    g[k] = static_cast<int16_t>((k * 1201 + 17) % 4096);
    b[k] = static_cast<int16_t>((k * 389 + 5) % 4096 - 20);
  }
  const plane r0 = r, g0 = g, b0 = b;
  tone_curves(r, g, b, context);
  type2_context one = context;
  one.plane_width = one.plane_rows = 1;
  for (std::size_t k = 0; k < count; ++k) {
    const rgb alone = render({r0[k], g0[k], b0[k]}, one);
    ASSERT_EQ(r[k], alone.r) << k;
    ASSERT_EQ(g[k], alone.g) << k;
    ASSERT_EQ(b[k], alone.b) << k;
  }
}

#if defined(RAWDEV_X86_64_TARGETS)
// The avx2 copy renders sixteen samples at a time, even and odd samples
// apart, with two matrix terms per multiply-add of words. Against the
// portable loop: samples anywhere in 16 bits, curves and matrices from
// gentle to wild (16-bit wraps in the tables, the matrix sums and the
// quotients), in runs of every length up to three vectors and longer.
TEST(Type2ToneCurves, Avx2CopyRendersAsThePortableLoop) {
  const std::vector<target> targets = runnable_targets();
  if (std::find(targets.begin(), targets.end(), target::avx2) == targets.end())
    GTEST_SKIP() << "this processor does not run the avx2 copy";
  std::mt19937 random(18);
  std::uniform_int_distribution<int32_t> any16(-32768, 32767);
  std::uniform_int_distribution<int32_t> sample(-300, 4400);
  std::uniform_int_distribution<int32_t> coefficient(-400, 400);
  std::vector<int32_t> lengths{63, 1000, 4093};
  for (int32_t n = 1; n <= 48; ++n) lengths.push_back(n);
  for (int trial = 0; trial < 24; ++trial) {
    const bool wild = trial % 2 == 1;
    type2_context context = identity_context();
    for (int s = 0; s < 21; ++s) {
      const int32_t step = wild ? any16(random) : sample(random) / 40;
      context.pre_curve_points[s] = static_cast<int16_t>(
          wild ? step : context.pre_curve_points[s] + step);
      context.post_curve_points[s] = static_cast<int16_t>(
          wild ? any16(random) : context.post_curve_points[s] - step);
    }
    for (int n = 0; n < 9; ++n)
      context.colour_matrix[n] = static_cast<int16_t>(
          wild ? any16(random) : (n % 4 == 0 ? 128 : 0) + coefficient(random));
    const int32_t length =
        lengths[static_cast<std::size_t>(trial) * 7 % lengths.size()];
    for (const int32_t run : {length, int32_t{4096}}) {
      plane r(static_cast<std::size_t>(run)), g(r.size()), b(r.size());
      for (std::size_t k = 0; k < r.size(); ++k) {
        auto draw = [&] {
          return static_cast<int16_t>(trial % 3 == 0 ? any16(random)
                                                     : sample(random));
        };
        r[k] = draw();
        g[k] = draw();
        b[k] = draw();
      }
      plane r2 = r, g2 = g, b2 = b;
      tone_curves(r, g, b, context);
      test::avx2_tone_curves(r2.data(), g2.data(), b2.data(), run,
                             context.pre_curve_points,
                             context.post_curve_points, context.colour_matrix);
      ASSERT_EQ(r2, r) << "trial " << trial << ", run of " << run;
      ASSERT_EQ(g2, g) << "trial " << trial << ", run of " << run;
      ASSERT_EQ(b2, b) << "trial " << trial << ", run of " << run;
    }
  }
}
#endif

}  // namespace
}  // namespace rawdev
