/*
 * Exercises the checked develop call from refusal to finished picture. Malformed calls must name
 * the bad argument and leave the output alone, and valid ones must match the picture that the
 * plain entry point gives for the same frame. The progress function is then used to count bands,
 * cancel and throw, and an injected allocation failure must be told apart from a cancellation.
 * Output buffers start out filled with the unwritten marker, so that a sample the call should not
 * have touched shows up. The size helpers are checked last, partly at compile time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/memory.hpp"
#include "entry/frames.hpp"
#include "rawdev/rawdev.hpp"

namespace rawdev {
namespace {

using test::frame;
using test::make_frame;
using test::unwritten;

// The values are matched by position, so their order here must follow that of the members of
// settings.
settings settings_of(const frame& f) {
  return {f.red_gain,  f.blue_gain,     f.sharpness_mode,
          f.tone_mode, f.exposure_gain, f.saturation};
}

// The span points into f.params, so the frame must outlive it and its record must not be resized
// meanwhile.
std::span<const std::byte> record_of(const frame& f) {
  return std::as_bytes(std::span(f.params));
}

// One malformed call: the frame it starts from, what it changes, and the
// message it must be refused with.
struct refusal {
  // Also becomes the suffix of the test's name, so it must be unique and hold only characters that
  // GoogleTest accepts there.
  const char* name;
  int sensor_type;
  int rows;
  int columns;
  std::ptrdiff_t raw_change;  // samples added to the raw frame's size
  // In bytes, unlike the changes to the raw frame and the output, which are in samples.
  std::ptrdiff_t record_change;
  std::ptrdiff_t out_change;
  argument what;
  const char* message;
};

// Each row breaks one rule and keeps the others, so the message cannot come from another check.
// The numbers follow from the geometry: 33 x 33 for type 1 leaves 30 rows of 17 pixels with 3
// samples each, 1530 in all, and a change of -330 leaves the 1200 that the message reports.
const refusal refusals[] = {
    {"UnknownSensorType", 3, 28, 40, 0, 0, 0, argument::sensor_type,
     "sensor type must be 1 or 2, got 3"},
    {"SensorTypeZero", 0, 28, 40, 0, 0, 0, argument::sensor_type,
     "sensor type must be 1 or 2, got 0"},
    {"TooFewColumns", 1, 28, 12, 0, 0, 0, argument::columns,
     "columns must be 17..32767, got 12"},
    {"ColumnsPastSixteenBits", 1, 28, 65536 + 40, 0, 0, 0, argument::columns,
     "columns must be 17..32767, got 65576"},
    {"ColumnsOf32768", 2, 28, 32768, 0, 0, 0, argument::columns,
     "columns must be 17..32767, got 32768"},
    {"NegativeColumns", 1, 28, -40, 0, 0, 0, argument::columns,
     "columns must be 17..32767, got -40"},
    {"OddColumnsForType2", 2, 28, 33, 0, 0, 0, argument::columns,
     "columns must be even for type 2, got 33"},
    {"Type1RowsWithoutOutput", 1, 3, 40, 0, 0, 0, argument::rows,
     "rows must be 4..32767 for type 1, got 3"},
    {"Type2RowsWithoutOutput", 2, 5, 40, 0, 0, 0, argument::rows,
     "rows must be 6..32767 for type 2, got 5"},
    {"RowsPastSixteenBits", 1, 65539, 40, 0, 0, 0, argument::rows,
     "rows must be 4..32767 for type 1, got 65539"},
    {"ShortType1Record", 1, 28, 40, 0, -56, 0, argument::params,
     "record holds 600 bytes, type 1 needs 656"},
    {"ShortType2Record", 2, 28, 40, 0, -1, 0, argument::params,
     "record holds 1535 bytes, type 2 needs 1536"},
    {"ShortRawFrame", 1, 20, 34, -1, 0, 0, argument::raw,
     "raw frame holds 679 samples, needs 680"},
    {"ShortOutput", 1, 33, 33, 0, 0, -330, argument::out,
     "output buffer holds 1200 samples, needs 1530"},
    {"ShortType2Output", 2, 33, 34, 0, 0, -1, argument::out,
     "output buffer holds 1511 samples, needs 1512"},
};

class CheckedApiRefuses : public ::testing::TestWithParam<refusal> {};

// The refused call reads nothing: it runs on buffers that it may not touch
// and would fault under the sanitizers if it wrote past them.
TEST_P(CheckedApiRefuses, NamesTheArgumentAndTouchesNothing) {
  const refusal& k = GetParam();
  // Extreme geometries get a small real frame instead: 65539 rows are passed to the call, but the
  // buffers are made for 28. A call that trusted the claimed size before checking it would run off
  // their ends.
  const int rows = k.rows > 64 ? 28 : k.rows;
  const int columns = k.columns > 64 || k.columns < 0 ? 40 : k.columns;
  // Types 0 and 3 have no frame of their own, so they borrow a type 1 frame; the bad number itself
  // goes to the call below.
  const frame f = make_frame(k.sensor_type == 2 ? 2 : 1, rows, columns, 7);
  std::vector<int16_t> raw = f.raw;
  // The sum is taken in signed arithmetic because the change may be negative; only the final size
  // is converted back.
  raw.resize(
      static_cast<std::size_t>(std::ptrdiff_t(raw.size()) + k.raw_change));
  std::vector<uint8_t> record = f.params;
  record.resize(static_cast<std::size_t>(std::ptrdiff_t(record.size()) +
                                         k.record_change));
  // A geometry without output would give an empty buffer and nothing to check for stray writes, so
  // such cases get 64 samples. The rows that shorten the output have valid geometries, so the
  // subtraction below stays positive.
  const std::size_t out_samples =
      k.columns >= 17 && rows > 5 ? f.output_samples() : 64;
  std::vector<int16_t> out(
      static_cast<std::size_t>(std::ptrdiff_t(out_samples) + k.out_change),
      unwritten);
  int calls = 0;

  // The original rows and columns are passed here, not the reduced ones. The progress function
  // returns true whenever it runs, so a call that wrongly went ahead would not be cut short and
  // would show in the count.
  const result r =
      develop(static_cast<sensor>(k.sensor_type), raw, k.rows, k.columns,
              settings_of(f), std::as_bytes(std::span(record)), out,
              [&](int, int) { return ++calls > 0; });

  EXPECT_EQ(r.code, status::invalid_argument);
  EXPECT_FALSE(r);
  EXPECT_EQ(r.what, k.what);
  EXPECT_EQ(r.message(), k.message);
  EXPECT_EQ(calls, 0);
  for (int16_t sample : out) ASSERT_EQ(sample, unwritten);
}

INSTANTIATE_TEST_SUITE_P(MalformedCalls, CheckedApiRefuses,
                         ::testing::ValuesIn(refusals),
                         [](const ::testing::TestParamInfo<refusal>& info) {
                           return std::string(info.param.name);
                         });

TEST(CheckedApi, RefusesAnOutputBufferThatOverlapsItsInputs) {
  const frame f = make_frame(1, 28, 40, 3);
  std::vector<int16_t> shared(f.raw.size() + f.output_samples());
  std::copy(f.raw.begin(), f.raw.end(), shared.begin());
  const std::span<const int16_t> raw(shared.data(), f.raw.size());
  // Starts on the last raw sample, so the two ranges share just that one: the smallest overlap
  // there can be.
  const std::span<int16_t> out(shared.data() + f.raw.size() - 1,
                               f.output_samples());
  const result on_raw = develop(sensor::type1, raw, f.rows, f.columns,
                                settings_of(f), record_of(f), out);
  EXPECT_EQ(on_raw.why, problem::overlaps_raw);
  EXPECT_EQ(on_raw.message(), "output buffer overlaps the raw frame");

  // The record's size in bytes is used as a count of 16-bit samples, which leaves twice the room
  // the record needs.
  std::vector<int16_t> out_and_record(f.output_samples() + f.params.size());
  std::memcpy(out_and_record.data() + f.output_samples(), f.params.data(),
              f.params.size());
  // Begins two bytes before the copied record, on the last output sample, so again a single sample
  // is shared. The record's bytes are shifted by this, which does not matter to a call that must
  // be refused.
  const auto record = std::as_bytes(std::span(out_and_record))
                          .subspan(f.output_samples() * 2 - 2, 656);
  const result on_record =
      develop(sensor::type1, f.raw, f.rows, f.columns, settings_of(f), record,
              std::span(out_and_record).first(f.output_samples()));
  EXPECT_EQ(on_record.why, problem::overlaps_params);
  EXPECT_EQ(on_record.message(), "output buffer overlaps the record");
}

// Geometries with full bands, remainder bands and single short bands.
struct geometry {
  int sensor_type;
  int rows;
  int columns;
};

// Type 1 loses 3 rows and type 2 loses 5, both lose 16 columns, and bands are 10 rows high. So 4 x
// 17 gives a single pixel, 13 rows give exactly one band, 28 give two bands and 5 rows over, and
// 14 rows of type 2 give one short band of 9.
const geometry geometries[] = {
    {1, 4, 17},  {1, 13, 40}, {1, 28, 33}, {1, 47, 64}, {2, 6, 18},
    {2, 14, 40}, {2, 15, 34}, {2, 30, 40}, {2, 52, 66},
};

TEST(CheckedApi, MatchesSigProcExBitForBit) {
  for (const geometry& g : geometries) {
    const frame f = make_frame(g.sensor_type, g.rows, g.columns,
                               static_cast<uint64_t>(g.rows * 131 + g.columns));
    // The reference picture, made from the same frame through the test helper; it must succeed or
    // the comparison means nothing.
    std::vector<int16_t> expected = f.blank_output();
    ASSERT_EQ(test::develop(f, expected.data()), 1);
    // One spare sample past the picture, which must stay untouched.
    std::vector<int16_t> out(f.output_samples() + 1, unwritten);

    const result r = develop(static_cast<sensor>(f.sensor_type), f.raw, f.rows,
                             f.columns, settings_of(f), record_of(f), out);

    EXPECT_EQ(r.code, status::ok) << r.message();
    EXPECT_EQ(r.done_rows, f.output_rows());
    EXPECT_EQ(r.total_rows, f.output_rows());
    EXPECT_EQ(out.back(), unwritten);
    // Drops the spare sample, already checked, so that both vectors have the same length for the
    // comparison.
    out.pop_back();
    EXPECT_EQ(out, expected)
        << "type " << g.sensor_type << ", " << g.rows << " x " << g.columns;
  }
}

TEST(CheckedApi, ReportsEveryBandToTheProgressFunction) {
  const frame f = make_frame(1, 28, 40, 11);
  std::vector<int16_t> out = f.blank_output();
  std::vector<std::pair<int, int>> calls;
  const result r =
      develop(sensor::type1, f.raw, f.rows, f.columns, settings_of(f),
              record_of(f), out, [&](int done, int total) {
                calls.emplace_back(done, total);
                return true;
              });
  EXPECT_TRUE(r) << r.message();
  EXPECT_EQ(r.message(), "developed 25 rows");
  // 28 raw rows give 25 output rows. The count is cumulative, and the last band reports 25 rather
  // than 30 because it holds only 5 rows.
  const std::vector<std::pair<int, int>> expected = {
      {10, 25}, {20, 25}, {25, 25}};
  EXPECT_EQ(calls, expected);
}

TEST(CheckedApi, StopsWhenTheProgressFunctionSaysSo) {
  const frame f = make_frame(2, 40, 40, 5);
  const std::vector<int16_t> full = test::reference_output(f);
  std::vector<int16_t> out = f.blank_output();
  // The function refuses to go on at 20 of 35 rows. By then the second band is complete, so rows 0
  // to 19 must equal the full picture and everything after them must still be unwritten.
  const result r =
      develop(sensor::type2, f.raw, f.rows, f.columns, settings_of(f),
              record_of(f), out, [](int done, int) { return done < 20; });
  EXPECT_EQ(r.code, status::cancelled);
  EXPECT_EQ(r.done_rows, 20);
  EXPECT_EQ(r.message(), "cancelled after 20 of 35 rows");
  const std::size_t written = 20 * f.output_row_samples();
  for (std::size_t i = 0; i < out.size(); ++i)
    ASSERT_EQ(out[i], i < written ? full[i] : unwritten) << "sample " << i;
}

TEST(CheckedApi, CancelledAfterTheLastBandKeepsThePicture) {
  const frame f = make_frame(1, 23, 40, 9);
  std::vector<int16_t> out = f.blank_output();
  // 23 raw rows give 20 output rows, so the function first returns false on the final report. Its
  // answer still counts there: the status is cancelled although every row has been written.
  const result r = develop(sensor::type1, f.raw, f.rows, f.columns,
                           settings_of(f), record_of(f), out,
                           [](int done, int total) { return done < total; });
  EXPECT_EQ(r.code, status::cancelled);
  EXPECT_EQ(r.done_rows, 20);
  EXPECT_EQ(out, test::reference_output(f));
}

int go_on(int, int) { return 1; }

TEST(CheckedApi, AcceptsAnyKindOfProgressFunction) {
  const frame f = make_frame(1, 33, 40, 2);
  const std::vector<int16_t> expected = test::reference_output(f);
  std::vector<int16_t> out = f.blank_output();
  // The buffer is refilled before each run, since otherwise the picture left by the run before
  // would satisfy the comparison. Forwarding keeps the argument's own kind, so that temporaries,
  // lvalues and a plain function reach develop as they were given.
  const auto run = [&](auto&& progress) {
    std::fill(out.begin(), out.end(), unwritten);
    const result r =
        develop(sensor::type1, f.raw, f.rows, f.columns, settings_of(f),
                record_of(f), out, std::forward<decltype(progress)>(progress));
    EXPECT_EQ(r.code, status::ok) << r.message();
    EXPECT_EQ(r.done_rows, 30);
    EXPECT_EQ(out, expected);
  };
  int reports = 0;
  // Returns nothing, which must count as going on; 30 output rows make three reports.
  run([&](int, int) { ++reports; });
  EXPECT_EQ(reports, 3);
  run(&go_on);
  run(go_on);
  // A null function pointer, like the empty std::function after it, must act as no progress
  // function at all: the picture is developed in full and nothing is called.
  run(static_cast<int (*)(int, int)>(nullptr));
  run(std::function<bool(int, int)>());
  std::function<bool(int, int)> counting = [&](int, int) {
    return ++reports > 0;
  };
  run(counting);
  // Three reports from the first run and three from this one; the runs between them do not touch
  // the counter.
  EXPECT_EQ(reports, 6);
}

TEST(CheckedApi, PassesOnAnExceptionFromTheProgressFunction) {
  const frame f = make_frame(2, 40, 40, 4);
  std::vector<int16_t> out = f.blank_output();
  testing::fail_allocation_at(-1);
  // Thrown on the first report, when one band is done. The exception must reach the caller
  // unchanged in type, with the call's memory released on the way out and the second band not
  // begun in the output.
  EXPECT_THROW(
      {
        (void)develop(sensor::type2, f.raw, f.rows, f.columns, settings_of(f),
                      record_of(f), out, [](int done, int) -> bool {
                        if (done == 10) throw std::runtime_error("stop");
                        return true;
                      });
      },
      std::runtime_error);
  EXPECT_EQ(testing::allocations_live(), 0);
  EXPECT_EQ(out[10 * f.output_row_samples()], unwritten);
}

TEST(CheckedApi, TellsOutOfMemoryFromCancelled) {
  for (int type : {1, 2}) {
    const frame f = make_frame(type, 30, 40, 8);
    std::vector<int16_t> out = f.blank_output();
    // Fails the very first allocation, before any band can be reported. The progress function
    // would cancel at its first report, so a status of cancelled would mean that the two outcomes
    // had been mixed up.
    testing::fail_allocation_at(0);
    const result r =
        develop(static_cast<sensor>(type), f.raw, f.rows, f.columns,
                settings_of(f), record_of(f), out, [](int, int) { return 0; });
    testing::fail_allocation_at(-1);
    EXPECT_EQ(r.code, status::out_of_memory);
    EXPECT_EQ(r.done_rows, 0);
    EXPECT_EQ(r.message(), "out of memory after 0 of " +
                               std::to_string(f.output_rows()) + " rows");
  }
}

// The size helpers take any int, the most negative ones included, and say
// 0 for a geometry without output; they are usable in constant expressions.
static_assert(output_samples(sensor::type1, INT_MIN, 40) == 0);
// INT_MIN + 4 is the largest row count from which taking away 5 overflows. Signed overflow is not
// allowed in a constant expression, so a helper that subtracted before checking would fail to
// compile here.
static_assert(output_samples(sensor::type2, INT_MIN + 4, 40) == 0);
static_assert(output_samples(sensor::type2, 40, INT_MIN) == 0);
// Two negative sizes have a positive product, so multiplying without looking at the signs would
// not give 0.
static_assert(raw_samples(INT_MIN, INT_MIN) == 0);

// Type 2 with 33 columns still gets a size, 28 x 17 x 3 = 1428, although develop refuses odd
// columns for it: the helper does not check that a call would be accepted.
TEST(CheckedApi, SizesFollowTheGeometry) {
  EXPECT_EQ(output_samples(sensor::type1, 33, 33), 1530u);
  EXPECT_EQ(output_samples(sensor::type2, 33, 33), 1428u);
  EXPECT_EQ(output_samples(sensor::type1, 3, 33), 0u);
  EXPECT_EQ(output_samples(sensor::type2, 40, 16), 0u);
  EXPECT_EQ(raw_samples(32767, 32767), 1073676289u);
  EXPECT_EQ(record_bytes(sensor::type1), 656u);
  EXPECT_EQ(record_bytes(sensor::type2), 1536u);
}

}  // namespace
}  // namespace rawdev
