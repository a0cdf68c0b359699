// Developments on several threads at once share nothing: each gives the
// picture its frame gives when developed alone. Run under ThreadSanitizer to
// catch shared state as well.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <span>
#include <thread>
#include <vector>

#include "entry/frames.hpp"
#include "rawdev/rawdev.hpp"

namespace rawdev {
namespace {

TEST(Concurrency, EightThreadsGiveThePicturesOfSingleCalls) {
  constexpr int threads = 8;
  constexpr int rounds = 50;
  // Frames of both types and of different geometries, each with its own
  // settings, so that every thread works on something different.
  std::vector<test::frame> frames;
  std::vector<std::vector<int16_t>> pictures;
  for (int i = 0; i < threads * 2; ++i) {
    const int type = 1 + i % 2;
    frames.push_back(test::make_frame(type, 17 + 3 * i, 34 + 2 * (i % 5),
                                      static_cast<uint64_t>(100 + i)));
    pictures.push_back(test::reference_output(frames.back()));
  }

  std::atomic<int> mismatches{0};
  std::atomic<int> failures{0};
  std::atomic<int> ready{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < threads) std::this_thread::yield();
      for (int round = 0; round < rounds; ++round) {
        const std::size_t i = static_cast<std::size_t>(
            (t + round * 3) % static_cast<int>(frames.size()));
        const test::frame& f = frames[i];
        std::vector<int16_t> out = f.blank_output();
        // Half the calls go through the checked API, with a progress
        // function of their own.
        int reports = 0;
        const bool developed =
            round % 2 == 0
                ? test::develop(f, out.data()) == 1
                : static_cast<bool>(develop(
                      static_cast<sensor>(f.sensor_type), f.raw, f.rows,
                      f.columns, f.values(), std::as_bytes(std::span(f.params)),
                      out, [&](int, int) { ++reports; }));
        if (!developed) failures.fetch_add(1);
        if (out != pictures[i]) mismatches.fetch_add(1);
      }
    });
  for (std::thread& w : workers) w.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace rawdev
