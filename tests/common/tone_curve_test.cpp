/*
 * Compares tables from build_tone_curve with fixed reference numbers over strength, shape and full
 * scale. The full scales 4095.0 and 4095.9 run through the same curve and differ where the result
 * is cut to an integer, so the tests pin both the curve and its rounding.
 */
#include "common/tone_curve.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace rawdev {
namespace {

tone_table curve(double strength, int32_t shape, double full_scale) {
  tone_table t{};
  build_tone_curve(t, strength, shape, full_scale);
  return t;
}

TEST(ToneCurve, FullStrengthReferenceEntries) {
  const int index[] = {1, 16, 256, 1024, 2048, 3072, 4095};
  const int16_t type1[] = {68, 247, 1017, 2194, 3115, 3685, 4095};
  const int16_t type2[] = {68, 247, 1017, 2195, 3116, 3686, 4095};
  // The two full scales can part by one after truncation, as at index 1024 with 2194 against 2195.
  const tone_table t1 = curve(1.0, 0, 4095.0), t2 = curve(1.0, 0, 4095.9);
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(t1[index[k]], type1[k]) << index[k];
    EXPECT_EQ(t2[index[k]], type2[k]) << index[k];
  }
}

TEST(ToneCurve, SecondRollOffBand) {
  const tone_table t = curve(1.0, 64, 4095.0);
  EXPECT_EQ(t[1], 0);
  EXPECT_EQ(t[16], 21);
  EXPECT_EQ(t[256], 772);
  EXPECT_EQ(t[1024], 2186);
  EXPECT_EQ(t[4095], 4094);
}

TEST(ToneCurve, IdentityAtZeroStrength) {
  const tone_table t2 = curve(0.0, 0, 4095.9);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(t2[i], i);
  const tone_table t1 = curve(0.0, 0, 4095.0);
  int lower = 0;
  for (int i = 0; i < 4096; ++i) {
    // With full scale 4095.0 a result just under i truncates to i - 1. The loop allows that for
    // each entry, and the count of 56 and the two sampled entries then fix how often and where it
    // happens.
    ASSERT_TRUE(t1[i] == i || t1[i] == i - 1) << i;
    lower += t1[i] != i;
  }
  EXPECT_EQ(lower, 56);
  EXPECT_EQ(t1[33], 32);
  EXPECT_EQ(t1[37], 36);
}

TEST(ToneCurve, LastEntryDependsOnShapeBand) {
  // The shapes sit on both sides of the changes at 0/1, 63/64 and 126/127, with values well
  // outside as well.
  for (int32_t shape : {-70, -1, 0, 1, 63, 64, 126, 127, 128, 500}) {
    const tone_table t1 = curve(0.5, shape, 4095.0);
    const tone_table t2 = curve(0.5, shape, 4095.9);
    EXPECT_EQ(t1[0], 0) << shape;
    EXPECT_EQ(t1[4095], shape >= 1 && shape <= 126 ? 4094 : 4095) << shape;
    EXPECT_EQ(t2[4095], 4095) << shape;
  }
}

TEST(ToneCurve, StrengthsOutsideUnitRange) {
  const tone_table up = curve(2.0, 0, 4095.0);
  const auto top = std::max_element(up.begin(), up.end());
  EXPECT_EQ(*top, 4314);
  EXPECT_EQ(top - up.begin(), 2783);
  // Strength is not clamped and acts as a linear blend with the identity: entry 1 is 68 at
  // strength 1, which is 67 above it, and -66 at strength -1, which is 67 below.
  const tone_table down = curve(-1.0, 0, 4095.0);
  EXPECT_EQ(down[1], -66);
  EXPECT_EQ(*std::min_element(down.begin(), down.end()), -510);
  // Past 16 bits only the low half of the truncated integer is kept.
  const tone_table wide = curve(64.0, 0, 4095.0);
  // A table clamped to full scale would peak at exactly 4095, which this rules out.
  EXPECT_NE(*std::max_element(wide.begin(), wide.end()), 4095);
}

}  // namespace
}  // namespace rawdev
