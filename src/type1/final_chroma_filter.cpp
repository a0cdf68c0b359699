#include "type1/final_chroma_filter.hpp"

#include <algorithm>
#include <cstddef>

#include "common/memory.hpp"
#include "type1/context.hpp"

namespace rawdev::inline RAWDEV_TARGET {

namespace {

// One row of the colour-difference low-pass; the two outermost columns on
// each side keep their values.
void filter_chroma_row(const int16_t* c, int16_t* result, int32_t width,
                       int32_t mode) {
  for (int32_t j = 0; j < width; ++j) {
    if (j < 2 || j >= width - 2) {
      result[j] = c[j];
      continue;
    }
    int32_t v = c[j];
    switch (mode) {
      case 1:
        v = (c[j] + c[j + 1]) / 2;
        break;
      case 2:
        v = (c[j - 1] + 2 * c[j] + c[j + 1]) / 4;
        break;
      case 3:
        // Leans right: weights 2, 3, 2, 1 over j-1 .. j+2.
        v = ((c[j] + 2 * c[j + 1] + c[j + 2]) / 4 +
             (2 * c[j - 1] + 2 * c[j]) / 4) /
            2;
        break;
      case 4:
        v = (c[j - 1] + c[j] + c[j + 1] + c[j + 2]) / 4;
        break;
      case 5:
        v = ((c[j - 2] + 2 * c[j - 1] + c[j]) / 4 +
             (c[j] + 2 * c[j + 1] + c[j + 2]) / 4) /
            2;
        break;
      default:
        break;
    }
    result[j] = static_cast<int16_t>(v);
  }
}

}  // namespace

int type1_final_chroma_filter(int16_t* luma_plane, int16_t* cb_plane,
                              int16_t* cr_plane, const type1_context& context) {
  const int32_t width = context.plane_width;
  const int32_t rows = context.band_rows;
  const std::size_t count =
      width > 0 && rows > 0 ? static_cast<std::size_t>(width) * rows : 0;

  int16_t* luma_result = allocate_array<int16_t>(count);
  int16_t* cb_result = luma_result ? allocate_array<int16_t>(count) : nullptr;
  int16_t* cr_result = cb_result ? allocate_array<int16_t>(count) : nullptr;
  if (cr_result == nullptr) {
    release(cb_result);
    release(luma_result);
    return 0;
  }

  // The luma keeps only its first and last column; elsewhere mode 1 averages
  // each sample with its right neighbour.
  for (int32_t row = 0; row < rows; ++row) {
    const int16_t* y = luma_plane + row * width;
    int16_t* result = luma_result + row * width;
    for (int32_t j = 0; j < width; ++j) {
      const bool border = j == 0 || j == width - 1;
      result[j] = border || context.final_luma_mode != 1
                      ? y[j]
                      : static_cast<int16_t>((y[j] + y[j + 1]) / 2);
    }
  }
  std::copy_n(luma_result, count, luma_plane);

  for (int32_t row = 0; row < rows; ++row) {
    filter_chroma_row(cb_plane + row * width, cb_result + row * width, width,
                      context.final_chroma_mode);
    filter_chroma_row(cr_plane + row * width, cr_result + row * width, width,
                      context.final_chroma_mode);
  }
  std::copy_n(cb_result, count, cb_plane);
  std::copy_n(cr_result, count, cr_plane);

  release(cr_result);
  release(cb_result);
  release(luma_result);
  return 1;
}

}  // namespace rawdev::inline RAWDEV_TARGET
