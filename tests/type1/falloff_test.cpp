#include "type1/falloff.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/lanes.hpp"
#include "common/primitives.hpp"

namespace rawdev {
namespace {

TEST(Type1Falloff, ScalesTheExcessAsTheModeTablesDo) {
  struct falloff_case {
    int32_t d;
    type1_falloff mode;
    int32_t falloff;
  };
  const falloff_case cases[] = {
      {13, type1_falloff_from_quarter(1), 3},
      {13, type1_falloff_from_quarter(2), 6},
      {13, type1_falloff_from_quarter(3), 13},
      {13, type1_falloff_from_quarter(4), 26},
      {13, type1_falloff_from_quarter(6), 104},
      {13, type1_falloff_from_unit(1), 13},
      {13, type1_falloff_from_unit(5), 208},
      {13, type1_falloff_constant(0), 0},
      {13, type1_falloff_constant(128), 128},
      // A wrapped, negative excess truncates toward zero, as the division
      // does, and a doubled one wraps.
      {-7, type1_falloff_from_quarter(1), -1},
      {-7, type1_falloff_from_quarter(2), -3},
      {INT32_MIN + 1, type1_falloff_from_quarter(1), -536870911},
      {0x40000000, type1_falloff_from_unit(3), 0},
      {0x30000000, type1_falloff_from_quarter(4), 0x60000000},
  };
  for (const falloff_case& k : cases)
    EXPECT_EQ(type1_falloff_of(k.d, k.mode), k.falloff)
        << "d " << k.d << " shifts " << k.mode.right_shift << ", "
        << k.mode.left_shift;
}

// The colour-level modes: none for 0, d up to 16 d for 1..5, all colour
// gone for every other mode, negative ones included.
TEST(Type1Falloff, ColourLevelModesKeepScaleOrRemove) {
  const struct {
    int32_t mode;
    int32_t falloff;
  } cases[] = {{0, 0},   {1, 5},    {3, 20},         {5, 80},
               {6, 128}, {-1, 128}, {INT32_MIN, 128}};
  for (const auto& k : cases)
    EXPECT_EQ(type1_falloff_of(5, type1_colour_level_falloff(k.mode)),
              k.falloff)
        << "mode " << k.mode;
}

TEST(Type1Falloff, ThresholdGainIsFullBelowAndFallsOffFromTheThreshold) {
  const type1_falloff half = type1_falloff_from_quarter(2);
  EXPECT_EQ(type1_threshold_gain(99, 100, half), 128);
  EXPECT_EQ(type1_threshold_gain(100, 100, half), 128);
  EXPECT_EQ(type1_threshold_gain(110, 100, half), 123);
  EXPECT_EQ(type1_threshold_gain(356, 100, half), 0);
  EXPECT_EQ(type1_threshold_gain(5, 3, type1_falloff_constant(128)), 0);
  // The excess wraps past the 32-bit range: a negative fall-off raises the
  // gain.
  EXPECT_EQ(
      type1_threshold_gain(5, INT32_MIN + 3, type1_falloff_from_quarter(1)),
      128 + 536870911);
}

// The 16-bit lanes clamp the excess to 0..1024; for every mode and every
// excess a 16-bit value can carry the gain is the one of the 32-bit form.
TEST(Type1Falloff, SixteenBitGainMatchesForEveryExcessAndMode) {
  std::vector<type1_falloff> modes{type1_falloff_constant(0),
                                   type1_falloff_constant(128)};
  for (int32_t m = 1; m <= 6; ++m)
    modes.push_back(type1_falloff_from_quarter(m));
  for (int32_t m = 1; m <= 5; ++m) modes.push_back(type1_falloff_from_unit(m));
  for (const type1_falloff& mode : modes) {
    const falloff16 narrow = type1_narrowed(mode);
    for (int32_t d = 0; d <= 32767; ++d) {
      const int32_t wide = falloff_gain(type1_falloff_of(d, mode));
      ASSERT_EQ(type1_falloff_gain16(static_cast<int16_t>(d), narrow), wide)
          << "d " << d << " shifts " << mode.right_shift << ", "
          << mode.left_shift << " constant " << mode.constant;
    }
  }
}

TEST(Type1Falloff, SixteenBitScalingTruncatesAsTheWideProductDoes) {
  for (int32_t gain = 0; gain <= 128; ++gain) {
    for (int32_t value = -32768; value <= 32767; ++value) {
      ASSERT_EQ(
          scale16(static_cast<int16_t>(value), static_cast<int16_t>(gain)),
          value * gain / 128)
          << value << " x " << gain;
    }
  }
}

}  // namespace
}  // namespace rawdev
