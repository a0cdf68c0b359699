#include "type1/row_filters.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace rawdev {
namespace {

// Samples from the whole 16-bit range: both ends, small values of either
// sign and a spread between, so every carry and sign case of the halved sums
// occurs.
std::vector<int16_t> spread_samples() {
  std::vector<int16_t> v;
  for (int32_t x = -32768; x <= 32767; x += 257)
    v.push_back(static_cast<int16_t>(x));
  for (int32_t x = -9; x <= 9; ++x) v.push_back(static_cast<int16_t>(x));
  for (const int32_t x : {-32768, -32767, -32766, 32765, 32766, 32767})
    v.push_back(static_cast<int16_t>(x));
  return v;
}

TEST(Type1RowFilters, SixteenBitMeansTruncateAsWideSumsDo) {
  const std::vector<int16_t> v = spread_samples();
  for (const int16_t a : v) {
    for (const int16_t b : v) {
      ASSERT_EQ(type1_row_filters::mean(a, b), (a + b) / 2) << a << " " << b;
      for (const int16_t c : {int16_t{-32768}, int16_t{-3}, int16_t{0},
                              int16_t{1}, int16_t{32767}, a, b}) {
        ASSERT_EQ(type1_row_filters::smooth121(a, b, c), (a + 2 * b + c) / 4)
            << a << " " << b << " " << c;
        ASSERT_EQ(type1_row_filters::smooth121(c, a, b), (c + 2 * a + b) / 4)
            << c << " " << a << " " << b;
      }
    }
  }
}

}  // namespace
}  // namespace rawdev
