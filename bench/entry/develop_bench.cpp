#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <thread>
#include <vector>

#include "bench_frames.hpp"
#include "demo/default_records.hpp"
#include "rawdev/rawdev.h"
#include "rawdev/threads.hpp"

namespace rawdev::bench {
namespace {

// The demo frame of one sensor type with its record, settings and an output
// buffer.
struct Frame {
  const std::vector<int16_t>& raw;
  const std::vector<uint8_t> record;
  const tool::ScalarSettings& settings;
  const int out_rows, out_columns;
  std::vector<int16_t> out;

  explicit Frame(int sensor)
      : raw(demo_frame(sensor)),
        record(tool::default_record(sensor)),
        settings(tool::default_settings(sensor)),
        out_rows(kFrameRows - (sensor == 1 ? 3 : 5)),
        out_columns(kFrameColumns - 16),
        out(size_t{3} * out_rows * out_columns) {}
  double megapixels() const { return double(out_rows) * out_columns / 1e6; }
};

// A whole 6016 x 4016 frame through sig_proc_ex with the demo's record and
// settings; the rate counter Mpix is megapixels of output per second, and the
// median of five runs is reported.
void BM_DevelopFrame(benchmark::State& state) {
  const int sensor = static_cast<int>(state.range(0));
  Frame f(sensor);
  const tool::ScalarSettings& s = f.settings;
  for (auto _ : state) {
    const int ok = sig_proc_ex(
        f.raw.data(), kFrameRows, kFrameColumns, s.red_gain, s.blue_gain,
        s.sharpness_mode, s.tone_mode, s.exposure_gain, s.saturation,
        f.record.data(), nullptr, nullptr, f.out.data(), sensor);
    if (ok != 1) state.SkipWithError("sig_proc_ex failed");
    benchmark::DoNotOptimize(f.out.data());
    benchmark::ClobberMemory();
  }
  state.counters["Mpix"] = benchmark::Counter(
      f.megapixels(), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DevelopFrame)
    ->ArgName("sensor")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same frame through the checked API with its bands on a pool of
// threads (0: one per core), timed by the wall clock. MP/s per thread
// against the 1-thread run gives the scaling: 1.0 is perfect. The CPU time
// is the whole process's: against the 1-thread run it shows the work the
// threads add, which a machine busy with other work does not hide.
void BM_DevelopFrameOnThreads(benchmark::State& state) {
  const int sensor = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  Frame f(sensor);
  for (auto _ : state) {
    const result r =
        develop(static_cast<rawdev::sensor>(sensor), f.raw, kFrameRows,
                kFrameColumns, f.settings, std::as_bytes(std::span(f.record)),
                f.out, threading{threads});
    if (!r) state.SkipWithError(r.message().c_str());
    benchmark::DoNotOptimize(f.out.data());
    benchmark::ClobberMemory();
  }
  const double used =
      threads > 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
  const double megapixels = f.megapixels();
  state.counters["threads"] = used;
  state.counters["MP/s"] = benchmark::Counter(
      megapixels, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["MP/s/thread"] = benchmark::Counter(
      megapixels / used, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DevelopFrameOnThreads)
    ->ArgNames({"sensor", "threads"})
    ->ArgsProduct({{1, 2}, {1, 2, 4, 8, 0}})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The machine's own scaling, for comparison with the scaling above: on
// threads threads (0: one per core), arithmetic that touches no memory
// (16-bit multiplies and adds over 64 lanes held in registers, as the
// pipelines' loops do them). Cores that share execution units or clocks,
// with each other or with other guests of the host, scale this below 1.0,
// and a development bound by its arithmetic scales no better; one that
// also waits on memory may gain a little where shared cores overlap the
// waits. The rate counter is million lane updates per second per thread.
void multiply_lanes(std::int64_t rounds, std::int16_t* sum) {
  std::int16_t lanes[64];
  for (int i = 0; i < 64; ++i) lanes[i] = static_cast<std::int16_t>(i);
  for (std::int64_t r = 0; r < rounds; ++r)
    for (std::int16_t& lane : lanes)
      lane = static_cast<std::int16_t>(lane * 3 + 1);
  *sum = 0;
  for (const std::int16_t lane : lanes)
    *sum = static_cast<std::int16_t>(*sum + lane);
}

void BM_MachineScaling(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const int used =
      threads > 0
          ? threads
          : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  constexpr std::int64_t rounds = 4'000'000;
  std::vector<std::int16_t> sums(static_cast<std::size_t>(used));
  for (auto _ : state) {
    std::vector<std::thread> workers;
    for (int t = 0; t < used; ++t)
      workers.emplace_back(multiply_lanes, rounds, &sums[t]);
    for (std::thread& worker : workers) worker.join();
    benchmark::DoNotOptimize(sums.data());
  }
  state.counters["threads"] = used;
  state.counters["M/s/thread"] = benchmark::Counter(
      rounds * 64 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MachineScaling)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace rawdev::bench
