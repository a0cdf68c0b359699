#include "common/output.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "entry/dispatch.hpp"

#if defined(RAWDEV_X86_64_TARGETS)
// The row conversion of the wide copies: avx2's converts sixteen pixels at a
// time with byte shuffles.
namespace rawdev::avx2 {
void output_row(const int16_t* luma_row, const int16_t* cb_row,
                const int16_t* cr_row, int16_t* out, std::ptrdiff_t width);
}
namespace rawdev::avx512 {
void output_row(const int16_t* luma_row, const int16_t* cb_row,
                const int16_t* cr_row, int16_t* out, std::ptrdiff_t width);
}
#endif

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

using row_conversion = void (*)(const int16_t*, const int16_t*, const int16_t*,
                                int16_t*, std::ptrdiff_t);

struct named_conversion {
  std::string name;
  row_conversion convert;
};

// The row conversion of every copy this processor runs that has one of its
// own here: baseline's (as the compiler vectorises it) and the wide copies'.
std::vector<named_conversion> row_conversions() {
  std::vector<named_conversion> conversions{{"baseline", &output_row}};
#if defined(RAWDEV_X86_64_TARGETS)
  for (const target t : runnable_targets()) {
    if (t == target::avx2) conversions.push_back({"avx2", &avx2::output_row});
    if (t == target::avx512)
      conversions.push_back({"avx512", &avx512::output_row});
  }
#endif
  return conversions;
}

struct planes {
  std::vector<int16_t> luma, cb, cr;
  void add(int16_t y, int16_t b, int16_t r) {
    luma.push_back(y);
    cb.push_back(b);
    cr.push_back(r);
  }
};

// Converts the planes with convert in rows of width pixels (the last row
// shorter) and expects convert_pixel's triples, with nothing written past a
// row's last pixel.
void expect_rows_convert_per_pixel(const named_conversion& c, const planes& p,
                                   std::ptrdiff_t width) {
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(p.luma.size());
  constexpr int16_t untouched = -12345;
  std::vector<int16_t> out(3 * static_cast<std::size_t>(n) + 3, untouched);
  for (std::ptrdiff_t x0 = 0; x0 < n; x0 += width) {
    const std::ptrdiff_t w = std::min(width, n - x0);
    c.convert(p.luma.data() + x0, p.cb.data() + x0, p.cr.data() + x0,
              out.data() + 3 * x0, w);
    ASSERT_EQ(out[3 * (x0 + w)], untouched)
        << c.name << " wrote past a row of " << w;
  }
  for (std::ptrdiff_t x = 0; x < n; ++x) {
    std::array<int16_t, 3> expected{};
    convert_pixel(p.luma[x], p.cb[x], p.cr[x], expected.data());
    const std::array<int16_t, 3> actual{out[3 * x], out[3 * x + 1],
                                        out[3 * x + 2]};
    ASSERT_EQ(actual, expected)
        << c.name << ", pixel " << x << " of rows of " << width << ": Y "
        << p.luma[x] << ", Cb " << p.cb[x] << ", Cr " << p.cr[x];
  }
}

// Every 12-bit luma against a spread of colour differences: the ends of
// the 12-bit and 16-bit ranges, both signs near zero, multiples of five
// (where Cr x 1.4 falls just below an integer) and steps through the range.
TEST(OutputRow, EveryCopyConvertsTwelveBitLumaAsThePixelConversion) {
  std::vector<int16_t> differences{-32768, -32767, -2048, -2047, -1,   0,
                                   1,      5,      45,    2045,  2047, 32767};
  for (int32_t d = -2048; d < 2048; d += 89)
    differences.push_back(static_cast<int16_t>(d));
  planes p;
  for (const int16_t b : differences)
    for (const int16_t r : differences)
      for (int32_t y = 0; y < 4096; ++y) p.add(static_cast<int16_t>(y), b, r);
  for (const named_conversion& c : row_conversions())
    expect_rows_convert_per_pixel(c, p, 2000);
}

// Samples anywhere in 16 bits, whose results wrap through 16 bits before
// the clamp, in rows of every width up to three vectors of sixteen and some
// longer ones, so that rows end after every count of leftover pixels.
TEST(OutputRow, EveryCopyConvertsAnySamplesInRowsOfAnyWidth) {
  std::mt19937 random(18);
  std::uniform_int_distribution<int32_t> sample(-32768, 32767);
  planes p;
  for (int k = 0; k < 100000; ++k)
    p.add(static_cast<int16_t>(sample(random)),
          static_cast<int16_t>(sample(random)),
          static_cast<int16_t>(sample(random)));
  std::vector<std::ptrdiff_t> widths{63, 1000, 1007, 4095};
  for (std::ptrdiff_t width = 1; width <= 48; ++width) widths.push_back(width);
  for (const named_conversion& c : row_conversions())
    for (const std::ptrdiff_t width : widths)
      expect_rows_convert_per_pixel(c, p, width);
}

}  // namespace
}  // namespace rawdev
