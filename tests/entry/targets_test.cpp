// Every copy of the pipeline that this processor can run, and sig_proc_ex
// with the copy it dispatches to, develops exactly what the scalar copy
// develops: the same output bytes, result and progress calls, for random
// frames, records and scalar arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/record_fields.hpp"
#include "entry/dispatch.hpp"
#include "entry/frames.hpp"
#include "rawdev/rawdev.h"
#include "type1/params_fields.hpp"
#include "type2/params_fields.hpp"

namespace rawdev {
namespace {

using test::frame;
using test::sequence;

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

// Random calls in the manner of the differential cases: mostly plausible
// frames, records and settings, a quarter with wrapping scalars, and records
// that are the test record with random fields or random bytes throughout.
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
      perturb(c.f.params, type2 ? type2_param_fields() : type1_param_fields());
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

struct development {
  int result = 0;
  std::vector<int16_t> out;
  std::vector<std::array<int, 2>> progress;
  int stop_at = 0;
  int go_value = 1;
};

int log_progress(int done_rows, int total_rows, void* context) {
  auto& d = *static_cast<development*>(context);
  d.progress.push_back({done_rows, total_rows});
  return int(d.progress.size()) == d.stop_at ? 0 : d.go_value;
}

// Develops c with t's copy, or through sig_proc_ex when t is empty.
development develop(const call& c, std::optional<target> t) {
  development d{0, c.f.blank_output(), {}, c.stop_at, c.go_value};
  const progress_fn progress = c.callback ? &log_progress : nullptr;
  const frame& f = c.f;
  d.result =
      t ? sig_proc_ex_with(*t, f.raw.data(), f.rows, f.columns, f.red_gain,
                           f.blue_gain, f.sharpness_mode, f.tone_mode,
                           f.exposure_gain, f.saturation, f.params.data(),
                           progress, &d, d.out.data(), f.sensor_type)
        : test::develop(f, d.out.data(), progress, &d);
  return d;
}

::testing::AssertionResult same_development(const development& expected,
                                            const development& actual) {
  if (actual.result != expected.result)
    return ::testing::AssertionFailure()
           << "result " << actual.result << ", scalar " << expected.result;
  if (actual.progress != expected.progress)
    return ::testing::AssertionFailure()
           << actual.progress.size() << " progress calls differ from scalar's "
           << expected.progress.size();
  for (std::size_t i = 0; i < expected.out.size(); ++i)
    if (actual.out[i] != expected.out[i])
      return ::testing::AssertionFailure()
             << "output sample " << i << " is " << actual.out[i] << ", scalar "
             << expected.out[i];
  return ::testing::AssertionSuccess();
}

class Targets : public ::testing::TestWithParam<int> {};

TEST_P(Targets, EveryRunnableCopyDevelopsTheScalarCopysBytes) {
  const int sensor_type = GetParam();
  std::vector<std::optional<target>> compared;
  for (const target t : runnable_targets())
    if (t != target::scalar) compared.emplace_back(t);
  compared.emplace_back(std::nullopt);
  call_maker maker(uint64_t(sensor_type) * 7919);
  for (int index = 0; index < 120; ++index) {
    const call c = maker.make(sensor_type);
    const development expected = develop(c, target::scalar);
    for (const std::optional<target> t : compared)
      EXPECT_TRUE(same_development(expected, develop(c, t)))
          << "call " << index << " (" << c.f.rows << " x " << c.f.columns
          << ") with " << (t ? target_name(*t) : "sig_proc_ex");
  }
}

INSTANTIATE_TEST_SUITE_P(SensorTypes, Targets,
                         ::testing::Values(RAWDEV_SENSOR_TYPE1,
                                           RAWDEV_SENSOR_TYPE2),
                         [](const auto& info) {
                           return "Type" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace rawdev
