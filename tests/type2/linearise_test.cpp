#include "type2/linearise.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/tone_curve.hpp"
#include "fixtures.hpp"
#include "type2/context.hpp"

namespace rawdev {
namespace {

// A neutral linearisation: unity gains, no offsets, no clip, identity curve.
type2_context neutral_context(int rows, int columns) {
  type2_context c{};
  c.window_rows = static_cast<int16_t>(rows);
  c.raw_columns = static_cast<int16_t>(columns);
  c.exposure_gain = 256;
  c.wb_gain_0 = 256;
  c.wb_gain_1 = 512;
  c.wb_gain_2 = 512;
  c.wb_gain_3 = 256;
  c.white_level = 4095;
  return c;
}

// Tables that return the black-corrected sample, so that the window shows
// the gained samples.
const int32_t (&identity_tables())[4][4096] {
  static int32_t table[4][4096];
  for (auto& position : table)
    for (int32_t v = 0; v < 4096; ++v) position[v] = v;
  return table;
}

// The window of c through tables, given row by row in column order.
std::vector<int16_t> linearised(const int16_t* raw, const type2_context& c,
                                const int32_t (&tables)[4][4096]) {
  std::vector<int16_t> split(
      static_cast<std::size_t>(window_stride(c.raw_columns) * c.window_rows),
      -1);
  type2_linearise(raw, test::window(split, c), tables, c);
  return test::joined_window(split, c);
}

// The gained samples of a window copied from raw.
std::vector<int16_t> gain_window(const int16_t* raw, const type2_context& c) {
  return linearised(raw, c, identity_tables());
}

int16_t gain_one(int16_t sample, int32_t exposure_gain) {
  type2_context c = neutral_context(1, 1);
  c.exposure_gain = exposure_gain;
  return gain_window(&sample, c)[0];
}

TEST(Type2InputGain, GainsAndClampsEachSample) {
  struct Case {
    int16_t sample;
    int32_t gain;
    int16_t out;
  };
  const Case cases[] = {{0, 256, 0},
                        {4095, 256, 4095},
                        {1234, 256, 1234},
                        {-1, 256, 0},
                        {5000, 256, 4095},
                        {3, 300, 3},
                        {3000, 512, 4095},
                        {-3, 300, 0},
                        {4095, 2048, 4095},
                        // 32775 is -32761 as 16 bits, clamped to 0.
                        {4095, 2049, 0},
                        // The 32-bit product wraps instead of overflowing.
                        {4095, INT32_MIN, 0},
                        {-1, INT32_MIN, 0}};
  for (const Case& k : cases)
    EXPECT_EQ(gain_one(k.sample, k.gain), k.out) << k.sample << " x " << k.gain;
}

// Every sample against every gain, a window at a time so that whole vector
// steps run: the quotient of the wrapped 32-bit product, taken as 16 bits and
// clamped. Gains from 0 to 65535 take 16-bit lanes, the others 32-bit ones.
TEST(Type2InputGain, WindowsOfExtremeSamplesAndGains) {
  const int16_t samples[] = {-32768, -20000, -4096, -257, -1,    0,    1,
                             255,    4095,   4096,  8191, 20000, 32767};
  const int32_t gains[] = {0,     1,     255,   256, 257,  2048,  2049,
                           30000, 65535, 65536, -1,  -300, 99999, INT32_MIN};
  const int n = 3 * 13;
  std::vector<int16_t> raw(n);
  for (int i = 0; i < n; ++i) raw[i] = samples[i % 13];
  for (const int32_t gain : gains) {
    SCOPED_TRACE(gain);
    type2_context c = neutral_context(3, 13);
    c.exposure_gain = gain;
    const std::vector<int16_t> window = gain_window(raw.data(), c);
    for (int i = 0; i < n; ++i) {
      const auto product =
          static_cast<int32_t>(static_cast<uint32_t>(int64_t{raw[i]} * gain));
      const auto quotient = static_cast<int16_t>(product / 256);
      EXPECT_EQ(window[i], std::clamp<int16_t>(quotient, 0, 4095)) << raw[i];
    }
  }
}

TEST(Type2InputGain, CopiesTheBandWindowFromTheRawOffset) {
  const int columns = 4, rows = 3;
  std::vector<int16_t> raw(columns * (rows + 2));
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<int16_t>(i);
  type2_context c = neutral_context(rows, columns);
  c.raw_offset = 2 * columns;
  const std::vector<int16_t> window = gain_window(raw.data(), c);
  for (int i = 0; i < columns * rows; ++i)
    EXPECT_EQ(window[i], 2 * columns + i);
}

// Linearises a window of samples in 0..4095, copied from itself with unity
// exposure gain, through the table of c, built as the call does.
void linearise_window(std::vector<int16_t>& window, const type2_context& c) {
  static int32_t table[4][4096];
  type2_linearise_table(table, c);
  window = linearised(window.data(), c, table);
}

// Linearises a window filled with value and returns it.
std::vector<int16_t> linearise(const type2_context& c, int16_t value) {
  std::vector<int16_t> window(c.window_rows * c.raw_columns, value);
  linearise_window(window, c);
  return window;
}

TEST(Type2Linearise, MosaicPositionFollowsBothPhases) {
  struct Case {
    int16_t column_phase, row_phase;
    int position[2][2];  // [row][column]
  };
  const Case cases[] = {{0, 0, {{2, 3}, {0, 1}}},
                        {1, 0, {{3, 2}, {1, 0}}},
                        {0, 1, {{0, 1}, {2, 3}}},
                        {1, 1, {{1, 0}, {3, 2}}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.column_phase << k.row_phase);
    type2_context c = neutral_context(4, 4);
    c.raw_column_phase = k.column_phase;
    c.raw_row_phase = k.row_phase;
    c.black_level_0 = 10;
    c.black_level_1 = 20;
    c.black_level_2 = 30;
    c.black_level_3 = 40;
    const std::vector<int16_t> out = linearise(c, 1000);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(out[y * 4 + x], 1000 - 10 * (k.position[y % 2][x % 2] + 1))
            << y << "," << x;
  }
}

// One sample at window row 1, column 0 (position 0 with both phases 0) and
// its neighbour at column 1 (position 1).
struct Pair {
  int16_t position_0, position_1;
};

Pair linearise_pair(const type2_context& c, int16_t sample) {
  const std::vector<int16_t> out = linearise(c, sample);
  return {out[2], out[3]};
}

TEST(Type2Linearise, BlackLevelWhiteBalanceOffsetAndClip) {
  type2_context c = neutral_context(2, 2);
  // Unity gains and zero offsets leave the black-corrected sample.
  c.black_level_0 = 100;
  c.black_level_1 = 100;
  Pair p = linearise_pair(c, 1100);
  EXPECT_EQ(p.position_0, 1000);
  EXPECT_EQ(p.position_1, 1000);

  // Below the black level the sample is 0 whatever the gain.
  c.wb_gain_0 = 10000;
  p = linearise_pair(c, 50);
  EXPECT_EQ(p.position_0, 0);

  // Gains in 1/256 and 1/512, then the offset.
  c.wb_gain_0 = 384;
  c.wb_gain_1 = 1023;
  c.post_offset_0 = 7;
  c.post_offset_12 = 9;
  p = linearise_pair(c, 1101);
  EXPECT_EQ(p.position_0, (384 * 1001) / 256 - 7);
  EXPECT_EQ(p.position_1, (1023 * 1001) / 512 - 9);

  // An offset larger than the gained value clips to 0, a value above the
  // white level to the white level.
  c.post_offset_0 = 255;
  c.white_level = 1500;
  p = linearise_pair(c, 200);
  EXPECT_EQ(p.position_0, 0);
  p = linearise_pair(c, 1200);
  EXPECT_EQ(p.position_1, 1500);

  // The quotient is read as 16 bits: 32767 x 2000 / 512 = 127996 is
  // -3076 as 16 bits and clips to 0.
  c.white_level = 4095;
  c.black_level_1 = 0;
  c.wb_gain_1 = 32767;
  c.post_offset_12 = 0;
  p = linearise_pair(c, 2000);
  EXPECT_EQ(p.position_1, 0);
}

TEST(Type2Linearise, LooksUpTheLinearisingCurve) {
  type2_context c = neutral_context(2, 2);
  c.tone_strength = 64;
  c.tone_shape = 64;
  tone_table table;
  build_tone_curve(table, 1.0, 64, 4095.9);
  for (const int16_t sample : {0, 1, 16, 256, 1024, 3000, 4095}) {
    const Pair p = linearise_pair(c, sample);
    EXPECT_EQ(p.position_0, table[sample]) << sample;
  }
  // Negative table entries are clamped to 0.
  c.tone_strength = -64;
  c.tone_shape = 0;
  EXPECT_EQ(linearise_pair(c, 1).position_0, 0);
}

// A window row is linearised in runs of columns; in a window wider than
// several runs every 2x2 cell must come out as it does alone.
TEST(Type2Linearise, WideWindowMatchesEachCellAlone) {
  for (int phases = 0; phases < 4; ++phases) {
    SCOPED_TRACE(phases);
    const int columns = 600;
    type2_context c = neutral_context(2, columns);
    c.raw_column_phase = static_cast<int16_t>(phases & 1);
    c.raw_row_phase = static_cast<int16_t>(phases >> 1);
    c.black_level_0 = 10;
    c.black_level_1 = 20;
    c.black_level_2 = 30;
    c.black_level_3 = 40;
    c.wb_gain_0 = 300;
    c.wb_gain_1 = 600;
    c.wb_gain_2 = 450;
    c.wb_gain_3 = 200;
    c.post_offset_0 = 3;
    c.post_offset_12 = 5;
    c.post_offset_3 = 7;
    c.tone_strength = 64;
    std::vector<int16_t> window(2 * columns);
    for (std::size_t i = 0; i < window.size(); ++i)
      window[i] = static_cast<int16_t>((i * 733 + 91) % 4096);
    const std::vector<int16_t> original = window;
    linearise_window(window, c);
    type2_context cell = c;
    cell.raw_columns = 2;
    for (int x = 0; x < columns; x += 2) {
      std::vector<int16_t> alone = {original[x], original[x + 1],
                                    original[columns + x],
                                    original[columns + x + 1]};
      linearise_window(alone, cell);
      ASSERT_EQ(window[x], alone[0]) << x;
      ASSERT_EQ(window[x + 1], alone[1]) << x;
      ASSERT_EQ(window[columns + x], alone[2]) << x;
      ASSERT_EQ(window[columns + x + 1], alone[3]) << x;
    }
  }
}

}  // namespace
}  // namespace rawdev
