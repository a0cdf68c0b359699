/*
 * Pins down, on rows small enough to work out by hand, how colour is weakened at steps and blurred
 * along a row. In the edge suppression a step in the second colour acts before a 1-2-1 smoothing
 * and a step in the luma after it. The separate chroma smoothing picks its kernel by mode. Both
 * overwrite the planes they are given, so the tests compare the same rows after the call.
 */
#include "type1/chroma_smooth.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "type1/fixtures.hpp"

namespace rawdev {
namespace {

using row = std::vector<int16_t>;

row negated(const row& r) {
  row n(r.size());
  for (std::size_t k = 0; k < r.size(); ++k) n[k] = static_cast<int16_t>(-r[k]);
  return n;
}

TEST(Type1StepAttenuation, ModeChoosesTheSlopeBeyondTheThreshold) {
  struct gain_case {
    int32_t d, threshold, mode, gain;
  };
  // A gain of 128 is one. Modes 1 to 5 lose 1, 2, 4, 8 or 16 per unit beyond the threshold, down
  // to 0: in mode 5 a step of 17 gives 128 - 7 x 16 = 16. Nonzero modes outside that range drop to
  // 0 at the threshold itself.
  const gain_case cases[] = {
      {9, 10, 9, 128},    // below the threshold
      {500, 10, 0, 128},  // mode 0 never attenuates
      {74, 10, 1, 64},   {42, 10, 2, 64}, {26, 10, 3, 64}, {18, 10, 4, 64},
      {14, 10, 5, 64},   {17, 10, 5, 16}, {18, 10, 5, 0},  {300, 10, 1, 0},
      {10, 10, 9, 0},    {10, 10, -1, 0}, {10, 10, 6, 0},  {10, 10, 1, 128},
  };
  for (const gain_case& k : cases)
    EXPECT_EQ(type1_step_attenuation(k.d, k.threshold, k.mode), k.gain)
        << "d " << k.d << " threshold " << k.threshold << " mode " << k.mode;
}

// One band row of each plane, with neither attenuation active.
struct suppress_fixture {
  type1_context context;
  row luma, chroma1, chroma2;

