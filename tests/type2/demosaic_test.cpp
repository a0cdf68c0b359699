#include "type2/demosaic.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fixtures.hpp"
#include "type2/context.hpp"

namespace rawdev {
namespace {

// The thirteen output planes, in the order the stage takes them.
enum output {
  // The order matters beyond the argument list: tests loop from demosaic_red to chroma_blue and
  // from green_detail to colour_hf. output_count has to stay last, because it sizes the array of
  // planes.
  demosaic_red,
  demosaic_green,
  demosaic_blue,
  luma_red,
  luma_green,
  luma_blue,
  chroma_red,
  chroma_green,
  chroma_blue,
  green_detail,
  h_block_detail,
  v_block_detail,
  colour_hf,
  output_count
};

using planes = std::array<std::vector<int16_t>, output_count>;

// Value initialisation leaves the phases, texture settings and attenuation at 0. A
// flat_detail_gain of 16 then passes the green detail on at full size, so tests that do not set
// the blend see the plain detail. The stage reads its sizes from this context, so the vectors
// handed to it must match them.
type2_context band_context(int plane_rows, int plane_width) {
  type2_context c{};
  c.plane_rows = static_cast<int16_t>(plane_rows);
  c.plane_width = static_cast<int16_t>(plane_width);
  c.raw_columns = static_cast<int16_t>(plane_width + 6);
  c.window_rows = static_cast<int16_t>(plane_rows + 5);
  c.flat_detail_gain = 16;
  return c;
}

// The windows, given row by row in column order, are laid out in exactly
// plane_rows + 5 rows of plane_width + 6 samples (one more for an odd width),
// so a read outside them is caught by the sanitizers. The same window given
// twice stays one window.
planes demosaic(const std::vector<int16_t>& raw,
                const std::vector<int16_t>& second, const type2_context& c,
                demosaic_hints hints = demosaic_hints::none) {
  planes p;
  for (auto& plane : p)
    plane.assign(static_cast<std::size_t>(c.plane_rows) * c.plane_width, -1);
  const std::vector<int16_t> split_raw = test::split_window(raw, c);
  const std::vector<int16_t> split_second =
      &second == &raw ? std::vector<int16_t>{} : test::split_window(second, c);
  const std::vector<int16_t>& second_window =
      &second == &raw ? split_raw : split_second;
  const auto out = [&](output n) {
    return packed_plane(p[n].data(), c.plane_width, c.plane_rows);
  };
  type2_demosaic(test::window(split_raw, c), test::window(second_window, c),
                 {{out(demosaic_red), out(demosaic_green), out(demosaic_blue)},
                  {out(luma_red), out(luma_green), out(luma_blue)},
                  {out(chroma_red), out(chroma_green), out(chroma_blue)},
                  out(green_detail),
                  out(h_block_detail),
                  out(v_block_detail),
                  out(colour_hf)},
                 c, hints);
  return p;
}

// Both windows are the same vector here, so the colours and the green detail come from one set of
// samples.
planes demosaic(const std::vector<int16_t>& raw, const type2_context& c) {
  return demosaic(raw, raw, c);
}

// The raw window of one output position: six rows of seven samples, the
// last column of which the demosaic never reads.
constexpr int block_samples = 6 * 7;

// Rows are seven samples apart although only six are read, so (3, 2) is index 23. The factor must
// match the raw_columns of a band one position wide.
int element(int r, int c) { return 7 * r + c; }

// A window of zeros but for the given elements.
std::vector<int16_t> single_block(
    std::initializer_list<std::pair<int, int16_t>> samples) {
  // Samples that are not named stay 0, so an expected value can be traced to the few that are
  // given. Naming an index twice keeps the later value.
  std::vector<int16_t> w(block_samples, 0);
  for (const auto& [index, value] : samples) w[index] = value;
  return w;
}

TEST(Type2Demosaic, UniformBandGivesGreyAndNoDetail) {
  for (const int16_t value : {0, 1234, 4095}) {
    for (int phases = 0; phases < 4; ++phases) {
      SCOPED_TRACE(testing::Message() << value << " phases " << phases);
      // Three rows and four columns put positions of both parities into the band, so each run
      // meets all the mirrored layouts.
      type2_context c = band_context(3, 4);
      c.demosaic_column_phase = static_cast<int16_t>(phases & 1);
      c.demosaic_row_phase = static_cast<int16_t>(phases >> 1);
      c.hv_detail_attenuation = 1;
      const planes p = demosaic(
          std::vector<int16_t>(c.window_rows * c.raw_columns, value), c);
      for (int n = demosaic_red; n <= chroma_blue; ++n)
        for (const int16_t v : p[n]) EXPECT_EQ(v, value);
      for (int n = green_detail; n <= colour_hf; ++n)
        for (const int16_t v : p[n]) EXPECT_EQ(v, 0);
    }
  }
}

// Demosaic phases that put red at (3,3) and blue at (2,2) of the window of
// output position (0,0).
type2_context unmirrored_context() {
  // The column phase stays 0. Other phases are described as mirrorings of this layout.
  type2_context c = band_context(1, 1);
  c.demosaic_row_phase = 1;
  return c;
}

TEST(Type2Demosaic, ColoursComeFromTheCentreSitesAndTheirNeighbours) {
  const type2_context c = unmirrored_context();
  // The centre site counts twice and its two neighbours of the same colour once each, the sum
  // being divided by 4. Red gives 1100 / 4 = 275 and blue 7001 / 4 = 1750. Green is the mean of
  // the two centre greens, 1201 / 2 = 600. The samples are uneven so that a swapped weight or a
  // rounded division changes a result.
  const planes p = demosaic(single_block({{element(3, 3), 400},
                                          {element(1, 3), 100},
                                          {element(3, 1), 200},
                                          {element(2, 2), 1000},
                                          {element(4, 2), 3000},
                                          {element(2, 4), 2001},
                                          {element(3, 2), 501},
                                          {element(2, 3), 700}}),
                            c);
  for (int n : {demosaic_red, luma_red, chroma_red})
    EXPECT_EQ(p[n][0], (100 + 800 + 200) / 4);
  for (int n : {demosaic_blue, luma_blue, chroma_blue})
    EXPECT_EQ(p[n][0], (3000 + 2000 + 2001) / 4);
  for (int n : {demosaic_green, luma_green, chroma_green})
    EXPECT_EQ(p[n][0], (501 + 700) / 2);
}

TEST(Type2Demosaic, RedAndBlueAreClampedGreenIsNot) {
  const type2_context c = unmirrored_context();
  // With empty neighbours a centre site gives half its value: red 8000 becomes 4000, still in
  // range, and blue -100 becomes -50, which is raised to 0. Green 18001 / 2 = 9000 stays above
  // 4095.
  const planes p = demosaic(single_block({{element(3, 3), 8000},
                                          {element(2, 2), -100},
                                          {element(3, 2), 9000},
                                          {element(2, 3), 9001}}),
                            c);
  EXPECT_EQ(p[demosaic_red][0], 4000);
  EXPECT_EQ(p[demosaic_blue][0], 0);
  EXPECT_EQ(p[demosaic_green][0], 9000);

  // One bright neighbour lifts red to (18000 + 9000) / 4 = 6750, past the upper limit of 4095.
  const planes bright =
      demosaic(single_block({{element(3, 3), 9000}, {element(1, 3), 9000}}), c);
  EXPECT_EQ(bright[demosaic_red][0], 4095);
}

TEST(Type2Demosaic, PhasesPlaceTheCentreSites) {
  // Mirroring maps index 3 to 2 and back, so the four centre sites only trade places.
  // red_row_green is the green site in the same row as red.
  struct Case {
    int16_t column_phase, row_phase;
    int red, blue, red_row_green;
  };
  // Column phase 1 mirrors the columns, row phase 0 the rows.
  const Case cases[] = {{0, 1, element(3, 3), element(2, 2), element(3, 2)},
                        {1, 1, element(3, 2), element(2, 3), element(3, 3)},
                        {0, 0, element(2, 3), element(3, 2), element(2, 2)},
                        {1, 0, element(2, 2), element(3, 3), element(2, 3)}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.column_phase << k.row_phase);
    type2_context c = band_context(1, 1);
    c.demosaic_column_phase = k.column_phase;
    c.demosaic_row_phase = k.row_phase;
    // One site is lit at a time. The 200 must appear in its own plane and 0 in the others, so a
    // site taken for the wrong colour is noticed.
    planes p = demosaic(single_block({{k.red, 400}}), c);
    EXPECT_EQ(p[demosaic_red][0], 200);
    EXPECT_EQ(p[demosaic_blue][0], 0);
    EXPECT_EQ(p[demosaic_green][0], 0);
    p = demosaic(single_block({{k.blue, 400}}), c);
    EXPECT_EQ(p[demosaic_red][0], 0);
    EXPECT_EQ(p[demosaic_blue][0], 200);
    p = demosaic(single_block({{k.red_row_green, 400}}), c);
    EXPECT_EQ(p[demosaic_red][0], 0);
    EXPECT_EQ(p[demosaic_blue][0], 0);
    EXPECT_EQ(p[demosaic_green][0], 200);
  }
}

TEST(Type2Demosaic, PhaseAlternatesWithPositionInTheBand) {
  // A mosaic with red 1000, blue 3000 and greens 2000 in raw band
  // coordinates: every output position sees the same colours.
  for (int phases = 0; phases < 4; ++phases) {
    SCOPED_TRACE(phases);
    // Neighbouring positions need opposite layouts. If the phase did not alternate along rows and
    // columns, red and blue would trade places or mix with green at some of the twelve positions.
    type2_context c = band_context(3, 4);
    c.demosaic_column_phase = static_cast<int16_t>(phases & 1);
    c.demosaic_row_phase = static_cast<int16_t>(phases >> 1);
    std::vector<int16_t> raw(c.window_rows * c.raw_columns);
    for (int y = 0; y < c.window_rows; ++y) {
      for (int x = 0; x < c.raw_columns; ++x) {
        // Parity is taken in band coordinates with the phase added. For phases (0, 1) this puts
        // red at column 3, row 3, as in unmirrored_context.
        const bool odd_column = (x + c.demosaic_column_phase) % 2 == 1;
        const bool even_row = (y + c.demosaic_row_phase) % 2 == 0;
        raw[y * c.raw_columns + x] = odd_column && even_row     ? 1000
                                     : !odd_column && !even_row ? 3000
                                                                : 2000;
      }
    }
    const planes p = demosaic(raw, c);
    for (int k = 0; k < 12; ++k) {
      EXPECT_EQ(p[demosaic_red][k], 1000) << k;
      EXPECT_EQ(p[demosaic_green][k], 2000) << k;
      EXPECT_EQ(p[demosaic_blue][k], 3000) << k;
    }
  }
}

std::vector<int16_t> mirrored(const std::vector<int16_t>& block, bool columns,
                              bool rows) {
  // Starting from a copy keeps the seventh column. The loops reflect only the 6x6 part, where 5 -
  // r swaps rows 2 and 3, so the centre block stays in the centre.
  std::vector<int16_t> out = block;
  for (int r = 0; r < 6; ++r)
    for (int col = 0; col < 6; ++col)
      out[element(r, col)] =
          block[element(rows ? 5 - r : r, columns ? 5 - col : col)];
  return out;
}

TEST(Type2Demosaic, PhaseChangeMirrorsTheWindowExceptForBlockDetail) {
  std::vector<int16_t> raw(block_samples), second(block_samples);
  for (int i = 0; i < block_samples; ++i) {
    raw[i] = static_cast<int16_t>((i * 733 + 91) % 4096);
    second[i] = static_cast<int16_t>((i * 1201 + 17) % 4096);
  }
  for (int mirror = 1; mirror < 4; ++mirror) {
    SCOPED_TRACE(mirror);
    // Bit 0 of mirror reflects the columns and bit 1 the rows, so 1 to 3 cover each direction
    // alone and both together.
    const bool columns = mirror & 1, rows = mirror >> 1;
    type2_context c = unmirrored_context();
    c.hv_detail_attenuation = 1;
    // A non-zero slope and a flat gain other than 16 make the texture blend take part, so
    // green_detail compares more than the plain detail.
    c.texture_threshold = 40;
    c.texture_slope = 3;
    c.flat_detail_gain = 5;
    const planes reference = demosaic(raw, second, c);
    // The samples are reflected here while the phases stay; below, the phases change while the
    // samples stay. Both should give the same colours.
    const planes straight = demosaic(mirrored(raw, columns, rows),
                                     mirrored(second, columns, rows), c);
    c.demosaic_column_phase = columns ? 1 : 0;
    // The unmirrored layout has row phase 1, so reflecting the rows means going to 0, the opposite
    // of the column phase.
    c.demosaic_row_phase = rows ? 0 : 1;
    const planes phased = demosaic(raw, second, c);
    for (int n = demosaic_red; n <= green_detail; ++n)
      EXPECT_EQ(phased[n][0], straight[n][0]) << n;
    EXPECT_EQ(phased[colour_hf][0], straight[colour_hf][0]);
    // Block detail is compared with the run on the original samples and phases, because changing
    // the phases must leave it as it was.
    EXPECT_EQ(phased[h_block_detail][0], reference[h_block_detail][0]);
    EXPECT_EQ(phased[v_block_detail][0], reference[v_block_detail][0]);
  }
}

// A flat raw window and a second window holding one green bump at g0 = (3,2):
// green detail 2 x 100 - 100 / 2 = 150 and texture ((100 + 400) + 2 x 200)
// / 2 / 4 = 112.
planes green_bump(const type2_context& c) {
  // Only the second window holds the bump, so whatever it changes must have been read from there.
  return demosaic(std::vector<int16_t>(block_samples, 1000),
                  single_block({{element(3, 2), 100}}), c);
}

TEST(Type2Demosaic, GreenDetailAndTextureComeFromTheSecondWindow) {
  // Red and green stay at the 1000 of the first window, while the detail of 150 can only come from
  // the bump in the second.
  const planes p = green_bump(unmirrored_context());
  EXPECT_EQ(p[demosaic_red][0], 1000);
  EXPECT_EQ(p[demosaic_green][0], 1000);
  EXPECT_EQ(p[green_detail][0], 150);
  EXPECT_EQ(p[colour_hf][0], 0);
  EXPECT_EQ(p[h_block_detail][0], 0);
}

TEST(Type2Demosaic, DetailBlendFollowsTheTexture) {
  struct Case {
    int16_t threshold, slope, flat_gain;
    int16_t detail;
  };
  // The base value is 150 * flat_gain / 16, and the blend moves it toward 150 by factor / 32. The
  // factor is (112 - threshold) * slope / 8, held between 0 and 32. Threshold 100 with slope 8
  // gives 12, so a base of 75 gains 75 * 12 / 32 = 28 and ends at 103. Flat gain 4 gives 600 / 16
  // = 37, truncated.
  const Case cases[] = {
      {0, 0, 0, 0},      // slope 0: the flat-area gain alone
      {0, 0, 8, 75},     //
      {0, 31, 16, 150},  // flat gain 16 returns the detail for any blend
      {112, 31, 0, 0},   // texture at the threshold: no blend
      {111, 8, 0, 4},    // blend factor 1: 150 / 32
      {100, 8, 8, 75 + (75 * 12) / 32},
      {0, 8, 0, 150},    // factor 112 capped at 32: the full detail
      {113, 31, 4, 37},  // texture below the threshold
      // Settings no record holds: the blend's 32-bit products wrap.
      {0, -32768, -32768, -32768},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message()
                 << k.threshold << " " << k.slope << " " << k.flat_gain);
    type2_context c = unmirrored_context();
    c.texture_threshold = k.threshold;
    c.texture_slope = k.slope;
    c.flat_detail_gain = k.flat_gain;
    EXPECT_EQ(green_bump(c)[green_detail][0], k.detail);
  }
}

