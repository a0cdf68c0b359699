/*
 * Pins down the 16-bit and 32-bit integer helpers at the values where sign, range or wrapping
 * changes the answer. Tables of Case rows feed one helper each, and sweeps compare a helper with
 * another one or with its own input.
 */
#include "common/primitives.hpp"

#include <gtest/gtest.h>

#include "common/fixed.hpp"

namespace rawdev {
namespace {

// Arguments in call order and the wanted result; c stays 0 for helpers that take two arguments.
struct Case {
  int32_t a, b, c, expected;
};

// 40000 reads as -25536 and so clamps to 0. Crossed bounds show the order of the tests: with upper
// 0 and lower 10, 5 stops at the upper test and gives 0, while -3 passes it and gives 10.
TEST(ClampRange, ReadsAllArgumentsAs16BitsAndTestsUpperBoundFirst) {
  const Case cases[] = {
      {4095, 4095, 0, 4095},
      {4096, 4095, 0, 4095},
      {-1, 4095, 0, 0},
      {65536 + 5, 4095, 0, 5},
      {40000, 4095, 0, 0},
      {5, 0, 10, 0},
      {-3, 0, 10, 10},
      {-2048, 2047, -2048, -2048},
      {-2049, 2047, -2048, -2048},
      {100, 65536 + 50, 0, 50},
  };
  for (const Case& k : cases)
    EXPECT_EQ(clamp_range(k.a, k.b, k.c), k.expected)
        << k.a << " " << k.b << " " << k.c;
}

TEST(ClampZeroHigh, TestsZeroFirstOn16BitValues) {
  const Case cases[] = {
      {-1, 4095, 0, 0},      {4095, 4095, 0, 4095},   {32768, 4095, 0, 0},
      {4096, 4095, 0, 4095}, {65536 + 7, 4095, 0, 7}, {5, -1, 0, -1},
  };
  for (const Case& k : cases)
    EXPECT_EQ(clamp_zero_high(k.a, k.b), k.expected) << k.a << " " << k.b;
}

TEST(ClampZeroHigh, AgreesWithClampRangeForNonNegativeBounds) {
  for (int32_t h : {0, 1, 4095, 32767})
    for (int32_t x = -70000; x <= 70000; x += 7)
      ASSERT_EQ(clamp_zero_high(x, h), clamp_range(x, h, 0)) << x << " " << h;
}

// Values within the threshold give 0 and others move towards zero by it, so 11 with 10 gives 1. A
// negative threshold moves them outwards, and 32767 with -1 reaches 32768, which wraps to -32768.
TEST(Core, DeadZoneAndWrap) {
  const Case cases[] = {
      {10, 10, 0, 0},         {11, 10, 0, 1},         {-10, 10, 0, 0},
      {-11, 10, 0, -1},       {9, 10, 0, 0},          {5, -3, 0, 8},
      {-5, -3, 0, -8},        {32767, -1, 0, -32768}, {-32768, 1, 0, -32767},
      {0, -32768, 0, -32768},
  };
  for (const Case& k : cases)
    EXPECT_EQ(core(k.a, k.b), k.expected) << k.a << " " << k.b;
  for (int32_t x = -32768; x <= 32767; x += 13) ASSERT_EQ(core(x, 0), x);
}

// A value of at least half the range loses 2^bits once: 512 in 10 bits gives -512, and 70000 gives
// 68976 where masking would give 368.
TEST(SignExtend, SubtractsOnceWithoutMasking) {
  const Case cases32[] = {
      {511, 10, 0, 511},    {512, 10, 0, -512},    {1023, 10, 0, -1},
      {1024, 10, 0, 0},     {70000, 10, 0, 68976}, {-7, 5, 0, -7},
      {65535, 5, 0, 65503},
  };
  for (const Case& k : cases32)
    EXPECT_EQ(sign_extend32(k.a, k.b), k.expected) << k.a << " " << k.b;
}

TEST(FixedArithmetic, WrapsWithoutUndefinedBehaviour) {
  EXPECT_EQ(add32(INT32_MAX, 1), INT32_MIN);
  EXPECT_EQ(sub32(INT32_MIN, 1), INT32_MAX);
  EXPECT_EQ(mul32(65536, 65536), 0);
  EXPECT_EQ(mul32(-3, 7), -21);
  EXPECT_EQ(neg32(INT32_MIN), INT32_MIN);
  EXPECT_EQ(div32(INT32_MIN, -1), INT32_MIN);
  EXPECT_EQ(div32(-7, 2), -3);
  EXPECT_EQ(mod32(-7, 2), -1);
  EXPECT_EQ(shr32(-7, 1), -4);
  EXPECT_EQ(shl32(1, 31), INT32_MIN);
  EXPECT_EQ(as16(40000), -25536);
  EXPECT_EQ(trunc32(-0.9), 0);
  EXPECT_EQ(trunc32(1e300), INT32_MIN);
  EXPECT_EQ(trunc32(2147483647.5), 2147483647);
}

// The lane forms of as16 agree with it, with and without a shift or a
// truncating division by a power of two, at the ends of the 32-bit range.
TEST(FixedArithmetic, LaneFormsOfAs16AgreeWithIt) {
  const int32_t values[] = {
      INT32_MIN, INT32_MIN + 1, -8388609, -65536,  -129,
      -128,      -127,          -1,       0,       1,
      127,       128,           65535,    8388607, INT32_MAX};
  for (const int32_t v : values) {
    EXPECT_EQ(as16_lane(v), as16(v)) << v;
    for (int32_t n = 1; n <= 16; ++n) {
      // The shift rounds down and the division towards zero: for -129 and n = 7 they give -2 and
      // -1.
      EXPECT_EQ(shifted_as16_lane(v, n), as16(shr32(v, n))) << v << " " << n;
      EXPECT_EQ(quotient_as16_lane(v, n), as16(v / (int32_t{1} << n)))
          << v << " " << n;
    }
  }
}

}  // namespace
}  // namespace rawdev
