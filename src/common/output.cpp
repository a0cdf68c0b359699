#include "common/output.hpp"

#include <cstddef>

#include "common/fixed.hpp"
#include "common/primitives.hpp"
#include "type1/context.hpp"
#include "type2/context.hpp"

namespace rawdev {

namespace {

// Evaluated in double precision in exactly this order; the integer part of
// each result is read as 16 bits and clamped to 0..4095.
inline void convert(int16_t y16, int16_t cb16, int16_t cr16, int16_t* rgb) {
  const double y = y16, cb = cb16, cr = cr16;
  const double red = (cr * 1.4) + y;
  const double green = (y - cb * 0.344) - cr * 0.713;
  const double blue = (cb * 1.771) + y;
  rgb[0] = static_cast<int16_t>(clamp_range(trunc32(red), 4095, 0));
  rgb[1] = static_cast<int16_t>(clamp_range(trunc32(green), 4095, 0));
  rgb[2] = static_cast<int16_t>(clamp_range(trunc32(blue), 4095, 0));
}

void convert_band(const int16_t* luma, const int16_t* cb, const int16_t* cr,
                  int16_t* out, std::ptrdiff_t plane_width,
                  std::ptrdiff_t first_plane_row, std::ptrdiff_t first_column,
                  std::ptrdiff_t band_rows, std::ptrdiff_t out_width) {
  for (std::ptrdiff_t i = 0; i < band_rows; ++i) {
    const std::ptrdiff_t p0 =
        (i + first_plane_row) * plane_width + first_column;
    int16_t* row_out = out + 3 * i * out_width;
    for (std::ptrdiff_t x = 0; x < out_width; ++x) {
      const std::ptrdiff_t p = p0 + x;
      convert(luma[p], cb[p], cr[p], row_out + 3 * x);
    }
  }
}

}  // namespace

void convert_pixel(int16_t y, int16_t cb, int16_t cr, int16_t* rgb) {
  convert(y, cb, cr, rgb);
}

// For the upper bound 4095 clamp_zero_high and clamp_range agree on every
// input, so both pipelines share one conversion.
void type1_output(const int16_t* luma_plane, const int16_t* cb_plane,
                  const int16_t* cr_plane, int16_t* out,
                  const type1_context& context) {
  convert_band(luma_plane, cb_plane, cr_plane, out + context.out_offset,
               context.plane_width, 0, 6, context.band_rows, context.out_width);
}

void type2_output(const int16_t* luma_plane, const int16_t* cb_plane,
                  const int16_t* cr_plane, int16_t* out,
                  const type2_context& context) {
  convert_band(luma_plane, cb_plane, cr_plane, out + context.out_offset,
               context.plane_width, context.first_band == 1 ? 0 : 3, 5,
               context.band_rows, context.out_width);
}

}  // namespace rawdev