TEST(Type2Demosaic, ColourAndBlockDetailOfASingleRedSite) {
  // Only the value 1 halves the block detail; 0, 2 and -1 leave it at 200, so the setting acts as
  // a switch and not as a shift count.
  for (const int16_t attenuation : {0, 1, 2, -1}) {
    SCOPED_TRACE(attenuation);
    type2_context c = unmirrored_context();
    c.hv_detail_attenuation = attenuation;
    c.flat_detail_gain = 8;
    const planes p = demosaic(single_block({{element(3, 3), 400}}), c);
    // dr = 800 / 4; the centre block mean 400 / 2 against empty neighbours.
    EXPECT_EQ(p[colour_hf][0], 50);
    const int16_t block = attenuation == 1 ? 100 : 200;
    EXPECT_EQ(p[h_block_detail][0], block);
    EXPECT_EQ(p[v_block_detail][0], block);
  }
}

TEST(Type2Demosaic, DetailsAreClampedToTheirRanges) {
  const type2_context c = unmirrored_context();
  // A full centre block in an empty window pushes all four details past their upper limits.
  const planes bright = demosaic(single_block({{element(2, 2), 4095},
                                               {element(2, 3), 4095},
                                               {element(3, 2), 4095},
                                               {element(3, 3), 4095}}),
                                 c);
  EXPECT_EQ(bright[colour_hf][0], 511);
  EXPECT_EQ(bright[h_block_detail][0], 1023);
  EXPECT_EQ(bright[v_block_detail][0], 1023);
  EXPECT_EQ(bright[green_detail][0], 2047);

  // The reverse picture, a dark centre in a full window, reaches the lower limits. They mirror the
  // upper ones: -1023 and -2047, not -1024 and -2048.
  std::vector<int16_t> ring(block_samples, 4095);
  for (const int centre :
       {element(2, 2), element(2, 3), element(3, 2), element(3, 3)})
    ring[centre] = 0;
  const planes dark = demosaic(ring, c);
  EXPECT_EQ(dark[h_block_detail][0], -1023);
  EXPECT_EQ(dark[v_block_detail][0], -1023);
  EXPECT_EQ(dark[green_detail][0], -2047);
}

