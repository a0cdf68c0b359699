#include "type2/prefilter.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fixtures.hpp"
#include "type2/context.hpp"

namespace rawdev {
namespace {

type2_context window_context(int rows, int columns) {
  type2_context c{};
  c.window_rows = static_cast<int16_t>(rows);
  c.raw_columns = static_cast<int16_t>(columns);
  return c;
}

// A 5x5 window (the smallest with an inner site for the median filter) whose
// centre (2,2) is a green site with both phases 0, and its four diagonal
// neighbours; every other sample is distinct.
std::vector<int16_t> window_around(int16_t c, int16_t p1, int16_t p2,
                                   int16_t p3, int16_t p4) {
  std::vector<int16_t> w(25);
  for (int i = 0; i < 25; ++i) w[i] = static_cast<int16_t>(500 + 7 * i);
  w[12] = c;
  w[6] = p1;
  w[8] = p2;
  w[16] = p3;
  w[18] = p4;
  return w;
}

using filter_fn = void (*)(const_plane, rawdev::plane, const type2_context&,
                           prefilter_hints);

// Filters a window given row by row; samples left unwritten come back as -1.
std::vector<int16_t> filtered(filter_fn filter, const std::vector<int16_t>& in,
                              const type2_context& c) {
  const std::vector<int16_t> split = test::split_window(in, c);
  std::vector<int16_t> out(split.size(), -1);
  filter(test::window(split, c), test::window(out, c), c,
         prefilter_hints::none);
  return test::joined_window(out, c);
}

// Filters the 5x5 window; checks that every other sample is copied and
// returns the centre.
int16_t filter_centre(filter_fn filter, const std::vector<int16_t>& in,
                      const type2_context& c) {
  const std::vector<int16_t> out = filtered(filter, in, c);
  const bool diagonals_filtered = filter == type2_prefilter_directional;
  for (int i = 0; i < 25; ++i) {
    const bool diagonal = i == 6 || i == 8 || i == 16 || i == 18;
    if (i != 12 && !(diagonals_filtered && diagonal)) {
      EXPECT_EQ(out[i], in[i]) << i;
    }
  }
  return out[12];
}

TEST(Type2PrefilterMedian, PullsGreenTowardTheMedianOfItsDiagonals) {
  struct Case {
    int16_t c, p1, p2, p3, p4;
    int16_t strength, threshold, slope;
    int16_t out;
  };
  const Case cases[] = {
      {100, 103, 103, 97, 110, 32, 511, 0, 103},
      {100, 103, 103, 97, 110, 16, 511, 0, 101},
      {103, 100, 100, 97, 110, 16, 511, 0, 102},
      // Edge measure 511: at the threshold the weight is still full.
      {4000, 1000, 1000, 1000, 1000, 32, 511, 15, 1000},
      {4000, 1000, 1000, 1000, 1000, 32, 100, 1, 4000},
      {4000, 1000, 1000, 1000, 1000, 32, 100, 0, 1000},
      // Strength 40 less (511 - 431) / 8 = 10 blends with 30.
      {4000, 1000, 1000, 1000, 1000, 40, 431, 1, 1188},
      {4000, 1000, 1000, 1000, 1000, 60, 511, 0, 1000},
      {100, 103, 103, 97, 110, 0, 511, 0, 100},
      {100, 103, 103, 97, 110, -5, 511, 0, 100},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.c << " strength " << k.strength
                                    << " threshold " << k.threshold);
    type2_context c = window_context(5, 5);
    c.prefilter_strength = k.strength;
    c.median_edge_threshold = k.threshold;
    c.median_edge_slope = k.slope;
    EXPECT_EQ(filter_centre(type2_prefilter_median,
                            window_around(k.c, k.p1, k.p2, k.p3, k.p4), c),
              k.out);
  }
}

TEST(Type2PrefilterDirectional, PullsGreenTowardTheMostUniformGroup) {
  struct Case {
    int16_t c, p1, p2, p3, p4;
    int16_t strength, threshold, slope;
    int16_t out;
  };
  const Case cases[] = {
      {1000, 1000, 1000, 1000, 3000, 32, 0, 16, 1000},
      {1000, 1000, 1000, 1000, 3000, 32, 255, 0, 1000},
      {1200, 1000, 1000, 1000, 1000, 32, 0, 16, 1135},
      {1200, 1000, 1000, 1000, 1000, 32, 8, 16, 1097},
      // The strength is limited to 32 before the reduction.
      {1200, 1000, 1000, 1000, 1000, 40, 8, 16, 1097},
      {1200, 1000, 1000, 1000, 1000, 32, 255, 0, 1050},
      // A reduction above the strength gives weight 0.
      {1200, 1000, 1000, 1000, 1000, 32, 0, 255, 1200},
      {1200, 1000, 1000, 1000, 1000, 0, 0, 0, 1200},
      {1200, 1000, 1000, 1000, 1000, -3, 0, 0, 1200},
      // Ties go to the later choice: leaving out p1 or p2 (or p3 or p4)
      // gives D = 15 with M = 990 or 1010.
      {1000, 1040, 960, 1000, 1000, 32, 255, 0, 1010},
      {1000, 1000, 1000, 1040, 960, 32, 255, 0, 1010},
      // Leaving out p1 (M = 990) ties with leaving out p3 (M = 1010).
      {1000, 1040, 1000, 960, 1000, 32, 255, 0, 1010},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.c << " strength " << k.strength
                                    << " threshold " << k.threshold);
    type2_context c = window_context(5, 5);
    c.prefilter_strength = k.strength;
    c.directional_threshold = k.threshold;
    c.directional_slope = k.slope;
    EXPECT_EQ(filter_centre(type2_prefilter_directional,
                            window_around(k.c, k.p1, k.p2, k.p3, k.p4), c),
              k.out);
  }
}

