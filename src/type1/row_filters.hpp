// Horizontal low-pass kernels shared by the chroma smoothing and the final
// chroma filter. Each filters columns 2 .. width - 3 of one row in place,
// reading only the row's input values; the two outermost columns on each side
// keep theirs. scratch holds width samples, or a padded row with padded
// planes. Their two- and three-tap means serve the pre-filter and the final
// luma mean too.
#pragma once

#include <algorithm>
#include <cstdint>

#include "common/plane.hpp"
#include "common/target.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

namespace type1_row_filters {

// (a + b) / 2 and (a + 2 b + c) / 4 of 16-bit samples, truncated toward zero,
// in 16-bit lanes: halving each sample before adding never overflows and
// gives the floored quotient; the sum's low bits and its sign give the step
// from floor to truncation. The step is masked by the floor's sign rather
// than selected, so that a later stage's arithmetic is not formed twice.
inline int16_t mean(int16_t a, int16_t b) {
  const auto floor = static_cast<int16_t>((a >> 1) + (b >> 1) + (a & b & 1));
  const auto odd = static_cast<int16_t>((a ^ b) & 1);
  return static_cast<int16_t>(floor + ((floor >> 15) & odd));
}

inline int16_t smooth121(int16_t a, int16_t b, int16_t c) {
  const auto outer = static_cast<int16_t>((a >> 1) + (c >> 1) + (a & c & 1));
  const auto floor =
      static_cast<int16_t>((outer >> 1) + (b >> 1) + (outer & b & 1));
  // a + 2 b + c is 2 (outer + b) plus the parity of a + c: it is a multiple
  // of 4 when both a + c and outer + b are even.
  const auto inexact = static_cast<int16_t>(((a ^ c) | (outer ^ b)) & 1);
  return static_cast<int16_t>(floor + ((floor >> 15) & inexact));
}

// Writes the filtered interior back from scratch.
inline void keep_interior(const int16_t* scratch, int16_t* c, int32_t width) {
  if (width > 4) std::copy(scratch + 2, scratch + width - 2, c + 2);
}

// (c[j] + c[j+1]) / 2.
inline void mean_right(int16_t* __restrict c, int16_t* __restrict scratch,
                       int32_t width, plane_hints hints) {
  const int32_t end = loop_end(2, width - 2, hints);
  for (int32_t j = 2; j < end; ++j) scratch[j] = mean(c[j], c[j + 1]);
  keep_interior(scratch, c, width);
}

// (c[j-1] + 2 c[j] + c[j+1]) / 4.
inline void smooth_121(int16_t* __restrict c, int16_t* __restrict scratch,
                       int32_t width, plane_hints hints) {
  const int32_t end = loop_end(2, width - 2, hints);
  for (int32_t j = 2; j < end; ++j)
    scratch[j] = smooth121(c[j - 1], c[j], c[j + 1]);
  keep_interior(scratch, c, width);
}

// ((c[j-2] + 2 c[j-1] + c[j]) / 4 + (c[j] + 2 c[j+1] + c[j+2]) / 4) / 2: the
// mean of the 1-2-1 smoothed neighbours, each of which is formed once (it
// always fits in 16 bits).
// A padded run also rewrites the two end columns, which are put back.
inline void smooth_12221(int16_t* __restrict c, int16_t* __restrict scratch,
                         int32_t width, plane_hints hints) {
  const int32_t end = loop_end(2, width - 2, hints);
  const int32_t first_kept = std::clamp(width - 2, 0, end);
  int16_t kept[2] = {};
  for (int32_t j = first_kept; j < std::min(width, end); ++j)
    kept[j - first_kept] = c[j];
  const int32_t smoothed_end = loop_end(1, end + 1, hints);
  for (int32_t k = 1; k < smoothed_end; ++k)
    scratch[k] = smooth121(c[k - 1], c[k], c[k + 1]);
  for (int32_t j = 2; j < end; ++j) c[j] = mean(scratch[j - 1], scratch[j + 1]);
  for (int32_t j = first_kept; j < std::min(width, end); ++j)
    c[j] = kept[j - first_kept];
}

}  // namespace type1_row_filters

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
