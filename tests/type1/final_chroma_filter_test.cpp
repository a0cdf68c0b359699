/*
 * Runs the last luma and chroma filtering step on tiny planes and compares the results with values
 * worked out by hand. Each case sets the two filter modes in a context, passes luma, cb and cr
 * through a helper that lends scratch rows, and examines the returned copies. Steps and impulses
 * expose the kernel weights, negative rows the rounding, and constant rows both the sum of the
 * weights and the separation of rows.
 */
#include "type1/final_chroma_filter.hpp"

#include <gtest/gtest.h>

#include "type1/fixtures.hpp"

namespace rawdev {
namespace {

struct filtered {
  fixture::plane luma, cb, cr;
};

// Takes the planes by value because the stage works in place: the caller's rows stay intact and
// can also serve as the expectation.
filtered filter(const type1_context& context, filtered planes) {
  fixture::scratch_rows scratch(context);
  type1_final_chroma_filter(
      fixture::band(planes.luma, context), fixture::band(planes.cb, context),
      fixture::band(planes.cr, context), scratch.view(), context);
  return planes;
}

type1_context row_context(int16_t width, int32_t chroma_mode,
                          int32_t luma_mode = 0) {
  type1_context context = fixture::band_context(width, 1);
  context.final_chroma_mode = chroma_mode;
  context.final_luma_mode = luma_mode;
  return context;
}

TEST(FinalChromaFilter, LumaMeanOnlyInModeOne) {
  const fixture::plane step{1000, 1000, 1000, 2000, 2000, 2000};
  const fixture::plane zero(6);
  for (int32_t mode : {0, 2, -1}) {
    EXPECT_EQ(filter(row_context(6, 0, mode), {step, zero, zero}).luma, step)
        << mode;
  }
  // An inner column becomes the mean of itself and its right neighbour: column 2 gives (1000 +
  // 2000) / 2 = 1500, column 3 averages 2000 with 2000.
  EXPECT_EQ(filter(row_context(6, 0, 1), {step, zero, zero}).luma,
            (fixture::plane{1000, 1000, 1500, 2000, 2000, 2000}));
}

TEST(FinalChromaFilter, LumaMeanTruncatesTowardZeroAndKeepsRowEnds) {
  // The inner pairs sum to 11, 1, -11 and -5, which halve to 5, 0, -5 and -2; an arithmetic shift
  // would give -6 and -3 for the last two.
  const fixture::plane luma{9, 5, 6, -5, -6, 1};
  EXPECT_EQ(
      filter(row_context(6, 0, 1), {luma, fixture::plane(6), fixture::plane(6)})
          .luma,
      (fixture::plane{9, 5, 0, -5, -2, 1}));
}

TEST(FinalChromaFilter, KernelsAcrossAColourStep) {
  // On this step a filtered column shows the share of its kernel lying at column 4 or beyond,
  // times 800. Mode 5 has 3/8 of its weight to the right of the centre, so column 3 gets 300.
  const fixture::plane step{0, 0, 0, 0, 800, 800, 800, 800};
  const struct {
    int32_t mode;
    fixture::plane expected;
  } cases[] = {
      {0, step},
      {1, {0, 0, 0, 400, 800, 800, 800, 800}},
      {2, {0, 0, 0, 200, 600, 800, 800, 800}},
      {3, {0, 0, 100, 300, 600, 800, 800, 800}},
      {4, {0, 0, 200, 400, 600, 800, 800, 800}},
      {5, {0, 0, 100, 300, 500, 700, 800, 800}},
      {6, step},
      {-1, step},
  };
  for (const auto& c : cases) {
    const filtered f =
        filter(row_context(8, c.mode), {fixture::plane(8), step, step});
    EXPECT_EQ(f.cb, c.expected) << c.mode;
    EXPECT_EQ(f.cr, c.expected) << c.mode;
  }
}

TEST(FinalChromaFilter, ModeThreeWeighsTwoThreeTwoOne) {
  // Each result weighs columns j-1 .. j+2 by 2, 3, 2, 1 eighths, so an
  // impulse spreads 2/8 one column right and 3/8 in place, and reaches 2/8
  // one and 1/8 two columns to its left (only columns 2 .. 5 are filtered).
  const fixture::plane impulse{0, 0, 0, 800, 0, 0, 0, 0};
  EXPECT_EQ(filter(row_context(8, 3), {fixture::plane(8), impulse, impulse}).cb,
            (fixture::plane{0, 0, 200, 300, 200, 0, 0, 0}));
  const fixture::plane late{0, 0, 0, 0, 0, 800, 0, 0};
  EXPECT_EQ(filter(row_context(8, 3), {fixture::plane(8), late, late}).cb,
            (fixture::plane{0, 0, 0, 100, 200, 300, 0, 0}));
}

TEST(FinalChromaFilter, NegativeSumsTruncateTowardZero) {
  // At column 3 mode 1 halves -3 to -1, and mode 2 takes (-3 - 6 + 0) / 4 = -9 / 4 to -2.
  const fixture::plane step{-3, -3, -3, -3, 0, 0, 0, 0};
  EXPECT_EQ(filter(row_context(8, 1), {fixture::plane(8), step, step}).cr,
            (fixture::plane{-3, -3, -3, -1, 0, 0, 0, 0}));
  EXPECT_EQ(filter(row_context(8, 2), {fixture::plane(8), step, step}).cr,
            (fixture::plane{-3, -3, -3, -2, 0, 0, 0, 0}));
}

TEST(FinalChromaFilter, TwoOutermostColumnsKeepTheirColour) {
  const fixture::plane luma{100, 300, 500, 700, 900, 1100};
  const fixture::plane colour{100, -200, 300, -400, 500, -600};
  for (int32_t mode = 1; mode <= 5; ++mode) {
    // Luma keeps one column at each end but chroma keeps two, so at width 6 only columns 2 and 3
    // change colour.
    const filtered f = filter(row_context(6, mode, 1), {luma, colour, colour});
    for (int j : {0, 1, 4, 5}) {
      EXPECT_EQ(f.cb[j], colour[j]) << mode << " column " << j;
      EXPECT_EQ(f.cr[j], colour[j]) << mode << " column " << j;
    }
    EXPECT_EQ(f.luma, (fixture::plane{100, 400, 600, 800, 1000, 1100}));
  }
}

TEST(FinalChromaFilter, ConstantRowsPassUnchangedAndRowsStayApart) {
  type1_context context = fixture::band_context(7, 3);
  // The rows lie back to back, so a luma mean taken past the end of the first row would mix -7
  // with 1000 and give 496.
  const fixture::plane rows{-7,    -7,    -7,    -7,    -7,    -7,    -7,  //
                            1000,  1000,  1000,  1000,  1000,  1000,  1000,
                            -2048, -2048, -2048, -2048, -2048, -2048, -2048};
  for (int32_t mode = 0; mode <= 5; ++mode) {
    context.final_chroma_mode = mode;
    context.final_luma_mode = 1;
    const filtered f = filter(context, {rows, rows, rows});
    EXPECT_EQ(f.luma, rows) << mode;
    EXPECT_EQ(f.cb, rows) << mode;
    EXPECT_EQ(f.cr, rows) << mode;
  }
}

}  // namespace
}  // namespace rawdev
