/*
 * Tests the conversion from RGB planes to luma, Cb and Cr for type 1. Luma comes from one set of
 * RGB planes and the colour differences from a second set, so each test can leave the unused path
 * at zero. Most cases go through difference_one, which runs the conversion on a one-sample band;
 * the last checks a whole 2 x 2 band. Expected values pin down coring, saturation scaling,
 * clamping and the direction of rounding.
 */
#include "type1/colour_difference.hpp"

#include <gtest/gtest.h>

#include "type1/fixtures.hpp"

namespace rawdev {
namespace {

struct triple {
  int16_t luma, cb, cr;
};

// One sample: luma-path R, G, B and colour-path R, G, B.
triple difference_one(const type1_context& context, int16_t r, int16_t g,
                      int16_t b, int16_t chroma_r, int16_t chroma_g,
                      int16_t chroma_b) {
  // The context must describe a band of one sample, since each plane here holds just one.
  const fixture::plane red{r}, green{g}, blue{b};
  const fixture::plane chroma_red{chroma_r}, chroma_green{chroma_g},
      chroma_blue{chroma_b};
  fixture::plane luma(1), cb(1), cr(1);
  type1_colour_difference(red.data(), green.data(), blue.data(),
                          chroma_red.data(), chroma_green.data(),
                          chroma_blue.data(), luma.data(), cb.data(), cr.data(),
                          context);
  return {luma[0], cb[0], cr[0]};
}

// Cb weight x saturation of exactly one on the blue difference; Cr reads the
// red difference at one.
type1_context unit_context() {
  // Saturation is a fraction of 32768, so 32768 times a weight of 1 passes a difference through
  // unchanged.
  type1_context context = fixture::band_context(1, 1);
  context.cb_bg_weight = 1;
  context.cr_rg_weight = 1;
  context.saturation = 32768;
  return context;
}

TEST(ColourDifference, GreyAndZeroSaturationCarryNoColour) {
  type1_context context = unit_context();
  context.cb_rg_weight = 77;
  context.cb_bg_weight = -300;
  context.cr_rg_weight = 500;
  context.cr_bg_weight = 9;
  context.saturation = 40000;
  // Equal colour-path samples make both differences zero, whatever the weights are.
  const triple grey = difference_one(context, 0, 0, 0, 1234, 1234, 1234);
  EXPECT_EQ(grey.cb, 0);
  EXPECT_EQ(grey.cr, 0);
  context.saturation = 0;
  // Here red and blue differ strongly from green, and the zero saturation alone removes the
  // colour.
  const triple flat = difference_one(context, 0, 0, 0, 4095, 0, 2000);
  EXPECT_EQ(flat.cb, 0);
  EXPECT_EQ(flat.cr, 0);
}

TEST(ColourDifference, CoringAndClampOfTheBlueDifference) {
  const struct {
    int16_t blue_minus_green;
    int32_t coring;
    int16_t cb;
  } cases[] = {{100, 10, 90},     {10, 10, 0},     {11, 10, 1},
               {-10, 10, 0},      {-11, 10, -1},   {-100, 0, -100},
               {5, -3, 8},        {0, -3, 3},      {4095, 0, 2047},
               {-4095, 0, -2048}, {2047, 0, 2047}, {-2048, 0, -2048}};
  for (const auto& c : cases) {
    type1_context context = unit_context();
    context.cd_coring = c.coring;
    // Green is 4095 for a negative difference so that blue stays at or above 0: for -100, blue is
    // 3995.
    const int16_t green = c.blue_minus_green < 0 ? 4095 : 0;
    const triple t =
        difference_one(context, 0, 0, 0, 0, green, green + c.blue_minus_green);
    EXPECT_EQ(t.cb, c.cb) << c.blue_minus_green << " cored by " << c.coring;
  }
}

TEST(ColourDifference, NegativeProductsTruncateTowardZero) {
  // Tells division from an arithmetic shift, which would round down and give -1 and -2 for the two
  // cases below.
  type1_context context = unit_context();
  context.saturation = 32767;
  // -1 x 32767 / 32768 is 0, not -1; -2 gives -1.
  EXPECT_EQ(difference_one(context, 0, 0, 0, 0, 1, 0).cb, 0);
  EXPECT_EQ(difference_one(context, 0, 0, 0, 0, 2, 0).cb, -1);
}

TEST(ColourDifference, WeightsMixBothDifferencesTimesSaturation) {
  type1_context context = fixture::band_context(1, 1);
  context.cb_rg_weight = -3;
  context.cb_bg_weight = 8;
  context.cr_rg_weight = 10;
  context.cr_bg_weight = -2;
  context.saturation = 16384;
  // dR = 300, dB = -100: Cb = (-900 - 800) / 2, Cr = (3000 + 200) / 2.
  const triple t = difference_one(context, 0, 0, 0, 800, 500, 400);
  EXPECT_EQ(t.cb, -850);
  EXPECT_EQ(t.cr, 1600);
  // Colour differences far outside the 12-bit range clamp to it.
  context.saturation = 32768 * 2;
  const triple wide = difference_one(context, 0, 0, 0, 3000, 500, 0);
  EXPECT_EQ(wide.cr, 2047);
  EXPECT_EQ(wide.cb, -2048);
}

TEST(ColourDifference, LumaIsCappedAbove4095AndNotBoundedBelow) {
  type1_context context = unit_context();
  // The weights add up to 1024, the divisor, so a grey of 1000 keeps its value.
  context.y_red_weight = 307;
  context.y_green_weight = 604;
  context.y_blue_weight = 113;
  EXPECT_EQ(difference_one(context, 1000, 1000, 1000, 0, 0, 0).luma, 1000);
  // 1515 / 1024 truncates to 1.
  context.y_offset = 3;
  EXPECT_EQ(difference_one(context, 1, 2, 0, 0, 0, 0).luma, -2);
  // -1515 / 1024 truncates to -1, not -2.
  context.y_offset = 0;
  context.y_red_weight = -1515;
  EXPECT_EQ(difference_one(context, 1, 0, 0, 0, 0, 0).luma, -1);
  context.y_red_weight = 307;
  // Subtracting -100 lifts white to 4195, which the cap brings back to 4095.
  context.y_offset = -100;
  EXPECT_EQ(difference_one(context, 4095, 4095, 4095, 0, 0, 0).luma, 4095);
  // Far below zero only the low 16 bits remain.
  context.y_offset = 40000;
  EXPECT_EQ(difference_one(context, 0, 0, 0, 0, 0, 0).luma, 25536);
}

TEST(ColourDifference, EverySampleOfTheBandIsComputed) {
  type1_context context = fixture::band_context(2, 2);
  // With 1024 / 1024 luma equals the luma-path green, and Cr equals the colour-path red because
  // the colour-path green is zero. The Cb weights are not set, so that plane must be zero.
  context.y_green_weight = 1024;
  context.cr_rg_weight = 1;
  context.saturation = 32768;
  const fixture::plane zero = fixture::filled(context);
  const fixture::plane green{10, 20, 30, 40};
  const fixture::plane chroma_red{5, 6, 7, 8};
  // The outputs start at -1, a value not expected in any result, so a sample that is skipped shows
  // up.
  fixture::plane luma = fixture::filled(context, -1);
  fixture::plane cb = luma, cr = luma;
  type1_colour_difference(zero.data(), green.data(), zero.data(),
                          chroma_red.data(), zero.data(), zero.data(),
                          luma.data(), cb.data(), cr.data(), context);
  EXPECT_EQ(luma, green);
  EXPECT_EQ(cb, zero);
  EXPECT_EQ(cr, chroma_red);
}

}  // namespace
}  // namespace rawdev
