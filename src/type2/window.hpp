// The layout of a type-2 raw window: each row holds its even columns from
// its start and its odd columns from half the stride on, so that the sites
// of one colour in a row lie side by side.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/plane.hpp"
#include "common/target.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// The samples of row y of a window whose column parity is parity: column
// 2k + parity is half[k]. The stride is even, and half of it holds a half
// row: stride / 2 >= (width + 1) / 2.
template <class T>
T* window_half(const plane_view<T>& window, int32_t y, int32_t parity) {
  return window.row(y) + parity * (window.stride / 2);
}

// The columns of one parity in a row of width columns.
constexpr int32_t half_columns(int32_t width, int32_t parity) {
  return (width + 1 - parity) / 2;
}

// The stride of an unpadded window of width columns.
constexpr std::ptrdiff_t window_stride(int32_t width) {
  return 2 * half_columns(width, 0);
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
