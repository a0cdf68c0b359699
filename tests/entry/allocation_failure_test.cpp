// Every allocation of a call is made to fail in turn: the call must report
// it, keep the bands finished before it, write nothing after it and free
// everything it took.
#include <gtest/gtest.h>

#include <cstddef>
#include <span>
#include <vector>

#include "common/memory.hpp"
#include "entry/frames.hpp"
#include "rawdev/rawdev.hpp"
#include "rawdev/threads.hpp"

namespace rawdev {
namespace {

using test::frame;
using test::unwritten;

int note_rows(int done_rows, int, void* context) {
  *static_cast<int*>(context) = done_rows;
  return 1;
}

// Samples of out before done_rows rows equal the picture developed without
// failure; every later sample is unwritten.
void expect_bands_kept(const frame& f, const std::vector<int16_t>& out,
                       const std::vector<int16_t>& full, int done_rows,
                       long failed_at) {
  const std::size_t written = done_rows * f.output_row_samples();
  for (std::size_t i = 0; i < out.size(); ++i)
    ASSERT_EQ(out[i], i < written ? full[i] : unwritten)
        << "sample " << i << " with allocation " << failed_at << " failing";
}

// Frames of several bands, with a remainder band, for both pipelines.
const test::frame frames[] = {
    test::make_frame(1, 38, 40, 1),
    test::make_frame(2, 40, 42, 2),
    // Wide enough for column tiles when developed on several threads.
    test::make_frame(2, 25, 2200, 3),
};

// Allocations a successful development of f makes.
long allocations_of(const frame& f) {
  std::vector<int16_t> out = f.blank_output();
  testing::fail_allocation_at(-1);
  EXPECT_EQ(test::develop(f, out.data()), 1);
  return testing::allocations_attempted();
}

TEST(AllocationFailure, EverySigProcExAllocationReturnsZeroAndFreesAll) {
  for (const frame& f : frames) {
    const std::vector<int16_t> full = test::reference_output(f);
    const long count = allocations_of(f);
    ASSERT_GT(count, 0);
    for (long k = 0; k < count; ++k) {
      std::vector<int16_t> out = f.blank_output();
      int done_rows = 0;
      testing::fail_allocation_at(k);
      const int developed = test::develop(f, out.data(), note_rows, &done_rows);
      testing::fail_allocation_at(-1);
      EXPECT_EQ(developed, 0) << "allocation " << k;
      EXPECT_EQ(testing::allocations_live(), 0) << "allocation " << k;
      expect_bands_kept(f, out, full, done_rows, k);
    }
  }
}

TEST(AllocationFailure, EveryCheckedApiAllocationReportsOutOfMemory) {
  for (const frame& f : frames) {
    const std::vector<int16_t> full = test::reference_output(f);
    const long count = allocations_of(f);
    bool kept_a_band = false;
    for (long k = 0; k < count; ++k) {
      std::vector<int16_t> out = f.blank_output();
      testing::fail_allocation_at(k);
      const result r =
          develop(static_cast<sensor>(f.sensor_type), f.raw, f.rows, f.columns,
                  f.values(), std::as_bytes(std::span(f.params)), out);
      testing::fail_allocation_at(-1);
      EXPECT_EQ(r.code, status::out_of_memory) << "allocation " << k;
      EXPECT_EQ(testing::allocations_live(), 0) << "allocation " << k;
      expect_bands_kept(f, out, full, r.done_rows, k);
      kept_a_band = kept_a_band || r.done_rows > 0;
    }
    // Type-1 stages take scratch memory in every band, so some failures
    // come after finished bands; type-2 allocates everything up front.
    EXPECT_EQ(kept_a_band, f.sensor_type == 1);
  }
}

// Developed on several threads, the allocations of the caller and of every
// worker are counted together and each is failed in turn. Which band a
// failure hits depends on how the workers run, so the rows after done_rows
// may hold bands that other workers finished, but never part of one.
TEST(AllocationFailure, EveryAllocationOnThreadsReportsOutOfMemory) {
  for (const frame& f : frames) {
    const std::vector<int16_t> full = test::reference_output(f);
    for (const int threads : {2, 3}) {
      const auto run = [&](std::vector<int16_t>& out) {
        return develop(static_cast<sensor>(f.sensor_type), f.raw, f.rows,
                       f.columns, f.values(),
                       std::as_bytes(std::span(f.params)), out,
                       threading{threads});
      };
      std::vector<int16_t> out = f.blank_output();
      testing::fail_allocation_at(-1, testing::scope::process);
      ASSERT_TRUE(run(out));
      const long count = testing::allocations_attempted();
      // The context, the workers and their pools, and for type 1 the
      // stages' scratch in every band.
      ASSERT_GE(count, 3);
      for (long k = 0; k < count; ++k) {
        SCOPED_TRACE(::testing::Message()
                     << "type " << f.sensor_type << ", " << threads
                     << " threads, allocation " << k);
        out = f.blank_output();
        testing::fail_allocation_at(k, testing::scope::process);
        const result r = run(out);
        EXPECT_EQ(testing::allocations_live(), 0);
        testing::fail_allocation_at(-1);
        EXPECT_EQ(r.code, status::out_of_memory);
        EXPECT_EQ(r.done_rows % 10, 0);
        EXPECT_TRUE(test::rows_then_whole_bands(f, out, full, r.done_rows));
      }
    }
  }
}

}  // namespace
}  // namespace rawdev
