/*
 * Checks which arguments sig_proc_ex refuses, and that a good type-1 call gives the same picture
 * as type1_develop. A refusal has to return 0 without writing output, reporting progress or
 * attempting an allocation. Each case builds a fresh call, runs it and then asks whether it is
 * untouched, in that order, since the allocation counters are read after the run.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/memory.hpp"
#include "rawdev/rawdev.h"
#include "type1/develop.hpp"
#include "type1/develop_fixture.hpp"

namespace rawdev {
namespace {

using fixture::kUnwritten;

// The picture has 25 rows, that is bands of 10, 10 and 5, hence the three progress calls expected
// below.
constexpr int kRows = 28;
constexpr int kColumns = 40;

struct call {
  fixture::type1_record record;
  std::vector<int16_t> raw = fixture::random_raw(kRows, kColumns);
  std::vector<int16_t> out =
      std::vector<int16_t>((kRows - 3) * (kColumns - 16) * 3, kUnwritten);
  fixture::progress_log log;

  // A null pointer here selects the call's own buffer, so null itself cannot be passed on. The
  // buffers keep their size for kColumns whatever columns says.
  int run(int sensor_type, int columns = kColumns,
          const int16_t* raw_in = nullptr, const void* params = nullptr,
          int16_t* out_to = nullptr) {
    testing::fail_allocation_at(-1);
    return sig_proc_ex(raw_in != nullptr ? raw_in : raw.data(), kRows, columns,
                       128, 128, 1, 0, 256, 256,
                       params != nullptr ? params : record.data(),
                       &fixture::progress_log::record, &log,
                       out_to != nullptr ? out_to : out.data(), sensor_type);
  }
  bool untouched() const {
    for (const int16_t s : out)
      if (s != kUnwritten) return false;
    return log.calls.empty() && testing::allocations_attempted() == 0;
  }
};

TEST(SigProcEx, UnknownSensorTypeIsRefusedBeforeAnythingIsRead) {
  // One-sample buffers: reading the frame or the record would overrun them.
  const int16_t raw = 0;
  const uint8_t params = 0;
  // 257 has 1 as its low byte, so it would pass for type 1 if the value were cut to a byte.
  for (const int sensor_type : {0, 3, -1, 257}) {
    call c;
    EXPECT_EQ(c.run(sensor_type, kColumns, &raw, &params), 0) << sensor_type;
    EXPECT_TRUE(c.untouched()) << sensor_type;
  }
}

TEST(SigProcEx, TooFewOrNegativeColumnsAreRefused) {
  // Cut to signed 16 bits, 65552, 32768 and 65535 become 16, -32768 and -1. A width of 16 leaves
  // no output columns.
  for (const int columns : {16, 0, -1, 65536 + 16, 32768, 65535, INT32_MIN}) {
    call c;
    EXPECT_EQ(c.run(RAWDEV_SENSOR_TYPE1, columns), 0) << columns;
    EXPECT_TRUE(c.untouched()) << columns;
  }
}

// Calls sig_proc_ex directly because run replaces null pointers.
TEST(SigProcEx, NullBuffersAreRefused) {
  int16_t dummy = 0;
  for (int missing = 0; missing < 3; ++missing) {
    call c;
    const int16_t* raw = missing == 0 ? nullptr : c.raw.data();
    const void* params = missing == 1 ? nullptr : c.record.data();
    int16_t* out = missing == 2 ? nullptr : &dummy;
    testing::fail_allocation_at(-1);
    EXPECT_EQ(sig_proc_ex(raw, kRows, kColumns, 128, 128, 1, 0, 256, 256,
                          params, &fixture::progress_log::record, &c.log, out,
                          RAWDEV_SENSOR_TYPE1),
              0)
        << missing;
    EXPECT_EQ(testing::allocations_attempted(), 0) << missing;
    EXPECT_TRUE(c.log.calls.empty()) << missing;
  }
}

TEST(SigProcEx, TypeOneGoesToTheTypeOneDriver) {
  call c;
  EXPECT_EQ(c.run(RAWDEV_SENSOR_TYPE1), 1);
  EXPECT_EQ(c.log.calls.size(), 3u);
  EXPECT_EQ(testing::allocations_live(), 0);

  // A second call has to start from the same samples and record for the pictures to match; it also
  // runs without a progress function.
  call direct;
  ASSERT_EQ(type1_develop(direct.raw.data(), kRows, kColumns, 128, 128, 1, 0,
                          256, 256, direct.record.data(), nullptr, nullptr,
                          direct.out.data()),
            1);
  EXPECT_EQ(c.out, direct.out);
}

}  // namespace
}  // namespace rawdev
