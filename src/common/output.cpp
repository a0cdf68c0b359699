#include "common/output.hpp"

#include <algorithm>
#include <cstddef>

#include "common/fixed.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

namespace {

// The integer part of a converted sample, read as 16 bits and clamped to
// 0..4095. Samples of 16 bits keep every result far inside the 32-bit range.
inline int16_t to_output(double v) {
  return static_cast<int16_t>(
      std::clamp(as16(static_cast<int32_t>(v)), int32_t{0}, int32_t{4095}));
}

// Evaluated in double precision in exactly this order.
inline void convert(int16_t y16, int16_t cb16, int16_t cr16, int16_t* rgb) {
  const double y = y16, cb = cb16, cr = cr16;
  const double red = (cr * 1.4) + y;
  const double green = (y - cb * 0.344) - cr * 0.713;
  const double blue = (cb * 1.771) + y;
  rgb[0] = to_output(red);
  rgb[1] = to_output(green);
  rgb[2] = to_output(blue);
}

}  // namespace

void convert_pixel(int16_t y, int16_t cb, int16_t cr, int16_t* rgb) {
  convert(y, cb, cr, rgb);
}

void output_row(const int16_t* __restrict luma_row,
                const int16_t* __restrict cb_row,
                const int16_t* __restrict cr_row, int16_t* __restrict out,
                std::ptrdiff_t width) {
  for (std::ptrdiff_t x = 0; x < width; ++x)
    convert(luma_row[x], cb_row[x], cr_row[x], out + 3 * x);
}

// For the upper bound 4095 clamp_zero_high and clamp_range agree on every
// input, so both pipelines share one conversion.
void output_band(const int16_t* luma_plane, const int16_t* cb_plane,
                 const int16_t* cr_plane, int16_t* out,
                 const output_geometry& geometry) {
  for (std::ptrdiff_t i = 0; i < geometry.band_rows; ++i) {
    const std::ptrdiff_t p0 =
        (i + geometry.first_plane_row) * geometry.plane_stride +
        geometry.first_column;
    output_row(luma_plane + p0, cb_plane + p0, cr_plane + p0,
               out + 3 * i * geometry.out_width, geometry.out_width);
  }
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
