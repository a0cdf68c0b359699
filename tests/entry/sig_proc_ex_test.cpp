/*
 * Calls sig_proc_ex with bad arguments and checks that it returns 0 with no visible effect, then
 * checks that a valid type-1 call matches the type-1 driver called directly. A call object owns a
 * record, a frame, a marked output buffer and a progress log; run() restarts the allocation
 * bookkeeping and develops, and untouched() then reads the buffer, the log and the allocation
 * count. Cases that run() cannot express, such as null pointers or the threaded entry, make the
 * call themselves and repeat those checks inline.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/memory.hpp"
#include "rawdev/rawdev.h"
#include "rawdev/threads.hpp"
#include "type1/develop.hpp"
#include "type1/develop_fixture.hpp"

namespace rawdev {
namespace {

using fixture::kUnwritten;

// 28 rows give 28 - 3 = 25 output rows, developed as bands of 10, 10 and 5, hence the three
// progress calls expected of a full type-1 run.
constexpr int kRows = 28;
constexpr int kColumns = 40;

struct call {
  fixture::type1_record record;
  std::vector<int16_t> raw = fixture::random_raw(kRows, kColumns);
  // 25 rows of (40 - 16) * 3 = 72 samples, 1800 in all.
  std::vector<int16_t> out =
      std::vector<int16_t>((kRows - 3) * (kColumns - 16) * 3, kUnwritten);
  fixture::progress_log log;

  // A null pointer here means the object's own buffer, so run() cannot pass null on to
  // sig_proc_ex.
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
  // The low byte of 257 is 1, so a type narrowed to eight bits would pass as type 1.
  for (const int sensor_type : {0, 3, -1, 257}) {
    call c;
    EXPECT_EQ(c.run(sensor_type, kColumns, &raw, &params), 0) << sensor_type;
    EXPECT_TRUE(c.untouched()) << sensor_type;
  }
}

TEST(SigProcEx, TooFewOrNegativeColumnsAreRefused) {
  // Cut to a signed 16-bit value, 65536 + 16 is 16, 32768 is -32768, 65535 is -1 and INT32_MIN is
  // 0, so these stay too narrow either way.
  for (const int columns : {16, 0, -1, 65536 + 16, 32768, 65535, INT32_MIN}) {
    call c;
    EXPECT_EQ(c.run(RAWDEV_SENSOR_TYPE1, columns), 0) << columns;
    EXPECT_TRUE(c.untouched()) << columns;
  }
}

TEST(SigProcEx, NullBuffersAreRefused) {
  int16_t dummy = 0;
  for (int missing = 0; missing < 3; ++missing) {
    call c;
    const int16_t* raw = missing == 0 ? nullptr : c.raw.data();
    const void* params = missing == 1 ? nullptr : c.record.data();
    // One sample is enough because the call must return before it writes.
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

// Odd widths break the 2x2 mosaic between rows; 17 is the narrowest odd
// width with an output pixel. The threaded development refuses what
// sig_proc_ex refuses.
TEST(SigProcEx, TypeTwoOddOrNarrowWidthsAreRefusedByEveryEntryPoint) {
  struct Case {
    int columns;
    bool null_raw;
  };
  // 65536 + 41 is odd both whole and cut to 16 bits. The last case has a valid width, so only its
  // null frame can cause the refusal.
  const Case cases[] = {{33, false}, {17, false},  {65536 + 41, false},
                        {16, false}, {-40, false}, {40, true}};
  const std::vector<uint8_t> record(RAWDEV_TYPE2_PARAMS_SIZE, 0);
  const auto on_threads = [](const int16_t* raw, int rows, int columns,
                             int red_gain, int blue_gain, int sharpness_mode,
                             int tone_mode, int exposure_gain, int saturation,
                             const void* params, progress_fn progress,
                             void* progress_context, int16_t* out,
                             int sensor_type) {
    return detail::develop_on_threads(3, raw, rows, columns,
                                      {red_gain, blue_gain, sharpness_mode,
                                       tone_mode, exposure_gain, saturation},
                                      params, progress, progress_context, out,
                                      sensor_type);
  };
  for (const bool threaded : {false, true}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(::testing::Message()
                   << k.columns << (threaded ? " threaded" : ""));
      std::vector<int16_t> raw(30 * 64, 0), out(30 * 64, kUnwritten);
      fixture::progress_log log;
      // Process scope, because the threaded entry could allocate on a thread other than this one.
      testing::fail_allocation_at(-1, testing::scope::process);
      const int16_t* raw_in = k.null_raw ? nullptr : raw.data();
      // The unary plus turns the captureless lambda into a function pointer, giving both branches
      // one type.
      const int result = (threaded ? +on_threads : &sig_proc_ex)(
          raw_in, 30, k.columns, 256, 256, 0, 0, 256, 256, record.data(),
          &fixture::progress_log::record, &log, out.data(),
          RAWDEV_SENSOR_TYPE2);
      EXPECT_EQ(result, 0);
      EXPECT_EQ(testing::allocations_attempted(), 0);
      EXPECT_TRUE(log.calls.empty());
      for (const int16_t v : out) ASSERT_EQ(v, kUnwritten);
    }
  }
}

TEST(SigProcEx, TypeOneGoesToTheTypeOneDriver) {
  call c;
  EXPECT_EQ(c.run(RAWDEV_SENSOR_TYPE1), 1);
  EXPECT_EQ(c.log.calls.size(), 3u);
  EXPECT_EQ(testing::allocations_live(), 0);

  call direct;
  // The settings must equal those in run(), and random_raw must fill both frames alike, for the
  // pictures to be comparable.
  ASSERT_EQ(type1_driver::develop(
                direct.raw.data(), kRows, kColumns, {128, 128, 1, 0, 256, 256},
                direct.record.data(), nullptr, nullptr, direct.out.data()),
            1);
  EXPECT_EQ(c.out, direct.out);
}

}  // namespace
}  // namespace rawdev
