#include "type2/tone_curves.hpp"

#include <algorithm>
#include <cstdint>

#include "common/fixed.hpp"
#include "common/primitives.hpp"

namespace rawdev {
inline namespace RAWDEV_TARGET {

namespace {

// Input value at which point s of a curve lies: eight segments of 128 up to
// 1024, eleven of 256 up to 3840, then two of 128 up to 4096.
constexpr int32_t segment_start(int32_t s) {
  if (s <= 8) return 128 * s;
  if (s <= 19) return 1024 + 256 * (s - 8);
  return 3840 + 128 * (s - 19);
}

}  // namespace

void type2_segment_curve(tone_table& table, int32_t which,
                         const type2_context& context) {
  const int16_t* points =
      which == 0 ? context.pre_curve_points : context.post_curve_points;
  int32_t p[22];
  p[0] = 0;
  for (int s = 1; s <= 21; ++s) p[s] = points[s - 1];
  for (int32_t s = 0; s < 21; ++s) {
    const int32_t start = segment_start(s);
    const int32_t length = segment_start(s + 1) - start;
    const int32_t rise = as16(4 * as16(p[s + 1] - p[s]));
    for (int32_t k = 0; k < length; ++k)
      table[start + k] = static_cast<int16_t>(4 * p[s] + rise * k / length);
  }
}

void type2_segment_tables(type2_tables& tables, const type2_context& context) {
  tone_table pre, post;
  type2_segment_curve(pre, 0, context);
  type2_segment_curve(post, 1, context);
  tables.post_curve_low = tables.post_curve_high = post[0];
  for (int32_t v = 0; v < 4096; ++v) {
    tables.pre_curve[v] = pre[v];
    tables.post_curve[v] = post[v];
    tables.post_curve_low = std::min(tables.post_curve_low, post[v]);
    tables.post_curve_high = std::max(tables.post_curve_high, post[v]);
  }
}

// Each sample through the pre-curve (clamped into the table first), the
// matrix applied in sequence, each row seeing the rows already computed as
// 16-bit values, and the post-curve.
void type2_tone_curves(plane chroma_red_plane, plane chroma_green_plane,
                       plane chroma_blue_plane, const type2_tables& tables,
                       const type2_context& context) {
  int16_t* __restrict const chroma_red = chroma_red_plane.data;
  int16_t* __restrict const chroma_green = chroma_green_plane.data;
  int16_t* __restrict const chroma_blue = chroma_blue_plane.data;
  const int32_t count = run_samples(chroma_red_plane);
  const int32_t* __restrict pre = tables.pre_curve;
  const int32_t* __restrict post = tables.post_curve;
  const int16_t* m = context.colour_matrix;
  const int32_t m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3], m4 = m[4],
                m5 = m[5], m6 = m[6], m7 = m[7], m8 = m[8];
  for (int32_t k = 0; k < count; ++k) {
    const int32_t a = pre[min32(max32(chroma_red[k], 0), 4095)];
    const int32_t b = pre[min32(max32(chroma_green[k], 0), 4095)];
    const int32_t c = pre[min32(max32(chroma_blue[k], 0), 4095)];
    const int32_t x = quotient_as16_lane(
        add32(add32(mul32(m0, a), mul32(m1, b)), mul32(m2, c)), 7);
    const int32_t y = quotient_as16_lane(
        add32(add32(mul32(m3, x), mul32(m4, b)), mul32(m5, c)), 7);
    const int32_t z = quotient_as16_lane(
        add32(add32(mul32(m6, x), mul32(m7, y)), mul32(m8, c)), 7);
    chroma_red[k] = static_cast<int16_t>(post[min32(max32(x, 0), 4095)]);
    chroma_green[k] = static_cast<int16_t>(post[min32(max32(y, 0), 4095)]);
    chroma_blue[k] = static_cast<int16_t>(post[min32(max32(z, 0), 4095)]);
  }
}

}  // namespace RAWDEV_TARGET
}  // namespace rawdev
