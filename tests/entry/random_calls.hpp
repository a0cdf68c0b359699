// Random calls of sig_proc_ex in the manner of the differential cases, the
// same on every platform: mostly plausible frames, records and settings, a
// quarter with wrapping scalars, records that are the test record with random
// fields or random bytes throughout, and callbacks that stop the work.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "common/record_fields.hpp"
#include "entry/frames.hpp"
#include "rawdev/rawdev.h"
#include "type1/params_fields.hpp"
#include "type2/params_fields.hpp"

namespace rawdev::test {

constexpr int32_t int32_min = std::numeric_limits<int32_t>::min();
constexpr int32_t int32_max = std::numeric_limits<int32_t>::max();

// One call: the frame, and how the callback answers (none, or go_value until
// its stop_at-th call, which returns 0).
struct call {
  frame f;
  bool callback;
  int stop_at;
  int go_value;
};

class call_maker {
 public:
  explicit call_maker(uint64_t seed) : random_(seed) {}

  call make(int sensor_type) {
    const bool type2 = sensor_type == RAWDEV_SENSOR_TYPE2;
    // Heights with and without a remainder band; widths of every residue
    // against the vector lengths, type 2's even.
    const int rows = type2 ? between(15, 48) : between(4, 45);
    int columns = chance(10) ? between(17, 600) : between(17, 120);
    if (type2) columns += columns % 2;
    call c{test::make_frame(sensor_type, rows, columns, random_.next()), true,
           0, 1};
    if (chance(25)) {
      c.f.red_gain = wild();
      c.f.blue_gain = wild();
      c.f.exposure_gain = wild();
      c.f.saturation = wild();
    }
    c.f.sharpness_mode = chance(80) ? between(0, 4) : between(-3, 8);
    c.f.tone_mode = chance(80) ? between(0, 5) : between(-3, 8);
    fill_raw(c.f);
    if (chance(30)) {
      for (uint8_t& byte : c.f.params) byte = uint8_t(random_.next());
    } else {
      perturb(c.f.params, type2 ? type2_fields.view() : type1_fields.view());
    }
    c.stop_at = chance(20) ? between(1, 4) : 0;
    c.callback = c.stop_at != 0 || chance(85);
    const int go_values[] = {1, 1, -1, 2, int32_max, int32_min};
    c.go_value = go_values[between(0, 5)];
    return c;
  }

 private:
  int between(int lo, int hi) {
    return lo + int(random_.next() % uint64_t(hi - lo + 1));
  }
  bool chance(int percent) { return between(0, 99) < percent; }
  int32_t wild() {
    const int32_t values[] = {-1,
                              -128,
                              0,
                              int32_max,
                              int32_min,
                              70000,
                              int32_t(uint32_t(random_.next()))};
    return chance(50) ? values[between(0, 6)] : between(-1000, 40000);
  }

  // Samples out of 0..4095 now and then, or a frame of uniform noise, with
  // or without many of them.
  void fill_raw(frame& f) {
    const int kind = between(0, 99);
    for (int16_t& sample : f.raw) {
      const int u = between(0, 99);
      if (kind < 15)
        sample = int16_t(u < 40 ? between(-32768, 32767) : between(0, 4095));
      else if (kind < 30)
        sample = int16_t(between(0, 4095));
      if (u == 0) sample = int16_t(between(-32768, 32767));
      if (u == 1) sample = int16_t(chance(50) ? between(-5, -1) : 4096);
    }
  }

  // Sets some fields of the record to random values in their range, half of
  // them small, as the modes are.
  void perturb(std::vector<uint8_t>& record,
               std::span<const record_field> fields) {
    for (const record_field& field : fields) {
      if (!chance(15)) continue;
      const int64_t low = field_min(field), high = field_max(field);
      const int64_t value =
          chance(50) ? std::min<int64_t>(high, between(0, 8))
                     : low + int64_t(random_.next() % uint64_t(high - low + 1));
      write_record_field(record.data(), field, value);
    }
  }

  sequence random_;
};

// What a call hands back: its result, output and progress calls.
struct development {
  int result = 0;
  std::vector<int16_t> out;
  std::vector<std::array<int, 2>> progress;
  int stop_at = 0;
  int go_value = 1;
};

inline int log_progress(int done_rows, int total_rows, void* context) {
  auto& d = *static_cast<development*>(context);
  d.progress.push_back({done_rows, total_rows});
  return int(d.progress.size()) == d.stop_at ? 0 : d.go_value;
}

// Develops c through entry, a function with sig_proc_ex's arguments.
template <typename Entry>
development develop_call(const call& c, Entry&& entry) {
  development d{0, c.f.blank_output(), {}, c.stop_at, c.go_value};
  const frame& f = c.f;
  d.result = entry(f.raw.data(), f.rows, f.columns, f.red_gain, f.blue_gain,
                   f.sharpness_mode, f.tone_mode, f.exposure_gain, f.saturation,
                   f.params.data(), c.callback ? &log_progress : nullptr, &d,
                   d.out.data(), f.sensor_type);
  return d;
}

}  // namespace rawdev::test
