// Small band planes and contexts for the type-2 stage tests.
#pragma once

#include <cstdint>
#include <vector>

#include "common/plane.hpp"
#include "type2/context.hpp"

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

// A window of the context's band (window_rows rows of raw_columns samples).
inline rawdev::plane window(plane& p, const type2_context& context) {
  return packed_plane(p.data(), context.raw_columns, context.window_rows);
}
inline const_plane window(const plane& p, const type2_context& context) {
  return packed_plane(p.data(), context.raw_columns, context.window_rows);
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
