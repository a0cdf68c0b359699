// Horizontal low-pass kernels shared by the chroma smoothing and the final
// chroma filter. Each filters columns 2 .. width - 3 of one row in place,
// reading only the row's input values; the two outermost columns on each side
// keep theirs. scratch holds width samples.
#pragma once

#include <algorithm>
#include <cstdint>

#include "common/target.hpp"

namespace rawdev::inline RAWDEV_TARGET {

namespace type1_row_filters {

// Writes the filtered interior back from scratch.
inline void keep_interior(const int16_t* scratch, int16_t* c, int32_t width) {
  if (width > 4) std::copy(scratch + 2, scratch + width - 2, c + 2);
}

// (c[j] + c[j+1]) / 2.
inline void mean_right(int16_t* __restrict c, int16_t* __restrict scratch,
                       int32_t width) {
  for (int32_t j = 2; j < width - 2; ++j)
    scratch[j] = static_cast<int16_t>((c[j] + c[j + 1]) / 2);
  keep_interior(scratch, c, width);
}

// (c[j-1] + 2 c[j] + c[j+1]) / 4.
inline void smooth_121(int16_t* __restrict c, int16_t* __restrict scratch,
                       int32_t width) {
  for (int32_t j = 2; j < width - 2; ++j)
    scratch[j] = static_cast<int16_t>((c[j - 1] + 2 * c[j] + c[j + 1]) / 4);
  keep_interior(scratch, c, width);
}

// ((c[j-2] + 2 c[j-1] + c[j]) / 4 + (c[j] + 2 c[j+1] + c[j+2]) / 4) / 2: the
// mean of the 1-2-1 smoothed neighbours, each of which is formed once (it
// always fits in 16 bits).
inline void smooth_12221(int16_t* __restrict c, int16_t* __restrict scratch,
                         int32_t width) {
  for (int32_t k = 1; k < width - 1; ++k)
    scratch[k] = static_cast<int16_t>((c[k - 1] + 2 * c[k] + c[k + 1]) / 4);
  for (int32_t j = 2; j < width - 2; ++j)
    c[j] = static_cast<int16_t>((scratch[j - 1] + scratch[j + 1]) / 2);
}

}  // namespace type1_row_filters

}  // namespace rawdev::inline RAWDEV_TARGET