// Rows are developed in runs of columns; a band wider than several runs,
// with an odd width so that the last run ends on a lone position, must give
// at every position what that position's 6x6 window gives on its own.
TEST(Type2Demosaic, WideBandMatchesEachPositionDevelopedAlone) {
  for (const int width : {149, 150, 601, 602, 2111, 4150}) {
    for (int phases = 0; phases < 4; ++phases) {
      SCOPED_TRACE(testing::Message() << width << " phases " << phases);
      type2_context c = band_context(2, width);
      c.demosaic_column_phase = static_cast<int16_t>(phases & 1);
      c.demosaic_row_phase = static_cast<int16_t>(phases >> 1);
      c.hv_detail_attenuation = 1;
      c.texture_threshold = 20;
      c.texture_slope = 5;
      c.flat_detail_gain = 6;
      std::vector<int16_t> raw(c.window_rows * c.raw_columns);
      std::vector<int16_t> second(raw.size());
      for (std::size_t i = 0; i < raw.size(); ++i) {
        raw[i] = static_cast<int16_t>((i * 733 + 91) % 4096);
        second[i] = static_cast<int16_t>((i * 1201 + 17) % 4096);
      }
      const planes wide = demosaic(raw, second, c);
      for (int i = 0; i < c.plane_rows; ++i) {
        for (int j = 0; j < width; ++j) {
          // The position alone: a 1x1 band whose phases put its window in
          // the same layout.
          type2_context one = c;
          one.plane_rows = one.plane_width = 1;
          one.raw_columns = 7;
          one.window_rows = 6;
          one.demosaic_column_phase =
              static_cast<int16_t>((j + c.demosaic_column_phase) % 2);
          one.demosaic_row_phase =
              static_cast<int16_t>((i + c.demosaic_row_phase) % 2);
          std::vector<int16_t> raw_block, second_block;
          for (int r = 0; r < 6; ++r)
            for (int col = 0; col < 7; ++col) {
              const std::size_t at = (i + r) * c.raw_columns + j + col;
              raw_block.push_back(raw[at]);
              second_block.push_back(second[at]);
            }
          const planes alone = demosaic(raw_block, second_block, one);
          for (int n = 0; n < output_count; ++n)
            ASSERT_EQ(wide[n][i * width + j], alone[n][0])
                << "plane " << n << " at " << i << "," << j;
        }
      }
    }
  }
}

