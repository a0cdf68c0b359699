/*
 * Checks the stages that turn raw mosaic samples into luma, two colour differences and two detail
 * signals. Input gain, pre-filter and colour lookup are tested directly. Most other tests use
 * separate(), which puts one 4 x 4 block in the gained window and another in the pre-filtered one,
 * applies the colour gains and returns the result for a single plane position. Luma and detail
 * come from the first block, the colour estimates from the second, so filling one with zeros
 * isolates the other. The last tests run a small raw frame through the whole chain.
 */
#include "type1/separate.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "type1/fixtures.hpp"

namespace rawdev {
namespace {

using block = std::array<int16_t, 16>;

block flat_block(int16_t value) {
  block b;
  b.fill(value);
  return b;
}

// Sample (r, c) = 100 + 10 r + c: every position tells where it came from.
block numbered_block() {
  block b;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      b[r * 4 + c] = static_cast<int16_t>(100 + 10 * r + c);
  return b;
}

// Unity colour gains, the clip level at 4095 and colour differences bounded
// only by 16 bits.
type1_context unity_context() {
  type1_context context = fixture::band_context(13, 1);
  // Colour gains are divided by 128, so this leaves samples unchanged.
  for (int k = 0; k < 4; ++k) context.colour_gain[k] = 128;
  // The clip level is 3840 plus this offset.
  context.clip_offset = 255;
  context.colour_knee[0] = context.colour_knee[1] = 255;
  context.colour_knee[2] = context.colour_knee[3] = 255;
  context.sep_chroma_limit = 32767;
  return context;
}

struct separated {
  int16_t luma, chroma1, chroma2, h_detail, v_detail;
};

// Separates plane position (i, j) of a band whose gained window holds b1 and
// whose pre-filtered window holds b2 at window row i, raw column j (zeros
// elsewhere).
separated separate(const block& b1, const block& b2, type1_context context,
                   int32_t j = 0, int32_t i = 0) {
  // The context is a copy, so the caller's sizes stay as they were. The plane is cut to end at (i,
  // j), which makes the wanted result the last sample of each output.
  context.plane_width = static_cast<int16_t>(j + 1);
  // A raw row is four columns wider than a plane row. The block fills columns j to j + 3 and the
  // last column stays zero.
  context.raw_columns = static_cast<int16_t>(j + 5);
  context.band_rows = static_cast<int16_t>(i + 1);
  // Each output row draws on four window rows, so the window has three rows more than the band.
  context.window_rows = static_cast<int16_t>(i + 4);
  const std::size_t columns = static_cast<std::size_t>(j) + 5;
  std::vector<int16_t> gained((static_cast<std::size_t>(i) + 4) * columns);
  std::vector<int16_t> prefiltered(gained.size());
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // Block row r and column c land at window row i + r and column j + c. Moving i or j
      // therefore changes which colour of the mosaic each block sample has.
      const std::size_t w = (static_cast<std::size_t>(i) + r) * columns +
                            static_cast<std::size_t>(j) + c;
      gained[w] = b1[r * 4 + c];
      prefiltered[w] = b2[r * 4 + c];
    }
  }
  std::vector<int32_t> sums(4 * columns);
  fixture::plane luma = fixture::filled(context), chroma1 = luma,
                 chroma2 = luma, h_detail = luma, v_detail = luma;
  const auto window = [&](std::vector<int16_t>& samples) {
    return packed_plane(samples.data(), static_cast<int32_t>(columns),
                        context.window_rows);
  };
  // Works in place and must come before the separation, which reads the gained samples. The
  // pre-filtered window gets no colour gain.
  type1_colour_gains(window(gained), context);
  type1_separate(
      window(gained), window(prefiltered),
      type1_separation_sums::in(sums.data(),
                                static_cast<std::ptrdiff_t>(columns)),
      0, fixture::band(luma, context), fixture::band(chroma1, context),
      fixture::band(chroma2, context), fixture::band(h_detail, context),
      fixture::band(v_detail, context), context);
  // Row i of a plane that is j + 1 wide, column j.
  const std::size_t p = static_cast<std::size_t>(i) * (j + 1) + j;
  return {luma[p], chroma1[p], chroma2[p], h_detail[p], v_detail[p]};
}

