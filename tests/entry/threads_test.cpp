// The bands of one frame developed on a pool of threads: the same picture
// and the same progress reports as sig_proc_ex for every thread count, and
// a stop at any band that keeps the progress contract. Run under
// ThreadSanitizer as well.
#include "rawdev/threads.hpp"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <span>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "common/memory.hpp"
#include "entry/frames.hpp"

namespace rawdev {
namespace {

using test::frame;
using test::make_frame;
using test::unwritten;
using report = std::pair<int, int>;

// Frames of one band, of several bands with and without a remainder band,
// and of many bands, for both pipelines; and a type-2 frame wide enough for
// its bands to be developed in column tiles when four are in work at once.
const frame frames[] = {
    make_frame(1, 8, 40, 1),    make_frame(1, 13, 17, 2),
    make_frame(1, 47, 64, 3),   make_frame(1, 123, 40, 4),
    make_frame(2, 14, 40, 5),   make_frame(2, 15, 34, 6),
    make_frame(2, 52, 66, 7),   make_frame(2, 125, 40, 8),
    make_frame(2, 37, 8200, 9),
};

// 0 is one thread per core; 64 is more threads than any frame has bands.
const int thread_counts[] = {0, 1, 2, 3, 7, 64};

int log_report(int done_rows, int total_rows, void* context) {
  static_cast<std::vector<report>*>(context)->emplace_back(done_rows,
                                                           total_rows);
  return 1;
}

// The reports of a single-threaded development of f.
std::vector<report> reports_of(const frame& f) {
  std::vector<report> reports;
  std::vector<int16_t> out = f.blank_output();
  EXPECT_EQ(test::develop(f, out.data(), log_report, &reports), 1);
  return reports;
}

template <typename Progress>
result develop_on(const frame& f, std::vector<int16_t>& out, int threads,
                  Progress&& progress) {
  return develop(static_cast<sensor>(f.sensor_type), f.raw, f.rows, f.columns,
                 f.values(), std::as_bytes(std::span(f.params)), out,
                 std::forward<Progress>(progress), threading{threads});
}

// Each report comes on the caller's thread once the rows it counts are
// written.
TEST(Threads, EveryThreadCountGivesThePictureAndReportsOfSigProcEx) {
  const std::thread::id caller = std::this_thread::get_id();
  for (const frame& f : frames) {
    const std::vector<int16_t> expected = test::reference_output(f);
    const std::vector<report> expected_reports = reports_of(f);
    for (const int threads : thread_counts) {
      SCOPED_TRACE(::testing::Message()
                   << "type " << f.sensor_type << ", " << f.rows << " rows, "
                   << threads << " threads");
      std::vector<int16_t> out = f.blank_output();
      std::vector<report> reports;
      bool on_caller = true;
      bool rows_written = true;
      const result r = develop_on(f, out, threads, [&](int done, int total) {
        reports.emplace_back(done, total);
        on_caller = on_caller && std::this_thread::get_id() == caller;
        const auto end = static_cast<std::ptrdiff_t>(
            static_cast<std::size_t>(done) * f.output_row_samples());
        rows_written =
            rows_written &&
            std::equal(out.begin(), out.begin() + end, expected.begin());
      });
      EXPECT_EQ(r.code, status::ok) << r.message();
      EXPECT_EQ(r.done_rows, f.output_rows());
      EXPECT_EQ(reports, expected_reports);
      EXPECT_TRUE(on_caller);
      EXPECT_TRUE(rows_written);
      EXPECT_EQ(out, expected);
    }
  }
}

// A stop at the first, second, a middle or the last report: the result and
// the reports are a single-threaded stop's, the rows before done_rows are
// written, and later bands are whole or untouched. Every thread has stopped
// and released its memory when develop returns.
TEST(Threads, StopAtAnyBandKeepsTheProgressContract) {
  for (const frame& f : {frames[3], frames[7]}) {
    const std::vector<int16_t> full = test::reference_output(f);
    const std::vector<report> expected_reports = reports_of(f);
    const int bands = static_cast<int>(expected_reports.size());
    for (const int threads : {2, 3, 8}) {
      for (const int stop_at : {0, 1, bands / 2, bands - 1}) {
        SCOPED_TRACE(::testing::Message()
                     << "type " << f.sensor_type << ", " << threads
                     << " threads, stop at report " << stop_at);
        std::vector<int16_t> out = f.blank_output();
        std::vector<report> reports;
        testing::fail_allocation_at(-1, testing::scope::process);
        const result r = develop_on(f, out, threads, [&](int done, int total) {
          reports.emplace_back(done, total);
          return static_cast<int>(reports.size()) <= stop_at;
        });
        EXPECT_EQ(testing::allocations_live(), 0);
        testing::fail_allocation_at(-1);
        const std::vector<report> expected(
            expected_reports.begin(), expected_reports.begin() + stop_at + 1);
        EXPECT_EQ(r.code, status::cancelled);
        EXPECT_EQ(r.done_rows, expected.back().first);
        EXPECT_EQ(reports, expected);
        EXPECT_TRUE(test::rows_then_whole_bands(f, out, full, r.done_rows));
      }
    }
  }
}

TEST(Threads, ExceptionFromTheProgressFunctionStopsEveryThread) {
  for (const frame& f : {frames[3], frames[7]}) {
    std::vector<int16_t> out = f.blank_output();
    testing::fail_allocation_at(-1, testing::scope::process);
    EXPECT_THROW((void)develop_on(f, out, 4,
                                  [](int done, int) -> bool {
                                    if (done == 20)
                                      throw std::runtime_error("stop");
                                    return true;
                                  }),
                 std::runtime_error);
    EXPECT_EQ(testing::allocations_live(), 0);
    testing::fail_allocation_at(-1);
    EXPECT_TRUE(
        test::rows_then_whole_bands(f, out, test::reference_output(f), 20));
  }
}

// Threaded developments started from several threads at once share no
// workers, pools or state.
TEST(Threads, CallsFromSeveralThreadsAtOnceStayApart) {
  constexpr int callers = 4;
  std::vector<std::vector<int16_t>> pictures;
  for (const frame& f : frames) pictures.push_back(test::reference_output(f));
  std::vector<int> mismatches(callers, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < callers; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 8; ++round) {
        const std::size_t i =
            static_cast<std::size_t>(t + 3 * round) % std::size(frames);
        std::vector<int16_t> out = frames[i].blank_output();
        const result r = develop_on(frames[i], out, 3, [](int, int) {});
        if (!r || out != pictures[i]) ++mismatches[static_cast<std::size_t>(t)];
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mismatches, std::vector<int>(callers, 0));
}

#if defined(__linux__)
// The threads of this process, as the system lists them.
int process_threads() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<int>(std::distance(begin(tasks), end(tasks)));
}

// Thread count 0 starts one thread per CPU the caller may run on, counting
// its own, not one per CPU of the machine.
TEST(Threads, ThreadCountZeroIsOnePerCpuTheCallerMayRunOn) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  if (CPU_COUNT(&allowed) < 3) GTEST_SKIP() << "needs 3 CPUs to narrow to 2";
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &two), ++kept;
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  // Forty bands, each long enough that every worker started is still
  // developing at the first report.
  const frame f = make_frame(1, 403, 1000, 10);
  // A development on two threads first: a sanitizer starts threads of its
  // own with the first thread, and those are then among the threads before.
  std::vector<int16_t> out = f.blank_output();
  ASSERT_TRUE(develop_on(f, out, 2, [](int, int) {}));
  const int before = process_threads();
  int most = 0;
  const result r = develop_on(
      f, out, 0, [&](int, int) { most = std::max(most, process_threads()); });
  ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
  EXPECT_EQ(r.code, status::ok) << r.message();
  EXPECT_EQ(most, before + 1);
  EXPECT_EQ(out, test::reference_output(f));
}
#endif

TEST(Threads, NegativeThreadCountIsRefused) {
  const frame& f = frames[2];
  std::vector<int16_t> out = f.blank_output();
  const result r = develop_on(f, out, -1, [](int, int) {});
  EXPECT_EQ(r.code, status::invalid_argument);
  EXPECT_EQ(r.what, argument::threads);
  EXPECT_EQ(r.message(), "threads must be 0 or more, got -1");
  EXPECT_EQ(out, f.blank_output());
}

}  // namespace
}  // namespace rawdev
