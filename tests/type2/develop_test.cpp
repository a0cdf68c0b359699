#include "type2/develop.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "common/memory.hpp"
#include "record_fixture.hpp"

namespace rawdev {
namespace {

using test::type2_record;

constexpr int16_t unwritten = -1;

// A record under which the output grey level is the linearised red: unity
// white balance, identity curve, luma from red alone, no colour difference,
// no sharpening, identity final filters.
type2_record neutral_record() {
  type2_record record;
  record.put16(720, 3)
      .put16(14, 512)
      .put16(16, 512)
      .put16(28, 4095)
      .put16(192, 1024)
      .put16(444, 15);
  return record;
}

struct progress_log {
  std::vector<std::pair<int, int>> calls;
  int stop_at_call = -1;  // 0-based call that returns 0

  static int record(int done_rows, int total_rows, void* context) {
    auto* log = static_cast<progress_log*>(context);
    log->calls.emplace_back(done_rows, total_rows);
    return static_cast<int>(log->calls.size()) - 1 == log->stop_at_call ? 0 : 1;
  }
};

struct frame {
  int rows, columns;
  std::vector<int16_t> raw;
  std::vector<int16_t> out;

  frame(int rows_, int columns_) : rows(rows_), columns(columns_) {
    const int raw_rows = static_cast<int16_t>(rows);
    raw.assign(raw_rows > 0 ? std::size_t(raw_rows) * columns : 1, 0);
    for (std::size_t i = 0; i < raw.size(); ++i)
      raw[i] = static_cast<int16_t>((i * 2654435761u >> 7) % 4096);
    const int output_rows = raw_rows - 5;
    out.assign(
        output_rows > 0 ? std::size_t(output_rows) * (columns - 16) * 3 : 1,
        unwritten);
  }

  int develop(const type2_record& record, progress_log* log) {
    return type2_driver::develop(
        raw.data(), rows, columns, {256, 256, 0, 0, 256, 256}, record.data(),
        log != nullptr ? progress_log::record : nullptr, log, out.data());
  }

  // Output samples of output rows first..last (inclusive).
  std::vector<int16_t> rows_of(int first, int last) const {
    const std::size_t row = std::size_t(columns - 16) * 3;
    return {out.begin() + first * row, out.begin() + (last + 1) * row};
  }

