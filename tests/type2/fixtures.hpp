// Small band planes and contexts for the type-2 stage tests.
#pragma once

#include <cstdint>
#include <vector>

#include "common/plane.hpp"
#include "type2/context.hpp"
#include "type2/window.hpp"

namespace rawdev::test {

using plane = std::vector<int16_t>;

// A context with only the band geometry set; every setting is 0.
inline type2_context band_context(int16_t width, int16_t rows) {
  type2_context context{};
  context.plane_width = width;
  context.plane_rows = rows;
  return context;
}

inline plane make_plane(const type2_context& context, int16_t value = 0) {
  return plane(static_cast<size_t>(context.plane_width) *
                   static_cast<size_t>(context.plane_rows),
               value);
}

// A plane of the context's band as the stages take it.
inline rawdev::plane band(plane& p, const type2_context& context) {
  return packed_plane(p.data(), context.plane_width, context.plane_rows);
}
inline const_plane band(const plane& p, const type2_context& context) {
  return packed_plane(p.data(), context.plane_width, context.plane_rows);
}

// A window of the context's band (window_rows rows of raw_columns samples)
// in the stages' layout: each row's even columns, then its odd columns, in
// rows window_stride(raw_columns) apart.
inline rawdev::plane window(plane& p, const type2_context& context) {
  return {p.data(), context.raw_columns, context.window_rows,
          window_stride(context.raw_columns)};
}
inline const_plane window(const plane& p, const type2_context& context) {
  return {p.data(), context.raw_columns, context.window_rows,
          window_stride(context.raw_columns)};
}

// The samples of a window in the stages' layout, from the samples given row
// by row in column order, and back; the spare sample that ends a row of odd
// width takes fill.
inline plane split_window(const plane& by_columns, const type2_context& context,
                          int16_t fill = 0) {
  const int32_t columns = context.raw_columns;
  const std::ptrdiff_t stride = window_stride(columns);
  plane split(static_cast<size_t>(stride * context.window_rows), fill);
  const rawdev::plane w = window(split, context);
  for (int32_t y = 0; y < context.window_rows; ++y)
    for (int32_t x = 0; x < columns; ++x)
      window_half(w, y, x % 2)[x / 2] =
          by_columns[static_cast<size_t>(y * columns + x)];
  return split;
}
inline plane joined_window(const plane& split, const type2_context& context) {
  const int32_t columns = context.raw_columns;
  plane by_columns(static_cast<size_t>(columns * context.window_rows));
  const const_plane w = window(split, context);
  for (int32_t y = 0; y < context.window_rows; ++y)
    for (int32_t x = 0; x < columns; ++x)
      by_columns[static_cast<size_t>(y * columns + x)] =
          window_half(w, y, x % 2)[x / 2];
  return by_columns;
}

// Every sample of a plane as one run, for the stages whose positions are
// independent.
inline rawdev::plane stretch(plane& p) {
  return packed_plane(p.data(), static_cast<int32_t>(p.size()), 1);
}
inline const_plane stretch(const plane& p) {
  return packed_plane(p.data(), static_cast<int32_t>(p.size()), 1);
}

inline int16_t& at(plane& p, const type2_context& context, int i, int j) {
  return p[static_cast<size_t>(i * context.plane_width + j)];
}

inline int16_t at(const plane& p, const type2_context& context, int i, int j) {
  return p[static_cast<size_t>(i * context.plane_width + j)];
}

// Curve points that map every intensity to itself, and the identity matrix.
inline void set_identity_tone_curves(type2_context& context) {
  for (int s = 1; s <= 21; ++s) {
    int16_t x;
    if (s <= 8)
      x = static_cast<int16_t>(128 * s);
    else if (s <= 19)
      x = static_cast<int16_t>(1024 + 256 * (s - 8));
    else
      x = static_cast<int16_t>(3840 + 128 * (s - 19));
    context.pre_curve_points[s - 1] = static_cast<int16_t>(x / 4);
    context.post_curve_points[s - 1] = static_cast<int16_t>(x / 4);
  }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      context.colour_matrix[3 * r + c] = static_cast<int16_t>(r == c ? 128 : 0);
}

// Filter programme that passes the luma through and keeps each colour
// difference pair's left value: the record's defaults with a zero vertical
// colour-difference shift.
inline void set_identity_filters(type2_context& context) {
  const int16_t luma_h[6] = {0, 0, 0, 0, 0, 1};
  const int16_t v[4] = {0, 0, 0, 1};
  const int16_t chroma_h[3] = {0, 0, 1};
  for (int n = 0; n < 6; ++n) context.luma_h_taps[n] = luma_h[n];
  for (int n = 0; n < 4; ++n) {
    context.luma_v_taps[n] = v[n];
    context.chroma_v_taps[n] = v[n];
  }
  for (int n = 0; n < 3; ++n) context.chroma_h_taps[n] = chroma_h[n];
  context.luma_h_shift = context.luma_v_shift = 0;
  context.chroma_h_shift = context.chroma_v_shift = 0;
  context.horizontal_filter_mode = context.vertical_filter_mode = 0;
}

}  // namespace rawdev::test
