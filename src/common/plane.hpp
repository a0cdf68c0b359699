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
// The samples between one row's end and the next row's start belong to the
// plane too: a stage may read and overwrite them, never into a real sample.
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

// The samples from a plane's first to its last as one run, the gaps between
// rows included (all of them a packed plane's, stride == width), for a stage
// whose positions are independent or that puts back its row ends; none for
// an empty plane. The planes handed to such a stage share one stride.
template <class T>
constexpr int32_t run_samples(const plane_view<T>& p) {
  return p.width > 0 && p.rows > 0
             ? static_cast<int32_t>((p.rows - 1) * p.stride) + p.width
             : 0;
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

// What a caller promises of the planes it hands a stage.
enum class plane_hints : uint8_t {
  none = 0,
  // Each row may be read and written up to padded_row_samples(width)
  // samples from its start, the last row too (in a packed plane that reaches
  // into the next row, which a stage writes after it): the stage's row loops
  // then run on to a whole number of the widest vectors, with no scalar
  // tail. What they compute in the pad is never read into a real sample.
  padded = 1,
};
template <>
inline constexpr bool named_flags<plane_hints> = true;

// 16-bit samples in the widest vector.
inline constexpr int32_t vector_samples = 32;

// A padded row: its width rounded up to whole vectors, and two vectors more
// for the neighbours a loop reads past its last position.
constexpr int32_t padded_row_samples(int32_t width) {
  return ((width + vector_samples - 1) & -vector_samples) + 2 * vector_samples;
}

// The end of a row loop over first .. last - 1; with padded planes it runs
// on to a whole number of vectors.
constexpr int32_t loop_end(int32_t first, int32_t last, plane_hints hints) {
  if (!has(hints, plane_hints::padded)) return last;
  return first + ((last - first + vector_samples - 1) & -vector_samples);
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
