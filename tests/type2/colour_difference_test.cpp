#include "type2/colour_difference.hpp"

#include <gtest/gtest.h>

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

ycc convert(rgb luma_side, rgb chroma_side, const type2_context& context) {
  plane lr = {luma_side.r}, lg = {luma_side.g}, lb = {luma_side.b};
  plane cr_in = {chroma_side.r}, cg = {chroma_side.g}, cb_in = {chroma_side.b};
  plane y = {0}, cb = {0}, cr = {0};
  type2_colour_difference(lr.data(), lg.data(), lb.data(), cr_in.data(),
                          cg.data(), cb_in.data(), y.data(), cb.data(),
                          cr.data(), context);
  return {y[0], cb[0], cr[0]};
}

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
  EXPECT_EQ(out.cb, (-87 * 500) >> 9);  // -85, a floor
  EXPECT_EQ(out.cr, (365 * 500) >> 9);
}

TEST(Type2ColourDifference, MatrixShiftFloors) {
  type2_context context = unit_context();
  context.cb_red_weight = 1;
  context.cb_blue_weight = 0;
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
  EXPECT_EQ(convert({10, 10, 10}, {0, 0, 0}, context).y, 0);
  EXPECT_EQ(convert({100, 100, 100}, {0, 0, 0}, context).y, 80);
  context.luma_red_weight = 1024;
  context.luma_green_weight = context.luma_blue_weight = 0;
  context.luma_offset = 7000;  // 4095 + 28000 fits 16 bits
  EXPECT_EQ(convert({4095, 0, 0}, {0, 0, 0}, context).y, 4095);
  context.luma_offset = 8000;  // 4095 + 32000 wraps negative
  EXPECT_EQ(convert({4095, 0, 0}, {0, 0, 0}, context).y, 0);
}

}  // namespace
}  // namespace rawdev