TEST(Type1InputGain, ClampsOnlyTheTopAndWrapsThroughSixteenBits) {
  struct gain_case {
    int32_t exposure_gain;
    int16_t raw, gained;
  };
  // The gain is divided by 256 with truncation toward zero. 4095 x 2100 / 256 = 33591 wraps to
  // -31945 and stays there, because the clamp acts only at the top and after the wrap.
  const gain_case cases[] = {
      {256, 4095, 4095},    {256, 5000, 4095}, {256, -5, -5}, {512, 3000, 4095},
      {2100, 4095, -31945}, {128, -3, -1},     {128, 3, 1},
  };
  type1_context context = fixture::band_context(1, 1);
  context.window_rows = 1;
  context.raw_columns = 1;
  for (const gain_case& k : cases) {
    context.exposure_gain = k.exposure_gain;
    int16_t gained = 0;
    type1_input_gain(&k.raw, packed_plane(&gained, 1, 1), context);
    EXPECT_EQ(gained, k.gained) << k.exposure_gain << " x " << k.raw;
  }
}

// Inner samples become (left + 2 x own + right) / 4 with neighbours two columns away, which have
// the same colour in the mosaic. A straight ramp is unchanged by this: (100 + 600 + 500) / 4 =
// 300. The first two and last two columns of each row are copied, so the second row's leading -1
// must survive.
TEST(Type1Prefilter, FiltersSameColourNeighboursAndCopiesTheEnds) {
  // Two window rows of six columns.
  const std::vector<int16_t> gained{100, 200, 300, 400, 500, 600,
                                    -1,  0,   -1,  0,   0,   0};
  std::vector<int16_t> filtered(12);
  type1_prefilter(packed_plane(gained.data(), 6, 2),
                  packed_plane(filtered.data(), 6, 2));
  // -3 / 4 truncates toward zero.
  const std::vector<int16_t> expected{100, 200, 300, 400, 500, 600,
                                      -1,  0,   0,   0,   0,   0};
  EXPECT_EQ(filtered, expected);
}

TEST(Type1ColourAt, FollowsRowAndColumnPhase) {
  type1_context context{};
  // Indexed by row parity, then column parity, with both phases at 0.
  const int expected_00[2][2] = {{3, 2}, {0, 1}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x)
      EXPECT_EQ(type1_colour_at(y, x, context), expected_00[y][x]);
  context.row_phase = 1;
  EXPECT_EQ(type1_colour_at(0, 0, context), 0);
  context.column_phase = 1;
  EXPECT_EQ(type1_colour_at(0, 0, context), 1);
  // With both phases at 1 this acts as row 4, column 5: even row, odd column, colour 2.
  EXPECT_EQ(type1_colour_at(3, 4, context), 2);
}

TEST(Type1SeparatePixel, FlatBlockHasLumaOfFourSamplesAndNoDetail) {
  type1_context context = unity_context();
  // 5 and -1 lie outside the filter modes and must behave like mode 0.
  for (const int32_t mode : {0, 1, 2, 3, 4, 5, -1}) {
    context.sep_luma_mode = mode;
    const separated s = separate(flat_block(1000), flat_block(1000), context);
    EXPECT_EQ(s.luma, 4000) << mode;
    EXPECT_EQ(s.h_detail, 0) << mode;
    EXPECT_EQ(s.v_detail, 0) << mode;
  }
}

// Centre 2 x 2 at 100, centre rows' outer columns at 50, outer rows' centre
// columns at 20: J = 400, K = 200, W = 80.
block ring_block() {
  block b = flat_block(0);
  for (const int p : {5, 6, 9, 10}) b[p] = 100;
  for (const int p : {4, 7, 8, 11}) b[p] = 50;
  for (const int p : {1, 2, 13, 14}) b[p] = 20;
  return b;
}

TEST(Type1SeparatePixel, LumaModeSelectsTheFilter) {
  struct luma_case {
    int32_t mode, black_level;
    int16_t luma;
  };
  // The values fit (7J + K) / 8 for mode 1, (3J + K) / 4 for mode 2, (6J + K + W) / 8 for mode 3
  // and (2J + K + W) / 4 for mode 4; the others give J alone. The black level is subtracted
  // afterwards, and a negative result becomes 0.
  const luma_case cases[] = {
      {1, 0, 375}, {2, 0, 350}, {3, 0, 335},    {4, 0, 270},
      {0, 0, 400}, {5, 0, 400}, {-1, 0, 400},   {0, 100, 300},
      {0, 450, 0}, {1, 376, 0}, {0, -32400, 0},  // 32800 wraps negative
  };
  type1_context context = unity_context();
  for (const luma_case& k : cases) {
    context.sep_luma_mode = k.mode;
    context.luma_black_level = k.black_level;
    EXPECT_EQ(separate(ring_block(), flat_block(0), context).luma, k.luma)
        << k.mode << " " << k.black_level;
  }
}