  // Members are initialised in the order they are declared, so context and luma read c1.size()
  // before c1 is moved from; chroma1 must stay declared after them.
  explicit suppress_fixture(row c1, row c2)
      : context(fixture::band_context(static_cast<int16_t>(c1.size()), 1)),
        luma(c1.size(), 0),
        chroma1(std::move(c1)),
        chroma2(std::move(c2)) {
    context.chroma2_step_threshold = 1;
    // Mode 0 keeps the gain at 128 whatever the step. With the threshold of 1, a test that sets
    // mode 9 removes all colour at the smallest step.
    context.chroma2_step_mode = 0;
    context.luma_step_threshold = 1;
    context.luma_step_mode = 0;
  }
  void run() {
    fixture::scratch_rows scratch(context);
    type1_chroma_edge_suppress(
        fixture::band(luma, context), fixture::band(chroma1, context),
        fixture::band(chroma2, context), scratch.view(), context);
  }
};

TEST(Type1ChromaEdgeSuppress, FlatColourPassesUnchanged) {
  suppress_fixture f(row(8, -300), row(8, 500));
  f.context.chroma2_step_mode = 9;
  f.context.luma_step_mode = 9;
  f.run();
  EXPECT_EQ(f.chroma1, row(8, -300));
  EXPECT_EQ(f.chroma2, row(8, 500));
}

TEST(Type1ChromaEdgeSuppress, SmoothsBothColoursSparingTheEndColumns) {
  suppress_fixture f({400, 0, 0, -1, -1, 0, 0, 400},
                     {0, 0, 0, 400, 0, 0, 0, 0});
  f.run();
  // (0 - 2 - 1) / 4 and (-1 - 2 + 0) / 4 truncate to 0.
  EXPECT_EQ(f.chroma1, (row{400, 100, 0, 0, 0, 0, 100, 400}));
  // Neighbours are read as they were before smoothing: column 3 is (0 + 2 x 400 + 0) / 4 = 200,
  // where a left neighbour already smoothed to 100 would give 225.
  EXPECT_EQ(f.chroma2, (row{0, 0, 100, 200, 100, 0, 0, 0}));
}

TEST(Type1ChromaEdgeSuppress, SecondColourStepDividesEachSampleFirst) {
  // 7 / 8 - 0 / 8 is 0 but 8 / 8 - 7 / 8 is 1: columns 1 and 2 see a step of
  // 1 and lose their colour before the smoothing.
  suppress_fixture f(row(6, 0), {0, 7, 8, 8, 8, 8});
  f.context.chroma2_step_mode = 9;
  f.run();
  // The row is 0, 0, 0, 8, 8, 8 when the smoothing starts, so column 2 becomes 8 / 4 = 2 and
  // column 3 (16 + 8) / 4 = 6.
  EXPECT_EQ(f.chroma2, (row{0, 0, 2, 6, 8, 8}));
  EXPECT_EQ(f.chroma1, row(6, 0));
}

TEST(Type1ChromaEdgeSuppress, LumaStepTwoColumnsApartAttenuatesBoth) {
  suppress_fixture f(row(8, 128), row(8, -128));
  f.luma = {0, 0, 0, 0, 3200, 3200, 3200, 3200};  // step of 100 in 32nds
  f.context.luma_step_threshold = 50;
  // The step is 50 beyond the threshold, so the gain is 128 - 50 = 78.
  f.context.luma_step_mode = 1;
  f.run();
  // Columns 0, 1, 6 and 7 are not measured.
  EXPECT_EQ(f.chroma1, (row{128, 128, 78, 78, 78, 78, 128, 128}));
  // The edge between columns 1 and 2 stays sharp because the luma gain comes after the smoothing;
  // applied before it, column 1 would be blurred to -115.
  EXPECT_EQ(f.chroma2, (row{-128, -128, -78, -78, -78, -78, -128, -128}));
}

TEST(Type1ChromaEdgeSuppress, LumaStepIsMeasuredInUnitsOf32) {
  suppress_fixture f(row(6, 100), row(6, 100));
  // Dividing the difference instead, (32 - 31) / 32, would give 0 and leave the colour alone.
  f.luma = {31, 31, 31, 32, 32, 32};  // 31 / 32 is 0, 32 / 32 is 1
  f.context.luma_step_threshold = 1;
  f.context.luma_step_mode = 9;
  f.run();
  EXPECT_EQ(f.chroma1, (row{100, 100, 0, 0, 100, 100}));
}

struct smooth_case {
  int32_t mode;
  row impulse, edge;  // results for an impulse at column 3 and at column 1
};

class Type1ChromaSmooth : public ::testing::TestWithParam<smooth_case> {};

TEST_P(Type1ChromaSmooth, KernelFollowsTheModeAndSparesTwoColumnsEachSide) {
  const smooth_case& k = GetParam();
  type1_context context = fixture::band_context(8, 2);
  context.chroma_smooth_mode = k.mode;
  // Two rows of eight, the second starting at index 8. 800 divides evenly by every kernel's
  // weights, so rounding plays no part.
  row chroma1{0, 0, 0, 800, 0, 0, 0, 0, 0, 800, 0, 0, 0, 0, 0, 0};
  row chroma2 = negated(chroma1);
  fixture::scratch_rows scratch(context);
  type1_chroma_smooth(fixture::band(chroma1, context),
                      fixture::band(chroma2, context), scratch.view(), context);
  row expected = k.impulse;
  expected.insert(expected.end(), k.edge.begin(), k.edge.end());
  EXPECT_EQ(chroma1, expected);
  EXPECT_EQ(chroma2, negated(expected));
}

// Mode 1 averages a column with its right neighbour, mode 2 weighs 1-2-1. Any other nonzero mode
// here uses the wide kernel, which gives a quarter to the column and each direct neighbour and an
// eighth to the column two to the left.
INSTANTIATE_TEST_SUITE_P(
    Modes, Type1ChromaSmooth,
    ::testing::Values(
        smooth_case{0, {0, 0, 0, 800, 0, 0, 0, 0}, {0, 800, 0, 0, 0, 0, 0, 0}},
        smooth_case{
            1, {0, 0, 400, 400, 0, 0, 0, 0}, {0, 800, 0, 0, 0, 0, 0, 0}},
        smooth_case{
            2, {0, 0, 200, 400, 200, 0, 0, 0}, {0, 800, 200, 0, 0, 0, 0, 0}},
        smooth_case{3,
                    {0, 0, 200, 200, 200, 100, 0, 0},
                    {0, 800, 200, 100, 0, 0, 0, 0}},
        smooth_case{7,
                    {0, 0, 200, 200, 200, 100, 0, 0},
                    {0, 800, 200, 100, 0, 0, 0, 0}},
        smooth_case{-1,
                    {0, 0, 200, 200, 200, 100, 0, 0},
                    {0, 800, 200, 100, 0, 0, 0, 0}}));

}  // namespace
}  // namespace rawdev
