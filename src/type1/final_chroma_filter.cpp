#include "type1/final_chroma_filter.hpp"

#include <algorithm>
#include <cstddef>

#include "common/memory.hpp"
#include "type1/context.hpp"

namespace rawdev::inline RAWDEV_TARGET {

namespace {

// One row of the colour-difference low-pass; the two outermost columns on
// each side keep their values.
template <int32_t Mode>
void filter_chroma_row(const int16_t* __restrict c, int16_t* __restrict result,
                       int32_t width) {
  for (int32_t j = 0; j < std::min(2, width); ++j) result[j] = c[j];
  for (int32_t j = 2; j < width - 2; ++j) {
    int32_t v;
    if constexpr (Mode == 1) {
      v = (c[j] + c[j + 1]) / 2;
    } else if constexpr (Mode == 2) {
      v = (c[j - 1] + 2 * c[j] + c[j + 1]) / 4;
    } else if constexpr (Mode == 3) {
      // Leans right: weights 2, 3, 2, 1 over j-1 .. j+2.
      v = ((c[j] + 2 * c[j + 1] + c[j + 2]) / 4 +
           (2 * c[j - 1] + 2 * c[j]) / 4) /
          2;
    } else if constexpr (Mode == 4) {
      v = (c[j - 1] + c[j] + c[j + 1] + c[j + 2]) / 4;
    } else {
      v = ((c[j - 2] + 2 * c[j - 1] + c[j]) / 4 +
           (c[j] + 2 * c[j + 1] + c[j + 2]) / 4) /
          2;
    }
    result[j] = static_cast<int16_t>(v);
  }
  for (int32_t j = std::max(2, width - 2); j < width; ++j) result[j] = c[j];
}

using chroma_kernel = void (*)(const int16_t*, int16_t*, int32_t);

// Modes other than 1..5 leave the colour differences as they are.
chroma_kernel select_chroma_kernel(int32_t mode) {
  switch (mode) {
    case 1:
      return filter_chroma_row<1>;
    case 2:
      return filter_chroma_row<2>;
    case 3:
      return filter_chroma_row<3>;
    case 4:
      return filter_chroma_row<4>;
    case 5:
      return filter_chroma_row<5>;
    default:
      return nullptr;
  }
}

// The mean of each luma sample and its right neighbour; the first and last
// column keep theirs.
void mean_luma_row(const int16_t* __restrict y, int16_t* __restrict result,
                   int32_t width) {
  for (int32_t j = 1; j < width - 1; ++j)
    result[j] = static_cast<int16_t>((y[j] + y[j + 1]) / 2);
  result[0] = y[0];
  if (width > 1) result[width - 1] = y[width - 1];
}

}  // namespace

void type1_final_chroma_filter_row(int16_t* luma_row, int16_t* cb_row,
                                   int16_t* cr_row, int16_t* scratch_luma,
                                   int16_t* scratch_cb, int16_t* scratch_cr,
                                   const type1_context& context) {
  const int32_t width = context.plane_width;
  const std::size_t samples = static_cast<std::size_t>(std::max(width, 0));
  if (context.final_luma_mode == 1 && width > 0) {
    mean_luma_row(luma_row, scratch_luma, width);
    std::copy_n(scratch_luma, samples, luma_row);
  }
  const chroma_kernel filter = select_chroma_kernel(context.final_chroma_mode);
  if (filter != nullptr) {
    filter(cb_row, scratch_cb, width);
    filter(cr_row, scratch_cr, width);
    std::copy_n(scratch_cb, samples, cb_row);
    std::copy_n(scratch_cr, samples, cr_row);
  }
}

int type1_final_chroma_filter(int16_t* luma_plane, int16_t* cb_plane,
                              int16_t* cr_plane, const type1_context& context) {
  const int32_t width = context.plane_width;
  const std::size_t row_samples = static_cast<std::size_t>(std::max(width, 0));

  int16_t* luma_result = allocate_array<int16_t>(row_samples);
  int16_t* cb_result =
      luma_result ? allocate_array<int16_t>(row_samples) : nullptr;
  int16_t* cr_result =
      cb_result ? allocate_array<int16_t>(row_samples) : nullptr;
  if (cr_result == nullptr) {
    release(cb_result);
    release(luma_result);
    return 0;
  }
  for (int32_t i = 0; i < context.band_rows; ++i) {
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(i) * width;
    type1_final_chroma_filter_row(luma_plane + row, cb_plane + row,
                                  cr_plane + row, luma_result, cb_result,
                                  cr_result, context);
  }
  release(cr_result);
  release(cb_result);
  release(luma_result);
  return 1;
}

}  // namespace rawdev::inline RAWDEV_TARGET
