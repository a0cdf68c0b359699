/*
 * Smooths the finished luma and colour-difference rows horizontally, one row at a time. The
 * context's two modes are resolved once, before the row loop; after that each row is filtered
 * through scratch, because a kernel reads neighbours that writing in place would already have
 * changed. Luma goes through scratch row 0, cb through row 1 and cr through row 2.
 */
#include "type1/final_chroma_filter.hpp"

#include <algorithm>
#include <cstddef>

#include "type1/context.hpp"
#include "type1/row_filters.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

namespace {

// Leans right: weights 2, 3, 2, 1 over j-1 .. j+2.
void lean_right(int16_t* __restrict c, int16_t* __restrict scratch,
                int32_t width, plane_hints hints) {
  const int32_t end = loop_end(2, width - 2, hints);
  // Each half of the sum is truncated before the halving, so the result can fall below a single
  // division by 8: samples 0, 1, 2, 1 give 6 / 4 = 1 and 2 / 4 = 0, then 1 / 2 = 0, where 8 / 8
  // would be 1.
  for (int32_t j = 2; j < end; ++j)
    scratch[j] = static_cast<int16_t>(
        ((c[j] + 2 * c[j + 1] + c[j + 2]) / 4 + (2 * c[j - 1] + 2 * c[j]) / 4) /
        2);
  type1_row_filters::keep_interior(scratch, c, width);
}

// Four samples from j-1 to j+2.
void mean_of_four(int16_t* __restrict c, int16_t* __restrict scratch,
                  int32_t width, plane_hints hints) {
  const int32_t end = loop_end(2, width - 2, hints);
  for (int32_t j = 2; j < end; ++j)
    scratch[j] =
        static_cast<int16_t>((c[j - 1] + c[j] + c[j + 1] + c[j + 2]) / 4);
  type1_row_filters::keep_interior(scratch, c, width);
}

using chroma_kernel = void (*)(int16_t*, int16_t*, int32_t, plane_hints);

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
      return nullptr;
  }
}

// The mean of each luma sample and its right neighbour; the first and last
// column keep theirs.
void mean_luma_row(const int16_t* __restrict y, int16_t* __restrict result,
                   int32_t width, plane_hints hints) {
  const int32_t end = loop_end(1, width - 1, hints);
  for (int32_t j = 1; j < end; ++j)
    result[j] = type1_row_filters::mean(y[j], y[j + 1]);
  // This reads y[0] unconditionally, so width must be at least 1; luma_mean in the caller ensures
  // it.
  result[0] = y[0];
  if (width > 1) result[width - 1] = y[width - 1];
}

}  // namespace

void type1_final_chroma_filter(plane luma, plane cb, plane cr, plane scratch,
                               const type1_context& context,
                               plane_hints hints) {
  const int32_t width = luma.width;
  // A negative width becomes 0 here, since converting it to size_t directly would give a huge
  // count.
  const std::size_t samples = static_cast<std::size_t>(std::max(width, 0));
  const bool luma_mean = context.final_luma_mode == 1 && width > 0;
  const chroma_kernel filter = select_chroma_kernel(context.final_chroma_mode);
  for (int32_t y = 0; y < luma.rows; ++y) {
    if (luma_mean) {
      mean_luma_row(luma.row(y), scratch.row(0), width, hints);
      std::copy_n(scratch.row(0), samples, luma.row(y));
    }
    // A null kernel leaves both colour planes untouched.
    if (filter != nullptr) {
      filter(cb.row(y), scratch.row(1), width, hints);
      filter(cr.row(y), scratch.row(2), width, hints);
    }
  }
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
