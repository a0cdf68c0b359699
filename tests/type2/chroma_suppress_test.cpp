#include "type2/chroma_suppress.hpp"

#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace rawdev {
namespace {

using test::band_context;
using test::plane;

struct colour {
  int16_t cb, cr;
};

colour luma_attenuate(int16_t luma, colour in, const type2_context& context) {
  plane y = {luma}, cb = {in.cb}, cr = {in.cr};
  type2_chroma_luma_attenuate(y.data(), cb.data(), cr.data(), context);
  return {cb[0], cr[0]};
}

colour edge_attenuate(int16_t edge, colour in, const type2_context& context) {
  plane e = {edge}, cb = {in.cb}, cr = {in.cr};
  type2_chroma_edge_attenuate(e.data(), cb.data(), cr.data(), context);
  return {cb[0], cr[0]};
}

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
  const int16_t cb[] = {1000, 921, 843, 687, 375, 0, 0, 0, 0};
  for (int n = 0; n < 9; ++n) {
    context.chroma_dark_mode = modes[n];
    const colour out = luma_attenuate(240, {1000, -1000}, context);
    EXPECT_EQ(out.cb, cb[n]) << modes[n];
    EXPECT_EQ(out.cr, -cb[n]) << modes[n];
  }
  context.chroma_dark_mode = 6;
  EXPECT_EQ(luma_attenuate(336, {1000, 5}, context).cb, 0);   // d = 16
  EXPECT_EQ(luma_attenuate(340, {1000, 5}, context).cb, 62);  // d = 15
}

TEST(Type2ChromaLumaAttenuate, AtBrightKneeColourUnchangedForEveryMode) {
  type2_context context = luma_context();
  for (int16_t mode = 0; mode <= 6; ++mode) {
    context.chroma_bright_mode = mode;
    const colour out = luma_attenuate(3600, {-700, 300}, context);
    EXPECT_EQ(out.cb, -700) << mode;
    EXPECT_EQ(out.cr, 300) << mode;
  }
  context.chroma_bright_mode = 7;
  EXPECT_EQ(luma_attenuate(3600, {-700, 300}, context).cb, 0);
  EXPECT_EQ(luma_attenuate(3599, {-700, 300}, context).cb, -700);
}

TEST(Type2ChromaLumaAttenuate, GainTruncatesTowardZeroAndDarkRuleWins) {
  type2_context context = luma_context();
  context.chroma_bright_mode = 1;
  const colour out = luma_attenuate(3616, {-1, -200}, context);  // gain 127
  EXPECT_EQ(out.cb, 0);
  EXPECT_EQ(out.cr, -198);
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
  const int16_t cb[] = {640, 615, 590, 540, 440, 240, 0, 0};  // d = 5
  for (int n = 0; n < 8; ++n) {
    context.chroma_edge_mode = modes[n];
    const colour out = edge_attenuate(55, {640, -640}, context);
    EXPECT_EQ(out.cb, cb[n]) << modes[n];
    EXPECT_EQ(out.cr, -cb[n]) << modes[n];
    EXPECT_EQ(edge_attenuate(49, {640, 1}, context).cb, 640) << modes[n];
  }
  context.chroma_edge_mode = 5;
  EXPECT_EQ(edge_attenuate(50, {640, 1}, context).cb, 640);
  EXPECT_EQ(edge_attenuate(58, {640, 1}, context).cb, 0);
}

colour curve(colour in, const type2_context& context) {
  plane cb = {in.cb}, cr = {in.cr};
  type2_chroma_curve(cb.data(), cr.data(), context);
  return {cb[0], cr[0]};
}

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
  EXPECT_EQ(curve({1000, 1000}, context).cr, 1000);
  EXPECT_EQ(curve({-1001, -1001}, context).cb, -600);  // -200 - 801 * 4 / 8
  EXPECT_EQ(curve({-1001, -1001}, context).cr, -40);
}

}  // namespace
}  // namespace rawdev