// A rows x columns window at full strength with the given site phases
// (column phase in bit 0, row phase in bit 1), and its samples: a spread of
// values over the whole 12-bit range.
type2_context strong_context(int rows, int columns, int phases) {
  type2_context c = window_context(rows, columns);
  c.raw_column_phase = static_cast<int16_t>(phases & 1);
  c.raw_row_phase = static_cast<int16_t>(phases >> 1);
  c.prefilter_strength = 32;
  c.median_edge_threshold = 511;
  c.directional_threshold = 255;
  return c;
}

std::vector<int16_t> spread_window(int rows, int columns) {
  std::vector<int16_t> in(rows * columns);
  for (int i = 0; i < rows * columns; ++i)
    in[i] = static_cast<int16_t>((i * 997) % 4096);
  return in;
}

// Filters a spread window at full strength: every sample that changes must
// be a green site inside the filter's border.
void expect_only_inner_green_sites_change(filter_fn filter, int border) {
  for (int phases = 0; phases < 4; ++phases) {
    SCOPED_TRACE(phases);
    const int rows = 7, columns = 8;
    const type2_context c = strong_context(rows, columns, phases);
    const std::vector<int16_t> in = spread_window(rows, columns);
    const std::vector<int16_t> out = filtered(filter, in, c);
    int changed = 0;
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < columns; ++x) {
        const bool green =
            (c.raw_column_phase + x) % 2 == (c.raw_row_phase + y) % 2;
        const bool inside = y >= border && y < rows - border && x >= border &&
                            x < columns - border;
        if (!green || !inside) {
          EXPECT_EQ(out[y * columns + x], in[y * columns + x]) << y << "," << x;
        } else {
          changed += out[y * columns + x] != in[y * columns + x];
        }
      }
    }
    EXPECT_GT(changed, 0);
  }
}

TEST(Type2PrefilterMedian, CopiesRedBlueAndATwoSampleBorder) {
  expect_only_inner_green_sites_change(type2_prefilter_median, 2);
}

TEST(Type2PrefilterDirectional, CopiesRedBlueAndAOneSampleBorder) {
  expect_only_inner_green_sites_change(type2_prefilter_directional, 1);
}

