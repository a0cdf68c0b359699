// Final conversion of a band's luma and colour differences into 12-bit red,
// green, blue triples in the caller's buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/target.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// Where a band's output rows sit in its planes: output row i, column x come
// from plane row first_plane_row + i, column first_column + x; plane rows
// are plane_stride samples apart.
struct output_geometry {
  std::ptrdiff_t plane_stride;
  std::ptrdiff_t first_plane_row;
  std::ptrdiff_t first_column;
  std::ptrdiff_t band_rows;
  std::ptrdiff_t out_width;
};

// Converts band_rows rows of out_width pixels into out (three samples a
// pixel, rows packed).
void output_band(const int16_t* luma_plane, const int16_t* cb_plane,
                 const int16_t* cr_plane, int16_t* out,
                 const output_geometry& geometry);

// Converts width pixels of one plane row into out (three samples a pixel).
void output_row(const int16_t* luma_row, const int16_t* cb_row,
                const int16_t* cr_row, int16_t* out, std::ptrdiff_t width);

// One pixel of the conversion, exposed for tests: writes red, green, blue.
void convert_pixel(int16_t y, int16_t cb, int16_t cr, int16_t* rgb);

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
