// The working memory of a call (everything it allocates, beyond the
// caller's raw and output buffers) is set by the width of the frame: one of
// forty bands needs no more of it than one of four.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "common/memory.hpp"
#include "entry/frames.hpp"

namespace rawdev {
namespace {

// Peak of the bytes the library holds while developing the frame.
std::size_t peak_working_bytes(const test::frame& f) {
  std::vector<int16_t> out = f.blank_output();
  testing::fail_allocation_at(-1);
  testing::reset_peak_bytes();
  EXPECT_EQ(test::develop(f, out.data()), 1);
  EXPECT_EQ(testing::allocations_live(), 0);
  return testing::peak_bytes_live();
}

TEST(WorkingMemory, PeakIsSetByTheWidthNotTheHeight) {
  constexpr int columns = 1216;
  for (const int sensor : {1, 2}) {
    SCOPED_TRACE(sensor);
    const std::size_t few_bands =
        peak_working_bytes(test::make_frame(sensor, 43, columns, 3));
    const std::size_t many_bands =
        peak_working_bytes(test::make_frame(sensor, 403, columns, 3));
    // At least one plane of the band's width is held.
    EXPECT_GT(few_bands, std::size_t{columns} * 2);
    EXPECT_LE(many_bands, few_bands + few_bands / 20);
    EXPECT_GE(many_bands, few_bands - few_bands / 20);
  }
}

}  // namespace
}  // namespace rawdev
