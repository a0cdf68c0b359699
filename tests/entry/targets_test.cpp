// Every copy of the pipeline that this processor can run, and sig_proc_ex
// with the copy it dispatches to, develops exactly what the scalar copy
// develops: the same output bytes, result and progress calls, for random
// frames, records and scalar arguments.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "entry/dispatch.hpp"
#include "entry/random_calls.hpp"
#include "rawdev/rawdev.h"

namespace rawdev {
namespace {

using test::call;
using test::call_maker;
using test::develop_call;
using test::development;

// Develops c with t's copy, or through sig_proc_ex when t is empty.
development develop(const call& c, std::optional<target> t) {
  if (!t) return develop_call(c, &sig_proc_ex);
  return develop_call(
      c, [&](auto... arguments) { return sig_proc_ex_with(*t, arguments...); });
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
