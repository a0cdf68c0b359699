/*
 * Checks the step from linear red, green and blue to luma and two colour differences, mostly one
 * sample at a time. Each linear value looks up a tone curve entry holding two results: the luma is
 * a weighted sum of one set, Cb and Cr are mixed from red minus green and blue minus green of the
 * other. Because difference_one sets both sets freely, a test can hold one path at zero while it
 * examines the other.
 */
#include "type1/colour_difference.hpp"

#include <gtest/gtest.h>

#include "type1/fixtures.hpp"

namespace rawdev {
namespace {

struct triple {
  int16_t luma, cb, cr;
};

// The tone curves' entry for a linear value: its luma-path and colour-path
// values.
void set_tone(type1_context& context, int16_t linear, int16_t luma_path,
              int16_t colour_path) {
  // The luma path sits in the low 16 bits, the colour path in the high ones. Going through
  // uint16_t first keeps a negative luma value from spreading its sign over the colour half.
  context.tone_curves[linear] =
      static_cast<uint32_t>(static_cast<uint16_t>(colour_path)) << 16 |
      static_cast<uint16_t>(luma_path);
}

// One sample whose linear red, green and blue (1, 2, 3) the tone curves turn
// into luma-path R, G, B and colour-path R, G, B.
triple difference_one(type1_context context, int16_t r, int16_t g, int16_t b,
                      int16_t chroma_r, int16_t chroma_g, int16_t chroma_b) {
  set_tone(context, 1, r, chroma_r);
  set_tone(context, 2, g, chroma_g);
  set_tone(context, 3, b, chroma_b);
  const fixture::plane red{1}, green{2}, blue{3};
  fixture::plane luma(1), cb(1), cr(1);
  type1_colour_difference(
      fixture::band(red, context), fixture::band(green, context),
      fixture::band(blue, context), fixture::band(luma, context),
      fixture::band(cb, context), fixture::band(cr, context), context);
  return {luma[0], cb[0], cr[0]};
}

// Cb weight x saturation of exactly one on the blue difference; Cr reads the
// red difference at one.
type1_context unit_context() {
  type1_context context = fixture::band_context(1, 1);
  // Saturation is in units of 1 / 32768. The tests count on band_context leaving the other colour
  // weights at zero, or the red difference would leak into Cb.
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
  // Equal colour-path values make both differences zero, so even these lopsided weights have
  // nothing to scale.
  const triple grey = difference_one(context, 0, 0, 0, 1234, 1234, 1234);
  EXPECT_EQ(grey.cb, 0);
  EXPECT_EQ(grey.cr, 0);
  context.saturation = 0;
  const triple flat = difference_one(context, 0, 0, 0, 4095, 0, 2000);
  EXPECT_EQ(flat.cb, 0);
  EXPECT_EQ(flat.cr, 0);
}

TEST(ColourDifference, CoringAndClampOfTheBlueDifference) {
  // Coring moves a difference toward zero by its amount and flattens what lies within it; a
  // negative coring pushes outward, so 0 becomes 3. The result is held to -2048..2047.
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
    // Starting from 4095 for a negative difference keeps blue within 0..4095: for -4095 it is 0.
    const int16_t green = c.blue_minus_green < 0 ? 4095 : 0;
    const triple t =
        difference_one(context, 0, 0, 0, 0, green, green + c.blue_minus_green);
    EXPECT_EQ(t.cb, c.cb) << c.blue_minus_green << " cored by " << c.coring;
  }
}

TEST(ColourDifference, NegativeProductsTruncateTowardZero) {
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
  // Here dR = 2500 and dB = -500 at a saturation of two, so Cr would be 52000 and Cb -23000.
  const triple wide = difference_one(context, 0, 0, 0, 3000, 500, 0);
  EXPECT_EQ(wide.cr, 2047);
  EXPECT_EQ(wide.cb, -2048);
}

TEST(ColourDifference, LumaIsCappedAbove4095AndNotBoundedBelow) {
  type1_context context = unit_context();
  // The luma weights add up to 1024, which stands for one, so a grey of 1000 keeps its value.
  context.y_red_weight = 307;
  context.y_green_weight = 604;
  context.y_blue_weight = 113;
  EXPECT_EQ(difference_one(context, 1000, 1000, 1000, 0, 0, 0).luma, 1000);
  // 1515 / 1024 truncates to 1.
  context.y_offset = 3;
  // The offset is subtracted after the division: 1 - 3 = -2.
  EXPECT_EQ(difference_one(context, 1, 2, 0, 0, 0, 0).luma, -2);
  // -1515 / 1024 truncates to -1, not -2.
  context.y_offset = 0;
  context.y_red_weight = -1515;
  EXPECT_EQ(difference_one(context, 1, 0, 0, 0, 0, 0).luma, -1);
  context.y_red_weight = 307;
  context.y_offset = -100;
  // A negative offset brightens: 4095 + 100 is cut back to 4095.
  EXPECT_EQ(difference_one(context, 4095, 4095, 4095, 0, 0, 0).luma, 4095);
  // Far below zero only the low 16 bits remain.
  context.y_offset = 40000;
  // 0 - 40000 passes the upper cap untouched and wraps to 65536 - 40000 = 25536 in int16_t.
  EXPECT_EQ(difference_one(context, 0, 0, 0, 0, 0, 0).luma, 25536);
}

// Identity curves: the luma is green, Cr red minus green.
TEST(ColourDifference, EverySampleOfTheBandIsComputed) {
  type1_context context = fixture::band_context(2, 2);
  for (int16_t v = 0; v < 4096; ++v) set_tone(context, v, v, v);
  context.y_green_weight = 1024;
  context.cr_rg_weight = 1;
  context.saturation = 32768;
  const fixture::plane zero = fixture::filled(context);
  const fixture::plane red{5, 60, 7, 80};
  const fixture::plane green{10, 20, 30, 40};
  // The outputs start at -1, a value absent from all expected results, so a sample that was
  // skipped would show.
  fixture::plane luma = fixture::filled(context, -1);
  fixture::plane cb = luma, cr = luma;
  type1_colour_difference(
      fixture::band(red, context), fixture::band(green, context),
      fixture::band(zero, context), fixture::band(luma, context),
      fixture::band(cb, context), fixture::band(cr, context), context);
  EXPECT_EQ(luma, green);
  // Both Cb weights are left at zero, so Cb must be overwritten with 0 although red and green
  // differ.
  EXPECT_EQ(cb, zero);
  EXPECT_EQ(cr, (fixture::plane{-5, 40, -23, 40}));
}

}  // namespace
}  // namespace rawdev