// Windows of 12-bit samples take the 16-bit lanes; one sample outside
// 0..4095 anywhere in a window sends the whole band to the 32-bit lanes.
// The last column is never read at an even width, so a -1 there changes
// the lanes but not the inputs: the planes must agree, also for the sample
// patterns that drive the sums to their extremes.
TEST(Type2Demosaic, TwelveBitWindowsGiveWhatTheWideLanesGive) {
  // The state wraps modulo 2^32, so a seed gives the same numbers on every run. Dropping the low 8
  // bits matters for % 2 below, because the lowest bits of such a generator repeat after very few
  // steps.
  const auto random = [](uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  // The width is even so that the last column, index 143, is not read: the final window ends at
  // column 142.
  const int width = 138, rows = 4;
  const int columns = width + 6;
  const std::array<const char*, 5> patterns = {
      "random", "zero or full", "column stripes", "checkerboard", "full"};
  for (std::size_t pattern = 0; pattern < patterns.size(); ++pattern) {
    for (int settings = 0; settings < 8; ++settings) {
      SCOPED_TRACE(testing::Message()
                   << patterns[pattern] << " settings " << settings);
      // Each pattern and setting has a seed of its own, so a failing case can be repeated without
      // running those before it.
      uint32_t state = 977u * static_cast<uint32_t>(pattern * 8 + settings);
      type2_context c = band_context(rows, width);
      // The three bits of settings choose the column phase, the row phase and the attenuation, so
      // the eight runs cover all their combinations.
      c.demosaic_column_phase = static_cast<int16_t>(settings & 1);
      c.demosaic_row_phase = static_cast<int16_t>((settings >> 1) & 1);
      c.hv_detail_attenuation = static_cast<int16_t>(settings >> 2);
      c.texture_threshold = static_cast<int16_t>(random(state) % 1100);
      c.texture_slope = static_cast<int16_t>(random(state) % 300);
      c.flat_detail_gain = static_cast<int16_t>(random(state) % 40);
      std::vector<int16_t> raw(c.window_rows * columns);
      std::vector<int16_t> second(raw.size());
      for (int y = 0; y < c.window_rows; ++y)
        for (int x = 0; x < columns; ++x) {
          int v = 0, w = 0;
          switch (pattern) {
            case 0:
              v = random(state) % 4096;
              w = random(state) % 4096;
              break;
            case 1:
              // The remainder is taken first, so this gives 0 or 4095 and nothing between.
              v = random(state) % 2 * 4095;
              w = random(state) % 2 * 4095;
              break;
            case 2:
              v = w = x % 2 * 4095;
              break;
            case 3:
              v = (x + y) % 2 * 4095;
              // The second window is the inverse of the first, so the two are at opposite extremes
              // at every sample.
              w = 4095 - v;
              break;
            default:
              v = w = 4095;
          }
          raw[y * columns + x] = static_cast<int16_t>(v);
          second[y * columns + x] = static_cast<int16_t>(w);
        }
      const planes narrow = demosaic(raw, second, c);
      std::vector<int16_t> raw_wide = raw, second_wide = second;
      // Only the first row's spare sample changes. -1 lies outside 0..4095, which is enough to
      // change the lanes for the whole band.
      raw_wide[columns - 1] = -1;
      EXPECT_EQ(demosaic(raw_wide, second, c), narrow) << "first window";
      // The first window is back to plain 12-bit samples here, so the second one alone has to
      // bring about the change of lanes.
      second_wide[columns - 1] = -1;
      EXPECT_EQ(demosaic(raw, second_wide, c), narrow) << "second window";
      // With one vector used as both windows, the -1 is present in both, and the result is
      // compared with a run on the unchanged vector.
      EXPECT_EQ(demosaic(raw_wide, c), demosaic(raw, c)) << "one window";
    }
  }
}

// What the caller states of 12-bit windows spares only the scan: every hint
// gives the planes of none, but for the side copies it asks to leave alone.
TEST(Type2Demosaic, HintsChangeNoValueAndSpareTheSideCopiesOnRequest) {
  const type2_context c = band_context(3, 70);
  const std::size_t samples = std::size_t{8} * 76;
  std::vector<int16_t> raw(samples), second(samples);
  for (std::size_t k = 0; k < samples; ++k) {
    raw[k] = static_cast<int16_t>((k * 733 + 91) % 4096);
    second[k] = static_cast<int16_t>((k * 389 + 5) % 4096);
  }
  const planes plain = demosaic(raw, second, c);
  using h = demosaic_hints;
  const struct {
    demosaic_hints hints;
    bool copies;
  } cases[] = {
      {h::raw_window_12_bit, true},
      {h::second_window_12_bit, true},
      {h::raw_window_12_bit | h::second_window_12_bit, true},
      {h::no_side_copies, false},
      {h::raw_window_12_bit | h::second_window_12_bit | h::no_side_copies,
       false},
  };
  const std::vector<int16_t> unwritten(plain[0].size(), -1);
  for (const auto& k : cases) {
    const planes hinted = demosaic(raw, second, c, k.hints);
    for (int n = 0; n < output_count; ++n) {
      const bool side = n >= luma_red && n <= chroma_blue;
      EXPECT_EQ(hinted[n], side && !k.copies ? unwritten : plain[n])
          << "plane " << n << " hints " << static_cast<int>(k.hints);
    }
  }
}

}  // namespace
}  // namespace rawdev
