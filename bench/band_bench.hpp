// Runs one stage family over a band of a developed frame: the band's planes
// are filled by a full band step first, and restored before every timed call,
// so each call sees the data the pipeline would hand it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace rawdev::bench {

// A pool of planes with a snapshot to restore.
struct PlanePool {
  std::vector<std::vector<int16_t>> planes;
  std::vector<std::vector<int16_t>> snapshot;
  std::vector<int16_t*> pointers;

  PlanePool(size_t count, const std::vector<size_t>& samples) {
    planes.resize(count);
    for (size_t n = 0; n < count; ++n) planes[n].assign(samples[n], 0);
    for (auto& p : planes) pointers.push_back(p.data());
  }
  void save() { snapshot = planes; }
  void restore() {
    for (size_t n = 0; n < planes.size(); ++n)
      std::copy(snapshot[n].begin(), snapshot[n].end(), planes[n].begin());
  }
  int16_t* operator[](int n) { return pointers[static_cast<size_t>(n)]; }
};

template <typename Band, typename Stage>
void run_stage(benchmark::State& state, Band& band, Stage stage) {
  for (auto _ : state) {
    state.PauseTiming();
    band.pool.restore();
    state.ResumeTiming();
    stage(band);
    benchmark::ClobberMemory();
  }
  state.counters["Mpix"] = benchmark::Counter(
      band.pixels() / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace rawdev::bench
