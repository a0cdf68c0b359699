#include "common/lanes.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace rawdev {
namespace {

// Operands at the ends of the unsigned and signed 16-bit ranges, around the
// powers of two where the halves of a product meet, and a spread between.
std::vector<uint16_t> operands() {
  std::vector<uint16_t> values = {0,    1,     2,     3,     7,     8,
                                  127,  128,   129,   255,   256,   4095,
                                  4096, 32767, 32768, 32769, 65534, 65535};
  for (uint32_t v = 5; v < 65536; v += 2731) values.push_back(uint16_t(v));
  return values;
}

template <int shift>
void expect_shifted_products(const std::vector<uint16_t>& values) {
  for (const uint16_t a : values) {
    for (const uint16_t b : values) {
      const auto expected =
          static_cast<uint16_t>((uint32_t{a} * uint32_t{b}) >> shift);
      ASSERT_EQ(shifted_product<shift>(a, b), expected)
          << a << " x " << b << " >> " << shift;
      ASSERT_EQ(shifted_product<shift>(a, split_factor_of<shift>(b)), expected)
          << a << " x split " << b << " >> " << shift;
    }
  }
}

// Both forms give the low 16 bits of the 32-bit product's quotient, for every
// shift and operands that carry into every bit of it.
TEST(ShiftedProduct, SplitAndWholeFactorsGiveTheLow16BitsOfTheQuotient) {
  const std::vector<uint16_t> values = operands();
  [&]<int... shifts>(std::integer_sequence<int, shifts...>) {
    (expect_shifted_products<shifts + 1>(values), ...);
  }
  (std::make_integer_sequence<int, 15>{});
}

// A scaled product truncates toward zero whatever the signs, -32768 and the
// largest factors included.
TEST(ScaledProduct, TruncatesTowardZeroForEverySign) {
  const std::vector<uint16_t> values = operands();
  for (const uint16_t v : values) {
    for (const uint16_t m : values) {
      for (const int32_t sign : {1, -1}) {
        const auto value = static_cast<int16_t>(v);
        const int64_t factor = sign * int64_t{m};
        const auto expected = static_cast<int16_t>(
            static_cast<uint16_t>((int64_t{value} * factor) / 128));
        ASSERT_EQ(scaled_product<7>(
                      value, signed_factor_of(static_cast<int32_t>(factor))),
                  expected)
            << value << " x " << factor;
        const auto expected5 = static_cast<int16_t>(
            static_cast<uint16_t>((int64_t{value} * factor) / 32));
        ASSERT_EQ(scaled_product<5>(
                      value, signed_factor_of(static_cast<int32_t>(factor))),
                  expected5)
            << value << " x " << factor;
      }
    }
  }
}

}  // namespace
}  // namespace rawdev
