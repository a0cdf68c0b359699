/*
 * Smooths the luma and the two colour differences of a band along each row, with separate mode
 * settings for luma and colour. The plane function allocates three scratch rows and passes each
 * band row through the row function, which works in place. Filtered samples go to scratch first,
 * so a kernel reads unfiltered neighbours throughout. No row depends on another, so the same
 * scratch serves the whole band.
 */
#include "type1/final_chroma_filter.hpp"

#include <algorithm>
#include <cstddef>

#include "common/memory.hpp"
#include "type1/context.hpp"
#include "type1/row_filters.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

namespace {

// Leans right: weights 2, 3, 2, 1 over j-1 .. j+2.
void lean_right(int16_t* __restrict c, int16_t* __restrict scratch,
                int32_t width) {
  // The bounds keep j - 1 and j + 2 inside the row. Both quarter sums and the final halving
  // truncate separately, so the result can differ from one division by 8: samples 3, 0, 0, 3 give
  // 0 + 1, halved to 0, where 9 / 8 would give 1.
  for (int32_t j = 2; j < width - 2; ++j)
    scratch[j] = static_cast<int16_t>(
        ((c[j] + 2 * c[j + 1] + c[j + 2]) / 4 + (2 * c[j - 1] + 2 * c[j]) / 4) /
        2);
  type1_row_filters::keep_interior(scratch, c, width);
}

// Four samples from j-1 to j+2.
void mean_of_four(int16_t* __restrict c, int16_t* __restrict scratch,
                  int32_t width) {
  // The sum is formed in int, so four 16-bit samples cannot overflow it; a negative sum truncates
  // toward zero, -3 / 4 giving 0.
  for (int32_t j = 2; j < width - 2; ++j)
    scratch[j] =
        static_cast<int16_t>((c[j - 1] + c[j] + c[j + 1] + c[j + 2]) / 4);
  type1_row_filters::keep_interior(scratch, c, width);
}

using chroma_kernel = void (*)(int16_t*, int16_t*, int32_t);

// Modes other than 1..5 leave the colour differences as they are.
chroma_kernel select_chroma_kernel(int32_t mode) {
  switch (mode) {
    case 1:
      return type1_row_filters::mean_right;
    case 2:
      return type1_row_filters::smooth_121;
    case 3:
      return lean_right;
    case 4:
      return mean_of_four;
    case 5:
      return type1_row_filters::smooth_12221;
    default:
      // A null kernel tells the row function to skip both colour rows.
      return nullptr;
  }
}

// The mean of each luma sample and its right neighbour; the first and last
// column keep theirs.
void mean_luma_row(const int16_t* __restrict y, int16_t* __restrict result,
                   int32_t width) {
  for (int32_t j = 1; j < width - 1; ++j)
    result[j] = type1_row_filters::mean(y[j], y[j + 1]);
  // Needs a width of at least 1, which the caller checks; at width 1 this is the only sample
  // written.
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
  // Each allocation is tried only if the one before succeeded, so this one test catches a failure
  // of any of them, before a plane has been modified.
  if (cr_result == nullptr) {
    release(cb_result);
    release(luma_result);
    return 0;
  }
  for (int32_t i = 0; i < context.band_rows; ++i) {
    // Widened before multiplying so that the offset is not formed in 32 bits where pointers are
    // wider.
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

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
