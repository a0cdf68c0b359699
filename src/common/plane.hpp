// A plane of samples passed as one value, and the named flags that state what
// a caller knows of its planes. A stage takes its planes as views and works
// on every row of them: a band step that streams rows hands it views of one
// row, a test or benchmark views of the whole band.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "common/target.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

// rows rows of width samples; row y starts stride samples after row y - 1.
template <class T>
struct plane_view {
  T* data;
  int32_t width;
  int32_t rows;
  std::ptrdiff_t stride;

  T* row(int32_t y) const { return data + y * stride; }

  // A writable plane may be read.
  operator plane_view<const T>() const requires(!std::is_const_v<T>) {
    return {data, width, rows, stride};
  }
};

using plane = plane_view<int16_t>;
using const_plane = plane_view<const int16_t>;

// rows rows of width samples laid end to end.
template <class T>
constexpr plane_view<T> packed_plane(T* data, int32_t width, int32_t rows) {
  return {data, width, rows, width};
}

// Named flags: an enum class of single bits that sets named_flags<E> to
// true is written hint::a | hint::b and tested with has(hints, hint::a).
template <class E>
inline constexpr bool named_flags = false;

template <class E>
requires named_flags<E>
constexpr E operator|(E a, E b) {
  using bits = std::underlying_type_t<E>;
  return static_cast<E>(static_cast<bits>(a) | static_cast<bits>(b));
}

template <class E>
requires named_flags<E>
constexpr bool has(E set, E flag) {
  using bits = std::underlying_type_t<E>;
  return (static_cast<bits>(set) & static_cast<bits>(flag)) != 0;
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
