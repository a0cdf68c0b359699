/*
 * Checks the stages that fade colour by luma, fade colour by edge strength, and bend each colour
 * difference around two knees. Small helpers wrap one sample per plane, run a stage that
 * overwrites the two colour planes in place, and return the resulting pair, so expected values can
 * be traced by hand. A second helper repeats one sample across a wide row, to reach arithmetic
 * that a single sample would not. One test compares the luma stage with itself, with and without a
 * hint about the luma range. The context carries the knees, modes and slopes, and its width and
 * row count have to match the planes passed.
 */
#include "type2/chroma_suppress.hpp"

#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace rawdev {
namespace {

using test::band;
using test::band_context;
using test::plane;

struct colour {
  int16_t cb, cr;
};

// The stage writes its result over cb and cr, so the two planes are read back after the call. They
// hold one sample each, which needs a context of one column and one row.
colour luma_attenuate(int16_t luma, colour in, const type2_context& context) {
  plane y = {luma}, cb = {in.cb}, cr = {in.cr};
  type2_chroma_luma_attenuate(band(y, context), band(cb, context),
                              band(cr, context), context);
  return {cb[0], cr[0]};
}

colour edge_attenuate(int16_t edge, colour in, const type2_context& context) {
  plane e = {edge}, cb = {in.cb}, cr = {in.cr};
  type2_chroma_edge_attenuate(band(e, context), band(cb, context),
                              band(cr, context), context);
  return {cb[0], cr[0]};
}

// Knees are in units of four luma steps: 100 stands for luma 400 and 900 for luma 3600. The tests
// set the modes themselves.
type2_context luma_context() {
  type2_context context = band_context(1, 1);
  context.chroma_dark_knee = 100;
  context.chroma_bright_knee = 900;
  return context;
}

TEST(Type2ChromaLumaAttenuate, DarkGainFallsOffByMode) {
  type2_context context = luma_context();
  // Luma 240: q = 60, 40 below the dark knee.
  const int16_t modes[] = {0, 1, 2, 3, 4, 5, 6, 7, -1};
  // The gain is out of 128 and the distance d is scaled by the mode: d/4, d/2, d, 2d, 4d and 8d
  // for modes 1 to 6. With d = 40, mode 1 takes off 10, leaving 118, and 1000 * 118 / 128 is 921.
  // Mode 5 would take off 160, so the gain stops at 0. Mode 0 keeps the colour, while 7 and -1
  // remove it.
  const int16_t cb[] = {1000, 921, 843, 687, 375, 0, 0, 0, 0};
  for (int n = 0; n < 9; ++n) {
    context.chroma_dark_mode = modes[n];
    const colour out = luma_attenuate(240, {1000, -1000}, context);
    EXPECT_EQ(out.cb, cb[n]) << modes[n];
    EXPECT_EQ(out.cr, -cb[n]) << modes[n];
  }
  context.chroma_dark_mode = 6;
  // These two lumas bracket the point where mode 6 runs out of gain. Luma 336 gives q = 84 and a
  // reduction of 8 * 16 = 128, which leaves nothing; luma 340 gives q = 85, a reduction of 120 and
  // a gain of 8, so 1000 * 8 / 128 is 62.
  EXPECT_EQ(luma_attenuate(336, {1000, 5}, context).cb, 0);   // d = 16
  EXPECT_EQ(luma_attenuate(340, {1000, 5}, context).cb, 62);  // d = 15
}

TEST(Type2ChromaLumaAttenuate, AtBrightKneeColourUnchangedForEveryMode) {
  type2_context context = luma_context();
  // Luma 3600 gives q = 900, exactly on the knee, so the distance is 0 and no multiple of it
  // lowers the gain.
  for (int16_t mode = 0; mode <= 6; ++mode) {
    context.chroma_bright_mode = mode;
    const colour out = luma_attenuate(3600, {-700, 300}, context);
    EXPECT_EQ(out.cb, -700) << mode;
    EXPECT_EQ(out.cr, 300) << mode;
  }
  context.chroma_bright_mode = 7;
  // Mode 7 does not depend on distance: it removes the colour from the knee itself upwards. Luma
  // 3599 gives q = 899, one below the knee, and keeps its colour.
  EXPECT_EQ(luma_attenuate(3600, {-700, 300}, context).cb, 0);
  EXPECT_EQ(luma_attenuate(3599, {-700, 300}, context).cb, -700);
}

TEST(Type2ChromaLumaAttenuate, GainTruncatesTowardZeroAndDarkRuleWins) {
  type2_context context = luma_context();
  context.chroma_bright_mode = 1;
  // Luma 3616 gives q = 904, which is 4 above the knee, and a quarter of that is the reduction of
  // 1. Negative samples show the rounding: -200 * 127 / 128 is -198.4 and becomes -198, and -1
  // becomes 0, where a floor would give -199 and -1.
  const colour out = luma_attenuate(3616, {-1, -200}, context);  // gain 127
  EXPECT_EQ(out.cb, 0);
  EXPECT_EQ(out.cr, -198);
  // With the knees swapped over, q = 500 lies below the dark knee and above the bright one. Dark
  // mode 0 keeps the colour and bright mode 7 would remove it, so an unchanged 500 shows that the
  // bright rule is not applied as well.
  context.chroma_dark_knee = 1000;
  context.chroma_dark_mode = 0;
  context.chroma_bright_knee = 0;
  context.chroma_bright_mode = 7;
  EXPECT_EQ(luma_attenuate(2000, {500, 500}, context).cb, 500);
}

TEST(Type2ChromaEdgeAttenuate, GainFallsOffAboveThresholdByMode) {
  type2_context context = band_context(1, 1);
  context.chroma_edge_threshold = 50;
  const int16_t modes[] = {0, 1, 2, 3, 4, 5, 6, -1};
  // The same gain out of 128, but each mode is four times as steep as for luma: the reduction is
  // d, 2d, 4d, 8d and 16d for modes 1 to 5. Mode 1 leaves 123, and 640 * 123 / 128 is 615; mode 5
  // leaves 48, giving 240.
  const int16_t cb[] = {640, 615, 590, 540, 440, 240, 0, 0};  // d = 5
  for (int n = 0; n < 8; ++n) {
    context.chroma_edge_mode = modes[n];
    const colour out = edge_attenuate(55, {640, -640}, context);
    EXPECT_EQ(out.cb, cb[n]) << modes[n];
    EXPECT_EQ(out.cr, -cb[n]) << modes[n];
    // Below the threshold the mode has no say, so even the modes that remove colour outright leave
    // it alone.
    EXPECT_EQ(edge_attenuate(49, {640, 1}, context).cb, 640) << modes[n];
  }
  context.chroma_edge_mode = 5;
  // An edge equal to the threshold has distance 0 and keeps full gain. At 58 the distance is 8,
  // and 16 * 8 = 128 uses up the whole gain.
  EXPECT_EQ(edge_attenuate(50, {640, 1}, context).cb, 640);
  EXPECT_EQ(edge_attenuate(58, {640, 1}, context).cb, 0);
}

// A luma known to lie in 0..4095 gives every mode the gains it gives
// without the hint, for every such luma and knees on either side of them.
TEST(Type2ChromaLumaAttenuate, TwelveBitLumaHintKeepsEveryGain) {
  type2_context context = band_context(4096, 1);
  plane luma = test::make_plane(context), cb = test::make_plane(context),
        cr = test::make_plane(context);
  for (int32_t y = 0; y < 4096; ++y) {
    luma[static_cast<size_t>(y)] = static_cast<int16_t>(y);
    // Both colour planes run through all of -2048..2047. Since 37 is odd, cr visits them in a
    // scattered order, so neighbouring samples differ in sign and size.
    cb[static_cast<size_t>(y)] = static_cast<int16_t>(2047 - y);
    cr[static_cast<size_t>(y)] = static_cast<int16_t>(y * 37 % 4096 - 2048);
  }
  const struct {
    int16_t dark_knee, bright_knee;
  } knees[] = {{100, 900}, {0, 1023}, {-5, 2000}, {1200, 600}, {32767, -32768}};
  for (const auto& k : knees) {
    for (int16_t dark = -1; dark <= 7; ++dark) {
      for (int16_t bright = -1; bright <= 7; bright += 2) {
        // The assertions compare whole planes, so this trace is what names the failing knees and
        // modes.
        SCOPED_TRACE(testing::Message() << k.dark_knee << "/" << k.bright_knee
                                        << " modes " << dark << "/" << bright);
        context.chroma_dark_knee = k.dark_knee;
        context.chroma_bright_knee = k.bright_knee;
        context.chroma_dark_mode = dark;
        context.chroma_bright_mode = bright;
        // Each run needs fresh copies because the stage overwrites its colour planes; reusing them
        // would attenuate the colour twice.
        plane cb_plain = cb, cr_plain = cr, cb_hinted = cb, cr_hinted = cr;
        type2_chroma_luma_attenuate(band(luma, context),
                                    band(cb_plain, context),
                                    band(cr_plain, context), context);
        type2_chroma_luma_attenuate(
            band(luma, context), band(cb_hinted, context),
            band(cr_hinted, context), context, chroma_hints::luma_12_bit);
        ASSERT_EQ(cb_hinted, cb_plain);
        ASSERT_EQ(cr_hinted, cr_plain);
      }
    }
  }
}

constexpr int16_t kWideRow = 40;

// Stages run on a row wide enough for its vectorised part, every position
// holding the same samples; the result is that of position 0, after checking
// that all positions agree.
colour wide_run(void (*stage)(const_plane, rawdev::plane, rawdev::plane,
                              const type2_context&),
                int16_t level, colour in, type2_context context) {
  context.plane_width = kWideRow;
  context.plane_rows = 1;
  const plane l(kWideRow, level);
  plane cb(kWideRow, in.cb), cr(kWideRow, in.cr);
  stage(band(l, context), band(cb, context), band(cr, context), context);
  EXPECT_EQ(cb, plane(kWideRow, cb[0]));
  EXPECT_EQ(cr, plane(kWideRow, cr[0]));
  return {cb[0], cr[0]};
}

// The luma attenuation in wide_run's form, without hints.
void luma_stage(const_plane luma, rawdev::plane cb, rawdev::plane cr,
                const type2_context& context) {
  type2_chroma_luma_attenuate(luma, cb, cr, context);
}

// Luma -32768 lies 40959 below a dark knee of 32767: past 16 signed bits, a
// quarter of it still removes the colour.
TEST(Type2ChromaLumaAttenuate, DistanceBeyond16SignedBits) {
  type2_context context = luma_context();
  context.chroma_dark_knee = 32767;
  context.chroma_dark_mode = 1;
  // Held in 16 bits, 40959 would turn into -24577, the quarter would raise the gain to 6272, and
  // the colour would grow instead of vanishing.
  EXPECT_EQ(wide_run(luma_stage, -32768, {100, -100}, context).cb, 0);
  context.chroma_dark_mode = 0;
  EXPECT_EQ(wide_run(luma_stage, -32768, {100, -100}, context).cr, -100);
}

// The distance above the threshold is read as 16 bits: 32767 above -32768 is
// -1, a reduction of -1 and a gain of 129.
TEST(Type2ChromaEdgeAttenuate, DistanceReadAs16Bits) {
  type2_context context = band_context(1, 1);
  context.chroma_edge_threshold = -32768;
  context.chroma_edge_mode = 1;
  const colour out =
      wide_run(type2_chroma_edge_attenuate, 32767, {128, -128}, context);
  EXPECT_EQ(out.cb, 129);
  EXPECT_EQ(out.cr, -129);
}

colour curve(colour in, const type2_context& context) {
  plane cb = {in.cb}, cr = {in.cr};
  type2_chroma_curve(band(cb, context), band(cr, context), context);
  return {cb[0], cr[0]};
}

// Knees count in fours and slopes in eighths, so 100 and 16 mean a knee at 400 and a doubling
// beyond it: 1000 becomes 400 + 600 * 2 = 1600. A value equal to the knee is left alone, and 2000
// would reach 3600, so it is clamped to 2047.
TEST(Type2ChromaCurve, ShapesBeyondStrictKneesAndClamps) {
  type2_context context = band_context(1, 1);
  context.cb_knee_pos = context.cb_knee_neg = 100;
  context.cb_slope_pos = context.cb_slope_neg = 16;
  context.cr_knee_pos = context.cr_knee_neg = 100;
  context.cr_slope_pos = context.cr_slope_neg = 16;
  struct {
    int16_t in, out;
  } cases[] = {{-2048, -2048}, {1000, 1600}, {400, 400},   {401, 402},
               {-400, -400},   {-401, -402}, {2000, 2047}, {0, 0}};
  for (const auto& c : cases) {
    const colour out = curve({c.in, c.in}, context);
    EXPECT_EQ(out.cb, c.out) << c.in;
    EXPECT_EQ(out.cr, c.out) << c.in;
  }
}

TEST(Type2ChromaCurve, EachColourDifferenceHasItsOwnCurve) {
  type2_context context = band_context(1, 1);
  context.cb_knee_pos = 100;
  context.cb_slope_pos = 4;
  context.cb_knee_neg = 50;
  context.cb_slope_neg = 4;
  context.cr_knee_pos = 200;
  context.cr_slope_pos = 8;
  context.cr_knee_neg = 10;
  context.cr_slope_neg = 0;
  EXPECT_EQ(curve({1000, 1000}, context).cb, 700);
  // The knee is 800 and slope 8 is one to one, so the value passes through unchanged. Below, slope
  // 0 holds everything past the lower knee at -40.
  EXPECT_EQ(curve({1000, 1000}, context).cr, 1000);
  EXPECT_EQ(curve({-1001, -1001}, context).cb, -600);  // -200 - 801 * 4 / 8
  EXPECT_EQ(curve({-1001, -1001}, context).cr, -40);
}

// Knees that cross (four times the upper knee below the lower one): a value
// above the upper knee is shaped from it even where it is also below the
// lower one.
TEST(Type2ChromaCurve, CrossedKneesShapeFromTheUpperKneeFirst) {
  type2_context context = band_context(1, 1);
  context.cb_knee_pos = context.cr_knee_pos = -100;  // upper knee -400
  context.cb_knee_neg = context.cr_knee_neg = 50;    // lower knee -200
  context.cb_slope_pos = context.cr_slope_pos = 4;
  context.cb_slope_neg = context.cr_slope_neg = 4;
  struct {
    int16_t in, out;
  } cases[] = {{-300, -350}, {-500, -350}, {0, -200}, {-400, -300}};
  for (const auto& c : cases) {
    const colour out = curve({c.in, c.in}, context);
    EXPECT_EQ(out.cb, c.out) << c.in;
    EXPECT_EQ(out.cr, c.out) << c.in;
  }
}

// Knees at the ends of the 16-bit range, where four times the knee leaves 16
// bits (8192, -8193) or stays within them (8191), and extreme inputs.
TEST(Type2ChromaCurve, KneesAtTheEndsOf16Bits) {
  struct {
    int16_t knee_pos, slope_pos, knee_neg, slope_neg, in, out;
  } cases[] = {
      {8191, 16, 8191, 16, 32767, -2048},   // 32764 + 3 * 2 wraps
      {8191, 16, 8191, 16, -32768, 2047},   // -32764 - 4 * 2 wraps
      {8192, 16, 8191, 16, 32767, 2047},    // never above 32768
      {8191, 16, 8192, 16, -32768, -2048},  // never below -32768
      {-8193, 8, 0, 8, 0, 0},               // every value above -32772
      {-8193, 4, 0, 8, 0, -2048},           // -32772 + 32772 * 4 / 8
      {8191, 16, -8193, 16, 16000, -772},   // every value below 32772
  };
  for (const auto& c : cases) {
    type2_context context = band_context(kWideRow, 1);
    context.cb_knee_pos = context.cr_knee_pos = c.knee_pos;
    context.cb_slope_pos = context.cr_slope_pos = c.slope_pos;
    context.cb_knee_neg = context.cr_knee_neg = c.knee_neg;
    context.cb_slope_neg = context.cr_slope_neg = c.slope_neg;
    plane cb(kWideRow, c.in), cr(kWideRow, c.in);
    type2_chroma_curve(band(cb, context), band(cr, context), context);
    EXPECT_EQ(cb, plane(kWideRow, c.out)) << c.knee_pos << " " << c.in;
    EXPECT_EQ(cr, plane(kWideRow, c.out)) << c.knee_pos << " " << c.in;
  }
}

}  // namespace
}  // namespace rawdev