TEST(Type1SeparatePixel, ColourGainsFollowThePattern) {
  // Only colour 0 passes; each sum then holds that colour's sample alone.
  type1_context context = unity_context();
  // The centre 2 x 2 holds each colour once, so luma shows which of its four positions has colour
  // 0. At (0, 0) with both phases 0 that is block position (1, 2), sample 112.
  context.colour_gain[1] = context.colour_gain[2] = context.colour_gain[3] = 0;
  const block b = numbered_block();
  EXPECT_EQ(separate(b, flat_block(0), context, 0, 0).luma, 112);
  EXPECT_EQ(separate(b, flat_block(0), context, 1, 0).luma, 111);
  // One window row further down, the odd row falls on block row 2 instead of row 1.
  EXPECT_EQ(separate(b, flat_block(0), context, 0, 1).luma, 122);
  context.row_phase = 1;
  EXPECT_EQ(separate(b, flat_block(0), context, 0, 0).luma, 122);
  context.column_phase = 1;
  EXPECT_EQ(separate(b, flat_block(0), context, 0, 0).luma, 121);
  // A gain of 1.5 truncates per sample: 121 x 192 / 128 = 181.5.
  context.colour_gain[0] = 192;
  EXPECT_EQ(separate(b, flat_block(0), context, 0, 0).luma, 181);
}

TEST(Type1SeparatePixel, ClipLevelIsOffsetAbove3840) {
  type1_context context = unity_context();
  // Puts the clip level at 0, so positive samples contribute nothing.
  context.clip_offset = -3840;
  const separated clipped = separate(flat_block(1000), flat_block(0), context);
  EXPECT_EQ(clipped.luma, 0);
  EXPECT_EQ(separate(flat_block(-5), flat_block(0), context).luma, 0);
  context.clip_offset = 160;  // 4000
  // Each sample is cut to 4000 before the sum, and four of them give 16000.
  EXPECT_EQ(separate(flat_block(4095), flat_block(0), context).luma, 16000);
}

TEST(Type1SeparatePixel, DetailIsHalfCentreMinusHalfOuterAttenuatedInLight) {
  struct detail_case {
    int32_t knee, mode;
    int16_t h, v;
  };
  // J / 16 = 25; horizontal detail 100, vertical 160 before attenuation.
  const detail_case cases[] = {
      {26, 5, 100, 160},  // below the knee
      {20, 0, 100, 160}, {20, 1, 99, 158}, {20, 2, 98, 157}, {20, 3, 96, 153},
      {20, 4, 92, 147},  {20, 5, 84, 135}, {20, 6, 0, 0},    {20, 7, 0, 0},
      {20, 8, 100, 160}, {-175, 3, 0, 0},  // d = 200: beyond 128
  };
  type1_context context = unity_context();
  // Let d be J / 16 minus the knee. In modes 1 to 5 the detail is scaled by (128 - d x 2^(mode -
  // 3)) / 128. With d = 5, mode 5 takes off 20, so 100 x 108 / 128 = 84. Modes 6 and 7 remove the
  // detail, while 0 and 8 leave it alone.
  for (const detail_case& k : cases) {
    context.detail_bright_knee = k.knee;
    context.detail_bright_mode = k.mode;
    const separated s = separate(ring_block(), flat_block(0), context);
    EXPECT_EQ(s.h_detail, k.h) << k.knee << " mode " << k.mode;
    EXPECT_EQ(s.v_detail, k.v) << k.knee << " mode " << k.mode;
  }
}

