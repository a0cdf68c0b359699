/*
 * Checks the conversion of single luma and chroma triples to three output samples at the edges of
 * truncation, clamping and 16-bit wrapping.
 */
#include "common/output.hpp"

#include <gtest/gtest.h>

#include <array>

namespace rawdev {
namespace {

struct Case {
  const char* what;
  int16_t y, cb, cr;
  std::array<int16_t, 3> rgb;
};

// In the last case 30000 x 1.4 is 42000, which reads as -23536 in 16 bits, so red ends at 0, not
// 4095.
TEST(ConvertPixel, TruncatesDoubleResultsThenClamps) {
  const Case cases[] = {
      {"grey", 100, 0, 0, {100, 100, 100}},
      {"45 x 1.4 is just below 63", 0, 0, 45, {62, 0, 0}},
      {"green just below 60", 0, -191, 8, {11, 59, 0}},
      {"red above full scale", 4095, 0, 2047, {4095, 2635, 4095}},
      {"small negatives truncate to zero", 0, -1, 0, {0, 0, 0}},
      {"red wraps through 16 bits", 0, 0, 30000, {0, 0, 0}},
  };
  for (const Case& k : cases) {
    std::array<int16_t, 3> rgb{};
    convert_pixel(k.y, k.cb, k.cr, rgb.data());
    EXPECT_EQ(rgb, k.rgb) << k.what;
  }
}

}  // namespace
}  // namespace rawdev