TEST(Type2Prefilter, WindowsWithoutAnInnerSiteAreCopied) {
  for (const filter_fn filter :
       {type2_prefilter_median, type2_prefilter_directional}) {
    const int rows = filter == type2_prefilter_median ? 4 : 2;
    type2_context c = window_context(rows, 9);
    c.prefilter_strength = 32;
    c.median_edge_threshold = 511;
    std::vector<int16_t> in(rows * 9);
    for (std::size_t i = 0; i < in.size(); ++i)
      in[i] = static_cast<int16_t>(i % 2 == 0 ? 4000 : 10);
    EXPECT_EQ(filtered(filter, in, c), in);
  }
}

// Phases beyond 0 and 1 find the green sites column by column; with 2 added
// to each they must filter as the phases themselves do, on rows of odd and
// even width.
TEST(Type2Prefilter, PhasesTwoApartFilterAlike) {
  for (const filter_fn filter :
       {type2_prefilter_median, type2_prefilter_directional}) {
    for (const int columns : {10, 11}) {
      for (int phases = 0; phases < 4; ++phases) {
        SCOPED_TRACE(testing::Message() << columns << " phases " << phases);
        const int rows = 7;
        type2_context c = strong_context(rows, columns, phases);
        const std::vector<int16_t> in = spread_window(rows, columns);
        const std::vector<int16_t> expected = filtered(filter, in, c);
        EXPECT_NE(expected, in);
        c.raw_column_phase = static_cast<int16_t>(c.raw_column_phase + 2);
        c.raw_row_phase = static_cast<int16_t>(c.raw_row_phase + 2);
        EXPECT_EQ(filtered(filter, in, c), expected);
      }
    }
  }
}

// 12-bit windows with settings in their record ranges take the 16-bit lanes
// of both filters, any strength included; a -1 at a red or blue site, which
// is copied and never read, sends the window to the 32-bit lanes. Both must
// filter alike, also where samples of 0 and 4095 meet at full weight.
TEST(Type2Prefilter, TwelveBitWindowsGiveWhatTheWideLanesGive) {
  uint32_t state = 12345;
  const auto random = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  const int rows = 9, columns = 45;
  const int16_t strengths[] = {-32768, -1, 0, 5, 32, 40, 1000, 32767};
  for (const filter_fn filter :
       {type2_prefilter_median, type2_prefilter_directional}) {
    for (int extremes = 0; extremes < 2; ++extremes) {
      for (int phases = 0; phases < 4; ++phases) {
        for (const int16_t strength : strengths) {
          type2_context c = window_context(rows, columns);
          c.raw_column_phase = static_cast<int16_t>(phases & 1);
          c.raw_row_phase = static_cast<int16_t>(phases >> 1);
          c.prefilter_strength = strength;
          c.median_edge_threshold = static_cast<int16_t>(random() % 512);
          c.median_edge_slope = static_cast<int16_t>(random() % 16);
          c.directional_threshold = static_cast<int16_t>(random() % 256);
          c.directional_slope = static_cast<int16_t>(random() % 256);
          SCOPED_TRACE(
              testing::Message()
              << (filter == type2_prefilter_median ? "median " : "directional ")
              << "extremes " << extremes << " phases " << phases << " strength "
              << strength);
          std::vector<int16_t> in(rows * columns);
          for (int16_t& v : in)
            v = static_cast<int16_t>(extremes ? random() % 2 * 4095
                                              : random() % 4096);
          const std::vector<int16_t> narrow = filtered(filter, in, c);
          // The last row's last or second-last sample is not green.
          const int y = rows - 1;
          const int x = (c.raw_column_phase + columns - 1) % 2 ==
                                (c.raw_row_phase + y) % 2
                            ? columns - 2
                            : columns - 1;
          in[y * columns + x] = -1;
          std::vector<int16_t> wide = filtered(filter, in, c);
          EXPECT_EQ(wide[y * columns + x], -1);
          wide[y * columns + x] = narrow[y * columns + x];
          EXPECT_EQ(wide, narrow);
        }
      }
    }
  }
}

}  // namespace
}  // namespace rawdev