TEST(Type1SeparatePixel, DetailClampsAfterSixteenBitWrap) {
  type1_context context = unity_context();
  // Raises the clip level to 32767, so that the large centre samples below reach the sums uncut.
  context.clip_offset = 32767 - 3840;
  block b = flat_block(4095);
  for (const int p : {4, 7, 8, 11}) b[p] = 0;
  // Half the centre is 8190 and the outer columns are 0, far above the upper bound of 2047.
  EXPECT_EQ(separate(b, flat_block(0), context).h_detail, 2047);
  // The outer rows' centre columns still equal the centre, so the vertical difference cancels.
  EXPECT_EQ(separate(b, flat_block(0), context).v_detail, 0);
  // Half the centre, 65534, minus half the outer columns, -65536, is 131070,
  // which wraps to -2 before the clamp.
  for (const int p : {5, 6, 9, 10}) b[p] = 32767;
  for (const int p : {4, 7, 8, 11}) b[p] = -32768;
  EXPECT_EQ(separate(b, flat_block(0), context).h_detail, -2);
}

// A colour-difference weight vector that passes colour k alone.
void isolate(int32_t* weights, int k) {
  // Weights are divided by 16, so 16 passes the estimate at full size.
  for (int n = 0; n < 4; ++n) weights[n] = n == k ? 16 : 0;
}

TEST(Type1SeparatePixel, EstimatesInterpolateEachColourToTheCentreLine) {
  const block b2 = numbered_block();
  // Centre positions at plane (0, 0) with both phases 0: colour 1 at (1, 1),
  // colour 0 at (1, 2), colour 2 at (2, 1), colour 3 at (2, 2).
  struct estimate_case {
    int colour;
    int32_t j;
    int16_t chroma1, chroma2;
  };
  // The nearer sample of a colour lies half a row from the centre line and the farther one a row
  // and a half, hence weights 3 and 1. Colour 0 gives (336 + 132) / 4 = 117. The signs are fixed
  // per colour: colours 1 and 3 count negatively in chroma1, colours 1 and 2 in chroma2.
  const estimate_case cases[] = {
      {0, 0, (3 * 112 + 132) / 4, (3 * 112 + 132) / 4},
      {1, 0, -(3 * 111 + 131) / 4, -(3 * 111 + 131) / 4},
      {2, 0, (3 * 121 + 101) / 4, -(3 * 121 + 101) / 4},
      {3, 0, -(3 * 122 + 102) / 4, (3 * 122 + 102) / 4},
      {0, 1, (3 * 111 + 131) / 4, (3 * 111 + 131) / 4},
      {3, 1, -(3 * 121 + 101) / 4, (3 * 121 + 101) / 4},
  };
  type1_context context = unity_context();
  for (const estimate_case& k : cases) {
    isolate(context.chroma1_weight, k.colour);
    isolate(context.chroma2_weight, k.colour);
    // A zero gained block keeps the luma share out of the colour differences.
    const separated s = separate(flat_block(0), b2, context, k.j);
    EXPECT_EQ(s.chroma1, k.chroma1) << "colour " << k.colour << " j " << k.j;
    EXPECT_EQ(s.chroma2, k.chroma2) << "colour " << k.colour << " j " << k.j;
  }
}

TEST(Type1SeparatePixel, HighlightKneeHalvesTheExcess) {
  struct knee_case {
    int32_t knee;
    int16_t estimate, kneed;
  };
  // The numbers fit a knee at 2055 + 8 x setting. For setting 0, 3000 exceeds it by 945, and half
  // of that, 472, is kept: 2527. Setting 255 puts the knee at 4095, so nothing in the 12-bit range
  // is bent.
  const knee_case cases[] = {
      {0, 3000, 2527}, {0, 2055, 2055}, {255, 4095, 4095}, {100, 3000, 2927}};
  type1_context context = unity_context();
  isolate(context.chroma1_weight, 0);
  for (const knee_case& k : cases) {
    context.colour_knee[0] = k.knee;
    EXPECT_EQ(separate(flat_block(0), flat_block(k.estimate), context).chroma1,
              k.kneed)
        << k.knee << " " << k.estimate;
  }
}