  int unwritten_samples() const {
    int count = 0;
    for (const int16_t v : out) count += v == unwritten;
    return count;
  }
};

TEST(Type2Develop, BandPlanReportsEveryBand) {
  using calls = std::vector<std::pair<int, int>>;
  struct Case {
    int rows;
    calls expected;
  };
  const Case cases[] = {
      {15, {{10, 10}}},
      {25, {{10, 20}, {20, 20}}},
      {28, {{10, 23}, {20, 23}, {23, 23}}},
      {16, {{10, 11}, {11, 11}}},
      {24, {{10, 19}, {19, 19}}},
      // Frames shorter than one full band are one short first band.
      {14, {{9, 9}}},
      {8, {{3, 3}}},
      {6, {{1, 1}}},
      {65536 + 25, {{10, 20}, {20, 20}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.rows);
    frame f(k.rows, 40);
    progress_log log;
    EXPECT_EQ(f.develop(neutral_record(), &log), 1);
    EXPECT_EQ(log.calls, k.expected);
    EXPECT_EQ(f.unwritten_samples(), 0);
    EXPECT_EQ(testing::allocations_live(), 0);
  }
}

TEST(Type2Develop, FramesWithoutOutputRowsDevelopNothing) {
  for (const int rows : {5, 1, 0, -7, 65536 + 3}) {
    SCOPED_TRACE(rows);
    frame f(rows, 40);
    progress_log log;
    EXPECT_EQ(f.develop(neutral_record(), &log), 1);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(f.out[0], unwritten);
    EXPECT_EQ(testing::allocations_live(), 0);
  }
}

TEST(Type2Develop, NullProgressDevelopsEveryBand) {
  frame with_log(28, 40), without(28, 40);
  progress_log log;
  EXPECT_EQ(with_log.develop(neutral_record(), &log), 1);
  EXPECT_EQ(without.develop(neutral_record(), nullptr), 1);
  EXPECT_EQ(without.out, with_log.out);
}

TEST(Type2Develop, StopAfterFirstBandKeepsOnlyItsRows) {
  frame f(35, 40);
  progress_log log;
  log.stop_at_call = 0;
  EXPECT_EQ(f.develop(neutral_record(), &log), 0);
  EXPECT_EQ(log.calls, (std::vector<std::pair<int, int>>{{10, 30}}));
  for (const int16_t v : f.rows_of(0, 9)) ASSERT_NE(v, unwritten);
  for (const int16_t v : f.rows_of(10, 29)) ASSERT_EQ(v, unwritten);
  EXPECT_EQ(testing::allocations_live(), 0);
}

TEST(Type2Develop, StopOnTheLastReportStillFails) {
  frame f(28, 40);
  progress_log log;
  log.stop_at_call = 2;
  EXPECT_EQ(f.develop(neutral_record(), &log), 0);
  EXPECT_EQ(log.calls.size(), 3u);
  EXPECT_EQ(f.unwritten_samples(), 0);
}

TEST(Type2Develop, AllocatesOnePoolPerCall) {
  frame f(58, 40);
  testing::fail_allocation_at(-1);
  EXPECT_EQ(f.develop(neutral_record(), nullptr), 1);
  // The context, the pointer array and twenty buffers, for six bands.
  EXPECT_EQ(testing::allocations_attempted(), 22);
  EXPECT_EQ(testing::allocations_live(), 0);
}

TEST(Type2Develop, FailedAllocationReleasesEverythingAndWritesNothing) {
  for (long k = 0; k < 22; ++k) {
    SCOPED_TRACE(k);
    frame f(28, 40);
    progress_log log;
    testing::fail_allocation_at(k);
    EXPECT_EQ(f.develop(neutral_record(), &log), 0);
    EXPECT_EQ(testing::allocations_live(), 0);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(f.unwritten_samples(), static_cast<int>(f.out.size()));
  }
  testing::fail_allocation_at(-1);
}

// Raw rows alternate between 1000 (even rows) and 3000 (odd rows). Red sites
// lie on odd raw rows and alone carry a black level of 200, so every pixel of
// every band is grey 2800 exactly when the window of each band keeps the
// mosaic's row parity.
TEST(Type2Develop, RowPhasesFollowTheWindowInLaterBands) {
  for (const int16_t row_phase : {0, 1}) {
    SCOPED_TRACE(row_phase);
    frame f(28, 40);
    for (int y = 0; y < f.rows; ++y)
      for (int x = 0; x < f.columns; ++x)
        f.raw[y * f.columns + x] = static_cast<int16_t>(
            (y % 2 == 1) != (row_phase == 1) ? 3000 : 1000);
    type2_record record = neutral_record();
    // Raw phases (0, p), demosaic phases (1, 1 - p): mosaic position 0 is
    // red; with p = 1 it moves to even raw rows, which then hold 3000.
    record.put32(20, row_phase << 1)
        .put32(56, 1u | ((1u - row_phase) << 1))
        .put8(8, 200);
    EXPECT_EQ(f.develop(record, nullptr), 1);
    for (std::size_t i = 0; i < f.out.size(); ++i)
      ASSERT_EQ(f.out[i], 2800) << "output row " << i / (3 * 24);
  }
}

// A band's output rows do not depend on how many rows follow it, except for
// its last row, where the stages meet the bottom of their planes.
TEST(Type2Develop, RemainderBandStartsThreeRowsUp) {
  frame longer(35, 40), shorter(28, 40);
  shorter.raw.assign(longer.raw.begin(), longer.raw.begin() + 28 * 40);
  EXPECT_EQ(longer.develop(neutral_record(), nullptr), 1);
  EXPECT_EQ(shorter.develop(neutral_record(), nullptr), 1);
  EXPECT_EQ(shorter.rows_of(0, 21), longer.rows_of(0, 21));
}

TEST(Type2Develop, ShortFrameMatchesTheTopOfAFullFirstBand) {
  frame full(15, 40), short_frame(13, 40);
  short_frame.raw.assign(full.raw.begin(), full.raw.begin() + 13 * 40);
  EXPECT_EQ(full.develop(neutral_record(), nullptr), 1);
  EXPECT_EQ(short_frame.develop(neutral_record(), nullptr), 1);
  EXPECT_EQ(short_frame.rows_of(0, 6), full.rows_of(0, 6));
}

// The neutral record with the fine detail added to the luma at unity, so that
// the second raw window reaches the output through the green detail.
type2_record sharpening_record() {
  type2_record record = neutral_record();
  record
      .put16(84, 16)     // flat detail gain 1
      .put16(1408, 32)   // fine edge gain 1
      .put16(1458, 100)  // at 100 percent
      .put16(470, 8)     // unity slopes beyond the knees
      .put16(474, 8)
      .put16(488, 255)  // wide limits
      .put16(490, 255)
      .put16(440, 2000);  // no bright fall-off of the edge gain
  return record;
}

std::vector<int16_t> develop_noise(const type2_record& record) {
  frame f(28, 40);
  EXPECT_EQ(f.develop(record, nullptr), 1);
  return f.out;
}

TEST(Type2ProcessBand, PrefilterRunsOnlyForModesZeroAndOne) {
  type2_record record = sharpening_record();
  const std::vector<int16_t> unfiltered = develop_noise(record);
  record.put16(92, 32);  // full strength, full weight at any edge measure
  record.put32(88, 511);
  record.put16(72, 2);
  EXPECT_EQ(develop_noise(record), unfiltered);
  record.put16(72, 0);
  const std::vector<int16_t> median = develop_noise(record);
  EXPECT_NE(median, unfiltered);
  record.put16(72, 1).put8(76, 255);
  const std::vector<int16_t> directional = develop_noise(record);
  EXPECT_NE(directional, unfiltered);
  EXPECT_NE(directional, median);
  // Modes are read from version-3 records only.
  record.put16(720, 2);
  EXPECT_EQ(develop_noise(record), median);
}

TEST(Type2ProcessBand, MedianRunsWhenEitherSideHasBothLimits) {
  type2_record record = neutral_record();
  const std::vector<int16_t> plain = develop_noise(record);
  // One limit of each side: no median.
  record.put16(64, 32767).put16(70, 32767);
  EXPECT_EQ(develop_noise(record), plain);
  record.put16(68, 32767);
  EXPECT_NE(develop_noise(record), plain);
  record.put16(68, -1);
  EXPECT_EQ(develop_noise(record), plain);
}

// Every record is trusted, so every record must develop without reading or
// writing outside the buffers (the sanitizer builds check that) and give
// samples in 0..4095.
TEST(Type2Develop, ArbitraryRecordsStayInsideTheBuffers) {
  uint32_t state = 12345;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state;
  };
  for (int trial = 0; trial < 64; ++trial) {
    SCOPED_TRACE(trial);
    type2_record record;
    for (uint8_t& byte : record.bytes)
      byte = static_cast<uint8_t>(next() >> 24);
    // Half the records switch the filter programme on; versions 2 and 3
    // both occur.
    record.put16(496, trial % 2).put16(720, 2 + trial % 3 / 2);
    frame f(27, 34);
    for (int16_t& v : f.raw) v = static_cast<int16_t>(next() >> 20);
    const auto gain = [&] { return static_cast<int32_t>(next()); };
    const int result = type2_driver::develop(
        f.raw.data(), f.rows, f.columns,
        {gain(), gain(), gain() % 6, gain() % 7, gain() % 1024, gain()},
        record.data(), nullptr, nullptr, f.out.data());
    EXPECT_EQ(result, 1);
    for (const int16_t v : f.out) {
      ASSERT_GE(v, 0);
      ASSERT_LE(v, 4095);
    }
  }
}

}  // namespace
}  // namespace rawdev