TEST(Type1SeparatePixel, ColourAndLumaSharesTruncateSeparately) {
  type1_context context = unity_context();
  context.chroma1_weight[0] = 1;  // 15 / 16 truncates to 0
  context.chroma1_luma_weight = 1;
  context.chroma2_luma_weight = -1;
  // J = 500: 500 / 512 and -500 / 512 both truncate to 0.
  block b1 = flat_block(0);
  // If both shares were added before one truncation, 15 / 16 + 500 / 512 would come to about 1.9
  // and chroma1 would be 1.
  for (const int p : {5, 6, 9, 10}) b1[p] = 125;
  separated s = separate(b1, flat_block(15), context);
  EXPECT_EQ(s.chroma1, 0);
  EXPECT_EQ(s.chroma2, 0);
  context.chroma2_luma_weight = -5;  // -2500 / 512
  s = separate(b1, flat_block(15), context);
  EXPECT_EQ(s.chroma2, -4);
}

TEST(Type1SeparatePixel, ColourDifferencesAreBoundedByTheLimit) {
  struct limit_case {
    int32_t limit;
    int16_t positive, negative;
  };
  // Unbounded, colour 0 gives +3000 in both; colour 1 gives -3000.
  const limit_case cases[] = {
      {0, 0, 0}, {100, 100, -100}, {32767, 3000, -3000}, {-5, 5, 5}};
  type1_context context = unity_context();
  for (const limit_case& k : cases) {
    // The bounds are -limit and +limit, with the upper one applied first. At -5 they cross: the
    // value is cut to -5, then raised to 5, whatever its sign was.
    context.sep_chroma_limit = k.limit;
    isolate(context.chroma1_weight, 0);
    isolate(context.chroma2_weight, 1);
    const separated s = separate(flat_block(0), flat_block(3000), context);
    EXPECT_EQ(s.chroma1, k.positive) << k.limit;
    EXPECT_EQ(s.chroma2, k.negative) << k.limit;
  }
}

// A frame of 17 columns whose band window starts at raw row 2.
struct separation_fixture {
  type1_context context = unity_context();
  std::vector<int16_t> raw;
  std::vector<int16_t> luma, chroma1, chroma2, h_detail, v_detail;

  separation_fixture() {
    context.plane_width = 13;
    context.raw_columns = 17;
    context.band_rows = 2;
    context.window_rows = 5;
    // Skips two raw rows. They hold 4000 where the rest holds 1000, so a window that started too
    // early would change luma and colour.
    context.raw_offset = 2 * 17;
    // Unity, since the exposure gain is divided by 256.
    context.exposure_gain = 256;
    isolate(context.chroma1_weight, 0);
    isolate(context.chroma2_weight, 0);
    raw.assign(7 * 17, 1000);
    for (int x = 0; x < 2 * 17; ++x) raw[x] = 4000;
    // 26 is 13 columns by 2 rows. The fill of -7 differs from the values that the tests expect, so
    // an unwritten sample shows.
    for (auto* p : {&luma, &chroma1, &chroma2, &h_detail, &v_detail})
      p->assign(26, -7);
  }
  void run() {
    fixture::separate_band(raw.data(), fixture::band(luma, context),
                           fixture::band(chroma1, context),
                           fixture::band(chroma2, context),
                           fixture::band(h_detail, context),
                           fixture::band(v_detail, context), context);
  }
};

TEST(Type1Separate, ReadsTheBandWindowAtItsOffset) {
  separation_fixture f;
  f.run();
  EXPECT_EQ(f.luma, std::vector<int16_t>(26, 4000));
  EXPECT_EQ(f.chroma1, std::vector<int16_t>(26, 1000));
  EXPECT_EQ(f.h_detail, std::vector<int16_t>(26, 0));
}

TEST(Type1Separate, LastRawColumnEntersOnlyThroughThePrefilter) {
  separation_fixture f;
  // Changes the last column in all five window rows. Plane column 12 covers raw columns 12 to 15,
  // so the separation does not read column 16 itself.
  for (int y = 2; y < 7; ++y) f.raw[y * 17 + 16] = 3000;
  f.run();
  EXPECT_EQ(f.luma, std::vector<int16_t>(26, 4000));
  EXPECT_EQ(f.h_detail, std::vector<int16_t>(26, 0));
  // Raw column 14 is filtered to (1000 + 3000 + 2000) / 4; in plane column
  // 12 it is colour 0's column.
  EXPECT_EQ(f.chroma1[12], 1500);
  // One plane column to the left, colour 0 comes from raw column 12, whose filter reaches only
  // columns 10 and 14.
  EXPECT_EQ(f.chroma1[11], 1000);
  EXPECT_EQ(f.chroma1[25], 1500);
}

}  // namespace
}  // namespace rawdev
